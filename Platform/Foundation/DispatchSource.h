#pragma once

// Base of the event sources: something that gathers events from any thread
// and runs one handler for them later on a target queue.
//
// Events merged while the handler waits or runs are gathered into one later
// run; the handler never runs twice at once, even on a concurrent queue.
// A source starts suspended: nothing runs before the first resume(). suspend()
// and resume() nest; resuming more often than suspending is a programming
// error (platform::Exception). After cancel() returns the handler does not
// start again (a run already under way finishes), and the handler with what it
// captured is released. Dropping the last reference cancels the source too.
// An exception escaping the handler is caught and reported.
//
// Any thread. Held as std::shared_ptr (the subclasses' create()).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class DispatchQueue;

class DispatchSource : public std::enable_shared_from_this<DispatchSource>
{
public:
    virtual ~DispatchSource();
    DispatchSource(const DispatchSource&) = delete;
    DispatchSource& operator=(const DispatchSource&) = delete;

    void resume();
    void suspend();
    void cancel();
    bool isCancelled() const;

    const std::shared_ptr<DispatchQueue>& queue() const { return m_queue; }

protected:
    explicit DispatchSource(std::shared_ptr<DispatchQueue> queue);

    // The handler receives the data gathered since its last run.
    void setHandler(std::function<void(std::uint64_t)> handler);

    // Everything below runs with m_mutex held unless said otherwise.
    // Adds to the gathered data; true when the caller must call postHandler()
    // once it has released the lock.
    bool mergeLocked(std::uint64_t value);
    // Not suspended and not cancelled.
    bool isActiveLocked() const { return m_suspendCount == 0 && !m_cancelled; }
    // Called when the source becomes active / stops being active.
    virtual void activateLocked() {}
    virtual void deactivateLocked() {}

    // Without the lock.
    void postHandler();

    mutable std::mutex m_mutex;

private:
    bool shouldPostLocked();
    void runHandler();

    const std::shared_ptr<DispatchQueue> m_queue;
    std::shared_ptr<const std::function<void(std::uint64_t)>> m_handler;
    std::uint64_t m_data = 0;
    int m_suspendCount = 1;
    bool m_cancelled = false;
    // A run of the handler is on the queue or under way.
    bool m_handlerPending = false;
};

} // namespace platform
