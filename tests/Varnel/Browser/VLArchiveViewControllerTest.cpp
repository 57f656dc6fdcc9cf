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
#include "Varnel/Source/Browser/Panes/VLGridView.h"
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
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "tests/Platform/Foundation/ScopedEnvironment.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <typeinfo>

namespace vlarchiveviewcontrollertest {

using fixtures::LibraryKind;

constexpr std::int64_t TravelID = 300;
constexpr std::int64_t ParisID = 301;
constexpr std::int64_t BookID = 302;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of the folder, hidden ones included.
QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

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
        if (GetParam() == LibraryKind::IPhoto9)
            description.albums.push_back({.id = BookID, .className = QStringLiteral("BookAlbum"),
                                          .name = QStringLiteral("Holiday Book"), .siblingOrder = 4, .photos = {1}});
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

// What the browser answers the main window: the menu items it enables, the
// sort keys, the selection, the filter it hands on, and the album that Show
// in iPhoto selects before the photo.
TEST_P(VLArchiveViewControllerTest, MenusSelectionAndTheAlbumShownInIPhoto)
{
    ASSERT_NO_FATAL_FAILURE(load());
    auto browser = std::make_shared<VLArchiveViewController>(nullptr);
    m_browsers.push_back(browser);
    const auto filter = platform::predicateWithFormat(QStringLiteral("name CONTAINS 'x'"));
    browser->setFilterPredicate(filter);
    browser->view()->resize(1000, 600);
    browser->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(m_archive)));
    browser->view()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->imageBrowserController()->filterPredicate(), filter) << "set before the view existed";
    browser->setFilterPredicate(nullptr);
    EXPECT_EQ(browser->imageBrowserController()->filterPredicate(), nullptr);

    QAction dump;
    QAction show;
    QAction other;
    platform::UserInterfaceItem::of(&dump).setAction(QStringLiteral("dumpArchiveDataStore:"));
    platform::UserInterfaceItem::of(&show).setAction(QStringLiteral("selectPhotoInIPhoto:"));
    platform::UserInterfaceItem::of(&other).setAction(QStringLiteral("changeSortKey:"));
    EXPECT_TRUE(browser->validateMenuItem(&platform::UserInterfaceItem::of(&dump)));
    EXPECT_FALSE(browser->validateMenuItem(&platform::UserInterfaceItem::of(&show))) << "no photo was clicked";
    EXPECT_FALSE(browser->validateMenuItem(&platform::UserInterfaceItem::of(&other)));

    // Nothing selected in the grid: the info pane inspects the albums.
    const platform::ValueArray items = browser->selectedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().object().get(), static_cast<platform::Object*>(m_archive->libraryAlbum()));

    auto grid = browser->imageBrowserController()->gridViewController();
    ASSERT_TRUE(grid);
    // Show in iPhoto: exactly one photo clicked in a display snapshot.
    const std::vector<VLPhoto*> shown = browser->browserPhotos();
    ASSERT_GE(shown.size(), 2u);
    grid->setSelectedPhotos({shown[0]});
    EXPECT_TRUE(browser->validateMenuItem(&platform::UserInterfaceItem::of(&show)));
    const platform::ValueArray photoItems = browser->selectedItems();
    ASSERT_EQ(photoItems.size(), 1u);
    EXPECT_EQ(photoItems.front().object().get(), static_cast<platform::Object*>(shown[0]));
    m_archive->setArchiveType(VLArchiveTypeTransfer);
    EXPECT_FALSE(browser->validateMenuItem(&platform::UserInterfaceItem::of(&show))) << "a transfer snapshot";
    m_archive->setArchiveType(VLArchiveTypeDisplay);
    grid->setSelectedPhotos({shown[0], shown[1]});
    EXPECT_FALSE(browser->validateMenuItem(&platform::UserInterfaceItem::of(&show))) << "two photos";
    grid->setSelectedPhotos({});

    grid->setDisplayEventGroups(true);
    EXPECT_TRUE(browser->availableSortKeys().contains(QStringLiteral("VLContentManualSortKey")));
    auto outline = browser->albumListController();
    outline->setSelectedAlbums(std::vector<VLContainer*>{m_archive->albumWithID(TravelID)});
    EXPECT_FALSE(browser->availableSortKeys().contains(QStringLiteral("VLContentManualSortKey")));
    EXPECT_FALSE(browser->availableSortKeys().isEmpty());

    // The album iPhoto selects before the photo.
    struct Row {
        const char* selected;
        VLContainer* album;
        VLAlbum* expected;
    };
    const auto events = m_archive->events();
    ASSERT_TRUE(events && !events->empty());
    std::vector<Row> rows = {
        {"the library album", m_archive->libraryAlbum(), m_archive->libraryAlbum()},
        {"a plain album", m_archive->albumWithID(ParisID), m_archive->albumWithID(ParisID)},
        {"an event", events->front(), m_archive->libraryAlbum()},
    };
    if (VLAlbum* book = m_archive->albumWithID(BookID)) {
        EXPECT_EQ(book->containerType(), platform::FourCharCode("book"));
        rows.push_back({"a book", book, m_archive->libraryAlbum()});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selected);
        outline->setSelectedAlbums(std::vector<VLContainer*>{row.album});
        EXPECT_EQ(browser->albumToSelectInIPhoto(), row.expected);
    }
}

// Saving the snapshot's store: over an existing file, which a failure after
// the copy leaves byte for byte; the snapshot goes on working from the saved
// file, which never becomes the library's cache and survives a reload.
TEST_P(VLArchiveViewControllerTest, SavingTheStore)
{
    ASSERT_NO_FATAL_FAILURE(load());
    auto browser = makeBrowser();
    testsupport::TemporaryFolder folder;
    const QString target = folder.filePath(QStringLiteral("Browser.varndb"));
    const QByteArray old = QByteArrayLiteral("the user's older file");
    testsupport::writeFile(target, old);
    const QString cacheStore = m_archive->persistentStore()->path();
    EXPECT_EQ(browser->proposedStoreFileName(), QStringLiteral("Browser.varndb"));

    // A transfer snapshot's store goes with the snapshot and takes its
    // reloads: the saved file is a copy the snapshot never works from.
    {
        const QString copy = folder.filePath(QStringLiteral("Transfer.varndb"));
        m_archive->setArchiveType(VLArchiveTypeTransfer);
        platform::ErrorPtr copyError;
        EXPECT_TRUE(browser->saveArchiveStoreToPath(copy, &copyError)) << (copyError ? copyError->localizedDescription().toStdString() : std::string());
        m_archive->setArchiveType(VLArchiveTypeDisplay);
        EXPECT_EQ(m_archive->persistentStore()->path(), cacheStore);
        EXPECT_TRUE(m_archive->userStorePath().isEmpty());
        platform::SqliteDatabase saved(copy);
        ASSERT_TRUE(saved.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr));
        EXPECT_TRUE(saved.integrityCheck(nullptr));
        saved.close();
        ASSERT_TRUE(QFile::remove(copy));
    }

    // A failure once the copy is made: the old file stays, no copy is left.
    VLArchiveViewController::setReplaceFileFunctionForTesting(
        [](const QString&, const QString& to, platform::ErrorPtr* error) {
            platform::setError(error, platform::Error::create(platform::POSIXErrorDomain, EIO, {{platform::FilePathErrorKey, platform::Value(to)}}));
            return false;
        });
    platform::ErrorPtr error;
    EXPECT_FALSE(browser->saveArchiveStoreToPath(target, &error));
    VLArchiveViewController::setReplaceFileFunctionForTesting(nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EIO);
    EXPECT_EQ(fileBytes(target), old);
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Browser.varndb")});
    EXPECT_EQ(m_archive->persistentStore()->path(), cacheStore);
    EXPECT_EQ(browser->browserPhotos().size(), m_archive->libraryAlbum()->visiblePhotos().size());

    // The library's own store cannot be chosen: it is Varnel's to replace.
    error.reset();
    EXPECT_FALSE(browser->saveArchiveStoreToPath(cacheStore, &error));
    EXPECT_TRUE(error);
    platform::SqliteDatabase cache(cacheStore);
    ASSERT_TRUE(cache.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr));
    EXPECT_TRUE(cache.integrityCheck(nullptr));
    cache.close();

    // A folder that cannot be written: the old file stays.
    if (::geteuid() != 0) {
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        error.reset();
        EXPECT_FALSE(browser->saveArchiveStoreToPath(target, &error));
        EXPECT_TRUE(error);
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(fileBytes(target), old);
        EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Browser.varndb")});
    }

    // Through the menu item's sheet, over the old file.
    testsupport::TemporaryFolder bin;
    const QString revealed = bin.filePath(QStringLiteral("revealed"));
    testsupport::writeFile(bin.filePath(QStringLiteral("xdg-open")),
                           QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(revealed).toUtf8());
    QFile::setPermissions(bin.filePath(QStringLiteral("xdg-open")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::ScopedVariable path("PATH", bin.path().toUtf8());
    {
        platform::ModalTestHook hook;
        hook.enqueue(platform::ModalAnswer::choosePaths({target}));
        browser->dumpArchiveDataStore(platform::Value());
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_archive->userStorePath() == target; }, std::chrono::seconds(30)));
    }
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Browser.varndb")});
    EXPECT_EQ(m_archive->persistentStore()->path(), target);
    EXPECT_NE(m_library->sqlStoreURL().toLocalFile(), target) << "the saved file is the user's, not the cache";
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return QFile::exists(revealed); }, std::chrono::seconds(10)))
        << "the saved file is shown in the file manager";
    {
        platform::SqliteDatabase saved(target);
        ASSERT_TRUE(saved.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr));
        EXPECT_TRUE(saved.integrityCheck(nullptr));
    }

    // Browsing on: the objects stay, and changes go to the saved file.
    EXPECT_EQ(browser->browserPhotos().size(), m_archive->libraryAlbum()->visiblePhotos().size());
    const QByteArray before = fileBytes(target);
    m_archive->albumWithID(ParisID)->setValue(platform::Value(QStringLiteral("Paris 2011")), QStringLiteral("name"));
    ASSERT_TRUE(m_archive->managedObjectContext()->save(nullptr));
    const QByteArray saved = fileBytes(target);
    EXPECT_NE(saved, before);
    EXPECT_TRUE(QFileInfo::exists(cacheStore)) << "the cache is left to the library";

    // A forced reload works from a new cache and leaves the saved file whole.
    m_library->loadDisplayArchiveIgnoringCache();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !m_archive->isLoading() && m_archive->persistentStore() && m_archive->persistentStore()->path() != target; },
        std::chrono::seconds(60)));
    EXPECT_TRUE(m_archive->userStorePath().isEmpty());
    EXPECT_EQ(fileBytes(target), saved);
    platform::SqliteDatabase reopened(target);
    ASSERT_TRUE(reopened.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr));
    EXPECT_TRUE(reopened.integrityCheck(nullptr));
    const auto metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(target);
    EXPECT_TRUE(metadata.has_value()) << "still a store";
}

// The browser as the library pane shows it: the outline 200 wide with the
// library album selected, the grid grouped by events, over camera-sized photos.
TEST_P(VLArchiveViewControllerTest, LibraryBrowserScreenshot)
{
    if (GetParam() != LibraryKind::IPhoto9)
        GTEST_SKIP() << "one screenshot";
    fixtures::LibraryDescription description = fixtures::sampleVersion9Library(GetParam());
    const fixtures::BuiltLibrary built = buildLibrary(description);
    // Camera-sized photos in place of the fixture's small ones.
    int colour = 0;
    QDirIterator files(built.path, {QStringLiteral("*.JPG"), QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        fixtures::CameraPhoto photo;
        photo.size = QSize(4000, 3000);
        photo.colour = QColor::fromHsv((colour++ * 47) % 360, 160, 220);
        testsupport::writeFile(file, fixtures::cameraPhotoBytes(photo));
    }
    m_library = makeLibrary(built.path, QStringLiteral("Seasons"));
    m_library->createDisplayArchive();
    m_archive = m_library->displayArchive();
    m_library->loadDisplayArchiveIfNecessary();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_archive->isLoaded(); }, std::chrono::seconds(60)));

    testsupport::ScreenshotLook look;
    auto browser = makeBrowser();
    browser->view()->resize(1100, 700);
    browser->setZoomValue(0.35f);
    auto grid = browser->imageBrowserController()->gridViewController();
    ASSERT_TRUE(grid);
    grid->setDisplayEventGroups(true);
    browser->refreshImageBrowser();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->browseSplitView()->widget(0)->width(), 200);
    EXPECT_TRUE(browser->isDisplayingEventGroups());
    // The thumbnails the first paint asks for arrive before the picture is taken.
    VLGridView* view = grid->imageBrowserView();
    ASSERT_TRUE(view);
    QImage scratch(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&scratch);
        view->paintVisibleContent(painter);
    }
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->thumbnailLoader().pendingCount() == 0; },
                                           std::chrono::seconds(60)));
    EXPECT_FALSE(testsupport::writeScreenshot(browser->view(), QStringLiteral("library-browser")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, VLArchiveViewControllerTest, ::testing::Values(LibraryKind::IPhoto9, LibraryKind::Aperture),
                         [](const ::testing::TestParamInfo<LibraryKind>& info) {
                             return std::string(info.param == LibraryKind::IPhoto9 ? "iPhoto9" : "Aperture");
                         });

} // namespace vlarchiveviewcontrollertest
