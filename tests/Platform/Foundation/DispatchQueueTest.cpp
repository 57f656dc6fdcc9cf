#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/DispatchQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using platform::DispatchGroup;
using platform::DispatchQueue;
using threadtest::CountDown;

namespace {

// Counts blocks inside a section at once and remembers the highest count.
struct Overlap
{
    std::atomic<int> inside{0};
    std::atomic<int> highest{0};

    void enter()
    {
        const int now = ++inside;
        int seen = highest.load();
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --inside; }
};

} // namespace

TEST(DispatchQueueTest, SerialQueueRunsBlocksInOrderOneAtATime)
{
    auto queue = DispatchQueue::create("test.serial");
    constexpr int Blocks = 400;
    Overlap overlap;
    std::vector<int> order;   // only touched by the queue's blocks
    CountDown done(Blocks);
    for (int i = 0; i < Blocks; ++i) {
        queue->async([&, i] {
            overlap.enter();
            order.push_back(i);
            // Give a second worker every chance to start the next block now.
            std::this_thread::yield();
            overlap.leave();
            done.arrive();
        });
    }
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(overlap.highest.load(), 1);
    ASSERT_EQ(order.size(), std::size_t(Blocks));
    for (int i = 0; i < Blocks; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(DispatchQueueTest, ConcurrentQueueRunsBlocksAtTheSameTime)
{
    // Two blocks that each wait for the other finish only when run at once.
    auto queue = DispatchQueue::create("test.concurrent", DispatchQueue::Kind::Concurrent);
    CountDown bothStarted(2);
    CountDown bothFinished(2);
    std::atomic<int> sawOther{0};
    for (int i = 0; i < 2; ++i) {
        queue->async([&] {
            bothStarted.arrive();
            if (bothStarted.wait())
                ++sawOther;
            bothFinished.arrive();
        });
    }
    ASSERT_TRUE(bothFinished.wait());
    EXPECT_EQ(sawOther.load(), 2);
}

TEST(DispatchQueueTest, SyncRunsOnTheCallerAfterTheBlocksPutBeforeIt)
{
    auto queue = DispatchQueue::create("test.sync");
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        queue->async([&, i] { order.push_back(i); });
    std::thread::id ranOn;
    queue->sync([&] {
        order.push_back(-1);
        ranOn = std::this_thread::get_id();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    ASSERT_EQ(order.size(), 21u);
    EXPECT_EQ(order.back(), -1);
}

TEST(DispatchQueueTest, SyncOnASerialQueueFromInsideItThrowsInsteadOfHanging)
{
    auto outer = DispatchQueue::create("test.outer");
    auto inner = DispatchQueue::create("test.inner");
    std::atomic<int> refused{0};
    CountDown done;
    outer->async([&] {
        try {
            outer->sync([] {});
        } catch (const platform::Exception&) {
            ++refused;
        }
        // Also through another queue: outer -> inner -> outer.
        inner->sync([&] {
            try {
                outer->sync([] {});
            } catch (const platform::Exception&) {
                ++refused;
            }
        });
        done.arrive();
    });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(refused.load(), 2);
}

TEST(DispatchQueueTest, SyncFromEveryWorkerDoesNotStarveTheSerialQueue)
{
    // More blocks than workers, each waiting in sync() on a serial queue that
    // still holds asynchronous work: the waiting callers must run that work.
    auto serial = DispatchQueue::create("test.contended");
    auto global = DispatchQueue::global();
    const int callers = 4 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    std::atomic<int> asyncRan{0};
    std::atomic<int> syncRan{0};
    Overlap overlap;
    CountDown done(callers);
    for (int i = 0; i < callers; ++i) {
        serial->async([&] {
            overlap.enter();
            ++asyncRan;
            overlap.leave();
        });
        global->async([&] {
            serial->sync([&] {
                overlap.enter();
                ++syncRan;
                overlap.leave();
            });
            done.arrive();
        });
    }
    ASSERT_TRUE(done.wait());
    serial->sync([] {});
    EXPECT_EQ(asyncRan.load(), callers);
    EXPECT_EQ(syncRan.load(), callers);
    EXPECT_EQ(overlap.highest.load(), 1);
}

TEST(DispatchQueueTest, AfterPutsTheBlockOnTheQueueLater)
{
    auto queue = DispatchQueue::create("test.after");
    CountDown ran;
    std::atomic<bool> onQueue{false};
    queue->after(std::chrono::milliseconds(10), [&] {
        onQueue = queue->isCurrent();
        ran.arrive();
    });
    ASSERT_TRUE(ran.wait());
    EXPECT_TRUE(onQueue.load());
}

TEST(DispatchQueueTest, MainQueueRunsOnTheMainThread)
{
    CountDown ran;
    std::atomic<bool> onMain{false};
    DispatchQueue::global(DispatchQueue::Priority::Low)->async([&] {
        DispatchQueue::main()->async([&] {
            onMain = platform::MainQueue::isMainThread() && DispatchQueue::main()->isCurrent();
            ran.arrive();
        });
    });
    ASSERT_TRUE(ran.waitOnMainThread());
    EXPECT_TRUE(onMain.load());
}

TEST(DispatchQueueTest, GroupNotifiesOnceEveryMemberHasLeft)
{
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::global();
    constexpr int Members = 16;
    std::atomic<int> finished{0};
    std::atomic<int> finishedWhenNotified{-1};
    CountDown notified;
    CountDown release;

    group->enter();   // held open until every block is queued
    for (int i = 0; i < Members; ++i) {
        queue->async(group, [&] {
            release.wait();
            ++finished;
        });
    }
    group->notify(DispatchQueue::main(), [&] {
        finishedWhenNotified = finished.load();
        notified.arrive();
    });
    EXPECT_FALSE(group->wait(std::chrono::milliseconds(0)));
    release.arrive();
    group->leave();

    ASSERT_TRUE(notified.waitOnMainThread());
    EXPECT_EQ(finishedWhenNotified.load(), Members);
    EXPECT_TRUE(group->wait(std::chrono::milliseconds(0)));

    // A notify on an empty group runs at once (on its queue).
    CountDown again;
    group->notify(queue, [&] { again.arrive(); });
    EXPECT_TRUE(again.wait());

    EXPECT_THROW(group->leave(), platform::Exception);
}

TEST(DispatchQueueTest, AnExceptionInABlockIsReportedAndTheQueueGoesOn)
{
    testsupport::ExpectCaughtExceptions expected;
    auto queue = DispatchQueue::create("test.throwing");
    queue->async([] { throw platform::Exception(platform::Exception::Generic, "block failure"); });
    bool after = false;
    queue->sync([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(expected.count(), 1);
}
