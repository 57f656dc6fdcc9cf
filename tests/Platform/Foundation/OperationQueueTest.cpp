#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/ProcessExit.h"

#include "Platform/Foundation/BlockOperation.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/ThreadPool.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;
using threadtest::CountDown;

TEST(OperationQueueTest, MaxConcurrentOperationCountOfOneSerialises)
{
    auto queue = OperationQueue::create("test.serial");
    queue->setMaxConcurrentOperationCount(1);
    constexpr int Operations = 100;
    std::atomic<int> inside{0};
    std::atomic<int> overlapped{0};
    std::vector<int> order;   // touched by one operation at a time
    for (int i = 0; i < Operations; ++i) {
        queue->addOperationWithBlock([&, i] {
            if (++inside > 1)
                ++overlapped;
            order.push_back(i);
            std::this_thread::yield();
            --inside;
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(overlapped.load(), 0);
    ASSERT_EQ(order.size(), std::size_t(Operations));
    for (int i = 0; i < Operations; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, DefaultQueueRunsOperationsThatWaitForEachOther)
{
    // Operations block for long; the default queue gives each a thread, so
    // more of them than cores can wait for one another.
    auto queue = OperationQueue::create("test.wide");
    const int operations = 3 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    CountDown allStarted(operations);
    std::atomic<int> sawAll{0};
    for (int i = 0; i < operations; ++i) {
        queue->addOperationWithBlock([&] {
            allStarted.arrive();
            if (allStarted.wait())
                ++sawAll;
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(sawAll.load(), operations);
}

TEST(OperationQueueTest, UnlimitedQueueRunsMoreWaitingOperationsThanThePoolLimit)
{
    // Tasks that wait for the user or another program must never hold back
    // others: past the shared pool's limit every one still gets a thread.
    auto queue = OperationQueue::create("test.unlimited");
    queue->setMaxConcurrentOperationCount(OperationQueue::UnlimitedConcurrentOperationCount);
    const int operations = platform::ThreadPool::OperationPoolLimit + 8;
    CountDown allStarted(operations);
    std::atomic<int> sawAll{0};
    for (int i = 0; i < operations; ++i) {
        queue->addOperationWithBlock([&] {
            allStarted.arrive();
            if (allStarted.wait())
                ++sawAll;
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(sawAll.load(), operations);
}

TEST(OperationQueueTest, ReadyOperationsStartByPriorityThenInOrder)
{
    auto queue = OperationQueue::create("test.priority");
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    std::vector<int> order;
    const std::vector<std::pair<int, Operation::QueuePriority>> table = {
        {1, Operation::QueuePriority::Normal},   {2, Operation::QueuePriority::Low},
        {3, Operation::QueuePriority::VeryHigh}, {4, Operation::QueuePriority::Normal},
        {5, Operation::QueuePriority::High},     {6, Operation::QueuePriority::VeryLow},
    };
    for (const auto& [id, priority] : table) {
        auto operation = BlockOperation::create([&order, id = id] { order.push_back(id); });
        operation->setQueuePriority(priority);
        queue->addOperation(operation);
    }
    EXPECT_EQ(queue->operationCount(), table.size());
    EXPECT_TRUE(order.empty()) << "a suspended queue starts nothing";
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{3, 5, 1, 4, 2, 6}));
}

TEST(OperationQueueTest, CancelledOperationsLeaveWithoutWaitingForTheRunningOne)
{
    auto queue = OperationQueue::create("test.cancel");
    queue->setMaxConcurrentOperationCount(1);
    CountDown started;
    CountDown release;
    queue->addOperationWithBlock([&] {
        started.arrive();
        release.wait();
    });
    std::atomic<int> ran{0};
    std::vector<std::shared_ptr<Operation>> waiting;
    for (int i = 0; i < 5; ++i)
        waiting.push_back(queue->addOperationWithBlock([&] { ++ran; }));
    ASSERT_TRUE(started.wait());
    EXPECT_EQ(queue->operations().size(), 6u);

    queue->cancelAllOperations();
    for (const auto& operation : waiting)
        operation->waitUntilFinished();   // while the first one still runs
    EXPECT_EQ(queue->operationCount(), 1u);
    release.arrive();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 0);
}

TEST(OperationQueueTest, MainQueueRunsOperationsOnTheMainThread)
{
    auto main = OperationQueue::mainQueue();
    EXPECT_EQ(OperationQueue::currentQueue(), main);
    EXPECT_EQ(main->maxConcurrentOperationCount(), 1);
    CountDown ran(2);
    std::atomic<int> onMain{0};
    std::jthread worker([&] {
        EXPECT_EQ(OperationQueue::currentQueue(), nullptr);
        for (int i = 0; i < 2; ++i) {
            main->addOperationWithBlock([&] {
                if (platform::MainQueue::isMainThread() && OperationQueue::currentQueue() == main)
                    ++onMain;
                ran.arrive();
            });
        }
    });
    ASSERT_TRUE(ran.waitOnMainThread());
    EXPECT_EQ(onMain.load(), 2);
    EXPECT_THROW(main->waitUntilAllOperationsAreFinished(), platform::Exception);
}

TEST(OperationQueueTest, ADependencyAddedAfterHandOverHoldsTheOperationBack)
{
    // The main queue hands the operation to the main thread, which runs it
    // only when the event loop turns: a dependency added in between counts.
    auto main = OperationQueue::mainQueue();
    bool ran = false;
    auto operation = BlockOperation::create([&] { ran = true; });
    main->addOperation(operation);
    auto dependency = BlockOperation::create([] {});
    operation->addDependency(dependency);

    CountDown turned;
    platform::MainQueue::async([&] { turned.arrive(); });
    ASSERT_TRUE(turned.waitOnMainThread());
    EXPECT_FALSE(ran);
    EXPECT_EQ(main->operationCount(), 1u);

    // Its slot was given back: another operation runs meanwhile.
    bool otherRan = false;
    main->addOperationWithBlock([&] { otherRan = true; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return otherRan; }, threadtest::Guard));
    EXPECT_FALSE(ran);

    dependency->start();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return ran; }, threadtest::Guard));
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return main->operationCount() == 0; }, threadtest::Guard));
}

TEST(OperationQueueTest, CurrentQueueAndRefusedMisuse)
{
    auto queue = OperationQueue::create("test.current");
    std::shared_ptr<OperationQueue> seen;
    bool waitRefused = false;
    auto operation = queue->addOperationWithBlock([&] {
        seen = OperationQueue::currentQueue();
        try {
            OperationQueue::currentQueue()->waitUntilAllOperationsAreFinished();
        } catch (const platform::Exception&) {
            waitRefused = true;
        }
    });
    operation->waitUntilFinished();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(seen, queue);
    EXPECT_TRUE(waitRefused);
    EXPECT_THROW(queue->addOperation(operation), platform::Exception);   // finished
    auto pending = BlockOperation::create([] {});
    pending->addDependency(BlockOperation::create([] {}));   // never runs, so pending waits
    queue->addOperation(pending);
    EXPECT_THROW(OperationQueue::create("other")->addOperation(pending), platform::Exception);
    EXPECT_THROW(queue->setMaxConcurrentOperationCount(-2), platform::Exception);
    pending->cancel();
    queue->waitUntilAllOperationsAreFinished();
}

// Stopping for exit cancels for good, so the case runs in a process of its own.
TEST(OperationQueueTest, StoppingForExitCancelsWaitsAndRefusesNewWork)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A worker that ignores cancellation until it is let go.
            std::atomic<bool> release{false};
            std::atomic<bool> stuckStarted{false};
            auto stuck = OperationQueue::create("test.exit.stuck");
            stuck->addOperationWithBlock([&release, &stuckStarted] {
                stuckStarted = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            // A worker that notices its cancellation, then needs the main
            // thread once more while it winds down.
            auto queue = OperationQueue::create("test.exit.polite");
            auto self = std::make_shared<std::weak_ptr<Operation>>();
            std::atomic<bool> started{false};
            std::atomic<bool> woundDown{false};
            auto polite = BlockOperation::create([self, &started, &woundDown] {
                started = true;
                for (auto operation = self->lock(); operation && !operation->isCancelled();)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                platform::MainQueue::sync([] {});
                woundDown = true;
            });
            *self = polite;
            queue->addOperation(polite);
            while (!started || !stuckStarted)
                std::this_thread::yield();

            // Time is up while the stuck one runs: it is named.
            const platform::WorkerStopResult timedOut = platform::stopWorkersForExit(std::chrono::milliseconds(200));
            const auto& busy = timedOut.busyQueues;
            bool ok = !timedOut.stopped
                && std::find(busy.begin(), busy.end(), QStringLiteral("test.exit.stuck")) != busy.end();

            release = true;
            const platform::WorkerStopResult stop = platform::stopWorkersForExit(std::chrono::seconds(20));
            ok = ok && stop.stopped && stop.busyQueues.empty() && woundDown && polite->isFinished();

            // Work added afterwards never runs.
            std::atomic<bool> lateRan{false};
            auto late = queue->addOperationWithBlock([&lateRan] { lateRan = true; });
            late->waitUntilFinished();
            ok = ok && late->isCancelled() && !lateRan;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
