// A short, bounded run of many threads using the queues, the notification
// centre and a coalescing source at once. Built for ThreadSanitizer: plain
// (non-atomic) counters are touched only where the queues promise exclusion,
// so a missing hand-over shows up as a data race.

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSourceAdd.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/OperationQueue.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;

TEST(QueueStressTest, ManyThreadsPostingWhileObserversComeAndGo)
{
    constexpr int Threads = 6;
    constexpr int Iterations = 150;
    constexpr int Total = Threads * Iterations;

    auto center = NotificationCenter::create();
    auto serialOperations = OperationQueue::create("stress.serial");
    serialOperations->setMaxConcurrentOperationCount(1);
    auto wideOperations = OperationQueue::create("stress.wide");
    auto serialDispatch = DispatchQueue::create("stress.dispatch");
    auto source = DispatchSourceAdd::create(DispatchQueue::main());

    int mainCount = 0;           // main thread only
    std::uint64_t mainSum = 0;   // main thread only
    int serialOperationCount = 0;   // serialOperations only
    int serialDispatchCount = 0;    // serialDispatch only
    std::atomic<int> wideCount{0};
    std::atomic<int> persistentCalls{0};
    std::atomic<int> callsAfterRemoval{0};
    std::atomic<int> threadsDone{0};

    source->setEventHandler([&](std::uint64_t sum) { mainSum += sum; });
    source->resume();
    auto persistent = center->addObserver("Stress", nullptr, nullptr,
                                          [&](const Notification&) { ++persistentCalls; });

    std::vector<std::jthread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < Iterations; ++i) {
                MainQueue::async([&] { ++mainCount; });
                serialOperations->addOperationWithBlock([&] { ++serialOperationCount; });
                wideOperations->addOperationWithBlock([&] { ++wideCount; });
                serialDispatch->async([&] { ++serialDispatchCount; });
                source->mergeData(1);

                // An observer that lives for one post, on one of three kinds of queue.
                std::shared_ptr<Executor> queue;
                if (i % 3 == 1)
                    queue = serialDispatch;
                else if (i % 3 == 2)
                    queue = wideOperations;
                auto removed = std::make_shared<std::atomic<bool>>(false);
                auto token = center->addObserver("Stress", nullptr, queue, [removed, &callsAfterRemoval](const Notification&) {
                    if (removed->load())
                        ++callsAfterRemoval;
                });
                center->postNotification("Stress", nullptr, {{"thread", Value(t)}});
                token->remove();
                removed->store(true);

                if (i % 50 == 0)
                    MainQueue::sync([&] { ++mainCount; });
            }
            ++threadsDone;
        });
    }

    const int syncsPerThread = (Iterations + 49) / 50;
    const int expectedMain = Total + Threads * syncsPerThread;
    ASSERT_TRUE(runMainLoopUntil([&] { return threadsDone.load() == Threads; }, threadtest::Guard));
    threads.clear();
    serialOperations->waitUntilAllOperationsAreFinished();
    wideOperations->waitUntilAllOperationsAreFinished();
    int dispatched = 0;
    serialDispatch->sync([&] { dispatched = serialDispatchCount; });
    ASSERT_TRUE(runMainLoopUntil([&] { return mainCount == expectedMain && mainSum == Total; }, threadtest::Guard));

    EXPECT_EQ(serialOperationCount, Total);
    EXPECT_EQ(wideCount.load(), Total);
    EXPECT_EQ(dispatched, Total);
    EXPECT_EQ(persistentCalls.load(), Total);
    EXPECT_EQ(callsAfterRemoval.load(), 0);
    source->cancel();
}
