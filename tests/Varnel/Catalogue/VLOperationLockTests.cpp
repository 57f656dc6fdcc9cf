#include "Varnel/Source/Catalogue/VLOperationLock.h"

#include "VLOperationTestSupport.h"

#include "Platform/Foundation/KeyValueObserving.h"

#include <QtCore/QCoreApplication>

#include <atomic>
#include <thread>

namespace vloperationlocktests {

using namespace vloperationtest;
using platform::ErrorPtr;
using platform::Value;

// What a list item does when its task ends: the completion message, then,
// on the main thread, state 2 and the message shown.
void finishLikeATaskItem(const std::shared_ptr<VLListItem>& item, const std::shared_ptr<VLOperation>& task)
{
    const std::weak_ptr<VLListItem> weakItem = item;
    const std::weak_ptr<VLOperation> weakTask = task;
    task->setCompletionBlock([weakItem, weakTask] {
        const auto finished = weakTask.lock();
        const auto owner = weakItem.lock();
        if (!finished || !owner)
            return;
        const ErrorPtr message = owner->createCompletionErrorWithError(finished->operationError());
        platform::MainQueue::async([weakItem, message] {
            if (const auto shown = weakItem.lock()) {
                shown->setListItemState(2);
                shown->displayError(message, nullptr);
            }
        });
    });
}

} // namespace vloperationlocktests

using namespace vloperationlocktests;

// A sub-operation of the holder (two levels down) runs under the holder's
// lock, and its release leaves the lock with the holder.
TEST(VLOperationLockTest, holdersSubOperationsRunUnderItsLock)
{
    const auto lock = VLOperationLock::defaultLock();
    ASSERT_EQ(lock->currentOperation(), nullptr);
    VLOperation* seenInGrandchild = nullptr;
    VLOperation* seenAfterChild = nullptr;
    ErrorPtr childError;
    ErrorPtr grandchildError;
    bool grandchildRan = false;
    const auto holder = std::make_shared<BodyTask>(
        [&](BodyTask& self, ErrorPtr*) {
            const auto child = std::make_shared<BodyTask>(
                [&](BodyTask& middle, ErrorPtr*) {
                    const auto grandchild = std::make_shared<BodyTask>([&](BodyTask&, ErrorPtr*) {
                        grandchildRan = true;
                        seenInGrandchild = lock->currentOperation().get();
                        return Value();
                    });
                    middle.performSubOperation(grandchild, 0.0f, &grandchildError);
                    return Value();
                },
                QStringLiteral("opening the library “Trip”"));
            self.performSubOperation(child, 0.0f, &childError);
            seenAfterChild = lock->currentOperation().get();
            return Value();
        },
        QStringLiteral("committing changes"));

    ASSERT_TRUE(runToEnd(holder));
    EXPECT_EQ(holder->operationError(), nullptr);
    EXPECT_EQ(childError, nullptr);
    EXPECT_EQ(grandchildError, nullptr);
    EXPECT_TRUE(grandchildRan);
    EXPECT_EQ(seenInGrandchild, holder.get());
    EXPECT_EQ(seenAfterChild, holder.get()) << "the sub-operation's release left the lock with its holder";
    EXPECT_EQ(lock->currentOperation(), nullptr);
}

// While one task holds the lock, an independent locking task is refused
// before its body runs and its list item reports the refusal; a task that
// opts out runs meanwhile.
TEST(VLOperationLockTest, anIndependentTaskIsRefusedWhileOneThatOptsOutRuns)
{
    const auto lock = VLOperationLock::defaultLock();
    Gate holding;
    Gate release;
    const auto holder = std::make_shared<BodyTask>(
        [&](BodyTask&, ErrorPtr*) {
            holding.open();
            release.wait();
            return Value();
        },
        QStringLiteral("merging the libraries"));
    std::atomic<bool> refusedRan{false};
    const auto refused = std::make_shared<BodyTask>(
        [&](BodyTask&, ErrorPtr*) {
            refusedRan = true;
            return Value();
        },
        QStringLiteral("opening the library “Trip”"));
    VLOperation* seenByOptOut = nullptr;
    const auto optOut = std::make_shared<BodyTask>([&](BodyTask&, ErrorPtr*) {
        seenByOptOut = lock->currentOperation().get();
        return Value(QStringLiteral("ran"));
    });
    optOut->setRequiresOperationLock(false);

    const auto item = std::make_shared<VLListItem>();
    const auto list = std::make_shared<FakeListItemDelegate>([](const ErrorPtr&) { return QStringLiteral("OK"); });
    item->setDelegate(list);
    item->setLocalizedActionNoun(QStringLiteral("library opening"));
    item->setOperation(refused);
    finishLikeATaskItem(item, refused);

    holder->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return holding.isOpen(); }, Patience));
    EXPECT_EQ(lock->currentOperation(), holder);

    ASSERT_TRUE(runToEnd(refused));
    ASSERT_TRUE(runToEnd(optOut));
    EXPECT_FALSE(refusedRan);
    const ErrorPtr error = refused->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
    EXPECT_EQ(error->code(), 1601);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Operation in Progress"));
    EXPECT_EQ(error->localizedRecoverySuggestion(),
              QStringLiteral("Varnel cannot begin opening the library “Trip” until it has finished merging the "
                             "libraries. Please wait until it has finished, then try again."));
    EXPECT_EQ(optOut->operationError(), nullptr);
    EXPECT_EQ(optOut->operationResult(), Value(QStringLiteral("ran")));
    EXPECT_EQ(seenByOptOut, holder.get());

    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, Patience));
    const auto shown = list->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].error->code(), 1601);
    EXPECT_EQ(shown[0].error->localizedRecoveryOptions(), QStringList{QStringLiteral("OK")});
    EXPECT_EQ(shown[0].item, item);
    EXPECT_EQ(lock->currentOperation(), holder) << "the refused task's release changed nothing";

    release.open();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return holder->isFinished(); }, Patience));
    EXPECT_EQ(lock->currentOperation(), nullptr);
}

// The main thread reads the published holder and takes the lock for a task of
// its own while worker threads take and release it. Whoever is admitted sees
// itself published at once; notices come on the main thread only. Each side
// goes on trying until it has held the lock at least once, so that a busy
// machine that lets one side win every race cannot fail the test.
TEST(VLOperationLockTest, mainThreadAndWorkersAgreeOnTheHolderUnderContention)
{
    constexpr int Workers = 4;
    constexpr int WorkerRounds = 1000;
    constexpr int MainRounds = 3000;
    constexpr int RoundLimit = 10'000'000;

    const auto lock = VLOperationLock::defaultLock();
    ASSERT_EQ(lock->currentOperation(), nullptr);
    std::atomic<int> disagreements{0};
    std::atomic<int> workerHolds{0};
    std::atomic<int> workersDone{0};
    std::atomic<int> noticesOffMain{0};
    int notices = 0;
    const auto token = platform::observe(*lock, QStringLiteral("currentOperation"), platform::ObservingOption::New,
                                         [&](platform::Object&, const platform::KeyValueChange&) {
                                             if (!platform::MainQueue::isMainThread())
                                                 ++noticesOffMain;
                                             ++notices;
                                         });

    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.emplace_back([&, w] {
            const auto task = std::make_shared<BodyTask>(nullptr, QStringLiteral("worker %1").arg(w));
            bool held = false;
            for (int round = 0; (round < WorkerRounds || !held) && round < RoundLimit; ++round) {
                if (lock->acquireLockForOperation(task)) {
                    std::this_thread::yield();
                    continue;
                }
                held = true;
                ++workerHolds;
                if (lock->currentOperation() != task)
                    ++disagreements;
                lock->releaseLockForOperation(task);
            }
            ++workersDone;
        });
    }

    const auto mine = std::make_shared<BodyTask>(nullptr, QStringLiteral("the main thread's task"));
    int mainHolds = 0;
    int round = 0;
    for (; (round < MainRounds || mainHolds == 0 || workersDone.load() < Workers) && round < RoundLimit; ++round) {
        QCoreApplication::processEvents();
        const auto seen = lock->currentOperation();
        if (seen == mine)
            ++disagreements;  // the main thread released it last round
        if (lock->acquireLockForOperation(mine))
            continue;
        ++mainHolds;
        if (lock->currentOperation() != mine)
            ++disagreements;
        lock->releaseLockForOperation(mine);
        if (lock->currentOperation() == mine)
            ++disagreements;
    }
    ASSERT_LT(round, RoundLimit) << "the workers did not finish";
    for (auto& worker : workers)
        worker.join();
    QCoreApplication::processEvents();

    EXPECT_EQ(disagreements.load(), 0);
    EXPECT_EQ(noticesOffMain.load(), 0);
    EXPECT_GT(mainHolds, 0);
    EXPECT_GE(workerHolds.load(), Workers);
    EXPECT_GT(notices, 0);
    EXPECT_EQ(lock->currentOperation(), nullptr);
}
