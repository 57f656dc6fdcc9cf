// The panes a task shows in its tabs, with real task items running test
// tasks and real libraries loading: the progress pane (title, progress,
// Cancel after the user's answer), the log pane (header, back button, a log
// followed while it grows, a large log read in chunks) and the load pane
// (loading, failed, loaded); and their screenshots.

#include "ContentPaneTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLLibraryLoadViewController.h"
#include "Varnel/Source/Shell/VLLogFileFollower.h"
#include "Varnel/Source/Shell/VLLogViewController.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"
#include "Varnel/Source/Shell/VLSimpleOperationViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRAppKit/ZRSpinningProgressIndicator.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/Varnel/Shared/ReaderTestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/LibraryDescription.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vltaskpanestest {

using namespace contentpanetest;
using platform::Value;

// A content pane with one tab, the task's log, whose owner gives the back
// title "Preview" and listens for the back button, as the transfer pane does.
class LogContentPane : public VLContentViewController, public VLLogViewControllerDelegate
{
    PLATFORM_OBJECT_WITH_CLASS(LogContentPane, VLContentViewController, VLContentViewControllerClass)

public:
    using VLContentViewController::VLContentViewController;

    QString backTitle = QStringLiteral("Preview");
    int finishedViewing = 0;

    std::shared_ptr<VLLogViewController> logPane() const
    {
        return std::dynamic_pointer_cast<VLLogViewController>(currentViewController());
    }
    void logViewDidFinishViewing(VLLogViewController&) override { ++finishedViewing; }

protected:
    void zr_viewDidLoad() override
    {
        VLContentViewController::zr_viewDidLoad();
        auto log = ZRTabViewItem::create<VLLogViewController>(QStringLiteral("logViewController"));
        std::weak_ptr<LogContentPane> weakSelf = std::static_pointer_cast<LogContentPane>(shared_from_this());
        log->setViewControllerDidLoadBlock([weakSelf](ZRTabViewItem& item) {
            const auto self = weakSelf.lock();
            auto pane = std::dynamic_pointer_cast<VLLogViewController>(item.viewController());
            if (!self || !pane)
                return;
            pane->setDelegate(self);
            pane->setLocalizedBackButtonTitle(self->backTitle);
        });
        addTabItem(log);
        log->setRepresentedObject(representedObject());
        setSelectedTabItem(log);
    }
};

Value objectValue(const std::shared_ptr<platform::Object>& item)
{
    return Value(item);
}

// A task item with its log file at `path`.
std::shared_ptr<VLListItem> loggedItem(const QString& path)
{
    auto item = std::make_shared<VLListItem>();
    item->setName(QStringLiteral("Copy Photos"));
    item->setLogFilePath(path);
    return item;
}

QString logLines(int from, int count)
{
    QString text;
    for (int i = from; i < from + count; ++i) {
        text += QStringLiteral("2026-12-15 14:%1:%2.000 [info] Copied “IMG_%3.jpg” to the album “Family” — %4 KB\n")
                    .arg(10 + i / 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(1000 + i)
                    .arg(180 + (i * 37) % 900);
    }
    return text;
}

void appendToFile(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(text.toUtf8());
}

// A library's folder for AlbumData.xml alone (as iPhoto 6 to 9 write it),
// with one photo; `damaged` makes the file no property list.
fixtures::LibraryDescription albumDataLibrary(bool damaged)
{
    using namespace fixtures;
    LibraryDescription library;
    library.kind = LibraryKind::AlbumData;
    library.name = damaged ? QStringLiteral("Family Damaged") : QStringLiteral("Family");
    library.events = {{.id = 1, .name = QStringLiteral("Summer"), .date = utcDate(2011, 7, 1)}};
    library.photos = {{.id = 10, .name = "Dunes", .date = utcDate(2011, 7, 1, 9), .event = 1,
                       .files = {ImageFile::original("Originals/2011/Summer/IMG_0010.JPG"),
                                 ImageFile::thumbnail("Data/2011/Summer/IMG_0010.jpg")}}};
    library.albums = {{.id = SpecialAlbum::Library, .className = "ArchiveAlbum", .name = "Photos", .photos = {10}}};
    if (damaged)
        library.damage.albumData = AlbumDataDamage::NotAPlist;
    return library;
}

class TaskPanes : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        startShell();
    }

    // A catalogued library "Family" of the description, its display snapshot made.
    std::shared_ptr<VLLibrary> library(const fixtures::LibraryDescription& description)
    {
        const fixtures::BuiltLibrary built = buildLibrary(description);
        auto made = makeLibrary(built.path, QStringLiteral("Family"));
        made->createDisplayArchive();
        return made;
    }
};

} // namespace vltaskpanestest

using namespace vltaskpanestest;

const VLContentViewControllerClass& vltaskpanestest::LogContentPane::staticClass()
{
    static const VLContentViewControllerClassOf<LogContentPane> cls(
        platform::ClassBuilder<LogContentPane>(QStringLiteral("TestLogContentPane")));
    return cls;
}

// The progress, log and load panes' edge cases, one row each.
TEST_F(TaskPanes, edgeCases)
{
    const struct
    {
        const char* what;
        std::function<void()> check;
    } rows[] = {
        {"the progress pane's title follows the task's title, told on the main thread",
         [] {
             auto task = std::make_shared<TestTask>();
             task->setLocalizedTitle(QStringLiteral("Copying photos to Family"));
             auto item = std::make_shared<VLListItem>();
             item->setOperation(task);
             auto pane = std::make_shared<VLProgressViewController>(nullptr);
             pane->setRepresentedObject(objectValue(item));
             (void)pane->view();
             EXPECT_EQ(pane->headerTitle(), QStringLiteral("Copying photos to Family"));
             std::vector<QString> heard;
             auto reader = platform::observe(*pane, QStringLiteral("headerTitle"), {},
                                             [&](platform::Object&, const platform::KeyValueChange&) {
                                                 EXPECT_TRUE(platform::MainQueue::isMainThread());
                                                 heard.push_back(pane->headerTitle());
                                             });
             std::thread([task] { task->setLocalizedTitle(QStringLiteral("Copying photos to Travel")); }).join();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !heard.empty(); }, Patience));
             EXPECT_EQ(heard.back(), QStringLiteral("Copying photos to Travel"));
         }},
        {"the log pane's title is the item's name in its form, and a rename tells nobody",
         [] {
             testsupport::TemporaryFolder folder;
             const auto item = loggedItem(folder.filePath(QStringLiteral("copy.log")));
             PaneWindow window;
             auto content = std::make_shared<LogContentPane>(window.windowController);
             window.show(content, item);
             pump();
             EXPECT_EQ(content->headerTitle(), QStringLiteral("Copy Photos — Log"));
             EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Copy Photos — Log"));
             int notices = 0;
             auto watch = platform::observe(*content, QStringLiteral("headerTitle"), {},
                                            [&](platform::Object&, const platform::KeyValueChange&) { ++notices; });
             item->setName(QStringLiteral("Copy to Travel"));
             EXPECT_EQ(notices, 0);
         }},
        {"a log pane whose owner gave no back title shows no back button; with one, a click reaches the owner",
         [] {
             testsupport::TemporaryFolder folder;
             for (const QString& title : {QString(), QStringLiteral("Preview")}) {
                 SCOPED_TRACE(title.toStdString());
                 PaneWindow window;
                 auto content = std::make_shared<LogContentPane>(window.windowController);
                 content->backTitle = title;
                 window.show(content, loggedItem(folder.filePath(QStringLiteral("copy.log"))));
                 const auto back = window.header->backButtonItem();
                 EXPECT_EQ(back != nullptr, !title.isNull());
                 EXPECT_EQ(content->backButtonTitle(), title);
                 if (back) {
                     EXPECT_EQ(back->title(), title);
                     EXPECT_TRUE(back->sendAction());
                     EXPECT_EQ(content->finishedViewing, 1);
                 }
             }
             // Without a delegate the click does nothing.
             auto lone = std::make_shared<VLLogViewController>(nullptr);
             lone->setLocalizedBackButtonTitle(QStringLiteral("Preview"));
             EXPECT_NO_THROW(lone->handleHeaderBackButtonClick());
         }},
        {"the load message goes from loading to the error's text, loading wins over an old error, and a good load "
         "leaves none",
         [this] {
             for (const bool damaged : {true, false}) {
                 SCOPED_TRACE(damaged ? "damaged" : "sound");
                 const auto shown = library(albumDataLibrary(damaged));
                 auto pane = std::make_shared<VLLibraryLoadViewController>(nullptr);
                 pane->setRepresentedObject(objectValue(shown));
                 (void)pane->view();
                 EXPECT_TRUE(pane->message().isNull()) << "neither loading nor failed";
                 std::vector<QString> messages;
                 auto watch = platform::observe(*pane, QStringLiteral("message"), {},
                                                [&](platform::Object&, const platform::KeyValueChange&) {
                                                    if (messages.empty() || messages.back() != pane->message())
                                                        messages.push_back(pane->message());
                                                });
                 const auto archive = shown->displayArchive();
                 for (int round = 0; round < (damaged ? 2 : 1); ++round) {
                     archive->loadWithDefaultOperationInBackground(true, false, true, {});
                     ASSERT_TRUE(platform::runMainLoopUntil([&] { return !archive->isLoading(); }, Patience));
                     pump();
                 }
                 const QString loading = QStringLiteral("Loading library “Family”");
                 if (damaged) {
                     ASSERT_TRUE(archive->loadError());
                     const QString failed =
                         QStringLiteral("The library could not be loaded because an error occurred: ") +
                         archive->loadError()->localizedDescription();
                     EXPECT_EQ(messages, (std::vector<QString>{loading, failed, loading, failed}));
                     EXPECT_EQ(pane->messageTextField()->text(), failed);
                 } else {
                     EXPECT_FALSE(archive->loadError());
                     EXPECT_EQ(messages, (std::vector<QString>{loading, QString()}));
                     EXPECT_EQ(pane->messageTextField()->text(), QString());
                 }
                 EXPECT_FALSE(pane->loadingIndicator()->isAnimating());
             }
         }},
        {"the load pane refuses an item that is no library",
         [] {
             auto pane = std::make_shared<VLLibraryLoadViewController>(nullptr);
             EXPECT_THROW(pane->setRepresentedObject(objectValue(std::make_shared<VLListItem>())), platform::Exception);
             EXPECT_FALSE(pane->representedObject().hasValue() && !pane->representedObject().isNull());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}

// Cancel in the header bar asks the user first (1603, a real sheet) and
// cancels only when they choose "Cancel …".
TEST_F(TaskPanes, cancelAsksFirst)
{
    const struct
    {
        QString answer;
        bool cancelled;
    } rows[] = {
        {QStringLiteral("Continue Photo Copy"), false},
        {QStringLiteral("Cancel Photo Copy"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        platform::ModalTestHook hook;
        hook.enqueue(platform::ModalAnswer::button(row.answer));
        PaneWindow window;
        auto list = std::make_shared<SheetListDelegate>(window.window);
        auto task = std::make_shared<TestTask>();
        task->setLocalizedTitle(QStringLiteral("Copying photos to Family"));
        auto item = std::make_shared<VLListItem>();
        item->setLocalizedActionNoun(QStringLiteral("photo copy"));
        item->setDelegate(list);
        item->setOperation(task);
        auto pane = std::make_shared<VLSimpleOperationViewController>(window.windowController);
        window.show(pane, item);
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isWaiting(); }, Patience));

        ASSERT_EQ(window.header->rightButtons().size(), 1u);
        const auto cancel = window.header->rightButtons().front();
        EXPECT_EQ(cancel->title(), QStringLiteral("Cancel"));
        EXPECT_EQ(cancel->style(), platform::BarButtonStyle::Plain);
        EXPECT_TRUE(cancel->sendAction());
        EXPECT_EQ(list->count(1603), 1) << "asked first";
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty() && hook.records().front().returnCode; },
                                               Patience));
        EXPECT_EQ(hook.records().front().buttons,
                  (QStringList{QStringLiteral("Continue Photo Copy"), QStringLiteral("Cancel Photo Copy")}));
        EXPECT_EQ(task->isCancelled(), row.cancelled);
        EXPECT_FALSE(task->isPaused());
        if (!row.cancelled) {
            EXPECT_EQ(item->listItemState(), 0);
            task->release();
        }
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, Patience));
        pump();
    }
}

// The log follows the file as the task appends to it; a log that
// disappears keeps what was read; a new log in its place replaces it.
TEST_F(TaskPanes, theLogFollowsItsFile)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("copy.log"));
    testsupport::writeFile(path, logLines(0, 3).toUtf8());
    PaneWindow window;
    auto content = std::make_shared<LogContentPane>(window.windowController);
    window.show(content, loggedItem(path));
    const auto logPane = content->logPane();
    ASSERT_NE(logPane, nullptr);
    QPlainTextEdit* text = logPane->logTextView();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(text->font().pointSize(), 11);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return text->toPlainText() == logLines(0, 3); }, Patience));

    appendToFile(path, logLines(3, 2));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return text->toPlainText() == logLines(0, 5); }, Patience))
        << text->toPlainText().toStdString();

    const auto follower = logPane->logFileFollower();
    ASSERT_TRUE(follower && follower->fileWatcher());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return follower->fileWatcher()->watchingPath() != path && !follower->isReading(); }, Patience));
    pump();
    EXPECT_EQ(text->toPlainText(), logLines(0, 5)) << "what was read stays";

    // A new, shorter log at the same path is shown from its start.
    testsupport::writeFile(path, logLines(40, 1).toUtf8());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return text->toPlainText() == logLines(40, 1); }, Patience))
        << text->toPlainText().toStdString();
}

// A log of 10 MB is read off the main thread in chunks: the view loads
// before the text is there, and the text arrives whole, characters split
// between chunks included.
TEST_F(TaskPanes, aLargeLogIsReadInChunks)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("big.log"));
    QString expected;
    {
        const QString block = logLines(0, 1000);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = block.toUtf8();
        while (file.size() < 10 * 1024 * 1024) {
            file.write(bytes);
            expected += block;
        }
    }
    ASSERT_GT(QFileInfo(path).size() / VLLogFileFollower::ChunkSize, 2) << "several chunks";
    PaneWindow window;
    auto content = std::make_shared<LogContentPane>(window.windowController);
    window.show(content, loggedItem(path));
    QPlainTextEdit* text = content->logPane()->logTextView();
    EXPECT_LT(text->document()->characterCount(), expected.size()) << "not read on the main thread";
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !content->logPane()->logFileFollower()->isReading(); },
                                           Patience));
    EXPECT_TRUE(text->toPlainText() == expected);
}

// ---- screenshots

TEST_F(TaskPanes, screenshots)
{
    const testsupport::ScreenshotLook look;

    // The progress of a running copy, as its task reports it.
    {
        platform::ModalTestHook hook;
        PaneWindow window(640, 260);
        auto list = std::make_shared<SheetListDelegate>(window.window);
        auto task = std::make_shared<TestTask>([](TestTask& self) {
            self.updateProgressMessage(QStringLiteral("Copying photo 12 of 30…"));
            self.setSecondaryProgressMessage(QStringLiteral("IMG_0012.jpg"));
            self.setKnowsPercentComplete(true);
            self.incrementPercentCompleteBy(0.4f);
            return platform::ErrorPtr();
        });
        task->setLocalizedTitle(QStringLiteral("Copying photos to Family"));
        auto item = std::make_shared<VLListItem>();
        item->setLocalizedActionNoun(QStringLiteral("photo copy"));
        item->setDelegate(list);
        item->setOperation(task);
        auto pane = std::make_shared<VLSimpleOperationViewController>(window.windowController);
        window.show(pane, item);
        const auto progress = std::dynamic_pointer_cast<VLProgressViewController>(pane->currentViewController());
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->progressIndicator()->maximum(), 0) << "no value before the task knows it";
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                return task->isWaiting() && progress->progressIndicator()->value() == 400 &&
                       progress->progressMessageTextField()->text() == QStringLiteral("Copying photo 12 of 30…");
            },
            Patience));
        pump();
        EXPECT_EQ(progress->secondaryMessageTextField()->text(), QStringLiteral("IMG_0012.jpg"));
        EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Copying photos to Family"));
        EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("progress-pane")).isEmpty());
        task->release();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, Patience));
        pump();
    }

    // The log of the copy, 30 lines, with the way back to the preview.
    {
        testsupport::TemporaryFolder folder;
        const QString path = folder.filePath(QStringLiteral("copy.log"));
        testsupport::writeFile(path, logLines(0, 30).toUtf8());
        PaneWindow window(780, 620);
        auto content = std::make_shared<LogContentPane>(window.windowController);
        window.show(content, loggedItem(path));
        QPlainTextEdit* text = content->logPane()->logTextView();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return text->toPlainText() == logLines(0, 30); }, Patience));
        text->verticalScrollBar()->setValue(0);
        EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Copy Photos — Log"));
        ASSERT_NE(window.header->backButtonItem(), nullptr);
        EXPECT_EQ(window.header->backButtonItem()->title(), QStringLiteral("Preview"));
        EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("log-pane")).isEmpty());
    }

    // A library loading, then the same library failing to load.
    {
        const auto shown = library(albumDataLibrary(true));
        auto pane = std::make_shared<VLLibraryLoadViewController>(nullptr);
        pane->setRepresentedObject(objectValue(shown));
        QWidget* view = pane->view();
        view->resize(560, 240);
        view->show();
        const auto archive = shown->displayArchive();
        archive->loadWithDefaultOperationInBackground(true, false, true, {});
        ASSERT_TRUE(archive->isLoading() || platform::runMainLoopUntil([&] { return archive->isLoading(); }, Patience));
        EXPECT_EQ(pane->messageTextField()->text(), QStringLiteral("Loading library “Family”"));
        EXPECT_TRUE(pane->loadingIndicator()->isVisible());
        EXPECT_TRUE(pane->loadingIndicator()->isAnimating());
        EXPECT_FALSE(testsupport::writeScreenshot(view, QStringLiteral("load-pane-loading")).isEmpty());
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !archive->isLoading(); }, Patience));
        pump();
        ASSERT_TRUE(archive->loadError());
        EXPECT_TRUE(pane->messageTextField()->text().startsWith(
            QStringLiteral("The library could not be loaded because an error occurred: ")));
        EXPECT_FALSE(pane->loadingIndicator()->isVisible());
        EXPECT_FALSE(testsupport::writeScreenshot(view, QStringLiteral("load-pane-error")).isEmpty());
        view->hide();
    }
}
