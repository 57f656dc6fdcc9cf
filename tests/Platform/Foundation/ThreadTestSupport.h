#pragma once

// Helpers for tests of queues and locks: a count-down that threads wait for,
// with a generous guard so that a fault fails the test instead of hanging it.

#include "Platform/Foundation/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace threadtest {

using namespace std::chrono_literals;

// Long enough never to matter when the code works; it only stops a hang.
constexpr std::chrono::milliseconds Guard = 20s;

class CountDown
{
public:
    explicit CountDown(int count = 1)
        : m_count(count)
    {
    }

    void arrive()
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0 && --m_count == 0)
            m_reached.notify_all();
    }

    bool isDone() const
    {
        std::lock_guard lock(m_mutex);
        return m_count == 0;
    }

    // On a thread other than the main thread.
    bool wait(std::chrono::milliseconds guard = Guard)
    {
        std::unique_lock lock(m_mutex);
        return m_reached.wait_for(lock, guard, [this] { return m_count == 0; });
    }

    // On the main thread: runs the event loop while waiting.
    bool waitOnMainThread(std::chrono::milliseconds guard = Guard)
    {
        return platform::runMainLoopUntil([this] { return isDone(); }, guard);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_reached;
    int m_count;
};

} // namespace threadtest
