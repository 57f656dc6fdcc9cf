#include "Platform/Processes/ProcessExitWatch.h"

#include "Platform/Foundation/DispatchSourceFileDescriptor.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

std::shared_ptr<ProcessExitWatch> ProcessExitWatch::create(pid_t pid, std::shared_ptr<DispatchQueue> queue,
                                                           std::function<void()> handler, ErrorPtr* error)
{
    const int pidfd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (pidfd < 0) {
        if (error)
            *error = Error::create(POSIXErrorDomain, pid > 0 ? errno : EINVAL);
        return nullptr;
    }
    auto watch = std::make_shared<ProcessExitWatch>(Passkey{}, pidfd);
    watch->m_source = DispatchSourceFileDescriptor::create(pidfd, std::move(queue));
    auto fired = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<DispatchSourceFileDescriptor> source = watch->m_source;
    watch->m_source->setEventHandler([handler = std::move(handler), fired, source] {
        // A pidfd stays readable: the first run is the only one.
        if (auto self = source.lock())
            self->cancel();
        if (!fired->exchange(true) && handler)
            handler();
    });
    watch->m_source->resume();
    return watch;
}

ProcessExitWatch::ProcessExitWatch(Passkey, int pidfd) : m_pidfd(pidfd) {}

ProcessExitWatch::~ProcessExitWatch()
{
    cancel();
    m_source.reset();
    ::close(m_pidfd);
}

void ProcessExitWatch::cancel()
{
    if (m_source)
        m_source->cancel();
}

} // namespace platform
