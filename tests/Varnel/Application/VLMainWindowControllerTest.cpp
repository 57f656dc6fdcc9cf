// The main window over a real catalogue of fixture libraries with every
// area's panes registered, offscreen. What is checked:
//  - the content, tiling and minimum-size rules as one table of cases (the
//    pane of all libraries and leaving it, the scope bar's slot, the header's
//    38 points, the minimum sizes and the window growing, the toolbar's
//    controls after a sheet, the launch and quit icons);
//  - each observation triggering its reaction, counted, and no other;
//  - the info pane's three cases of the first responder;
//  - the menu bar built from "MainMenu";
//  - screenshots: the window with "Family" loaded, a running task, the
//    window at its minimum size.
//
// Panes whose minimum size and header title a test sets come from a list
// item class of the test's own ("SizedItem"), registered for a content pane
// whose one tab adopts the minimum and header protocols.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLOperationLock.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Compare/Panes/VLMultiSearchViewController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLInfoPaneController.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Shell/VLMainWindow.h"
#include "Varnel/Source/Shell/VLSimpleOperationViewController.h"

#include "EventGlue/CUProcessController.h"
#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRAppKit/ZRToolbarController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/MenuDelegate.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/SplitView.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "Varnel/Application/MainWindowTestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace vlmainwindowcontrollertest {

using namespace contentpanetest;
using platform::Value;

Value objectValue(const std::shared_ptr<platform::Object>& object)
{
    return Value(object);
}

// ---- a pane whose minimum size and header title the test sets

struct SizedSettings {
    QSizeF minimum;
    QString title;
};
SizedSettings& sizedSettings()
{
    static SizedSettings settings;
    return settings;
}

class SizedItem : public VLListItem
{
    PLATFORM_OBJECT(SizedItem, VLListItem)

public:
    SizedItem() { setGroupIdentifier(QStringLiteral("Operations")); }
};

class SizedTabPane : public ZRViewController, public VLMinimumSize, public VLHeaderInfo
{
public:
    using ZRViewController::ZRViewController;
    QString viewNibName() const override { return QString(); }
    QSizeF minimumSize() const override { return sizedSettings().minimum; }
    QString headerTitle() const override { return sizedSettings().title; }
    // Announces a change of the settings under `key`.
    void announce(const QString& key, const std::function<void()>& change)
    {
        willChangeValueForKey(key);
        change();
        didChangeValueForKey(key);
    }
};

class SizedContentPane : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(SizedContentPane, VLContentViewController, VLContentViewControllerClass)

public:
    using VLContentViewController::VLContentViewController;
    QString viewNibName() const override { return QString(); }
    std::shared_ptr<SizedTabPane> tabPane() const { return std::dynamic_pointer_cast<SizedTabPane>(currentViewController()); }
    void announceSelection()
    {
        willChangeValueForKey(QStringLiteral("selectedItems"));
        didChangeValueForKey(QStringLiteral("selectedItems"));
    }

protected:
    void zr_viewDidLoad() override
    {
        VLContentViewController::zr_viewDidLoad();
        auto tab = ZRTabViewItem::create<SizedTabPane>(QStringLiteral("sized"));
        addTabItem(tab);
        setSelectedTabItem(tab);
    }
};

// ---- the window, its reactions counted

class CountingController : public VLMainWindowController
{
public:
    std::map<std::string, int> counts;

    void refreshContent() override { ++counts["refreshContent"]; VLMainWindowController::refreshContent(); }
    void refreshInfoPane() override { ++counts["refreshInfoPane"]; VLMainWindowController::refreshInfoPane(); }
    void refreshSearchScopeBar() override
    {
        ++counts["refreshSearchScopeBar"];
        VLMainWindowController::refreshSearchScopeBar();
    }
    void refreshHeaderView() override { ++counts["refreshHeaderView"]; VLMainWindowController::refreshHeaderView(); }
    void recalculateMinimumWindowSize() override
    {
        ++counts["recalculateMinimumWindowSize"];
        VLMainWindowController::recalculateMinimumWindowSize();
    }
    void iPhotoLaunched() override { ++counts["iPhotoLaunched"]; VLMainWindowController::iPhotoLaunched(); }
    void iPhotoQuit() override { ++counts["iPhotoQuit"]; VLMainWindowController::iPhotoQuit(); }
    void applicationDidBecomeActive() override { ++counts["applicationDidBecomeActive"]; }
    void applicationDidResignActive() override { ++counts["applicationDidResignActive"]; }
    void applicationWillTerminate() override { ++counts["applicationWillTerminate"]; }
    void windowDidEndSheet() override { ++counts["windowDidEndSheet"]; VLMainWindowController::windowDidEndSheet(); }
    void validateToolbar() override { ++counts["validateToolbar"]; VLMainWindowController::validateToolbar(); }
};

// A task that holds the operation lock's place in the tests.
class LockTask : public VLOperation
{
public:
    platform::Value performOperationWithError(platform::ErrorPtr*) override { return platform::Value(); }
};

class MainWindowTest : public mainwindowtest::MainWindowFixture<CountingController>
{
public:
    static void SetUpTestSuite()
    {
        VLApplicationStartUp();
        VLContentViewController::setViewControllerClass(SizedContentPane::staticClass(), SizedItem::staticClass());
    }

protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        platform::UserDefaults::standardUserDefaults()->setBool(false, VLLibraryListController::useSmallIconsKey());
        sizedSettings() = SizedSettings();
    }

    std::shared_ptr<VLListItem> firstRow() const
    {
        const auto items = m_controller->allListItems();
        return items.empty() ? nullptr : items.front();
    }

    // The JPEG bytes of a camera-sized photo of the colour, made once per colour.
    static QByteArray cameraBytes(const QColor& colour)
    {
        static std::map<QRgb, QByteArray> made;
        auto& bytes = made[colour.rgb()];
        if (bytes.isEmpty()) {
            fixtures::CameraPhoto photo;
            photo.size = QSize(4000, 3000);
            photo.colour = colour;
            bytes = fixtures::cameraPhotoBytes(photo);
        }
        return bytes;
    }

    // A library of `perEvent` photos in each of the named events; with
    // camera photos, each original and thumbnail a 4000 x 3000 JPEG.
    QString buildNamedLibrary(const QString& name, const QStringList& events, int perEvent, bool cameraPhotos)
    {
        fixtures::LibraryDescription library;
        library.name = name;
        library.extension = QStringLiteral("photolibrary");
        fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                            .name = QStringLiteral("Photos")};
        QStringList files;
        int id = 0;
        for (int e = 0; e < events.size(); ++e) {
            library.events.push_back({.id = e + 1, .name = events[e], .date = fixtures::utcDate(2011, 3 + e, 1),
                                      .displayOrder = e, .keyPhoto = id + 1});
            for (int i = 0; i < perEvent; ++i) {
                ++id;
                const QString file = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
                const QString original = QStringLiteral("Originals/2011/E%1/%2.JPG").arg(e).arg(file);
                const QString thumbnail = QStringLiteral("Data/2011/E%1/%2.jpg").arg(e).arg(file);
                files << original << thumbnail;
                library.photos.push_back({.id = id, .name = QStringLiteral("%1 %2").arg(events[e]).arg(i + 1),
                                          .date = fixtures::utcDate(2011, 3 + e, 1 + i % 27, 10), .event = e + 1,
                                          .files = {fixtures::ImageFile::original(original),
                                                    fixtures::ImageFile::thumbnail(thumbnail)}});
                all.photos.push_back(id);
            }
        }
        library.albums = {all};
        const QString where = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(library, where).path;
        if (cameraPhotos) {
            const QColor colours[] = {QColor(70, 130, 180), QColor(205, 133, 63), QColor(60, 179, 113),
                                      QColor(218, 112, 214), QColor(240, 200, 80)};
            int n = 0;
            for (const QString& file : files)
                testsupport::writeFile(QDir(path).filePath(file), cameraBytes(colours[(n++ / 2) % 5]));
        }
        return path;
    }

    // Family (the active library), Travel and Work, each also iPhoto's
    // settings of its own; Family of three events of 20 photos.
    void makeCatalogue(bool cameraPhotos = false)
    {
        const QString family = buildNamedLibrary(QStringLiteral("Family"),
                                                 {QStringLiteral("Birthday"), QStringLiteral("Beach"), QStringLiteral("Garden")},
                                                 20, cameraPhotos);
        const QString travel = buildNamedLibrary(QStringLiteral("Travel"), {QStringLiteral("Lisbon")}, 6, false);
        const QString work = buildNamedLibrary(QStringLiteral("Work"), {QStringLiteral("Offsite")}, 4, false);
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", Value(family)}});
        for (const QString& path : {family, travel, work}) {
            fixtures::writePlistFile(path + QStringLiteral("/com.apple.iPhoto.plist"), fixtures::PlistForm::Xml,
                                     {{"RootDirectory", Value(path)}});
            m_manager->addLibrary(VLLibrary::create(path));
        }
    }

    std::shared_ptr<VLLibrary> library(const QString& name) const
    {
        for (const auto& library : m_manager->libraries())
            if (library->name() == name)
                return library;
        return nullptr;
    }

    // The window over the catalogue, its content area `width` x `height`
    // (about: the toolbar and menu bar come on top).
    void openWindow(int width = 1280, int height = 800)
    {
        m_controller = std::make_shared<CountingController>();
        m_controller->setLibraryManager(m_manager);
        QWidget* window = m_controller->window();
        window->resize(width, height);
        window->show();
        activate();
        pump();
        QCoreApplication::processEvents();
    }

    // Focus changes are told only within the active window.
    void activate()
    {
        QWidget* window = m_controller->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    static bool waitUntilLoaded(const std::shared_ptr<VLLibrary>& shown)
    {
        return platform::runMainLoopUntil(
            [&] { return shown->displayArchive() && !shown->displayArchive()->isLoading() && shown->displayArchive()->isLoaded(); },
            std::chrono::seconds(60));
    }

    QWidget* central() const { return m_controller->mainWindow()->centralWidget(); }
    QString contentClass() const
    {
        const auto pane = m_controller->contentController();
        return pane ? pane->objectClass().name() : QStringLiteral("(none)");
    }
    QRect paneFrame() const
    {
        const auto pane = m_controller->contentController();
        return pane ? pane->view()->geometry() : QRect();
    }
    void select(const std::shared_ptr<VLListItem>& item)
    {
        m_controller->setSelectedListItem(item);
        pump();
        QCoreApplication::processEvents();
    }
    // A sized item in the list, selected, with the settings given.
    std::shared_ptr<SizedItem> selectSized(QSizeF minimum, const QString& title = QString())
    {
        auto item = std::make_shared<SizedItem>();
        item->setName(QStringLiteral("Sized %1").arg(++m_sized));
        m_controller->addListItem(item, true);
        // A pane of the same class stays: its tab announces the new settings.
        const auto pane = std::dynamic_pointer_cast<SizedContentPane>(m_controller->contentController());
        if (pane && pane->tabPane()) {
            pane->tabPane()->announce(QStringLiteral("minimumSize"), [&] { sizedSettings().minimum = minimum; });
            pane->tabPane()->announce(QStringLiteral("headerTitle"), [&] { sizedSettings().title = title; });
        }
        pump();
        QCoreApplication::processEvents();
        return item;
    }
    void settle()
    {
        pump();
        QCoreApplication::processEvents();
        pump();
    }

    int m_sized = 0;
};

// A running task's row: its operation titled, waiting until released.
std::shared_ptr<VLListItem> runningTask(const QString& title, std::shared_ptr<TestTask>* task)
{
    *task = std::make_shared<TestTask>([](TestTask& self) {
        self.updateProgressMessage(QStringLiteral("Copying photo 12 of 30…"));
        self.setKnowsPercentComplete(true);
        self.incrementPercentCompleteBy(0.4f);
        return platform::ErrorPtr();
    });
    (*task)->setLocalizedTitle(title);
    auto item = std::make_shared<VLListItem>();
    item->setName(title);
    item->setGroupIdentifier(QStringLiteral("Operations"));
    item->setLocalizedActionNoun(QStringLiteral("photo copy"));
    item->setOperation(*task);
    return item;
}

} // namespace vlmainwindowcontrollertest

using namespace vlmainwindowcontrollertest;

const platform::Class& vlmainwindowcontrollertest::SizedItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<SizedItem>(QStringLiteral("TestSizedItem")));
    return cls;
}

const VLContentViewControllerClass& vlmainwindowcontrollertest::SizedContentPane::staticClass()
{
    static const VLContentViewControllerClassOf<SizedContentPane> cls(
        platform::ClassBuilder<SizedContentPane>(QStringLiteral("TestSizedContentPane")));
    return cls;
}

// The window's content, tiling and minimum-size rules, one row each; the rows
// run in order on one window.
TEST_F(MainWindowTest, edgeCases)
{
    makeCatalogue();
    openWindow(1000, 640);
    const auto family = library(QStringLiteral("Family"));
    const auto travel = library(QStringLiteral("Travel"));
    ASSERT_TRUE(family && travel);
    std::shared_ptr<TestTask> task;
    const auto taskItem = runningTask(QStringLiteral("Copying photos to Family"), &task);
    m_controller->addListItem(taskItem, false);
    auto* scopeBar = new QWidget;
    scopeBar->setFixedHeight(25);
    m_controller->setSearchScopeBar(scopeBar);
    // The rows on the window's own minimum need a screen that holds it (the
    // offscreen screen of 800 x 600 pixels is 400 x 300 points at scale 2,
    // and the minimum is bounded by the screen, as the last row shows).
    const auto screenHoldsTheWindow = [&] {
        const QSize available = m_controller->window()->screen()->availableGeometry().size();
        if (available.width() >= 800 && available.height() >= 600)
            return true;
        std::cout << "[ skipped row ] the screen's " << available.width() << " x " << available.height()
                  << " points hold no 800 x 600 window\n";
        return false;
    };

    struct Row {
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"the active library is selected when the window loads",
         [&] {
             EXPECT_EQ(m_controller->selectedListItem(), family);
             EXPECT_EQ(contentClass(), QStringLiteral("VLLibraryViewController"));
         }},
        {"a library with all libraries and text shows the multi-library pane; a task item then its own pane, "
         "the snapshots the search loaded discarded",
         [&] {
             ASSERT_TRUE(waitUntilLoaded(family));
             m_controller->setFilterPredicate(
                 platform::predicateWithFormatArguments(QStringLiteral("name CONTAINS[c] 'o'"), {}));
             m_controller->setSearchString(QStringLiteral("o"));
             EXPECT_EQ(contentClass(), QStringLiteral("VLLibraryViewController")) << "text alone searches one library";
             m_controller->setSearchAllLibraries(true);
             EXPECT_TRUE(m_controller->shouldDoMultiSearch());
             EXPECT_EQ(contentClass(), QStringLiteral("VLMultiSearchViewController"));
             ASSERT_TRUE(waitUntilLoaded(travel)) << "the search of all libraries loads them";
             select(taskItem);
             EXPECT_FALSE(m_controller->shouldDoMultiSearch()) << "a task item never searches all libraries";
             EXPECT_EQ(contentClass(), QStringLiteral("VLSimpleOperationViewController"));
             settle();
             EXPECT_FALSE(travel->displayArchive()->isLoaded());
             select(family);
             EXPECT_EQ(contentClass(), QStringLiteral("VLMultiSearchViewController"));
             // Its search has loaded the library again before the search is cleared.
             ASSERT_TRUE(waitUntilLoaded(family));
             m_controller->setSearchString(QString());
             m_controller->setFilterPredicate(nullptr);
             EXPECT_FALSE(m_controller->searchAllLibraries()) << "clearing the search switches it off";
             EXPECT_EQ(contentClass(), QStringLiteral("VLLibraryViewController"));
         }},
        {"search text over a pane that can search shows the scope bar; clearing it gives its height to the pane",
         [&] {
             ASSERT_TRUE(waitUntilLoaded(family));
             settle();
             ASSERT_TRUE(m_controller->contentController()->canSearch());
             m_controller->setSearchString(QStringLiteral("Beach"));
             EXPECT_FALSE(scopeBar->isHidden());
             EXPECT_EQ(scopeBar->geometry(), QRect(0, 0, m_controller->contentView()->width(), 25));
             EXPECT_EQ(paneFrame().top(), 25);
             m_controller->setSearchString(QString());
             EXPECT_TRUE(scopeBar->isHidden());
             EXPECT_EQ(paneFrame(), m_controller->contentView()->rect());
         }},
        {"a pane that cannot search never shows the scope bar",
         [&] {
             select(taskItem);
             m_controller->setSearchString(QStringLiteral("Beach"));
             EXPECT_TRUE(scopeBar->isHidden());
             EXPECT_FALSE(m_controller->contentController()->canSearch());
             m_controller->setSearchString(QString());
         }},
        {"a header title shows the 38-point bar above the pane and adds it to the minimum",
         [&] {
             selectSized(QSizeF(500, 300), QStringLiteral("Sized"));
             EXPECT_FALSE(m_controller->headerView()->isHidden());
             EXPECT_EQ(m_controller->headerView()->geometry().height(), VLHeaderView::Height);
             EXPECT_EQ(paneFrame().top(), VLHeaderView::Height);
             EXPECT_EQ(m_controller->minContentSize().height(), 338.0);
         }},
        {"no header title: no bar and no 38 points",
         [&] {
             selectSized(QSizeF(500, 300));
             EXPECT_TRUE(m_controller->headerView()->isHidden());
             EXPECT_EQ(paneFrame(), m_controller->contentView()->rect());
             EXPECT_EQ(m_controller->minContentSize(), QSizeF(500, 300));
         }},
        {"neither a pane minimum nor a header: 600 x 433",
         [&] {
             if (!screenHoldsTheWindow())
                 return;
             selectSized(QSizeF(0, 0));
             EXPECT_EQ(central()->minimumSize(), QSize(600, 433));
         }},
        {"a 300-point list, a 500 x 300 minimum and no header: 700 x 333, a narrower window grows to 800",
         [&] {
             if (!screenHoldsTheWindow())
                 return;
             selectSized(QSizeF(0, 0));
             QWidget* window = m_controller->window();
             window->resize(window->width() - central()->width() + 760, window->height());
             settle();
             ASSERT_EQ(central()->width(), 760);
             m_controller->mainSplitView()->setSizes({300, 760 - 300 - m_controller->mainSplitView()->handleWidth()});
             settle();
             ASSERT_EQ(m_controller->mainSplitView()->widget(0)->width(), 300);
             selectSized(QSizeF(500, 300));
             settle();
             EXPECT_EQ(central()->minimumSize(), QSize(700, 333));
             EXPECT_EQ(central()->width(), 800);
         }},
        {"a pane minimum larger than the screen grows the window to the screen's available size",
         [&] {
             const QSize available = m_controller->window()->screen()->availableGeometry().size();
             selectSized(QSizeF(available.width() + 2000, 300));
             settle();
             EXPECT_LE(m_controller->window()->width(), std::max(available.width(), 1000));
             EXPECT_GE(m_controller->window()->width(), available.width());
         }},
        {"after a sheet ends, the search field and the view-mode control follow the pane",
         [&] {
             for (const std::shared_ptr<VLListItem>& item : {std::static_pointer_cast<VLListItem>(family), taskItem}) {
                 select(item);
                 settle();
                 m_controller->searchField()->setEnabled(item == taskItem);
                 m_controller->viewModeButton()->setEnabled(item == taskItem);
                 auto* sheet = new QDialog;
                 platform::Application::shared().beginSheet(sheet, m_controller->window(), nullptr);
                 platform::Application::shared().endSheet(sheet, 0);
                 sheet->deleteLater();
                 const auto pane = m_controller->contentController();
                 EXPECT_EQ(m_controller->searchField()->isEnabled(), pane->canSearch()) << item->name().toStdString();
                 EXPECT_EQ(m_controller->viewModeButton()->isEnabled(), pane->canChangeViewMode())
                     << item->name().toStdString();
             }
             EXPECT_TRUE(m_controller->searchField()->isEnabled() == false);
         }},
        {"without iPhoto's path the launch icon is \"LaunchIPhoto\"; the quit icon draws it in the lower right quarter "
         "over the quit overlay",
         [&] {
             const QImage bundled(platform::Bundle::main()->pathForResource(QStringLiteral("LaunchIPhoto"),
                                                                            QStringLiteral("png")));
             ASSERT_FALSE(bundled.isNull());
             const QImage launch = m_controller->launchIcon().pixmap(bundled.size()).toImage();
             EXPECT_EQ(launch.convertToFormat(QImage::Format_ARGB32), bundled.convertToFormat(QImage::Format_ARGB32));
             const QImage quit = m_controller->quitIcon().pixmap(bundled.size()).toImage();
             ASSERT_EQ(quit.size(), bundled.size());
             const QColor overlay = quit.pixelColor(bundled.width() / 4, bundled.height() / 4);
             EXPECT_GT(overlay.red(), 150) << "the quit sign at the left";
             EXPECT_LT(overlay.green(), 80);
             const QImage quarter = bundled.scaled(bundled.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
             const QColor corner = quit.pixelColor(bundled.width() * 3 / 4, bundled.height() * 3 / 4);
             const QColor expected = quarter.pixelColor(bundled.width() / 4, bundled.height() / 4);
             if (expected.alpha() == 255) {
                 EXPECT_LE(std::abs(corner.red() - expected.red()) + std::abs(corner.blue() - expected.blue()), 40);
             }
         }},
        {"the open/quit toolbar item takes \"Open iPhoto\" and the launch icon for a library, and is disabled "
         "while a task holds the lock",
         [&] {
             select(family);
             platform::ToolbarItem* open = m_controller->toolbarController()->toolbarItem(QStringLiteral("openLibrary"));
             ASSERT_TRUE(open);
             auto& item = platform::UserInterfaceItem::of(open);
             EXPECT_TRUE(m_controller->validate_openLibrary(&item));
             EXPECT_EQ(open->label(), QStringLiteral("Open iPhoto"));
             EXPECT_EQ(open->icon().cacheKey(), m_controller->launchIcon().cacheKey());
             auto holder = std::make_shared<LockTask>();
             ASSERT_EQ(VLOperationLock::defaultLock()->acquireLockForOperation(holder), nullptr);
             EXPECT_FALSE(m_controller->validate_openLibrary(&item));
             VLOperationLock::defaultLock()->releaseLockForOperation(holder);
             pump();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
        settle();
    }

    // Last, as it empties the catalogue: the library's pane leaves with it.
    select(family);
    ASSERT_TRUE(waitUntilLoaded(family));
    while (!m_manager->libraries().empty())
        m_manager->removeObjectFromLibrariesAtIndex(0);
    settle();
    const auto selected = m_controller->selectedListItem();
    EXPECT_TRUE(selected == nullptr || selected == taskItem);
    EXPECT_NE(contentClass(), QStringLiteral("VLLibraryViewController"));
    EXPECT_EQ(selected == nullptr, m_controller->contentController() == nullptr);
}

// Each observation of the window reacts with its reaction, once, and with
// nothing else. Reactions that lead to others (a new pane re-tiles and
// recomputes the minimum) are listed with them.
TEST_F(MainWindowTest, eachObservationHasItsReaction)
{
    makeCatalogue();
    openWindow(1000, 640);
    auto sized = selectSized(QSizeF(300, 200), QStringLiteral("Sized"));
    const auto pane = std::dynamic_pointer_cast<SizedContentPane>(m_controller->contentController());
    ASSERT_TRUE(pane && pane->tabPane());
    auto other = CUProcessController::controllerWithBundleIdentifier(QStringLiteral("com.apple.Aperture"));
    auto center = platform::NotificationCenter::defaultCenter();
    // Never shown: the main window stays the active one.
    auto* otherWindow = new QWidget;
    otherWindow->resize(300, 200);

    using Counts = std::map<std::string, int>;
    struct Row {
        const char* what;
        std::function<void()> trigger;
        Counts expected;
        std::function<void()> prepare = nullptr;
    };
    const std::vector<Row> rows = {
        {"iPhoto quits", [&] { center->postNotification(CUProcessDidQuitNotification, m_controller->iPhotoProcessController().get()); },
         {{"iPhotoQuit", 1}, {"validateToolbar", 1}}},
        {"iPhoto launches",
         [&] { center->postNotification(CUProcessDidLaunchNotification, m_controller->iPhotoProcessController().get()); },
         {{"iPhotoLaunched", 1}, {"validateToolbar", 1}}},
        {"another application launches and quits",
         [&] {
             center->postNotification(CUProcessDidLaunchNotification, other.get());
             center->postNotification(CUProcessDidQuitNotification, other.get());
         },
         {}},
        {"the application becomes active", [&] { center->postNotification(platform::ApplicationDidBecomeActiveNotification, nullptr); },
         {{"applicationDidBecomeActive", 1}}},
        {"the application resigns active", [&] { center->postNotification(platform::ApplicationDidResignActiveNotification, nullptr); },
         {{"applicationDidResignActive", 1}}},
        {"the application will quit", [&] { center->postNotification(platform::ApplicationWillTerminateNotification, nullptr); },
         {{"applicationWillTerminate", 1}}},
        {"a sheet of the window ends",
         [&] {
             auto* sheet = new QDialog;
             platform::Application::shared().beginSheet(sheet, m_controller->window(), nullptr);
             platform::Application::shared().endSheet(sheet, 0);
             sheet->deleteLater();
         },
         {{"windowDidEndSheet", 1}}},
        {"a sheet of another window ends",
         [&] {
             auto* sheet = new QDialog;
             platform::Application::shared().beginSheet(sheet, otherWindow, nullptr);
             platform::Application::shared().endSheet(sheet, 0);
             sheet->deleteLater();
         },
         {}},
        {"the pane's minimum size changes",
         [&] { pane->tabPane()->announce(QStringLiteral("minimumSize"), [] { sizedSettings().minimum = QSizeF(320, 210); }); },
         {{"recalculateMinimumWindowSize", 1}}},
        {"the pane's selection changes", [&] { pane->announceSelection(); }, {{"refreshInfoPane", 1}}},
        {"the pane's header title changes",
         [&] { pane->tabPane()->announce(QStringLiteral("headerTitle"), [] { sizedSettings().title = QStringLiteral("Resized"); }); },
         {{"refreshHeaderView", 1}, {"recalculateMinimumWindowSize", 1}}},
        {"a task takes the operation lock, then frees it",
         [&] {
             auto holder = std::make_shared<LockTask>();
             ASSERT_EQ(VLOperationLock::defaultLock()->acquireLockForOperation(holder), nullptr);
             VLOperationLock::defaultLock()->releaseLockForOperation(holder);
         },
         {{"validateToolbar", 2}}},
        {"the focus moves into the list",
         [&] {
             ASSERT_EQ(QApplication::activeWindow(), m_controller->window());
             m_controller->libraryListController()->listTableView()->view()->setFocus(Qt::OtherFocusReason);
         },
         {{"refreshInfoPane", 1}},
         [&] {
             QWidget* paneView = m_controller->contentController()->view();
             paneView->setFocusPolicy(Qt::StrongFocus);
             paneView->setFocus(Qt::OtherFocusReason);
         }},
        {"the list selects another item",
         [&] { m_controller->setSelectedListItem(library(QStringLiteral("Work"))); },
         // The selection's three; within the content's change the new pane's
         // scope bar and minimum, then (once it is the content controller) its
         // observed minimum, selection and header title, and the scope bar
         // again once it shows the item.
         {{"refreshContent", 1}, {"refreshInfoPane", 2}, {"refreshSearchScopeBar", 3}, {"refreshHeaderView", 1},
          {"recalculateMinimumWindowSize", 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        activate();
        if (row.prepare)
            row.prepare();
        settle();
        m_controller->counts.clear();
        row.trigger();
        EXPECT_EQ(m_controller->counts, row.expected);
    }
    delete otherWindow;
    settle();
}

// The info pane follows the first responder: the list's item while the list
// has the focus, the pane's selection while the pane has it, and stays as it
// is while the info pane itself has it.
TEST_F(MainWindowTest, theInfoPaneFollowsTheFirstResponder)
{
    makeCatalogue();
    openWindow(1000, 640);
    const auto family = library(QStringLiteral("Family"));
    ASSERT_TRUE(waitUntilLoaded(family));
    settle();
    auto browser = std::dynamic_pointer_cast<VLLibraryViewController>(m_controller->contentController());
    ASSERT_TRUE(browser);
    const auto info = m_controller->infoController();
    auto shown = [&] {
        const auto items = info->selectedItems();
        return items.size() == 1 ? items.front().object() : nullptr;
    };

    m_controller->libraryListController()->listTableView()->view()->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(shown(), std::static_pointer_cast<platform::Object>(family)) << "the list: its selected item";

    auto archive = browser->archiveViewController();
    ASSERT_TRUE(archive);
    auto grid = archive->imageBrowserController()->gridViewController();
    ASSERT_TRUE(grid);
    grid->imageBrowserView()->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(info->selectedItems(), m_controller->contentController()->selectedItems()) << "the pane: its selection";

    m_controller->libraryListController()->listTableView()->view()->setFocus(Qt::OtherFocusReason);
    settle();
    ASSERT_EQ(shown(), std::static_pointer_cast<platform::Object>(family));
    info->view()->setFocusPolicy(Qt::StrongFocus);
    info->view()->setFocus(Qt::OtherFocusReason);
    settle();
    m_controller->refreshInfoPane();
    EXPECT_EQ(shown(), std::static_pointer_cast<platform::Object>(family)) << "the info pane: kept";
}

// After the window restored its saved state, the library list has the focus.
TEST_F(MainWindowTest, theListTakesTheFocusAfterTheWindowIsRestored)
{
    makeCatalogue();
    openWindow(1000, 640);
    VLMainWindow* window = m_controller->mainWindow();
    window->saveStateToUserDefaults();
    QWidget* paneView = m_controller->contentController()->view();
    paneView->setFocusPolicy(Qt::StrongFocus);
    paneView->setFocus(Qt::OtherFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), paneView);
    ASSERT_TRUE(window->restoreStateFromUserDefaults());
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m_controller->libraryListController()->listTableView()->view());
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(window->frameDefaultsKey());
}

// A window opens at the frame it had when it last closed; the first time,
// at the form's own size, not at its minimum.
TEST_F(MainWindowTest, theWindowOpensAtItsLastFrameElseAtTheFormsSize)
{
    makeCatalogue();
    const auto opened = [&] {
        m_controller = std::make_shared<CountingController>();
        m_controller->setLibraryManager(m_manager);
        return m_controller->window()->size();
    };
    const QSize first = opened();
    const QSize screen = m_controller->window()->screen()->availableGeometry().size();
    EXPECT_EQ(first, QSize(1000, 640).boundedTo(screen)) << "the form's size, within the screen";

    m_controller->window()->resize(1111, 777);
    m_controller->mainWindow()->saveStateToUserDefaults();
    m_controller.reset();
    pump();
    EXPECT_EQ(opened(), QSize(1111, 777)) << "the saved frame comes back";
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(m_controller->mainWindow()->frameDefaultsKey());
}

// The menu bar comes from "MainMenu": its menus, key equivalents and tags,
// the Sort and Show submenus filled by the pane, items validated through the
// responder chain.
TEST_F(MainWindowTest, theMenuBarComesFromTheMainMenuList)
{
    makeCatalogue();
    openWindow(1000, 640);
    QStringList titles;
    for (QAction* action : m_controller->mainWindow()->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Varnel"), QStringLiteral("File"), QStringLiteral("Edit"),
                                   QStringLiteral("View"), QStringLiteral("Library"), QStringLiteral("Help")}));
    // Every command of the window and the application has an item.
    QStringList actions;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (const auto* item = platform::UserInterfaceItem::find(action))
                actions << item->action();
            if (action->menu())
                collect(action->menu());
        }
    };
    for (QAction* action : m_controller->mainWindow()->menuBar()->actions())
        collect(action->menu());
    for (const char* action :
         {"showAboutPanel:", "showPreferences:", "terminate:", "showLogs:", "showCrashLogs:", "contactSupport:",
          "openPrintableHelp:", "showSplashWindow:", "populateLibrary:", "newLibrary:", "addLibrary:", "findLibraries:",
          "removeLibrary:", "deleteLibrary:", "duplicateLibrary:", "createShortcut:", "importPhotos:", "rebuildLibrary:",
          "resetLibrary:", "openLibrary:", "mergeLibraries:", "findDuplicates:", "compareLibraries:", "find:",
          "changeViewMode:", "reloadFromXML:", "testSmartAlbums:", "clearChecksumCache:",
          "createBomFromChecksumDatabase:", "openDataFile:", "archiveLibraryDataFiles:", "fixMissingFileRefs:"})
        EXPECT_TRUE(actions.contains(QString::fromLatin1(action))) << action;

    QMenu* file = m_controller->menuNamed(QStringLiteral("File"));
    ASSERT_TRUE(file);
    QAction* newLibrary = file->actions().value(0);
    ASSERT_TRUE(newLibrary);
    EXPECT_EQ(newLibrary->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QMenu* view = m_controller->menuNamed(QStringLiteral("View"));
    ASSERT_TRUE(view);
    EXPECT_EQ(platform::UserInterfaceItem::of(view->actions().value(1)).tag(), 1) << "as List";

    // The Sort and Show submenus have the pane as their delegate, pane after pane.
    ASSERT_TRUE(m_controller->sortMenuItem() && m_controller->showMenuItem());
    EXPECT_EQ(platform::MenuDelegate::of(m_controller->sortMenuItem()->menu()),
              std::dynamic_pointer_cast<platform::MenuDelegate>(m_controller->contentController()));
    selectSized(QSizeF(0, 0));
    EXPECT_EQ(platform::MenuDelegate::of(m_controller->showMenuItem()->menu()),
              std::dynamic_pointer_cast<platform::MenuDelegate>(m_controller->contentController()));

    // Open Library is named after the library and validated by the window.
    select(library(QStringLiteral("Travel")));
    m_controller->libraryListController()->listTableView()->view()->setFocus(Qt::OtherFocusReason);
    QAction* open = nullptr;
    for (QAction* action : file->actions())
        if (const auto* item = platform::UserInterfaceItem::find(action); item && item->action() == QLatin1String("openLibrary:"))
            open = action;
    ASSERT_TRUE(open);
    platform::Application::shared().validateMenu(file, m_controller->window());
    EXPECT_EQ(open->text(), QStringLiteral("Open Library “Travel”"));
    EXPECT_TRUE(open->isEnabled());
}

// An error shown by the window is a sheet on it; nil shows nothing; both answer true.
TEST_F(MainWindowTest, displayErrorShowsASheet)
{
    makeCatalogue();
    openWindow(1000, 640);
    platform::ModalTestHook hook;
    EXPECT_TRUE(m_controller->displayError(nullptr));
    EXPECT_EQ(platform::Application::shared().attachedSheet(m_controller->window()), nullptr);
    EXPECT_TRUE(m_controller->displayError(platform::Error::create(
        QStringLiteral("VLTest"), 1, {{platform::LocalizedDescriptionKey, Value(QStringLiteral("The library is busy"))}})));
    settle();
    const auto records = hook.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records.back().isSheet);
    EXPECT_EQ(records.back().messageText, QStringLiteral("The library is busy"));
}

TEST_F(MainWindowTest, screenshots)
{
    const testsupport::ScreenshotLook look;
    makeCatalogue(true);
    openWindow(1280, 800);
    const auto family = library(QStringLiteral("Family"));
    ASSERT_TRUE(waitUntilLoaded(family));
    settle();
    auto browser = std::dynamic_pointer_cast<VLLibraryViewController>(m_controller->contentController());
    ASSERT_TRUE(browser);
    auto archive = browser->archiveViewController();
    ASSERT_TRUE(archive);
    archive->setZoomValue(0.15f);
    auto grid = archive->imageBrowserController()->gridViewController();
    ASSERT_TRUE(grid);
    grid->setDisplayEventGroups(true);
    VLGridView* gridView = grid->imageBrowserView();
    // Paints the grid once, so that it asks for its thumbnails, and waits for them.
    const auto thumbnailsShown = [&] {
        QImage scratch(gridView->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&scratch);
            gridView->paintVisibleContent(painter);
        }
        return platform::runMainLoopUntil([&] { return gridView->thumbnailLoader().pendingCount() == 0; },
                                          std::chrono::seconds(60));
    };
    ASSERT_TRUE(thumbnailsShown());
    settle();
    m_controller->libraryListController()->listTableView()->view()->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_TRUE(m_controller->headerView()->isHidden());
    EXPECT_EQ(m_controller->statusTextField()->text(), QStringLiteral("60 photos"));
    EXPECT_TRUE(m_controller->zoomSlider()->isEnabled());
    EXPECT_EQ(m_controller->zoomSlider()->value(), 150);
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("main-window")).isEmpty());

    // The zoom slider moves the grid.
    m_controller->zoomSlider()->setValue(500);
    EXPECT_FLOAT_EQ(archive->zoomValue(), 0.5f);
    m_controller->zoomSlider()->setValue(150);

    std::shared_ptr<TestTask> task;
    const auto taskItem = runningTask(QStringLiteral("Copying photos to Family"), &task);
    m_controller->addListItem(taskItem, true);
    task->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isWaiting(); }, Patience));
    settle();
    EXPECT_FALSE(m_controller->headerView()->isHidden());
    EXPECT_EQ(m_controller->headerView()->headerTitle(), QStringLiteral("Copying photos to Family"));
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("main-window-task")).isEmpty());

    m_controller->setSelectedListItem(family);
    settle();
    QWidget* window = m_controller->window();
    window->resize(1, 1);
    settle();
    EXPECT_EQ(central()->size(), central()->minimumSize());
    ASSERT_TRUE(thumbnailsShown());
    settle();
    // Every cell on screen at the small size has its picture.
    const QRectF visible = gridView->visibleRect();
    for (std::size_t i = 0; i < gridView->numberOfItems(); ++i) {
        if (gridView->itemFrameAtIndex(i).intersects(visible)) {
            EXPECT_FALSE(gridView->thumbnailForIndex(i).isNull()) << i;
        }
    }
    EXPECT_FALSE(testsupport::writeScreenshot(window, QStringLiteral("main-window-minimum")).isEmpty());

    platform::ModalTestHook hook;
    task->release();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
    settle();
}
