#include "Varnel/Source/Catalogue/VLListItem.h"

#include "Varnel/Source/Catalogue/VLBadgeIconImageRep.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"

#include "VLOperationTestSupport.h"

#include "EventGlue/CUAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace vllistitemtests {

using namespace vloperationtest;
using platform::ErrorPtr;
using platform::Value;

// A task item with its own completion text and clean-up.
class DuplicationItem : public VLListItem
{
public:
    DuplicationItem() { setLocalizedActionNoun(QStringLiteral("library duplication")); }

    QString localizedCompletionMessage() const override { return QStringLiteral("Copied 3 photos."); }
    QString localizedSearchHintsMessage() const override { return QStringLiteral("Search for “copied”."); }
    void handleCancellation() override { ++cleanUps; }

    int cleanUps = 0;
};

// A task that checks for cancellation until the test lets it finish.
std::shared_ptr<BodyTask> busyTask(std::atomic<int>& checks, Gate& finish)
{
    return std::make_shared<BodyTask>([&checks, &finish](BodyTask& self, ErrorPtr* error) {
        while (!finish.isOpen()) {
            if (const ErrorPtr cancelled = self.checkForCancellation()) {
                platform::setError(error, cancelled);
                break;
            }
            ++checks;
            std::this_thread::sleep_for(1ms);
        }
        return Value();
    });
}

// A failure that offers options of its own.
ErrorPtr diskBusyError()
{
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->takeAttributesFromError(*tryAgainError(QStringLiteral("Disk busy")));
    builder->setLocalizedRecoverySuggestion(QStringLiteral("Close the other programs."));
    return builder->generateError();
}

} // namespace vllistitemtests

using namespace vllistitemtests;

// Cancelling with and without asking the user.
TEST(VLListItemTest, cancellingATask)
{
    const struct
    {
        const char* name;
        bool confirm;
        QString answer;  // null: not asked
        bool cancelled;
        std::int64_t state;
    } cases[] = {
        {"without confirmation", false, QString(), true, 1},
        {"confirmed, the user continues", true, QStringLiteral("Continue Library Duplication"), false, 0},
        {"confirmed, the user cancels", true, QStringLiteral("Cancel Library Duplication"), true, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto item = std::make_shared<DuplicationItem>();
        const auto list = std::make_shared<FakeListItemDelegate>();  // answers when the test says
        item->setDelegate(list);
        const auto capture = std::make_shared<LineCapture>();
        item->setLogger(capturingLogger(capture));
        std::atomic<int> checks{0};
        Gate finish;
        const auto task = busyTask(checks, finish);
        item->setOperation(task);
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return checks.load() > 0; }, Patience));

        std::optional<bool> handlerSaw;
        item->cancelWithUserConfirmation(row.confirm, [&](bool cancelled) { handlerSaw = cancelled; });
        if (row.confirm) {
            ASSERT_EQ(list->pendingCount(), 1u);
            const ErrorPtr question = list->shown().front().error;
            EXPECT_EQ(question->domain(), QStringLiteral("com.quillfen.Varnel"));
            EXPECT_EQ(question->code(), 1603);
            EXPECT_EQ(question->localizedDescription(), QStringLiteral("Cancel library duplication"));
            EXPECT_EQ(question->localizedRecoverySuggestion(),
                      QStringLiteral("Are you sure you want to cancel the library duplication?"));
            EXPECT_EQ(question->localizedRecoveryOptions(),
                      (QStringList{QStringLiteral("Continue Library Duplication"),
                                   QStringLiteral("Cancel Library Duplication")}));
            EXPECT_EQ(capture->count(QStringLiteral("Displaying error 1603: Cancel library duplication, Are you sure")),
                      1);
            EXPECT_TRUE(task->isPaused()) << "the task waits while the user decides";
            const int checksWhileAsking = checks.load();
            letTheWorkersRun();
            EXPECT_LE(checks.load(), checksWhileAsking + 1);
            EXPECT_FALSE(handlerSaw.has_value());
            EXPECT_EQ(item->listItemState(), 0);
            list->answer(row.answer);
        }

        ASSERT_TRUE(handlerSaw.has_value());
        EXPECT_EQ(*handlerSaw, row.cancelled);
        EXPECT_EQ(item->listItemState(), row.state);
        EXPECT_EQ(item->cleanUps, row.cancelled ? 1 : 0);
        EXPECT_EQ(capture->count(QStringLiteral("Cancelling library duplication")), row.cancelled ? 1 : 0);
        EXPECT_FALSE(task->isPaused());
        EXPECT_EQ(task->isCancelled(), row.cancelled);
        if (!row.cancelled) {
            const int before = checks.load();
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return checks.load() > before; }, Patience))
                << "the task goes on";
            finish.open();
        }
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
        if (row.cancelled) {
            ASSERT_TRUE(task->operationError());
            EXPECT_EQ(task->operationError()->code(), 1002);
        } else {
            EXPECT_EQ(task->operationError(), nullptr);
        }
        finish.open();
    }
}

// A cancel answered after the item handled its task's completion leaves it
// in state 2; a second confirmed request while the question is open is
// answered by that question, not asked (nor paused) again.
TEST(VLListItemTest, aLateOrRepeatedCancelRequest)
{
    const struct
    {
        const char* name;
        bool completedWhileAsking;  // the item reaches state 2 before the answer
        bool askTwice;
        QString answer;
        bool cancelled;
        std::int64_t state;
    } cases[] = {
        {"cancel answered after completion", true, false, QStringLiteral("Cancel Library Duplication"), false, 2},
        {"continue answered after completion", true, false, QStringLiteral("Continue Library Duplication"), false, 2},
        {"asked twice, the user cancels", false, true, QStringLiteral("Cancel Library Duplication"), true, 1},
        {"asked twice, the user continues", false, true, QStringLiteral("Continue Library Duplication"), false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto item = std::make_shared<DuplicationItem>();
        const auto list = std::make_shared<FakeListItemDelegate>();
        item->setDelegate(list);
        std::atomic<int> checks{0};
        Gate finish;
        const auto task = busyTask(checks, finish);
        item->setOperation(task);
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return checks.load() > 0; }, Patience));

        std::vector<bool> heard;
        item->cancelWithUserConfirmation(true, [&](bool cancelled) { heard.push_back(cancelled); });
        if (row.askTwice) {
            EXPECT_NO_THROW(item->cancelWithUserConfirmation(true, [&](bool cancelled) { heard.push_back(cancelled); }));
        }
        EXPECT_EQ(list->pendingCount(), 1u) << "one question";
        if (row.completedWhileAsking) {
            // What the item does when its task's completion is handled.
            item->setListItemState(2);
        }
        list->answer(row.answer);

        EXPECT_EQ(heard, std::vector<bool>(row.askTwice ? 2 : 1, row.cancelled));
        EXPECT_EQ(item->listItemState(), row.state);
        EXPECT_EQ(item->cleanUps, row.cancelled ? 1 : 0);
        EXPECT_FALSE(task->isPaused());
        finish.open();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
        EXPECT_EQ(item->listItemState(), row.state);
    }

    // Without confirmation, after completion: nothing is cancelled.
    const auto item = std::make_shared<DuplicationItem>();
    item->setListItemState(2);
    std::optional<bool> heard;
    item->cancelWithUserConfirmation(false, [&](bool cancelled) { heard = cancelled; });
    EXPECT_EQ(heard, std::optional<bool>(false));
    EXPECT_EQ(item->listItemState(), 2);
    EXPECT_EQ(item->cleanUps, 0);
}

// Asking the user needs a delegate that can show the question.
TEST(VLListItemTest, confirmingWithoutADisplayingDelegateIsAnAssertion)
{
    const auto item = std::make_shared<DuplicationItem>();
    const auto task = std::make_shared<BodyTask>();
    item->setOperation(task);
    bool called = false;
    EXPECT_THROW(item->cancelWithUserConfirmation(true, [&](bool) { called = true; }), platform::Exception);
    EXPECT_FALSE(called);
    EXPECT_FALSE(task->isPaused());
    EXPECT_EQ(item->listItemState(), 0);
}

// The message shown when a task ends: its own outcome, with "OK" and, with a
// log, "View Log", which opens the log and recovers.
TEST(VLListItemTest, completionMessages)
{
    const QString logPath = QStringLiteral("/logs/2026-12-14-130000-Library Duplication.log");
    const struct
    {
        const char* name;
        ErrorPtr error;
        QString logFilePath;
        std::int64_t code;
        QString description;
        QString suggestion;
        QStringList options;
        QString logged;
    } cases[] = {
        {"success with a log", nullptr, logPath, 0, QStringLiteral("Library Duplication complete"),
         QStringLiteral("Copied 3 photos."), {QStringLiteral("OK"), QStringLiteral("View Log")},
         QStringLiteral("Copied 3 photos.")},
        {"success without a log", nullptr, QString(), 0, QStringLiteral("Library Duplication complete"),
         QStringLiteral("Copied 3 photos."), {QStringLiteral("OK")}, QStringLiteral("Copied 3 photos.")},
        {"a failure with options of its own", diskBusyError(), logPath, 4242, QStringLiteral("Disk busy"),
         QStringLiteral("Close the other programs."), {QStringLiteral("OK"), QStringLiteral("View Log")},
         QStringLiteral("Completed with error 4242: Disk busy, Close the other programs.")},
    };
    QStringList opened;
    VLListItem::setLogFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        opened.clear();
        const auto item = std::make_shared<DuplicationItem>();
        item->setLogFilePath(row.logFilePath);
        const auto capture = std::make_shared<LineCapture>();
        item->setLogger(capturingLogger(capture));

        const ErrorPtr message = item->createCompletionErrorWithError(row.error);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->domain(), QStringLiteral("com.quillfen.Varnel"));
        EXPECT_EQ(message->code(), row.code);
        EXPECT_EQ(message->localizedDescription(), row.description);
        EXPECT_EQ(message->localizedRecoverySuggestion(), row.suggestion);
        EXPECT_EQ(message->localizedRecoveryOptions(), row.options);
        EXPECT_EQ(capture->count(row.logged), 1);
        EXPECT_EQ(capture->count(QStringLiteral("Search for “copied”.")), row.error ? 0 : 1);

        for (const QString& option : row.options)
            EXPECT_EQ(chooseOption(message, option), nullptr) << option.toStdString();
        EXPECT_EQ(opened, row.options.contains(QStringLiteral("View Log")) ? QStringList{row.logFilePath} : QStringList{});
    }
    VLListItem::setLogFileOpener(nullptr);
}

// A new task log starts with the application's short version, the installed
// iPhoto's version and the system's version.
TEST(VLListItemTest, aNewLogBeginsWithTheVersions)
{
    const MainBundle bundle(QStringLiteral("<key>CFBundleName</key><string>Varnel</string>"
                                           "<key>CFBundleShortVersionString</key><string>4.2.1</string>"
                                           "<key>CFBundleVersion</key><string>4210</string>"));
    const cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const auto item = std::make_shared<DuplicationItem>();

    const QString path = item->createLogFileWithName(QStringLiteral("Library Duplication"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(item->logFilePath(), path);
    ASSERT_TRUE(item->logger());
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QStringLiteral("-Library Duplication.log")));
    EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("Logs"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return testsupport::readFile(path).contains('\n'); }, Patience));
    const QString firstLine = QString::fromUtf8(testsupport::readFile(path)).section(u'\n', 0, 0);
    const QString expected = QStringLiteral("Varnel 4.2.1; iPhoto 9.4.3; OS X %1").arg(CUSystemVersion()->versionString());
    EXPECT_TRUE(firstLine.endsWith(expected)) << firstLine.toStdString();
}

// iPhoto's launches and quits go to the task log while asked for; asking
// twice registers once.
TEST(VLListItemTest, loggingIPhotosLaunchesAndQuits)
{
    const auto item = std::make_shared<DuplicationItem>();
    const auto capture = std::make_shared<LineCapture>();
    item->setLogger(capturingLogger(capture));
    item->setLogIPhotoOpenQuit(true);
    item->setLogIPhotoOpenQuit(true);
    EXPECT_TRUE(item->logIPhotoOpenQuit());
    {
        RunningIPhoto iPhoto;
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return capture->count(QStringLiteral("iPhoto opened")) > 0; },
                                               Patience));
        iPhoto.end();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return capture->count(QStringLiteral("iPhoto quit")) > 0; },
                                               Patience));
    }
    letTheWorkersRun();
    EXPECT_EQ(capture->count(QStringLiteral("iPhoto opened")), 1);
    EXPECT_EQ(capture->count(QStringLiteral("iPhoto quit")), 1);

    item->setLogIPhotoOpenQuit(false);
    {
        RunningIPhoto iPhoto;
        iPhoto.end();
    }
    letTheWorkersRun();
    EXPECT_EQ(capture->count(QStringLiteral("iPhoto opened")), 1);
    EXPECT_EQ(capture->count(QStringLiteral("iPhoto quit")), 1);
}

// The item passes its choice of the mock file system on to its task.
TEST(VLListItemTest, theTaskInheritsTheMockFileSystemChoice)
{
    for (const bool mock : {false, true}) {
        const auto item = std::make_shared<DuplicationItem>();
        item->setShouldUseMockFilesystem(mock);
        const auto task = std::make_shared<BodyTask>();
        task->setShouldUseMockFilesystem(!mock);
        item->setOperation(task);
        EXPECT_EQ(task->shouldUseMockFilesystem(), mock);
        EXPECT_EQ(task->delegate().get(), static_cast<VLOperationDelegate*>(item.get()));
    }
}

// The list redraws a row when its badge changes: "badgeIcon" is announced
// once per change, on the main thread also when a worker (a search across
// all libraries) sets it, and the icon is there at once.
TEST(VLListItemTest, badgeChangesAreAnnouncedOnTheMainThread)
{
    auto item = std::make_shared<VLListItem>();
    std::vector<bool> onMainThread;
    const platform::ObservationToken token = platform::observe(
        *item, QStringLiteral("badgeIcon"), {},
        [&](platform::Object&, const platform::KeyValueChange&) {
            onMainThread.push_back(platform::MainQueue::isMainThread());
        });
    VLBadgeIconImageRep badge;
    badge.setBadgeString(QStringLiteral("7"));

    item->setBadgeIcon(badge.icon());
    EXPECT_EQ(onMainThread, std::vector<bool>{true});
    EXPECT_FALSE(item->badgeIcon().isNull());

    std::thread worker([&] { item->setBadgeIcon(QIcon()); });
    worker.join();
    EXPECT_TRUE(item->badgeIcon().isNull()) << "kept at once";
    EXPECT_EQ(onMainThread.size(), 1u) << "announced only once the main loop runs";
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return onMainThread.size() == 2; }, Patience));
    EXPECT_TRUE(onMainThread[1]);

    // An item gone before the main loop runs is not announced.
    std::thread late([item = std::move(item)]() mutable {
        item->setBadgeIcon(QIcon());
        item.reset();
    });
    late.join();
    letTheWorkersRun();
    EXPECT_EQ(onMainThread.size(), 2u);
}
