#include "Platform/Foundation/DispatchSourceTimer.h"

#include "Platform/Foundation/DispatchTimerThread.h"

#include <algorithm>

namespace platform {

std::shared_ptr<DispatchSourceTimer> DispatchSourceTimer::create(std::shared_ptr<DispatchQueue> queue)
{
    return std::make_shared<DispatchSourceTimer>(Passkey{}, std::move(queue));
}

DispatchSourceTimer::DispatchSourceTimer(Passkey, std::shared_ptr<DispatchQueue> queue)
    : DispatchSource(std::move(queue))
{
}

DispatchSourceTimer::~DispatchSourceTimer()
{
    std::lock_guard lock(m_mutex);
    disarmLocked();
}

void DispatchSourceTimer::setEventHandler(std::function<void()> handler)
{
    if (!handler) {
        setHandler(nullptr);
        return;
    }
    setHandler([handler = std::move(handler)](std::uint64_t) { handler(); });
}

void DispatchSourceTimer::setTimer(Duration start, Duration interval, Duration leeway)
{
    std::lock_guard lock(m_mutex);
    disarmLocked();
    m_deadline = std::chrono::steady_clock::now() + std::max(start, Duration::zero());
    m_interval = std::max(interval, Duration::zero());
    m_leeway = std::max(leeway, Duration::zero());
    m_armable = true;
    if (isActiveLocked())
        armLocked();
}

DispatchSourceTimer::Duration DispatchSourceTimer::leeway() const
{
    std::lock_guard lock(m_mutex);
    return m_leeway;
}

void DispatchSourceTimer::activateLocked()
{
    armLocked();
}

void DispatchSourceTimer::deactivateLocked()
{
    disarmLocked();
}

void DispatchSourceTimer::armLocked()
{
    if (!m_armable || m_timerId != 0)
        return;
    if (m_interval > Duration::zero()) {
        // Deadlines missed while suspended are skipped.
        const auto now = std::chrono::steady_clock::now();
        while (m_deadline + m_interval <= now)
            m_deadline += m_interval;
    }
    const std::uint64_t generation = ++m_generation;
    std::weak_ptr<DispatchSource> weak = weak_from_this();
    m_timerId = DispatchTimerThread::shared().schedule(m_deadline, [weak, generation] {
        if (auto self = std::static_pointer_cast<DispatchSourceTimer>(weak.lock()))
            self->expired(generation);
    });
}

void DispatchSourceTimer::disarmLocked()
{
    if (m_timerId == 0)
        return;
    DispatchTimerThread::shared().cancel(m_timerId);
    m_timerId = 0;
    ++m_generation;
}

// On the timer thread.
void DispatchSourceTimer::expired(std::uint64_t generation)
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || !isActiveLocked())
            return;
        m_timerId = 0;
        if (m_interval > Duration::zero()) {
            m_deadline += m_interval;
            armLocked();
        } else {
            m_armable = false;
        }
        post = mergeLocked(1);
    }
    if (post)
        postHandler();
}

} // namespace platform
