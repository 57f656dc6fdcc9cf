#pragma once

// Watches one process for its end through a pidfd: the handler runs once on
// the queue given (DispatchQueue::global(High) for worker code, the main
// queue for the interface) after the process has ended. Works for any
// process, not only children. Dropping the watch stops it.

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Error.h"

#include <sys/types.h>

#include <functional>
#include <memory>

namespace platform {

class DispatchSourceFileDescriptor;

class ProcessExitWatch
{
    struct Passkey
    {
    };

public:
    // Null (with a POSIX-domain error, ESRCH when the process is gone already)
    // when the process cannot be watched.
    static std::shared_ptr<ProcessExitWatch> create(pid_t pid, std::shared_ptr<DispatchQueue> queue,
                                                    std::function<void()> handler, ErrorPtr* error = nullptr);
    ProcessExitWatch(Passkey, int pidfd);
    ~ProcessExitWatch();

    void cancel();

private:
    const int m_pidfd;
    std::shared_ptr<DispatchSourceFileDescriptor> m_source;
};

} // namespace platform
