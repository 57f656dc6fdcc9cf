// The transfer preview pane, offscreen, over a fixture library's snapshot
// standing in for the destination as it will look: the header's title and
// buttons, the back button and the warning before duplicate choices made by
// hand are lost, the ways to the log, what reaches the embedded browser, and
// a screenshot of the pane under its header bar over the sample library (the
// real items' screenshots are VLPreviewViewControllerStandInTests').

#include "Varnel/Browser/PreviewWindowTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLBrowserStartUp.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLPreviewViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/Transfer/VLPreviewableListItem.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDirIterator>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace vlpreviewviewcontrollertest {

using namespace std::chrono_literals;

// A task with a preview that records what the pane asks of it.
class PreviewItem : public VLListItem, public VLPreviewableListItem
{
public:
    void changeSettings() override { ++settingsChanges; }
    bool canChangeSettings() const override { return canChange; }
    void commitChanges() override { ++commits; }
    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const override { return analysis; }
    void showDuplicateAnalysis() override { ++duplicateShows; }
    void showLogFile() override { ++logShows; }

    bool canChange = false;
    std::shared_ptr<VLDuplicateAnalysis> analysis;
    int settingsChanges = 0;
    int commits = 0;
    int duplicateShows = 0;
    int logShows = 0;
};

using previewwindowtest::PreviewWindow;

QStringList titles(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items)
{
    QStringList result;
    for (const auto& item : items)
        result << item->title();
    return result;
}

class VLPreviewViewControllerTest : public readertest::ReaderTest
{
public:
    static void SetUpTestSuite()
    {
        VLInterfaceStartUp();
        VLBrowserStartUp();
    }

    void TearDown() override
    {
        VLPreviewViewController::setFileRevealerForTesting(nullptr);
        VLListItem::setLogFileOpener(nullptr);
        readertest::ReaderTest::TearDown();
    }

    // The destination's snapshot, loaded.
    std::shared_ptr<VLArchive> destination(const fixtures::BuiltLibrary& built)
    {
        auto library = makeLibrary(built.path, QStringLiteral("Family"));
        library->createDisplayArchive();
        library->loadDisplayArchiveIfNecessary();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return library->displayArchive()->isLoaded(); }, 60s));
        m_libraries.push_back(library);
        return library->displayArchive();
    }

    std::shared_ptr<PreviewItem> copyItem(const std::shared_ptr<VLArchive>& archive)
    {
        auto item = std::make_shared<PreviewItem>();
        item->setLocalizedActionVerb(QStringLiteral("copy photos"));
        item->setLocalizedActionNoun(QStringLiteral("photo copy"));
        item->setDisplayArchive(archive);
        return item;
    }

    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
};

TEST_F(VLPreviewViewControllerTest, EdgeCases)
{
    const auto archive =
        destination(buildLibrary(fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9)));
    ASSERT_TRUE(archive && archive->isLoaded());
    struct Case {
        const char* scenario;
        std::function<void(VLPreviewViewControllerTest&, PreviewWindow&, const std::shared_ptr<PreviewItem>&)> check;
    };
    const Case cases[] = {
        {"a copy without duplicate removal or log: the capitalised verb first (rightmost), then Cancel; no back button",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             w.show(item);
             EXPECT_EQ(w.pane->headerTitle(), QStringLiteral("Copy photos — Preview"));
             EXPECT_EQ(titles(w.pane->rightBarButtonItems()),
                       (QStringList{QStringLiteral("Copy Photos"), QStringLiteral("Cancel")}));
             EXPECT_TRUE(w.pane->backButtonTitle().isEmpty());
             w.pane->rightBarButtonItems().front()->sendAction();
             EXPECT_EQ(item->commits, 1);
         }},
        {"duplicates and a log add their buttons between commit and Cancel; a merge shows Change Setup",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             item->analysis = std::make_shared<VLDuplicateAnalysis>();
             item->setLogFilePath(QStringLiteral("/tmp/transfer.log"));
             item->canChange = true;
             w.show(item);
             EXPECT_EQ(titles(w.pane->rightBarButtonItems()),
                       (QStringList{QStringLiteral("Copy Photos"), QStringLiteral("View Duplicates"),
                                    QStringLiteral("View Log"), QStringLiteral("Cancel")}));
             EXPECT_EQ(w.pane->backButtonTitle(), QStringLiteral("Change Setup"));
             w.pane->showDuplicates(platform::Value());
             EXPECT_EQ(item->duplicateShows, 1);
         }},
        {"without manual duplicate changes Change Setup goes back at once",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             item->canChange = true;
             item->analysis = std::make_shared<VLDuplicateAnalysis>();
             w.show(item);
             platform::ModalTestHook hook;
             w.pane->handleHeaderBackButtonClick();
             pump();
             EXPECT_EQ(item->settingsChanges, 1);
             EXPECT_TRUE(hook.records().empty());
         }},
        {"with manual duplicate changes Change Setup asks 1502: Cancel keeps the preview and the choices",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             item->canChange = true;
             item->analysis = std::make_shared<VLDuplicateAnalysis>();
             item->analysis->setHasManualChanges(true);
             w.show(item);
             platform::ModalTestHook hook;
             hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Cancel")));
             w.pane->handleHeaderBackButtonClick();
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return !hook.records().empty() && hook.records().front().returnCode.has_value(); }, 30s));
             const platform::ModalRecord shown = hook.records().front();
             EXPECT_EQ(shown.messageText, QStringLiteral("Discard custom duplicate actions"));
             EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("for this photo copy.")))
                 << shown.informativeText.toStdString();
             EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("Discard Actions"), QStringLiteral("Cancel")}));
             EXPECT_EQ(item->settingsChanges, 0);
             EXPECT_TRUE(item->analysis->hasManualChanges());
         }},
        {"with manual duplicate changes, Discard Actions goes back to the settings",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             item->canChange = true;
             item->analysis = std::make_shared<VLDuplicateAnalysis>();
             item->analysis->setHasManualChanges(true);
             w.show(item);
             platform::ModalTestHook hook;
             hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Discard Actions")));
             w.pane->handleHeaderBackButtonClick();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->settingsChanges == 1; }, 30s));
         }},
        {"View Log: Alt reveals, Alt and Ctrl open, else the log stage",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             item->setLogFilePath(QStringLiteral("/tmp/transfer.log"));
             w.show(item);
             QStringList revealed;
             QStringList opened;
             VLPreviewViewController::setFileRevealerForTesting([&](const QString& path) {
                 revealed << path;
                 return true;
             });
             VLListItem::setLogFileOpener([&](const QString& path) {
                 opened << path;
                 return true;
             });
             w.pane->showLogWithModifiers(Qt::AltModifier);
             EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp/transfer.log")});
             EXPECT_TRUE(opened.isEmpty());
             w.pane->showLogWithModifiers(Qt::AltModifier | Qt::ControlModifier);
             EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/transfer.log")});
             EXPECT_EQ(item->logShows, 0);
             w.pane->showLogWithModifiers(Qt::NoModifier);
             w.pane->showLogWithModifiers(Qt::ControlModifier);
             EXPECT_EQ(item->logShows, 2);
             EXPECT_EQ(revealed.size(), 1);
             EXPECT_EQ(opened.size(), 1);
         }},
        {"zoom, view mode and search reach the embedded browser; thumbnails are subtitled with the library",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             w.show(item);
             auto browser = w.pane->archiveViewController();
             ASSERT_TRUE(browser);
             EXPECT_EQ(browser->archive(), item->displayArchive());
             auto grid = browser->imageBrowserController()->gridViewController();
             ASSERT_TRUE(grid);
             EXPECT_EQ(grid->subtitleKey(), QStringLiteral("libraryName"));
             w.pane->setZoomValue(0.6f);
             EXPECT_FLOAT_EQ(browser->zoomValue(), 0.6f);
             const std::int32_t other = w.pane->viewMode() == 0 ? 1 : 0;
             w.pane->setViewMode(other);
             EXPECT_EQ(browser->viewMode(), other);
             const auto predicate = platform::PredicateParser::parse(QStringLiteral("name CONTAINS 'a'"), {}, nullptr);
             w.pane->setFilterPredicate(predicate);
             EXPECT_EQ(browser->filterPredicate(), predicate);
         }},
        {"the browser has no delegate: every drop is refused, and nothing can be dragged out",
         [](VLPreviewViewControllerTest&, PreviewWindow& w, const std::shared_ptr<PreviewItem>& item) {
             w.show(item);
             auto browser = w.pane->archiveViewController();
             ASSERT_TRUE(browser);
             EXPECT_EQ(browser->delegate(), nullptr);
             EXPECT_FALSE(browser->allowDragging());
             EXPECT_TRUE(browser->multiLibraryMode());
             QMimeData files;
             files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/dropped.jpg"))});
             const platform::DraggingInfo info(files);
             EXPECT_EQ(browser->viewControllerValidateDrop(*browser, info), platform::DragOperation::None);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        PreviewWindow window;
        c.check(*this, window, copyItem(archive));
        VLPreviewViewController::setFileRevealerForTesting(nullptr);
        VLListItem::setLogFileOpener(nullptr);
    }
}

TEST_F(VLPreviewViewControllerTest, Screenshot)
{
    testsupport::ScreenshotLook look;
    const fixtures::BuiltLibrary built = buildLibrary(fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9));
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
    const auto archive = destination(built);
    ASSERT_TRUE(archive && archive->isLoaded());
    PreviewWindow window;
    auto item = copyItem(archive);
    item->analysis = std::make_shared<VLDuplicateAnalysis>();
    item->setLogFilePath(m_folder.path() + QStringLiteral("/transfer.log"));
    window.show(item);
    auto browser = window.pane->archiveViewController();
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
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("transfer-preview-sample")).isEmpty());

    // A merge: the same, with the way back to its settings.
    auto merge = copyItem(archive);
    merge->setLocalizedActionVerb(QStringLiteral("merge"));
    merge->canChange = true;
    window.show(merge);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->thumbnailLoader().pendingCount() == 0; }, 60s));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.pane->backButtonTitle(), QStringLiteral("Change Setup"));
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("merge-preview-sample")).isEmpty());
}

} // namespace vlpreviewviewcontrollertest
