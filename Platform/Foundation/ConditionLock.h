#pragma once

// A lock with an integer condition: lockWhenCondition(c) waits until the lock
// is free and its condition is c; unlockWithCondition(c) releases it and sets
// the condition. A task's pause state lives in one (0 running, 1 paused): the
// worker waits for 0, the interface thread sets 1 or 0.
//
// Not recursive. The thread that locked unlocks: a blocking lock on the owning
// thread (which would wait forever), and unlocking a lock that the calling
// thread does not hold, are programming errors (platform::Exception); the try
// and timed variants answer false on the owning thread. The timed variants wait until the
// given date and return whether they took the lock.
//
// For a counting semaphore use std::counting_semaphore; for a plain lock
// std::mutex.
//
// Any thread.

#include "Platform/Foundation/Date.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

class ConditionLock
{
public:
    explicit ConditionLock(int condition = 0);
    ConditionLock(const ConditionLock&) = delete;
    ConditionLock& operator=(const ConditionLock&) = delete;

    void lock();
    void unlock();
    bool tryLock();
    bool lockBeforeDate(Date limit);

    void lockWhenCondition(int condition);
    void unlockWithCondition(int condition);
    bool tryLockWhenCondition(int condition);
    bool lockWhenConditionBeforeDate(int condition, Date limit);

    int condition() const;

private:
    // Waits for a free lock (and the condition, when given) until `limit`.
    bool acquire(std::optional<int> condition, std::optional<Date> limit);
    void release(std::optional<int> condition);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_condition;
    bool m_locked = false;
    std::thread::id m_owner;
};

} // namespace platform
