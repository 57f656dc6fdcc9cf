// The library pane over fixture libraries read by the registry's readers,
// offscreen: the load tab while the display snapshot loads or after it
// failed, the browser once it is loaded; reloads on activation, on changes
// of AlbumData.xml (only while active) and forced on a change of path; drops
// handed to the library, with the new task given to the delegate; the hold
// on the shown snapshot; and screenshots of the three looks.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLBrowserStartUp.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLTransferItemFactory.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/Shell/VLLibraryLoadViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vllibraryviewcontrollertest {

using namespace std::chrono_literals;

class RecordedItem : public VLListItem
{
public:
    QString what;
};

// Makes RecordedItems; starting one answers startError.
class RecordingFactory : public VLTransferItemFactory
{
public:
    std::shared_ptr<VLListItem> photoTransferListItemToCopyAlbums(const std::vector<VLManagedObject*>&,
                                                                  const std::shared_ptr<VLLibrary>&) override
    {
        return make(QStringLiteral("copy albums"));
    }
    std::shared_ptr<VLListItem> photoTransferListItemToCopyPhotos(const std::vector<VLPhoto*>&,
                                                                  const std::shared_ptr<VLLibrary>&) override
    {
        return make(QStringLiteral("copy photos"));
    }
    std::shared_ptr<VLListItem> photoTransferListItemToImportURLs(const QList<QUrl>&,
                                                                  const std::shared_ptr<VLLibrary>&) override
    {
        return make(QStringLiteral("import"));
    }
    std::shared_ptr<VLListItem> mergeListItem(const std::vector<std::shared_ptr<VLLibrary>>&,
                                              const std::shared_ptr<VLLibrary>&) override
    {
        return make(QStringLiteral("merge"));
    }
    platform::ErrorPtr beginTransfer(const std::shared_ptr<VLListItem>&) override
    {
        ++starts;
        return startError;
    }
    void setCurrentStage(const std::shared_ptr<VLListItem>& item, std::int64_t stage) override
    {
        stages.push_back(stage);
        if (stage == finishedStage)
            item->setListItemState(2);
    }

    std::vector<std::shared_ptr<RecordedItem>> made;
    platform::ErrorPtr startError;
    int starts = 0;
    std::vector<std::int64_t> stages;

private:
    std::shared_ptr<VLListItem> make(const QString& what)
    {
        auto item = std::make_shared<RecordedItem>();
        item->what = what;
        made.push_back(item);
        return item;
    }
};

// The main window's part: records the items it is asked to add.
class RecordingDelegate : public VLContentViewDelegate
{
public:
    bool contentViewController(VLContentViewController&, const std::shared_ptr<VLListItem>& item, bool select) override
    {
        added.push_back(item);
        selected.push_back(select);
        return true;
    }
    std::vector<std::shared_ptr<VLListItem>> added;
    std::vector<bool> selected;
};

class VLLibraryViewControllerTest : public readertest::ReaderTest
{
public:
    static void SetUpTestSuite()
    {
        VLInterfaceStartUp();
        VLBrowserStartUp();
    }

    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        VLLibraryViewController::setApplicationActiveForTesting(true);
    }

    void TearDown() override
    {
        for (const auto& pane : m_panes) {
            pane->setDelegate(std::weak_ptr<VLContentViewDelegate>());
            pane->setRepresentedObject(platform::Value());
        }
        m_panes.clear();
        VLLibraryViewController::setApplicationActiveForTesting(std::nullopt);
        VLTransferItemFactory::registerFactory(nullptr);
        readertest::ReaderTest::TearDown();
    }

    std::shared_ptr<VLLibrary> library(const QString& name, fixtures::LibraryDescription description =
                                                                fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9))
    {
        // Each folder its own name; the library keeps the name shown.
        description.name = QStringLiteral("%1 %2").arg(name).arg(++m_built);
        const fixtures::BuiltLibrary built = buildLibrary(description);
        auto made = makeLibrary(built.path, name);
        made->createDisplayArchive();
        return made;
    }

    static bool waitUntilLoaded(const std::shared_ptr<VLLibrary>& shown)
    {
        return platform::runMainLoopUntil(
            [&] { return !shown->displayArchive()->isLoading() && shown->displayArchive()->isLoaded(); }, 60s);
    }

    std::shared_ptr<VLLibraryViewController> makePane()
    {
        auto pane = std::make_shared<VLLibraryViewController>(nullptr);
        m_panes.push_back(pane);
        pane->view()->resize(1000, 640);
        pane->view()->show();
        return pane;
    }

    static void show(VLLibraryViewController& pane, const std::shared_ptr<VLLibrary>& shown)
    {
        pane.setRepresentedObject(shown ? platform::Value(std::static_pointer_cast<platform::Object>(shown))
                                        : platform::Value());
        QCoreApplication::processEvents();
    }

    static QString selectedTab(const VLLibraryViewController& pane)
    {
        const auto tab = pane.selectedTabItem();
        return tab ? tab->identifier() : QString();
    }

    static QString loadMessage(const VLLibraryViewController& pane)
    {
        const auto tab = pane.tabItemForIdentifier(VLLibraryViewController::loadTabIdentifier());
        const auto load = tab ? std::dynamic_pointer_cast<VLLibraryLoadViewController>(tab->viewController()) : nullptr;
        return load ? load->message() : QString();
    }

    QString folder() const { return m_folder.path(); }

    int m_built = 0;
    std::vector<std::shared_ptr<VLLibraryViewController>> m_panes;
};

// The library list's part for the library's own messages: records them.
class ShownErrors : public VLListItemDelegate
{
public:
    void displayError(const platform::ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        shown.push_back(error);
        if (completionHandler)
            completionHandler(nullptr);
    }
    std::vector<platform::ErrorPtr> shown;
};

// Marks AlbumData.xml as written `minutes` after now, later than the snapshot's read.
void touchAlbumData(const VLLibrary& library, int minutes = 1)
{
    QFile file(QDir(library.path()).filePath(QStringLiteral("AlbumData.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60 * minutes), QFileDevice::FileModificationTime));
}

TEST_F(VLLibraryViewControllerTest, EdgeCases)
{
    struct Case {
        const char* scenario;
        std::function<void(VLLibraryViewControllerTest&)> check;
    };
    const Case cases[] = {
        {"a library not yet loaded shows the load tab with its text, then the browser",
         [](VLLibraryViewControllerTest& t) {
             auto family = t.library(QStringLiteral("Family"));
             auto pane = t.makePane();
             show(*pane, family);
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::loadTabIdentifier());
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return family->displayArchive()->isLoading() || family->displayArchive()->isLoaded(); }, 60s));
             if (family->displayArchive()->isLoading()) {
                 EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::loadTabIdentifier());
                 EXPECT_EQ(pane->archiveViewController(), nullptr);
                 EXPECT_EQ(loadMessage(*pane), QStringLiteral("Loading library “Family”"));
             }
             ASSERT_TRUE(waitUntilLoaded(family));
             QCoreApplication::processEvents();
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::browserTabIdentifier());
             ASSERT_NE(pane->archiveViewController(), nullptr);
             EXPECT_EQ(pane->archiveViewController()->archive(), family->displayArchive());
         }},
        {"a load cancelled while the pane's own request was dropped for it is asked for again",
         [](VLLibraryViewControllerTest& t) {
             auto family = t.library(QStringLiteral("Family"));
             const auto archive = family->displayArchive();
             // Another load runs first (a searcher's); it cannot finish
             // while the main loop is not run.
             archive->loadWithDefaultOperationInBackground(true, false, nullptr);
             const auto other = archive->currentLoadOperation();
             ASSERT_TRUE(other);
             static std::atomic<bool> dropped;
             dropped = false;
             const QtMessageHandler previous = qInstallMessageHandler(
                 [](QtMsgType, const QMessageLogContext&, const QString& message) {
                     if (message.contains(QStringLiteral("dropped")))
                         dropped = true;
                 });
             auto pane = t.makePane();
             show(*pane, family);
             const auto deadline = std::chrono::steady_clock::now() + 60s;
             while (!dropped && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::yield();
             qInstallMessageHandler(previous);
             ASSERT_TRUE(dropped) << "the pane's request meets the running load";
             other->cancel();
             ASSERT_TRUE(waitUntilLoaded(family)) << "the pane asks again once the cancelled load ended";
             QCoreApplication::processEvents();
             EXPECT_FALSE(archive->loadError());
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::browserTabIdentifier());
         }},
        {"a library that fails to load shows the error text and no browser",
         [](VLLibraryViewControllerTest& t) {
             auto damaged = t.library(QStringLiteral("Damaged"),
                                      fixtures::damagedLibrary(fixtures::ImageTreeLayout::MastersPreviews));
             auto pane = t.makePane();
             show(*pane, damaged);
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return !damaged->displayArchive()->isLoading() && damaged->displayArchive()->loadError(); }, 60s));
             QCoreApplication::processEvents();
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::loadTabIdentifier());
             EXPECT_TRUE(loadMessage(*pane).startsWith(
                 QStringLiteral("The library could not be loaded because an error occurred: ")))
                 << loadMessage(*pane).toStdString();
         }},
        {"the same library again changes nothing",
         [](VLLibraryViewControllerTest& t) {
             auto family = t.library(QStringLiteral("Family"));
             auto pane = t.makePane();
             show(*pane, family);
             ASSERT_TRUE(waitUntilLoaded(family));
             int changes = 0;
             ZRObservationManager observations;
             observations.addObserverOfObject(pane.get(), QStringLiteral("isChangingRepresentedObject"),
                                              [&](platform::Object&, const platform::KeyValueChange&) { ++changes; });
             const auto context = family->displayArchive()->managedObjectContext();
             show(*pane, family);
             EXPECT_EQ(changes, 0);
             EXPECT_FALSE(family->displayArchive()->isLoading());
             EXPECT_EQ(family->displayArchive()->managedObjectContext(), context);
         }},
        {"AlbumData.xml changing while inactive reloads nothing until activation, then once",
         [](VLLibraryViewControllerTest& t) {
             auto family = t.library(QStringLiteral("Family"));
             auto pane = t.makePane();
             show(*pane, family);
             ASSERT_TRUE(waitUntilLoaded(family));
             const std::weak_ptr<platform::ManagedObjectContext> first = family->displayArchive()->managedObjectContext();
             // Unchanged: an activation keeps the snapshot.
             pane->applicationDidBecomeActive();
             pump();
             ASSERT_TRUE(waitUntilLoaded(family));
             EXPECT_EQ(family->displayArchive()->managedObjectContext(), first.lock());

             // The pane's requests are counted as it makes them: no waiting
             // for a load that must not come.
             int requests = 0;
             pane->setLoadRequestObserverForTesting([&](VLLibrary& asked) {
                 EXPECT_EQ(&asked, family.get());
                 ++requests;
             });
             VLLibraryViewController::setApplicationActiveForTesting(false);
             ASSERT_NO_FATAL_FAILURE(touchAlbumData(*family));
             pane->libraryDidChange(*family);
             pane->libraryDidChange(*family);
             EXPECT_EQ(requests, 0) << "nothing asked while inactive";
             EXPECT_FALSE(family->displayArchive()->isLoading());

             VLLibraryViewController::setApplicationActiveForTesting(true);
             pane->applicationDidBecomeActive();
             EXPECT_EQ(requests, 1) << "one request on activation";
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] {
                     return family->displayArchive()->managedObjectContext() != first.lock() &&
                            !family->displayArchive()->isLoading();
                 },
                 60s));
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::browserTabIdentifier());
         }},
        {"a change of path reloads with force, even while a load runs",
         [](VLLibraryViewControllerTest& t) {
             auto family = t.library(QStringLiteral("Family"));
             auto pane = t.makePane();
             show(*pane, family);
             ASSERT_TRUE(waitUntilLoaded(family));
             const auto first = family->displayArchive()->managedObjectContext();
             const QString moved = family->path() + QStringLiteral(" moved");
             ASSERT_TRUE(QDir().rename(family->path(), moved));
             family->setPath(moved);
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] {
                     return family->displayArchive()->managedObjectContext() != first &&
                            !family->displayArchive()->isLoading() && family->displayArchive()->isLoaded();
                 },
                 60s));
             EXPECT_FALSE(family->displayArchive()->loadError());
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::browserTabIdentifier());
         }},
        {"an accepted drop adds the task through the delegate and selects it; a refused one changes nothing",
         [](VLLibraryViewControllerTest& t) {
             auto factory = std::make_shared<RecordingFactory>();
             VLTransferItemFactory::registerFactory(factory);
             auto family = t.library(QStringLiteral("Family"));
             auto pane = t.makePane();
             auto delegate = std::make_shared<RecordingDelegate>();
             pane->setDelegate(delegate);
             show(*pane, family);
             ASSERT_TRUE(waitUntilLoaded(family));
             QCoreApplication::processEvents();
             auto browser = pane->archiveViewController();
             ASSERT_TRUE(browser);

             QMimeData foreign;
             foreign.setText(QStringLiteral("not photos"));
             const platform::DraggingInfo refused(foreign);
             EXPECT_EQ(pane->viewControllerValidateDrop(*browser, refused), platform::DragOperation::None);
             platform::ErrorPtr error;
             EXPECT_FALSE(pane->viewControllerAcceptDrop(*browser, refused, &error));
             EXPECT_TRUE(delegate->added.empty());
             EXPECT_TRUE(factory->made.empty());

             const QString photo = t.folder() + QStringLiteral("/dropped.jpg");
             testsupport::writeFile(photo, fixtures::cameraPhotoBytes(fixtures::CameraPhoto{.size = QSize(640, 480)}));
             QMimeData files;
             files.setUrls({QUrl::fromLocalFile(photo)});
             const platform::DraggingInfo accepted(files);
             // The browser passes the question on with the pane it arrived in.
             EXPECT_EQ(browser->viewControllerValidateDrop(*browser, accepted), platform::DragOperation::Copy);
             EXPECT_TRUE(browser->viewControllerAcceptDrop(*browser, accepted, &error));
             ASSERT_EQ(factory->made.size(), 1u);
             EXPECT_EQ(factory->made.front()->what, QStringLiteral("import"));
             ASSERT_EQ(delegate->added.size(), 1u);
             EXPECT_EQ(delegate->added.front(), factory->made.front());
             EXPECT_EQ(delegate->selected, std::vector<bool>{true});
         }},
        {"a drop whose task cannot start: the task is added, reports its error once and finishes",
         [](VLLibraryViewControllerTest& t) {
             auto factory = std::make_shared<RecordingFactory>();
             factory->startError = errorWithDescription(QStringLiteral("The destination is busy."));
             VLTransferItemFactory::registerFactory(factory);
             auto family = t.library(QStringLiteral("Family"));
             auto errors = std::make_shared<ShownErrors>();
             family->setDelegate(errors);
             auto pane = t.makePane();
             auto delegate = std::make_shared<RecordingDelegate>();
             pane->setDelegate(delegate);
             show(*pane, family);
             ASSERT_TRUE(waitUntilLoaded(family));
             QCoreApplication::processEvents();
             auto browser = pane->archiveViewController();
             ASSERT_TRUE(browser);
             const QString photo = t.folder() + QStringLiteral("/busy.jpg");
             testsupport::writeFile(photo, fixtures::cameraPhotoBytes(fixtures::CameraPhoto{.size = QSize(640, 480)}));
             QMimeData files;
             files.setUrls({QUrl::fromLocalFile(photo)});
             platform::ErrorPtr error;
             EXPECT_TRUE(browser->viewControllerAcceptDrop(*browser, platform::DraggingInfo(files), &error));
             EXPECT_FALSE(error) << "the start's error is the task's to show";
             ASSERT_EQ(delegate->added.size(), 1u);
             ASSERT_EQ(factory->made.size(), 1u);
             const auto item = factory->made.front();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, 30s));
             EXPECT_EQ(factory->starts, 1);
             EXPECT_EQ(factory->stages, std::vector<std::int64_t>{VLTransferItemFactory::finishedStage});
             ASSERT_EQ(errors->shown.size(), 1u);
             EXPECT_EQ(errors->shown.front(), factory->startError);
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::browserTabIdentifier());
             family->setDelegate(std::weak_ptr<VLListItemDelegate>());
         }},
        {"a library folder that vanishes while shown brings back the load tab with the error",
         [](VLLibraryViewControllerTest& t) {
             auto family = t.library(QStringLiteral("Family"));
             auto pane = t.makePane();
             show(*pane, family);
             ASSERT_TRUE(waitUntilLoaded(family));
             QCoreApplication::processEvents();
             ASSERT_EQ(selectedTab(*pane), VLLibraryViewController::browserTabIdentifier());
             ASSERT_TRUE(QDir(family->path()).removeRecursively());
             pane->applicationDidBecomeActive();
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return !family->displayArchive()->isLoading() && family->displayArchive()->loadError(); }, 60s));
             QCoreApplication::processEvents();
             EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::loadTabIdentifier());
             EXPECT_EQ(pane->archiveViewController(), nullptr);
             EXPECT_TRUE(loadMessage(*pane).startsWith(
                 QStringLiteral("The library could not be loaded because an error occurred: ")))
                 << loadMessage(*pane).toStdString();
         }},
        {"search keys never include libraryName",
         [](VLLibraryViewControllerTest& t) {
             auto pane = t.makePane();
             EXPECT_TRUE(pane->canMultiSearch());
             EXPECT_EQ(pane->allowedSearchKeys({QStringLiteral("name"), QStringLiteral("libraryName"),
                                                QStringLiteral("comment")}),
                       (QStringList{QStringLiteral("name"), QStringLiteral("comment")}));
         }},
        {"the browser's state is saved into the library, and state is included only while loaded",
         [](VLLibraryViewControllerTest& t) {
             auto family = t.library(QStringLiteral("Family"));
             auto pane = t.makePane();
             show(*pane, family);
             if (!family->displayArchive()->isLoaded()) {
                 EXPECT_FALSE(
                     pane->shouldIncludeViewStateForSubcontrollerKey(VLLibraryViewController::browserTabIdentifier()));
             }
             ASSERT_TRUE(waitUntilLoaded(family));
             QCoreApplication::processEvents();
             EXPECT_TRUE(pane->shouldIncludeViewStateForSubcontrollerKey(VLLibraryViewController::browserTabIdentifier()));
             auto browser = pane->archiveViewController();
             ASSERT_TRUE(browser);
             family->setSavedViewState({});
             browser->setSplitPosition(320.0f);
             const platform::ValueDictionary saved = family->savedViewState();
             EXPECT_TRUE(saved.count(VLLibraryViewController::browserTabIdentifier())) << "saved on the change";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        c.check(*this);
        for (const auto& pane : m_panes) {
            pane->setDelegate(std::weak_ptr<VLContentViewDelegate>());
            pane->setRepresentedObject(platform::Value());
        }
        m_panes.clear();
        VLLibraryViewController::setApplicationActiveForTesting(true);
        VLTransferItemFactory::registerFactory(nullptr);
    }
}

// Switching between two libraries holds only the shown snapshot; leaving
// holds none.
TEST_F(VLLibraryViewControllerTest, HoldsOnlyTheShownSnapshot)
{
    auto family = library(QStringLiteral("Family"));
    auto travel = library(QStringLiteral("Travel"));
    auto pane = makePane();
    show(*pane, family);
    ASSERT_TRUE(waitUntilLoaded(family));
    show(*pane, travel);
    ASSERT_TRUE(waitUntilLoaded(travel));
    for (int i = 0; i < 10; ++i) {
        show(*pane, i % 2 == 0 ? family : travel);
        ASSERT_TRUE(waitUntilLoaded(i % 2 == 0 ? family : travel));
    }
    // Travel is shown now: it stays, Family may go.
    pump();
    travel->displayArchive()->discardContentIfPossible();
    family->displayArchive()->discardContentIfPossible();
    // Discarding happens later on the main thread.
    pump();
    EXPECT_FALSE(travel->displayArchive()->isContentDiscarded());
    EXPECT_TRUE(family->displayArchive()->isContentDiscarded());

    pane->setDelegate(std::weak_ptr<VLContentViewDelegate>());
    show(*pane, nullptr);
    pump();
    travel->displayArchive()->discardContentIfPossible();
    pump();
    EXPECT_TRUE(travel->displayArchive()->isContentDiscarded());
}

// Each reload of the shown library (AlbumData.xml changed, then the
// application active) frees the context it replaced once the pass has ended,
// while the shown snapshot itself is never discarded.
TEST_F(VLLibraryViewControllerTest, ReloadsOfTheShownLibraryFreeTheContextsTheyReplace)
{
    auto family = library(QStringLiteral("Family"));
    auto pane = makePane();
    show(*pane, family);
    ASSERT_TRUE(waitUntilLoaded(family));
    QCoreApplication::processEvents();
    const auto archive = family->displayArchive();
    for (int reload = 1; reload <= 3; ++reload) {
        SCOPED_TRACE(reload);
        const std::weak_ptr<platform::ManagedObjectContext> old = archive->managedObjectContext();
        ASSERT_FALSE(old.expired());
        ASSERT_NO_FATAL_FAILURE(touchAlbumData(*family, reload));
        pane->applicationDidBecomeActive();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return archive->managedObjectContext() != old.lock() && !archive->isLoading(); }, 60s));
        pump();
        EXPECT_TRUE(old.expired()) << "the replaced context is freed while the library is still shown";
        EXPECT_EQ(selectedTab(*pane), VLLibraryViewController::browserTabIdentifier());
        ASSERT_TRUE(pane->archiveViewController());
        EXPECT_FALSE(pane->archiveViewController()->browserPhotos().empty()) << "the browser shows the new context";

        archive->discardContentIfPossible();
        archive->discardProtection().discardContentIfPossible();
        pump();
        EXPECT_FALSE(archive->isContentDiscarded()) << "the shown snapshot stays";
    }
}

TEST_F(VLLibraryViewControllerTest, Screenshots)
{
    testsupport::ScreenshotLook look;
    // Loading, then the error of a damaged folder.
    auto family = library(QStringLiteral("Family"), fixtures::damagedLibrary(fixtures::ImageTreeLayout::MastersPreviews));
    auto pane = makePane();
    show(*pane, family);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return family->displayArchive()->isLoading() || family->displayArchive()->loadError(); }, 60s));
    if (family->displayArchive()->isLoading()) {
        EXPECT_FALSE(testsupport::writeScreenshot(pane->view(), QStringLiteral("library-pane-loading")).isEmpty());
    }
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !family->displayArchive()->isLoading() && family->displayArchive()->loadError(); }, 60s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(testsupport::writeScreenshot(pane->view(), QStringLiteral("library-pane-error")).isEmpty());

    // The browser over camera-sized photos.
    fixtures::LibraryDescription description = fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9);
    description.name = QStringLiteral("Family Photos");
    const fixtures::BuiltLibrary built = buildLibrary(description);
    int colour = 0;
    QDirIterator files(built.path, {QStringLiteral("*.JPG"), QStringLiteral("*.jpg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        fixtures::CameraPhoto photo;
        photo.size = QSize(4000, 3000);
        photo.colour = QColor::fromHsv((colour++ * 47) % 360, 160, 220);
        testsupport::writeFile(file, fixtures::cameraPhotoBytes(photo));
    }
    auto seasons = makeLibrary(built.path, QStringLiteral("Family"));
    seasons->createDisplayArchive();
    show(*pane, seasons);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return seasons->displayArchive()->isLoading() || seasons->displayArchive()->isLoaded(); }, 60s));
    QCoreApplication::processEvents();
    if (seasons->displayArchive()->isLoading()) {
        EXPECT_EQ(loadMessage(*pane), QStringLiteral("Loading library “Family”"));
        EXPECT_FALSE(testsupport::writeScreenshot(pane->view(), QStringLiteral("library-pane-loading")).isEmpty());
    }
    ASSERT_TRUE(waitUntilLoaded(seasons));
    QCoreApplication::processEvents();
    auto browser = pane->archiveViewController();
    ASSERT_TRUE(browser);
    browser->setZoomValue(0.35f);
    auto grid = browser->imageBrowserController()->gridViewController();
    ASSERT_TRUE(grid);
    VLGridView* view = grid->imageBrowserView();
    ASSERT_TRUE(view);
    QImage scratch(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&scratch);
        view->paintVisibleContent(painter);
    }
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->thumbnailLoader().pendingCount() == 0; }, 60s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(testsupport::writeScreenshot(pane->view(), QStringLiteral("library-pane-browser")).isEmpty());
}

} // namespace vllibraryviewcontrollertest
