#include "Platform/Foundation/ThreadPool.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::ThreadPool;
using threadtest::CountDown;

TEST(ThreadPoolTest, GrowsForWaitingJobsUpToItsLimitAndRetiresIdleThreads)
{
    ThreadPool pool("test-pool", 0, 4, std::chrono::milliseconds(5));
    // Four jobs that wait for one another need four threads.
    CountDown allStarted(4);
    CountDown finished(4);
    std::atomic<int> sawAll{0};
    for (int i = 0; i < 4; ++i) {
        pool.submit(ThreadPool::Priority::Default, [&] {
            EXPECT_EQ(ThreadPool::current(), &pool);
            allStarted.arrive();
            if (allStarted.wait())
                ++sawAll;
            finished.arrive();
        });
    }
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(sawAll.load(), 4);
    EXPECT_LE(pool.threadCount(), 4);
    EXPECT_EQ(ThreadPool::current(), nullptr);

    // Idle threads above the minimum end; the pool still runs later jobs.
    const auto deadline = std::chrono::steady_clock::now() + threadtest::Guard;
    while (pool.threadCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.threadCount(), 0);
    CountDown later;
    pool.submit(ThreadPool::Priority::Low, [&] { later.arrive(); });
    EXPECT_TRUE(later.wait());
}

TEST(ThreadPoolTest, HigherPriorityJobsGoFirst)
{
    ThreadPool pool("test-order", 1, 1, std::chrono::seconds(1));
    CountDown blockerStarted;
    CountDown release;
    pool.submit(ThreadPool::Priority::Default, [&] {
        blockerStarted.arrive();
        release.wait();
    });
    ASSERT_TRUE(blockerStarted.wait());
    std::vector<int> order;   // one thread runs them all
    CountDown done(4);
    auto job = [&](int id) {
        return [&, id] {
            order.push_back(id);
            done.arrive();
        };
    };
    pool.submit(ThreadPool::Priority::Low, job(1));
    pool.submit(ThreadPool::Priority::Default, job(2));
    pool.submit(ThreadPool::Priority::High, job(3));
    pool.submit(ThreadPool::Priority::High, job(4));
    release.arrive();
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(order, (std::vector<int>{3, 4, 2, 1}));
}
