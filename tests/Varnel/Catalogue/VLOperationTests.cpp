#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "VLOperationTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>

namespace vloperationtests {

using namespace vloperationtest;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;

// The open-library attempts a task made, shared with the test.
struct Attempts
{
    std::mutex mutex;
    int failuresLeft = 0;
    std::vector<std::shared_ptr<VLOpenLibraryOperation>> made;
    std::vector<QString> quitTargets;

    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return made.size();
    }
};

// An open-library task that fails with a recoverable error while the shared
// count of failures left is above zero, and succeeds afterwards.
class FlakyOpen : public VLOpenLibraryOperation
{
public:
    FlakyOpen(const std::shared_ptr<VLLibrary>& library, std::shared_ptr<Attempts> attempts)
        : VLOpenLibraryOperation(library, false, true)
        , m_attempts(std::move(attempts))
    {
    }

    Value performOperationWithError(ErrorPtr* error) override
    {
        std::lock_guard lock(m_attempts->mutex);
        if (m_attempts->failuresLeft > 0) {
            --m_attempts->failuresLeft;
            platform::setError(error, tryAgainError(QStringLiteral("iPhoto could not switch libraries")));
        }
        return Value();
    }

private:
    std::shared_ptr<Attempts> m_attempts;
};

// A task that opens libraries with FlakyOpen, records the quits it starts
// (real quit tasks), and passes iPhoto a user default of its own.
class DrivingTask : public BodyTask
{
public:
    DrivingTask(Body body, std::shared_ptr<Attempts> attempts)
        : BodyTask(std::move(body))
        , m_attempts(std::move(attempts))
    {
    }

    ValueDictionary iPhotoUserDefaults() const override
    {
        return {{QStringLiteral("varnSkipDupeCheck"), Value(QStringLiteral("YES"))}};
    }

protected:
    std::shared_ptr<VLOpenLibraryOperation> newOpenLibraryOperation(
        const std::shared_ptr<VLLibrary>& library) const override
    {
        auto made = std::make_shared<FlakyOpen>(library, m_attempts);
        std::lock_guard lock(m_attempts->mutex);
        m_attempts->made.push_back(made);
        return made;
    }
    std::shared_ptr<VLQuitOperation> newQuitOperation(const QString& bundleIdentifier) const override
    {
        {
            std::lock_guard lock(m_attempts->mutex);
            m_attempts->quitTargets.push_back(bundleIdentifier);
        }
        return VLOperation::newQuitOperation(bundleIdentifier);
    }

private:
    std::shared_ptr<Attempts> m_attempts;
};

// Restores the plug-in wait's time-out at the end of a test.
class PluginTimeout
{
public:
    explicit PluginTimeout(double seconds)
        : m_previous(VLOperation::setPluginLoadTimeoutForTesting(seconds))
    {
    }
    ~PluginTimeout() { VLOperation::setPluginLoadTimeoutForTesting(m_previous); }
    PluginTimeout(const PluginTimeout&) = delete;
    PluginTimeout& operator=(const PluginTimeout&) = delete;

private:
    double m_previous;
};

} // namespace vloperationtests

using namespace vloperationtests;

// ---- the error chain

// A sub-operation's recoverable error travels through its parent to the list
// item's delegate on the main thread while the worker waits; "Try Again"
// runs a fresh open task, "Cancel" ends the loop with the option's own error.
TEST(VLOperationErrorChainTest, recoverableErrorsOfASubOperationReachTheListWhileTheWorkerWaits)
{
    const struct
    {
        const char* name;
        int failures;
        std::vector<QString> answers;
        std::size_t attempts;
        QString error;  // null: success
    } cases[] = {
        {"recovers after two failures", 2, {QStringLiteral("Try Again"), QStringLiteral("Try Again")}, 3, QString()},
        {"the user gives up", 5, {QStringLiteral("Try Again"), QStringLiteral("Cancel")}, 2, QStringLiteral("Gave up")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto attempts = std::make_shared<Attempts>();
        attempts->failuresLeft = row.failures;
        const auto library = std::make_shared<VLLibrary>();
        const auto opener = std::make_shared<DrivingTask>(
            [library](BodyTask& self, ErrorPtr* error) {
                platform::setError(error, self.openLibrary(library));
                return Value();
            },
            attempts);
        ErrorPtr middleError;
        const auto top = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr* error) {
            self.performSubOperation(opener, 0.0f, &middleError);
            platform::setError(error, middleError);
            return Value();
        });
        const auto item = std::make_shared<VLListItem>();
        const auto list = std::make_shared<FakeListItemDelegate>();  // answers when the test says
        item->setDelegate(list);
        item->setOperation(top);

        top->startInBackground();
        for (std::size_t i = 0; i < row.answers.size(); ++i) {
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return list->pendingCount() == 1; }, Patience));
            letTheWorkersRun();
            EXPECT_EQ(attempts->count(), i + 1) << "no new attempt while the question is open";
            EXPECT_FALSE(top->isFinished());
            list->answer(row.answers[i]);
        }
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return top->isFinished(); }, Patience));

        EXPECT_EQ(attempts->count(), row.attempts);
        for (std::size_t i = 0; i < attempts->made.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(attempts->made[i], attempts->made[j]) << "every attempt is a fresh task";
            EXPECT_EQ(attempts->made[i]->library(), library);
            EXPECT_EQ(attempts->made[i]->userDefaults(), opener->iPhotoUserDefaults());
        }
        const auto shown = list->shown();
        ASSERT_EQ(shown.size(), row.answers.size());
        for (const auto& question : shown) {
            EXPECT_TRUE(question.onMainThread);
            EXPECT_EQ(question.item, item);
            EXPECT_EQ(question.error->localizedDescription(), QStringLiteral("iPhoto could not switch libraries"));
        }
        if (row.error.isNull()) {
            EXPECT_EQ(top->operationError(), nullptr);
        } else {
            ASSERT_TRUE(top->operationError());
            EXPECT_EQ(top->operationError()->localizedDescription(), row.error);
        }
    }
}

// Errors that nobody can resolve come back unchanged, without asking anyone.
TEST(VLOperationErrorChainTest, unresolvableErrorsComeBackAtOnce)
{
    enum class Chain { ListItem, None, ParentWithoutDelegate, ListItemWithoutDelegate, FailingList };
    const struct
    {
        const char* name;
        Chain chain;
        bool recoverable;
    } cases[] = {
        {"an error without recovery options", Chain::ListItem, false},
        {"a task without delegate", Chain::None, true},
        {"a parent task without delegate", Chain::ParentWithoutDelegate, true},
        {"a list item without delegate", Chain::ListItemWithoutDelegate, true},
        {"a list that fails while showing it", Chain::FailingList, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ErrorPtr error = row.recoverable ? tryAgainError(QStringLiteral("Disk busy"))
                                               : errorWithDescription(QStringLiteral("Disk busy"));
        ErrorPtr answer;
        const auto presenting = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr*) {
            answer = self.presentErrorOnMainThread(error);
            return Value();
        });
        const auto list = std::make_shared<FakeListItemDelegate>([&row](const ErrorPtr&) -> QString {
            if (row.chain == Chain::FailingList)
                platform::Exception::raise(platform::Exception::InternalInconsistency, QStringLiteral("no window"));
            return QStringLiteral("Try Again");
        });
        const auto item = std::make_shared<VLListItem>();
        if (row.chain != Chain::ListItemWithoutDelegate)
            item->setDelegate(list);
        std::shared_ptr<VLOperation> top = presenting;
        if (row.chain != Chain::None && row.chain != Chain::ParentWithoutDelegate)
            item->setOperation(presenting);
        std::optional<testsupport::ExpectCaughtExceptions> expectFailure;
        if (row.chain == Chain::FailingList)
            expectFailure.emplace();
        if (row.chain == Chain::ParentWithoutDelegate)
            top = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr*) {
                self.performSubOperation(presenting);
                return Value();
            });

        ASSERT_TRUE(runToEnd(top));
        EXPECT_EQ(answer, error);
        EXPECT_EQ(list->shown().size(), row.chain == Chain::FailingList ? 1u : 0u);
        if (expectFailure) {
            EXPECT_EQ(expectFailure->count(), 1) << "the failure is reported";
        }
    }
}

// On the main thread the answer could never come: an assertion, not a hang.
TEST(VLOperationErrorChainTest, presentingOnTheMainThreadIsAnAssertion)
{
    const auto task = std::make_shared<BodyTask>();
    const auto item = std::make_shared<VLListItem>();
    const auto list = std::make_shared<FakeListItemDelegate>();
    item->setDelegate(list);
    item->setOperation(task);
    EXPECT_THROW(task->presentErrorOnMainThread(tryAgainError(QStringLiteral("Disk busy"))), platform::Exception);
    EXPECT_TRUE(list->shown().empty());
}

// ---- the plug-in wait

// Not running, so no report comes: the wait times out with error -1.
TEST(VLOperationPluginWaitTest, noReportWithinTheTimeOut)
{
    const auto watcher = VLPluginWatcher::sharedWatcher();  // made on the main thread, as the application does
    const PluginTimeout timeout(0.3);
    const MainBundle application(QStringLiteral("<key>CFBundleIdentifier</key><string>com.quillfen.Varnel</string>"));
    ASSERT_FALSE(VLIPhotoIsRunning());
    const auto task = std::make_shared<BodyTask>([](BodyTask& self, ErrorPtr* error) {
        platform::setError(error, self.ensurePluginIsLoaded());
        return Value();
    });
    ASSERT_TRUE(runToEnd(task));
    const ErrorPtr error = task->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("iPhoto is not returning responses to requests for data"));
    EXPECT_EQ(watcher->logger(), nullptr);
}

// The plug-in's report ends the wait: none after "success", its own text as
// error 1005 after a failure. The watcher writes to the task's log only while
// the task waits.
TEST(VLOperationPluginWaitTest, thePluginsReportEndsTheWait)
{
    const struct
    {
        const char* name;
        QString object;
        std::optional<QString> reason;
        std::int64_t code;  // 0: no error
        int statusAfter;
    } cases[] = {
        {"a successful load", QStringLiteral("success"), std::nullopt, 0, 2},
        {"a failed load", QStringLiteral("error"), QStringLiteral("Varn cannot patch this version of iPhoto"), 1005,
         1005},
    };
    const PluginTimeout timeout(Patience.count());
    const auto watcher = VLPluginWatcher::sharedWatcher();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RunningIPhoto iPhoto;
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == 1; }, Patience));
        const auto capture = std::make_shared<LineCapture>();
        const auto task = std::make_shared<BodyTask>([](BodyTask& self, ErrorPtr* error) {
            platform::setError(error, self.ensurePluginIsLoaded());
            return Value();
        });
        task->setLogger(capturingLogger(capture));
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return watcher->logger() == task->logger(); }, Patience))
            << "the waiting task lends its logger";
        ASSERT_TRUE(cataloguestandin::postNotificationFrom(iPhoto.pid(), VLPluginLoadNotification, row.object,
                                                           row.reason));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));

        if (row.code == 0) {
            EXPECT_EQ(task->operationError(), nullptr);
        } else {
            ASSERT_TRUE(task->operationError());
            EXPECT_EQ(task->operationError()->code(), row.code);
            EXPECT_EQ(task->operationError()->localizedDescription(), *row.reason);
        }
        EXPECT_EQ(watcher->logger(), nullptr) << "taken back after the wait";
        EXPECT_EQ(capture->count(QStringLiteral("changed status from 1 to %1").arg(row.statusAfter)), 1);
        iPhoto.end();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == 0; }, Patience));
        EXPECT_EQ(capture->count(QStringLiteral("changed status from %1 to 0").arg(row.statusAfter)), 0)
            << "changes after the wait go nowhere";
    }
}

// A plug-in of an iPhoto that was started and then went away never reports:
// the wait ends with error -1 as soon as iPhoto is gone, not after its whole
// time-out (ten times the test's patience here).
TEST(VLOperationPluginWaitTest, anIPhotoThatGoesAwayEndsTheWait)
{
    const auto watcher = VLPluginWatcher::sharedWatcher();
    const PluginTimeout timeout(10.0 * double(Patience.count()));
    RunningIPhoto iPhoto;
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == 1; }, Patience));
    const auto task = std::make_shared<BodyTask>([](BodyTask& self, ErrorPtr* error) {
        platform::setError(error, self.ensurePluginIsLoaded(true));
        return Value();
    });
    task->startInBackground();
    iPhoto.end();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
    ASSERT_TRUE(task->operationError());
    EXPECT_EQ(task->operationError()->code(), -1);
}

// Opening a library: none at once for no library or one open in iPhoto,
// without an open task and without the plug-in wait; otherwise the open task
// runs, and the wait follows when asked for.
TEST(VLOperationPluginWaitTest, openingALibraryWaitsForThePluginOnlyAfterOpeningIt)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.path());
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::AlbumData;
    description.version = QStringLiteral("9.4.3");
    const QString pictures = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(pictures);
    description.name = QStringLiteral("Open");
    const QString openPath = fixtures::LibraryBuilder::build(description, pictures).path;
    description.name = QStringLiteral("Closed");
    const QString closedPath = fixtures::LibraryBuilder::build(description, pictures).path;
    fixtures::writeUserPreferences(
        {{QStringLiteral("com.apple.iPhoto"), fixtures::PlistForm::Xml, {{QStringLiteral("RootDirectory"), Value(openPath)}}}},
        folder.path());
    const auto catalogue = std::make_shared<VLLibraryManager>();
    const auto open = VLLibrary::create(openPath);
    const auto closed = VLLibrary::create(closedPath);
    catalogue->addLibrary(open);
    catalogue->addLibrary(closed);

    (void)VLPluginWatcher::sharedWatcher();
    const PluginTimeout timeout(0.3);  // iPhoto's plug-in never reports here
    RunningIPhoto iPhoto;
    ASSERT_TRUE(open->isOpen());
    ASSERT_FALSE(closed->isOpen());

    const struct
    {
        const char* name;
        std::shared_ptr<VLLibrary> library;
        bool ensureAppleEventResponse;
        std::size_t attempts;
        std::int64_t code;  // 0: no error
    } cases[] = {
        {"no library", nullptr, true, 0, 0},
        {"a library open in iPhoto", open, true, 0, 0},
        {"another library, with the wait", closed, true, 1, -1},
        {"another library, without the wait", closed, false, 1, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto attempts = std::make_shared<Attempts>();
        const auto task = std::make_shared<DrivingTask>(
            [&row](BodyTask& self, ErrorPtr* error) {
                platform::setError(error, self.openLibrary(row.library, row.ensureAppleEventResponse));
                return Value();
            },
            attempts);
        ASSERT_TRUE(runToEnd(task));
        EXPECT_EQ(attempts->count(), row.attempts);
        if (row.code == 0) {
            EXPECT_EQ(task->operationError(), nullptr);
        } else {
            ASSERT_TRUE(task->operationError());
            EXPECT_EQ(task->operationError()->code(), row.code);
        }
    }
}

// ---- the quit loop against iPhoto's stand-in

// iPhoto ignores the quit request: after the time-out the user sees error
// 1611; quitting it by hand and "Try Again" runs a second quit task that
// succeeds, "Cancel" gives up with the option's own error.
TEST(VLOperationQuitTest, aQuitThatTimesOutAsksTheUser)
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(Value(std::int64_t(1)), QStringLiteral("iPhotoTimeout"));
    const struct
    {
        const char* name;
        QString answer;
        bool quitByHand;
        std::size_t quitTasks;
        QString error;  // null: success
    } cases[] = {
        {"quit by hand, then Try Again", QStringLiteral("Try Again"), true, 2, QString()},
        {"Cancel", QStringLiteral("Cancel"), false, 1,
         QStringLiteral("The operation could not be completed because a timeout occurred while quitting iPhoto")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RunningIPhoto iPhoto({QStringLiteral("--hang-quit")});
        const auto attempts = std::make_shared<Attempts>();
        const auto task = std::make_shared<DrivingTask>(
            [](BodyTask& self, ErrorPtr* error) {
                platform::setError(error, self.quitIPhotoAndWait());
                return Value();
            },
            attempts);
        const auto item = std::make_shared<VLListItem>();
        const auto list = std::make_shared<FakeListItemDelegate>();
        item->setDelegate(list);
        item->setOperation(task);
        task->startInBackground();

        ASSERT_TRUE(platform::runMainLoopUntil([&] { return list->pendingCount() == 1; }, Patience));
        const ErrorPtr shown = list->shown().front().error;
        EXPECT_EQ(shown->code(), 1611);
        EXPECT_EQ(shown->localizedDescription(), QStringLiteral("Could not quit iPhoto"));
        EXPECT_EQ(shown->localizedRecoveryOptions(), (QStringList{QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
        EXPECT_EQ(task->progressMessage(), QStringLiteral("Quitting iPhoto…"));
        if (row.quitByHand)
            iPhoto.end();
        list->answer(row.answer);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));

        EXPECT_EQ(attempts->quitTargets,
                  std::vector<QString>(row.quitTasks, QStringLiteral("com.apple.iPhoto")));
        if (row.error.isNull()) {
            EXPECT_EQ(task->operationError(), nullptr);
        } else {
            ASSERT_TRUE(task->operationError());
            EXPECT_EQ(task->operationError()->localizedDescription(), row.error);
        }
    }
    defaults->removeObjectForKey(QStringLiteral("iPhotoTimeout"));
}

// Aperture is quit only when the library is its current one; an application
// that is not running quits at once.
TEST(VLOperationQuitTest, apertureIsQuitOnlyForItsCurrentLibrary)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.path());
    const QString current = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures/Aperture Library.aplibrary");
    fixtures::writeUserPreferences(
        {{QStringLiteral("com.apple.Aperture"), fixtures::PlistForm::Xml,
          {{QStringLiteral("LibraryPath"), Value(current)}}}},
        folder.path());
    const struct
    {
        const char* name;
        QString path;
        std::size_t quitTasks;
    } cases[] = {
        {"Aperture's current library", current, 1},
        {"another library", current + QStringLiteral(" 2"), 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto library = std::make_shared<VLLibrary>();
        library->setPath(row.path);
        const auto attempts = std::make_shared<Attempts>();
        const auto task = std::make_shared<DrivingTask>(
            [library](BodyTask& self, ErrorPtr* error) {
                platform::setError(error, self.quitApertureIfNecessaryForLibrary(library));
                return Value();
            },
            attempts);
        ASSERT_TRUE(runToEnd(task));
        EXPECT_EQ(task->operationError(), nullptr);
        EXPECT_EQ(attempts->quitTargets, std::vector<QString>(row.quitTasks, QStringLiteral("com.apple.Aperture")));
    }
}

// ---- the mock file system and snapshot loading

// The thread's file manager is in mock mode for the body of a task that asks
// for it, and stays so after a sub-operation only inside a mocked parent.
TEST(VLOperationMockSwitchTest, mockModeIsRestoredOnlyWhenItWasOffBefore)
{
    const struct
    {
        const char* name;
        bool parentMock;
        bool childMock;
        bool inChild;
        bool afterChild;
    } cases[] = {
        {"a mocked task on a plain thread", false, true, true, false},
        {"a mocked task inside a mocked parent", true, true, true, true},
        {"a plain task inside a mocked parent", true, false, true, true},
        {"a plain task on a plain thread", false, false, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        bool inChild = !row.inChild;
        bool afterChild = !row.afterChild;
        const auto child = std::make_shared<BodyTask>([&](BodyTask&, ErrorPtr*) {
            inChild = VLOperation::fileManager().mockFilesystem();
            return Value();
        });
        child->setShouldUseMockFilesystem(row.childMock);
        const auto parent = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr*) {
            self.performSubOperation(child);
            afterChild = VLOperation::fileManager().mockFilesystem();
            return Value();
        });
        parent->setShouldUseMockFilesystem(row.parentMock);
        // Written by the completion block on the worker, which may run after
        // the task reads as finished: -1 until then.
        std::atomic<int> afterParent{-1};
        parent->setCompletionBlock([&] { afterParent = VLFileManager::currentThreadFileManager().mockFilesystem(); });
        ASSERT_TRUE(runToEnd(parent));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return afterParent.load() != -1; }, Patience));
        EXPECT_EQ(inChild, row.inChild);
        EXPECT_EQ(afterChild, row.afterChild);
        EXPECT_EQ(afterParent.load(), 0) << "the worker thread leaves the task as it came";
    }
}

// A snapshot that is loaded already is not read again and shows no progress.
TEST(VLOperationMockSwitchTest, loadingALoadedSnapshotShowsNoProgress)
{
    const auto archive = std::make_shared<VLArchive>();
    archive->setIsLoaded(true);
    const auto capture = std::make_shared<LineCapture>();
    bool prepared = false;
    const auto task = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr* error) {
        platform::setError(error, self.loadArchive(archive, 0.5f, [&](VLArchiveLoadOperation&) { prepared = true; }));
        return Value();
    });
    task->setLogger(capturingLogger(capture));
    ASSERT_TRUE(runToEnd(task));
    EXPECT_EQ(task->operationError(), nullptr);
    EXPECT_FALSE(prepared);
    EXPECT_TRUE(task->progressMessage().isEmpty());
    EXPECT_TRUE(capture->lines().isEmpty());
}

// ---- the shared queue

// Tasks that wait (for the user, for iPhoto) never hold back others: more
// waiting tasks than any pool has threads all start.
TEST(VLOperationQueueTest, everyWaitingTaskGetsAThread)
{
    constexpr int Tasks = 80;  // above the 64 threads of the bounded operation pool
    std::atomic<int> started{0};
    Gate release;
    std::vector<std::shared_ptr<BodyTask>> tasks;
    for (int i = 0; i < Tasks; ++i) {
        tasks.push_back(std::make_shared<BodyTask>([&](BodyTask&, ErrorPtr*) {
            ++started;
            release.wait();
            return Value();
        }));
        tasks.back()->setRequiresOperationLock(false);
        tasks.back()->startInBackground();
    }
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return started.load() == Tasks; }, Patience)) << started.load();
    release.open();
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return std::all_of(tasks.begin(), tasks.end(), [](const auto& task) { return task->isFinished(); }); },
        Patience));
}
