#include "EventGlue/CUAppleEventOperation.h"

#include "EventGlue/AUAddress.h"
#include "Platform/AppleEvents/AEStatus.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include <QtCore/QString>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace cuappleeventoperation {

// Watches one process for its exit on a thread of its own, through a pidfd;
// `onExit` runs there once when it exits before stop().
class ProcessExitWatch
{
public:
    ProcessExitWatch(std::int32_t pid, std::function<void()> onExit)
    {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) {
            // Already gone (or never there).
            onExit();
            return;
        }
        m_thread = std::thread([this, fd, onExit = std::move(onExit)] {
            pollfd item{fd, POLLIN, 0};
            while (!m_stop.load()) {
                if (::poll(&item, 1, 20) > 0) {
                    if (!m_stop.load())
                        onExit();
                    break;
                }
            }
            ::close(fd);
        });
    }
    ~ProcessExitWatch()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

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

    std::unique_ptr<cuappleeventoperation::ProcessExitWatch> watch;
    if (const auto address = std::dynamic_pointer_cast<AUAddress>(event->address());
        address && address->addressType() == AUAddress::PidAddress) {
        watch = std::make_unique<cuappleeventoperation::ProcessExitWatch>(address->pid(), [this] {
            m_targetExited.store(true);
            cancelEvent();
        });
    }

    logDebugBlock([event] { return QStringLiteral("Send: %1").arg(event->description()); });
    platform::ErrorPtr failure;
    std::weak_ptr<std::binary_semaphore> weakSemaphore = semaphore;
    auto self = std::static_pointer_cast<CUAppleEventOperation>(weak_from_this().lock());
    std::weak_ptr<CUAppleEventOperation> weakSelf = self;
    const std::int16_t returnID = event->sendAsyncWithCompletionHandler(
        [weakSelf, weakSemaphore](std::shared_ptr<AUAppleEvent> reply) {
            const auto operation = weakSelf.lock();
            if (!operation)
                return;
            {
                std::lock_guard lock(operation->m_mutex);
                if (operation->m_waitSemaphore != weakSemaphore.lock())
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
