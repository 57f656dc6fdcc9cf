#include "Platform/Foundation/ConditionLock.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <chrono>

namespace platform {

ConditionLock::ConditionLock(int condition)
    : m_condition(condition)
{
}

bool ConditionLock::acquire(std::optional<int> condition, std::optional<Date> limit)
{
    std::unique_lock lock(m_mutex);
    if (m_locked && m_owner == std::this_thread::get_id()) {
        // The holder cannot release it while waiting here.
        if (limit)
            return false;
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("ConditionLock locked again by the thread that holds it"));
    }
    const auto available = [&] { return !m_locked && (!condition || m_condition == *condition); };
    if (!limit) {
        m_changed.wait(lock, available);
    } else {
        // Dates are wall-clock; wait on the steady clock for the time left.
        const double seconds = limit->timeIntervalSinceDate(Date::now());
        const auto left = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::max(0.0, std::min(seconds, 1.0e9))));
        if (!m_changed.wait_until(lock, std::chrono::steady_clock::now() + left, available))
            return false;
    }
    m_locked = true;
    m_owner = std::this_thread::get_id();
    return true;
}

void ConditionLock::release(std::optional<int> condition)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_locked || m_owner != std::this_thread::get_id()) {
            Exception::raise(Exception::InternalInconsistency,
                             QStringLiteral("ConditionLock unlocked by a thread that does not hold it"));
        }
        m_locked = false;
        m_owner = std::thread::id();
        if (condition)
            m_condition = *condition;
    }
    // Waiters want different conditions, so all of them look again.
    m_changed.notify_all();
}

void ConditionLock::lock()
{
    acquire(std::nullopt, std::nullopt);
}

void ConditionLock::unlock()
{
    release(std::nullopt);
}

bool ConditionLock::tryLock()
{
    return acquire(std::nullopt, Date::distantPast());
}

bool ConditionLock::lockBeforeDate(Date limit)
{
    return acquire(std::nullopt, limit);
}

void ConditionLock::lockWhenCondition(int condition)
{
    acquire(condition, std::nullopt);
}

void ConditionLock::unlockWithCondition(int condition)
{
    release(condition);
}

bool ConditionLock::tryLockWhenCondition(int condition)
{
    return acquire(condition, Date::distantPast());
}

bool ConditionLock::lockWhenConditionBeforeDate(int condition, Date limit)
{
    return acquire(condition, limit);
}

int ConditionLock::condition() const
{
    std::lock_guard lock(m_mutex);
    return m_condition;
}

} // namespace platform
