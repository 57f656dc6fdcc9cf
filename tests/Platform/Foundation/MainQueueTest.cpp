#include "Platform/Foundation/MainQueue.h"

#include "Platform/Foundation/Exception.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::MainQueue;
using threadtest::CountDown;

TEST(MainQueueTest, BlocksFromWorkersRunOnTheMainThreadInTheOrderPut)
{
    constexpr int Workers = 4;
    constexpr int PerWorker = 50;
    CountDown allRan(Workers * PerWorker);
    // Touched only on the main thread.
    std::vector<std::vector<int>> seen(Workers);
    std::atomic<int> offMainThread{0};

    std::vector<std::jthread> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < PerWorker; ++i) {
                MainQueue::async([&, w, i] {
                    if (!MainQueue::isMainThread())
                        ++offMainThread;
                    seen[w].push_back(i);
                    allRan.arrive();
                });
            }
        });
    }
    ASSERT_TRUE(allRan.waitOnMainThread());
    workers.clear();

    EXPECT_EQ(offMainThread.load(), 0);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), std::size_t(PerWorker));
        for (int i = 0; i < PerWorker; ++i)
            EXPECT_EQ(list[i], i);
    }
}

TEST(MainQueueTest, SyncWaitsForTheMainThreadAndRunsAtOnceOnIt)
{
    EXPECT_TRUE(MainQueue::isMainThread());
    bool ranInline = false;
    MainQueue::sync([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> syncReturned{false};
    std::atomic<bool> ranOnMain{false};
    std::jthread worker([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        MainQueue::sync([&] { ranOnMain = MainQueue::isMainThread(); });
        // The block has run by the time sync returns.
        EXPECT_TRUE(ranOnMain.load());
        syncReturned = true;
    });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return syncReturned.load(); }, threadtest::Guard));
    EXPECT_TRUE(ranOnMain.load());
}

TEST(MainQueueTest, AnExceptionInABlockIsReportedAndLaterBlocksStillRun)
{
    testsupport::ExpectCaughtExceptions expected;
    CountDown after;
    MainQueue::async([] { throw platform::Exception(platform::Exception::Generic, "main queue failure"); });
    MainQueue::async([&] { after.arrive(); });
    ASSERT_TRUE(after.waitOnMainThread());
    EXPECT_EQ(expected.count(), 1);
}

TEST(MainQueueTest, ABlockRunningANestedEventLoopLetsLaterBlocksRun)
{
    // A modal dialog shown from a main-queue block runs a nested event loop;
    // the main queue must not stall inside it, whether the later block was put
    // before the outer one started or while it runs.
    for (bool putWhileRunning : {false, true}) {
        SCOPED_TRACE(putWhileRunning ? "put while the outer block runs" : "put before");
        std::atomic<bool> innerRan{false};
        std::atomic<bool> outerSawInner{false};
        CountDown done;
        auto inner = [&] { innerRan = true; };
        std::jthread worker([&] {
            MainQueue::async([&] {
                std::jthread late;
                if (putWhileRunning)
                    late = std::jthread([&] { MainQueue::async(inner); });
                outerSawInner = platform::runMainLoopUntil([&] { return innerRan.load(); }, threadtest::Guard);
                done.arrive();
            });
            if (!putWhileRunning)
                MainQueue::async(inner);
        });
        ASSERT_TRUE(done.waitOnMainThread());
        EXPECT_TRUE(outerSawInner.load());
    }
}

TEST(MainQueueTest, RunMainLoopUntilGivesUpAfterTheTimeout)
{
    EXPECT_FALSE(platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(20)));
    EXPECT_TRUE(platform::runMainLoopUntil([] { return true; }, std::chrono::milliseconds(0)));
}
