#include "Platform/Foundation/ConditionLock.h"

#include "Platform/Foundation/Exception.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::ConditionLock;
using platform::Date;
using threadtest::CountDown;

TEST(ConditionLockTest, WorkerWaitsForTheConditionThatAnotherThreadSets)
{
    ConditionLock pause(0);
    pause.lock();   // the interface thread pauses: holds the lock, then state 1
    pause.unlockWithCondition(1);
    EXPECT_EQ(pause.condition(), 1);

    CountDown waiting;
    std::atomic<bool> resumed{false};
    std::jthread worker([&] {
        waiting.arrive();
        pause.lockWhenCondition(0);   // blockIfPaused
        resumed = true;
        pause.unlock();
    });
    ASSERT_TRUE(waiting.wait());
    EXPECT_FALSE(pause.tryLockWhenCondition(0));
    // The worker cannot have passed: the condition is still 1.
    EXPECT_FALSE(resumed.load());

    pause.lock();
    pause.unlockWithCondition(0);
    worker.join();
    EXPECT_TRUE(resumed.load());
    EXPECT_EQ(pause.condition(), 0);
}

TEST(ConditionLockTest, TryAndTimedVariantsGiveUp)
{
    ConditionLock lock(3);
    EXPECT_FALSE(lock.tryLockWhenCondition(4));
    EXPECT_FALSE(lock.lockWhenConditionBeforeDate(4, Date::now().addingTimeInterval(0.02)));
    // A date already past still takes a free lock, like a try.
    ASSERT_TRUE(lock.lockWhenConditionBeforeDate(3, Date::distantPast()));
    // Held by this thread: the try and timed forms refuse at once.
    EXPECT_FALSE(lock.tryLock());
    EXPECT_FALSE(lock.lockBeforeDate(Date::distantFuture()));

    std::atomic<bool> gotIt{true};
    std::jthread other([&] { gotIt = lock.lockBeforeDate(Date::now().addingTimeInterval(0.02)); });
    other.join();
    EXPECT_FALSE(gotIt.load());

    lock.unlock();
    EXPECT_TRUE(lock.lockBeforeDate(Date::now().addingTimeInterval(1)));
    lock.unlock();
}

TEST(ConditionLockTest, MisuseIsAProgrammingError)
{
    ConditionLock lock;
    EXPECT_THROW(lock.unlock(), platform::Exception);
    EXPECT_THROW(lock.unlockWithCondition(1), platform::Exception);

    lock.lock();
    EXPECT_THROW(lock.lock(), platform::Exception);   // would wait forever
    std::atomic<bool> refused{false};
    std::jthread other([&] {
        try {
            lock.unlock();
        } catch (const platform::Exception&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused.load());
    lock.unlock();
}
