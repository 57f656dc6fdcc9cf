#include "Platform/Foundation/DispatchGroup.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

namespace platform {

std::shared_ptr<DispatchGroup> DispatchGroup::create()
{
    return std::make_shared<DispatchGroup>(Passkey{});
}

void DispatchGroup::enter()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
}

void DispatchGroup::leave()
{
    std::vector<Notification> due;
    {
        std::lock_guard lock(m_mutex);
        if (m_count == 0)
            Exception::raise(Exception::InternalInconsistency, QStringLiteral("Unbalanced call to DispatchGroup::leave"));
        if (--m_count > 0)
            return;
        due.swap(m_notifications);
        m_empty.notify_all();
    }
    for (Notification& n : due)
        n.queue->async(std::move(n.block));
}

void DispatchGroup::wait()
{
    std::unique_lock lock(m_mutex);
    m_empty.wait(lock, [this] { return m_count == 0; });
}

bool DispatchGroup::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_empty.wait_for(lock, timeout, [this] { return m_count == 0; });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block)
{
    PLATFORM_ASSERT(queue != nullptr);
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) {
            m_notifications.push_back({queue, std::move(block)});
            return;
        }
    }
    queue->async(std::move(block));
}

} // namespace platform
