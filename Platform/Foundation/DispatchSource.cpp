#include "Platform/Foundation/DispatchSource.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

namespace platform {

DispatchSource::DispatchSource(std::shared_ptr<DispatchQueue> queue)
    : m_queue(std::move(queue))
{
    PLATFORM_ASSERT(m_queue != nullptr);
}

DispatchSource::~DispatchSource() = default;

void DispatchSource::setHandler(std::function<void(std::uint64_t)> handler)
{
    auto shared = handler ? std::make_shared<const std::function<void(std::uint64_t)>>(std::move(handler)) : nullptr;
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        std::swap(m_handler, shared);
        post = shouldPostLocked();
    }
    if (post)
        postHandler();
}

void DispatchSource::resume()
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_suspendCount == 0)
            Exception::raise(Exception::InternalInconsistency, QStringLiteral("Over-resume of a dispatch source"));
        if (--m_suspendCount > 0 || m_cancelled)
            return;
        activateLocked();
        post = shouldPostLocked();
    }
    if (post)
        postHandler();
}

void DispatchSource::suspend()
{
    std::lock_guard lock(m_mutex);
    if (m_suspendCount++ == 0 && !m_cancelled)
        deactivateLocked();
}

void DispatchSource::cancel()
{
    std::shared_ptr<const std::function<void(std::uint64_t)>> released;
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    const bool wasActive = isActiveLocked();
    m_cancelled = true;
    if (wasActive)
        deactivateLocked();
    released.swap(m_handler);
    m_data = 0;
}

bool DispatchSource::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool DispatchSource::mergeLocked(std::uint64_t value)
{
    if (m_cancelled || value == 0)
        return false;
    m_data += value;   // wraps like the unsigned sum it is
    return shouldPostLocked();
}

bool DispatchSource::shouldPostLocked()
{
    if (m_handlerPending || m_data == 0 || !m_handler || !isActiveLocked())
        return false;
    m_handlerPending = true;
    return true;
}

void DispatchSource::postHandler()
{
    // The queued run does not keep the source alive: a dropped source is done.
    m_queue->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->runHandler();
    });
}

void DispatchSource::runHandler()
{
    std::shared_ptr<const std::function<void(std::uint64_t)>> handler;
    std::uint64_t data = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!isActiveLocked() || m_data == 0 || !m_handler) {
            m_handlerPending = false;
            return;
        }
        data = m_data;
        m_data = 0;
        handler = m_handler;
    }
    invokeCatchingExceptions([&] { (*handler)(data); }, QStringLiteral("dispatch source handler"));
    handler.reset();
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        m_handlerPending = false;
        post = shouldPostLocked();
    }
    if (post)
        postHandler();
}

} // namespace platform
