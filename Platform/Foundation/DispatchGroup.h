#pragma once

// A count of unfinished pieces of work. enter() before each piece starts,
// leave() when it ends (DispatchQueue::async(group, block) does both);
// wait() blocks until the count is back to zero and notify() puts a block on a
// queue at that moment (at once when it is zero already). Leaving more often
// than entering is a programming error (platform::Exception).
//
// Any thread. Held as std::shared_ptr (create()).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class DispatchQueue;

class DispatchGroup
{
    struct Passkey
    {
    };

public:
    static std::shared_ptr<DispatchGroup> create();
    explicit DispatchGroup(Passkey) {}

    void enter();
    void leave();

    // Blocks until the count is zero.
    void wait();
    // As wait(); false when `timeout` passed first.
    bool wait(std::chrono::milliseconds timeout);

    // Runs `block` on `queue` once the count is zero. Each notify() fires once.
    void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);

private:
    struct Notification
    {
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> block;
    };

    std::mutex m_mutex;
    std::condition_variable m_empty;
    long m_count = 0;
    std::vector<Notification> m_notifications;
};

} // namespace platform
