#pragma once

// A timer source: once resumed and set, its handler runs on the target queue
// `start` after setTimer() and then every `interval` (a zero interval fires
// once). Firings that come while the handler still waits or runs are merged
// into one run. The timer fires as close to each deadline as the timer thread
// manages; `leeway` records how late the caller allows it to be.
//
// Starts suspended. Suspending stops the clock's firings; resuming arms it
// again for the next deadline still ahead. After cancel() returns the handler
// does not start again. See DispatchSource.

#include "Platform/Foundation/DispatchSource.h"

#include <chrono>

namespace platform {

class DispatchSourceTimer final : public DispatchSource
{
    struct Passkey
    {
    };

public:
    using Duration = std::chrono::steady_clock::duration;

    static std::shared_ptr<DispatchSourceTimer> create(std::shared_ptr<DispatchQueue> queue);
    DispatchSourceTimer(Passkey, std::shared_ptr<DispatchQueue> queue);
    ~DispatchSourceTimer() override;

    void setEventHandler(std::function<void()> handler);
    void setTimer(Duration start, Duration interval, Duration leeway = Duration::zero());

    Duration leeway() const;

private:
    void activateLocked() override;
    void deactivateLocked() override;
    void armLocked();
    void disarmLocked();
    void expired(std::uint64_t generation);

    std::chrono::steady_clock::time_point m_deadline;
    Duration m_interval{};
    Duration m_leeway{};
    bool m_armable = false;            // set and not yet fired for good
    std::uint64_t m_timerId = 0;       // on the timer thread, or 0
    std::uint64_t m_generation = 0;    // tells stale firings apart
};

} // namespace platform
