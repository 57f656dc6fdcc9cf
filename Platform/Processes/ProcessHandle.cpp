#include "Platform/Processes/ProcessHandle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::unique_ptr<ProcessHandle> ProcessHandle::open(const ProcessIdentity& identity)
{
    if (identity.pid <= 0)
        return nullptr;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, identity.pid, 0));
    if (pidfd < 0)
        return nullptr;
    auto handle = std::make_unique<ProcessHandle>(Passkey{}, pidfd);
    // The id may have passed to another process before the descriptor was
    // opened: the start time read after opening tells which one it holds.
    if (!RunningApplications::isSameProcessAlive(identity))
        return nullptr;
    return handle;
}

ProcessHandle::ProcessHandle(Passkey, int pidfd) : m_pidfd(pidfd) {}

ProcessHandle::~ProcessHandle()
{
    ::close(m_pidfd);
}

bool ProcessHandle::isRunning() const
{
    pollfd entry{m_pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
}

} // namespace platform
