#pragma once

// The one thread that waits for the deadlines of DispatchQueue::after() and of
// timer sources (internal to Platform/Foundation). At a deadline it calls the
// scheduled function on its own thread; that function must be short and must
// not block (it hands the real work to a queue) and must not throw.
//
// Any thread. Never destroyed, like the thread pools.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class DispatchTimerThread
{
public:
    using Clock = std::chrono::steady_clock;

    static DispatchTimerThread& shared();

    // Returns an id for cancel(); never 0.
    std::uint64_t schedule(Clock::time_point deadline, std::function<void()> fn);
    // False when the function already ran (or is running) or the id is unknown.
    bool cancel(std::uint64_t id);

    DispatchTimerThread();
    ~DispatchTimerThread();
    DispatchTimerThread(const DispatchTimerThread&) = delete;
    DispatchTimerThread& operator=(const DispatchTimerThread&) = delete;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
