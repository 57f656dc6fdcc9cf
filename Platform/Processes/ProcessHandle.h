#pragma once

// A handle on one process that answers whether it still runs without
// reading /proc: a pidfd, which stays bound to the process it was opened on
// even when that process's id is reused, and turns readable the moment the
// process ends (as a zombie, before anyone reaps it). Asking costs one poll,
// about a microsecond; reading /proc/<pid>/stat, which the start-time check
// needs, costs 15-25 µs, and the commit asks once a photo.
//
// Any thread. The handle owns its descriptor and closes it when destroyed.

#include "Platform/Processes/RunningApplications.h"

#include <sys/types.h>

#include <memory>

namespace platform {

class ProcessHandle
{
    struct Passkey
    {
    };

public:
    // A handle on the process `identity` names; null when that process no
    // longer runs (its id gone or taken by another process) or when the
    // system gives no pidfds (old kernels, some sandboxes).
    static std::unique_ptr<ProcessHandle> open(const ProcessIdentity& identity);

    ProcessHandle(Passkey, int pidfd);
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // False once the process has ended, zombies included.
    bool isRunning() const;

private:
    const int m_pidfd;
};

} // namespace platform
