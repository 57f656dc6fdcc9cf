#include "EventGlue/CUAppleEventOperation.h"

#include "EventGlue/AUAddress.h"
#include "Platform/AppleEvents/AEStatus.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Processes/ProcessExitWatch.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include <QtCore/QString>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace cuappleeventoperation {

// Whether the process ends within `milliseconds` (true at once when it is gone).
bool processEndsWithin(std::int32_t pid, int milliseconds)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd item{fd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&item, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return ready > 0;
}

} // namespace cuappleeventoperation

const platform::Class& CUAppleEventOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUAppleEventOperation>(QStringLiteral("CUAppleEventOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CUAppleEventOperation);

std::shared_ptr<CUAppleEventOperation> CUAppleEventOperation::operationWithAppleEvent(
    const std::shared_ptr<AUAppleEvent>& event)
{
    return std::make_shared<CUAppleEventOperation>(event);
}

CUAppleEventOperation::CUAppleEventOperation(std::shared_ptr<AUAppleEvent> event) : m_appleEvent(std::move(event)) {}

CUAppleEventOperation::~CUAppleEventOperation() = default;

std::shared_ptr<AUAppleEvent> CUAppleEventOperation::appleEvent() const
{
    std::lock_guard lock(m_mutex);
    return m_appleEvent;
}

void CUAppleEventOperation::setAppleEvent(const std::shared_ptr<AUAppleEvent>& event)
{
    std::lock_guard lock(m_mutex);
    m_appleEvent = event;
}

std::shared_ptr<AUAppleEvent> CUAppleEventOperation::replyEvent() const
{
    std::lock_guard lock(m_mutex);
    return m_reply;
}

std::unique_lock<std::mutex> CUAppleEventOperation::lockWhileWaitingOn(
    const std::weak_ptr<std::binary_semaphore>& semaphore)
{
    std::unique_lock lock(m_mutex);
    const auto waiting = semaphore.lock();
    if (!waiting || m_waitSemaphore != waiting)
        lock.unlock();
    return lock;
}

platform::Value CUAppleEventOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const std::shared_ptr<AUAppleEvent> event = appleEvent();
    PLATFORM_ASSERT(event);
    auto semaphore = std::make_shared<std::binary_semaphore>(0);
    {
        std::lock_guard lock(m_mutex);
        m_reply.reset();
        m_waitSemaphore = semaphore;
    }
    m_targetExited.store(false);
    if (isCancelled()) {
        {
            std::lock_guard lock(m_mutex);
            m_waitSemaphore.reset();
        }
        if (error)
            *error = checkForCancellation();
        return platform::Value();
    }

    platform::ErrorPtr failure;
    std::weak_ptr<std::binary_semaphore> weakSemaphore = semaphore;
    auto self = std::static_pointer_cast<CUAppleEventOperation>(weak_from_this().lock());
    std::weak_ptr<CUAppleEventOperation> weakSelf = self;

    // An event addressed by process id ends its wait when that process exits.
    std::int32_t targetPid = 0;
    std::shared_ptr<platform::ProcessExitWatch> watch;
    if (const auto address = std::dynamic_pointer_cast<AUAddress>(event->address());
        address && address->addressType() == AUAddress::PidAddress) {
        targetPid = address->pid();
        const auto targetExited = [weakSelf, weakSemaphore] {
            const auto operation = weakSelf.lock();
            if (!operation)
                return;
            // Only for the run that made the watch.
            if (!operation->lockWhileWaitingOn(weakSemaphore))
                return;
            operation->m_targetExited.store(true);
            operation->cancelEvent();
        };
        watch = platform::ProcessExitWatch::create(
            targetPid, platform::DispatchQueue::global(platform::DispatchQueue::Priority::High), targetExited);
        // Gone already (or never there).
        if (!watch)
            targetExited();
    }

    logDebugBlock([event] { return QStringLiteral("Send: %1").arg(event->description()); });
    const std::int16_t returnID = event->sendAsyncWithCompletionHandler(
        [weakSelf, weakSemaphore](std::shared_ptr<AUAppleEvent> reply) {
            const auto operation = weakSelf.lock();
            if (!operation)
                return;
            {
                const auto lock = operation->lockWhileWaitingOn(weakSemaphore);
                if (!lock)
                    return;
                operation->m_reply = reply;
            }
            operation->logDebugBlock([reply] {
                return QStringLiteral("Receive: %1").arg(reply ? reply->description() : QStringLiteral("(null)"));
            });
            if (const auto waiting = weakSemaphore.lock())
                waiting->release();
        },
        &failure);
    // A cancellation that came while the event was going out forgets it too.
    if (!failure && (isCancelled() || m_targetExited.load()))
        AUAppleEvent::cancelEventWithReturnID(returnID);

    if (!failure) {
        semaphore->acquire();
        if (const auto reply = replyEvent())
            failure = reply->replyError();
    }
    {
        std::lock_guard lock(m_mutex);
        m_waitSemaphore.reset();
    }
    watch.reset();

    // The transport can tell of the broken connection before the exit watch
    // runs: a target that is ending counts as exited.
    if (targetPid > 0 && !m_targetExited.load() && !isCancelled()) {
        const auto reply = replyEvent();
        const std::int64_t code = reply ? reply->replyErr() : failure ? failure->code() : 0;
        if (code == platform::aestatus::ConnectionInvalid && cuappleeventoperation::processEndsWithin(targetPid, 2000))
            m_targetExited.store(true);
    }
    if (m_targetExited.load() && !isCancelled()) {
        // The target left: whatever the transport made of it, the answer is
        // that the process is gone.
        const auto reply = replyEvent();
        const std::int32_t code = reply ? reply->replyErr() : 0;
        if (!reply || code == platform::aestatus::ProcessNotFound || code == platform::aestatus::ConnectionInvalid) {
            std::lock_guard lock(m_mutex);
            m_reply.reset();
            failure = platform::Error::create(platform::OSStatusErrorDomain, platform::aestatus::ProcessNotFound);
        }
    }
    if (!failure)
        failure = checkForCancellation();
    if (error)
        *error = failure;
    const auto reply = replyEvent();
    return reply ? platform::Value(reply) : platform::Value();
}

void CUAppleEventOperation::cancel()
{
    ZROperation::cancel();
    cancelEvent();
}

void CUAppleEventOperation::cancelEvent()
{
    std::shared_ptr<std::binary_semaphore> semaphore;
    std::shared_ptr<AUAppleEvent> event;
    {
        std::lock_guard lock(m_mutex);
        semaphore = m_waitSemaphore;
        event = m_appleEvent;
        // A reply that arrives from now on is dropped.
        m_waitSemaphore.reset();
    }
    if (event)
        AUAppleEvent::cancelEventWithReturnID(event->returnID());
    if (semaphore)
        semaphore->release();
}

platform::ValueDictionary CUAppleEventOperation::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZROperation::debugDictionary();
    const auto event = appleEvent();
    dictionary.insert_or_assign(QStringLiteral("appleEvent"), event ? platform::Value(event) : platform::Value());
    return dictionary;
}
