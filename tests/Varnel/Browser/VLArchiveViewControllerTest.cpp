// The library browser over display snapshots of fixture libraries (iPhoto 9
// and Aperture) read by the registry's readers, offscreen: the photos and
// event groups the albums chosen in the outline give the photo browser,
// manual sorting offered only where it can be kept, drops passed to the
// delegate (refused without one), and the split view: the first layout at
// the saved width, the divider held between 200 and 600, the left width kept
// when the window is resized; and every control named for assistive
// technologies.
//
// The fixture is the suite's sample library with a folder "Travel" [300]
// holding the plain album "Paris" [301].

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLSplitView.h"
#include "Varnel/Source/Browser/VLDragDestination.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLGridViewGroup.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SortDescriptor.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QMimeData>
#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <typeinfo>

namespace vlarchiveviewcontrollertest {

using fixtures::LibraryKind;

constexpr std::int64_t TravelID = 300;
constexpr std::int64_t ParisID = 301;

class Destination : public VLDragDestination
{
public:
    platform::DragOperation viewControllerValidateDrop(ZRViewController& pane, const platform::DraggingInfo&) override
    {
        askedBy = &pane;
        return platform::DragOperation::Copy;
    }
    bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        askedBy = &pane;
        return true;
    }
    ZRViewController* askedBy = nullptr;
};

class VLArchiveViewControllerTest : public readertest::ReaderTest, public ::testing::WithParamInterface<LibraryKind>
{
public:
    static void SetUpTestSuite() { VLInterfaceStartUp(); }

    void TearDown() override
    {
        m_browsers.clear();
        readertest::ReaderTest::TearDown();
    }

    void load()
    {
        fixtures::LibraryDescription description = fixtures::sampleVersion9Library(GetParam());
        description.albums.push_back({.id = TravelID, .className = QStringLiteral("FolderAlbum"),
                                      .name = QStringLiteral("Travel"), .siblingOrder = 3});
        description.albums.push_back({.id = ParisID, .name = QStringLiteral("Paris"), .siblingOrder = 1,
                                      .parent = TravelID, .photos = {1, 2}});
        const fixtures::BuiltLibrary built = buildLibrary(description);
        m_library = makeLibrary(built.path, QStringLiteral("Browser"));
        m_library->createDisplayArchive();
        m_archive = m_library->displayArchive();
        ASSERT_TRUE(m_archive);
        m_library->loadDisplayArchiveIfNecessary();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_archive->isLoaded(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(m_archive->libraryAlbum() && m_archive->albumWithID(ParisID));
    }

    std::shared_ptr<VLArchiveViewController> makeBrowser(const platform::ValueDictionary& saved = {})
    {
        auto browser = std::make_shared<VLArchiveViewController>(nullptr);
        m_browsers.push_back(browser);
        if (!saved.empty())
            browser->loadViewState(saved);
        QWidget* view = browser->view();
        browser->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(m_archive)));
        view->resize(1000, 600);
        view->show();
        QCoreApplication::processEvents();
        return browser;
    }

    static std::size_t groupCount(VLArchiveViewController& browser)
    {
        const auto groups = browser.browserGroups();
        return groups ? groups->size() : 0;
    }

    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLArchive> m_archive;
    std::vector<std::shared_ptr<VLArchiveViewController>> m_browsers;
};

TEST_P(VLArchiveViewControllerTest, EdgeCases)
{
    ASSERT_NO_FATAL_FAILURE(load());
    struct Case {
        const char* scenario;
        std::function<void(VLArchiveViewControllerTest&)> check;
    };
    const Case cases[] = {
        {"the library album offers all events as groups and lets manual sorting with event groups shown",
         [](VLArchiveViewControllerTest& t) {
             auto browser = t.makeBrowser();
             auto outline = browser->albumListController();
             ASSERT_EQ(outline->selectedAlbums().size(), 1u);
             EXPECT_EQ(outline->selectedAlbums().front(), t.m_archive->libraryAlbum());
             EXPECT_TRUE(browser->canDisplayEvents());
             EXPECT_EQ(groupCount(*browser), t.m_archive->events()->size());
             EXPECT_EQ(browser->browserPhotos(), t.m_archive->libraryAlbum()->visiblePhotos());
             auto grid = browser->imageBrowserController()->gridViewController();
             ASSERT_TRUE(grid);
             grid->setDisplayEventGroups(true);
             EXPECT_TRUE(browser->isDisplayingEventGroups());
             EXPECT_TRUE(browser->canSortManually());
             grid->setDisplayEventGroups(false);
             EXPECT_FALSE(browser->canSortManually());
         }},
        {"events offer themselves; a plain album none, and sorts manually; a folder does not",
         [](VLArchiveViewControllerTest& t) {
             auto browser = t.makeBrowser();
             auto outline = browser->albumListController();
             const auto events = t.m_archive->events();
             ASSERT_TRUE(events && !events->empty());
             outline->setSelectedAlbums(std::vector<VLContainer*>{events->front()});
             EXPECT_EQ(groupCount(*browser), 1u);
             EXPECT_TRUE(browser->canDisplayEvents());
             outline->setSelectedAlbums(std::vector<VLContainer*>{t.m_archive->albumWithID(ParisID)});
             EXPECT_FALSE(browser->browserGroups().has_value());
             EXPECT_FALSE(browser->canDisplayEvents());
             EXPECT_TRUE(browser->canSortManually());
             auto grid = browser->imageBrowserController()->gridViewController();
             ASSERT_TRUE(grid);
             grid->setPhotoSortDescriptor(platform::SortDescriptor(QStringLiteral("VLContentManualSortKey"), true,
                                                                   QStringLiteral("varnStandardCompare:")));
             EXPECT_TRUE(grid->isSortedManually());
             // A folder cannot keep a manual order: the grid falls back.
             outline->setSelectedAlbums(std::vector<VLContainer*>{t.m_archive->albumWithID(TravelID)});
             EXPECT_FALSE(browser->canSortManually());
             ASSERT_TRUE(grid->photoSortDescriptor());
             EXPECT_EQ(grid->photoSortDescriptor()->key(), QStringLiteral("displayName"));
         }},
        {"drops go to the delegate with the pane they arrived in; without one they are refused",
         [](VLArchiveViewControllerTest& t) {
             auto browser = t.makeBrowser();
             QMimeData files;
             files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/dropped.jpg"))});
             const platform::DraggingInfo info(files);
             auto outline = browser->albumListController();
             EXPECT_EQ(browser->viewControllerValidateDrop(*outline, info), platform::DragOperation::None);
             EXPECT_FALSE(browser->viewControllerAcceptDrop(*outline, info, nullptr));
             auto destination = std::make_shared<Destination>();
             browser->setDelegate(destination);
             EXPECT_EQ(browser->viewControllerValidateDrop(*outline, info), platform::DragOperation::Copy);
             EXPECT_TRUE(browser->viewControllerAcceptDrop(*outline, info, nullptr));
             EXPECT_EQ(destination->askedBy, outline.get());
         }},
        {"the split view: first layout at the saved width, the divider held between 200 and 600, the left width kept",
         [](VLArchiveViewControllerTest& t) {
             auto browser = t.makeBrowser();
             VLSplitView* split = browser->browseSplitView();
             ASSERT_TRUE(split);
             EXPECT_EQ(split->widget(0)->width(), 200);
             EXPECT_EQ(browser->splitPosition(), 200.0f);
             split->setPositionOfDividerAtIndex(100, 0);
             EXPECT_EQ(split->positionOfDividerAtIndex(0), 200);
             split->setPositionOfDividerAtIndex(900, 0);
             EXPECT_EQ(split->positionOfDividerAtIndex(0), 600);
             EXPECT_EQ(browser->splitPosition(), 600.0f);
             split->setPositionOfDividerAtIndex(330, 0);
             browser->view()->resize(1300, 600);
             QCoreApplication::processEvents();
             EXPECT_EQ(split->widget(0)->width(), 330);
             EXPECT_EQ(split->widget(1)->width(), split->width() - 330 - split->dividerThickness());
             EXPECT_TRUE(browser->splitViewAdditionalEffectiveRectOfDividerAtIndex(*split, 0).isNull());
             // A saved width is the next browser's first layout; one of the
             // wrong kind is skipped.
             const platform::ValueDictionary state = browser->currentViewState();
             auto again = t.makeBrowser(state);
             EXPECT_EQ(again->browseSplitView()->widget(0)->width(), 330);
             platform::ValueDictionary damaged{{ZRViewController::viewStatePropertiesKey(),
                                                platform::Value(platform::ValueDictionary{
                                                    {QStringLiteral("splitPosition"), platform::Value(QStringLiteral("wide"))},
                                                    {QStringLiteral("viewMode"), platform::Value(2.5)}})}};
             auto third = t.makeBrowser(damaged);
             EXPECT_EQ(third->browseSplitView()->widget(0)->width(), 200);
             EXPECT_EQ(third->viewMode(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        c.check(*this);
        m_browsers.clear();
    }
}

// Every control of the library browser that the keyboard reaches, or that
// shows a picture without text, is named for assistive technologies, in the
// grid and in the list: the outline, the photos, the list's headers.
TEST_P(VLArchiveViewControllerTest, EveryControlIsNamedForAssistiveTechnologies)
{
    ASSERT_NO_FATAL_FAILURE(load());
    auto browser = makeBrowser();
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "grid" : "list");
        browser->imageBrowserController()->setViewMode(mode);
        QCoreApplication::processEvents();
        int named = 0;
        for (QWidget* widget : browser->view()->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(browser->view()))
                continue;
            const auto* label = qobject_cast<QLabel*>(widget);
            const bool pictureOnly = label && label->text().isEmpty() && !label->pixmap().isNull();
            const bool control = (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(widget)
                                 || qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QLineEdit*>(widget)
                                 || qobject_cast<QComboBox*>(widget);
            if (qobject_cast<QScrollBar*>(widget) || !(control || pictureOnly))
                continue;
            SCOPED_TRACE(testing::Message() << typeid(*widget).name() << " " << widget->objectName().toStdString());
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
            ++named;
            // A header section drawn without a title is named too.
            const auto* table = qobject_cast<QAbstractItemView*>(widget);
            const QHeaderView* header = table && qobject_cast<const QTableView*>(table)
                                            ? static_cast<const QTableView*>(table)->horizontalHeader()
                                            : nullptr;
            for (int section = 0; header && header->model() && section < header->count(); ++section) {
                if (header->isSectionHidden(section)
                    || !header->model()->headerData(section, Qt::Horizontal).toString().isEmpty())
                    continue;
                EXPECT_FALSE(header->model()->headerData(section, Qt::Horizontal, Qt::AccessibleTextRole).toString().isEmpty())
                    << "section " << section;
            }
        }
        EXPECT_EQ(named, 2) << "the outline and the photos";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VLArchiveViewControllerTest, ::testing::Values(LibraryKind::IPhoto9, LibraryKind::Aperture),
                         [](const ::testing::TestParamInfo<LibraryKind>& info) {
                             return std::string(info.param == LibraryKind::IPhoto9 ? "iPhoto9" : "Aperture");
                         });

} // namespace vlarchiveviewcontrollertest
