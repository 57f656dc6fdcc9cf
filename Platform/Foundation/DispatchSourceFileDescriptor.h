#pragma once

// An event source for a file descriptor that becomes readable (a pipe, an
// eventfd, a pidfd that reports its process's exit), or that has urgent data
// (a socket's out-of-band byte, a kernel pressure trigger: files that always
// read as readable and signal their events as urgent). One thread of its own
// polls every such descriptor; the handler runs on the target queue with 1.
//
// Readiness is level-triggered: after a handler run the descriptor is watched
// again, so a handler that leaves it readable (a pidfd stays readable once its
// process has ended) runs again; cancel the source when done. The source does
// not own the descriptor: close it only after cancel(). See DispatchSource for
// suspension, cancellation and threading; starts suspended.

#include "Platform/Foundation/DispatchSource.h"

namespace platform {

class DispatchSourceFileDescriptor final : public DispatchSource
{
    struct Passkey
    {
    };

public:
    // What the source waits for.
    enum class Condition { Readable, Urgent };

    static std::shared_ptr<DispatchSourceFileDescriptor> create(int fd, std::shared_ptr<DispatchQueue> queue,
                                                                Condition condition = Condition::Readable);
    DispatchSourceFileDescriptor(Passkey, int fd, std::shared_ptr<DispatchQueue> queue, Condition condition);
    ~DispatchSourceFileDescriptor() override;

    int fileDescriptor() const { return m_fd; }
    Condition condition() const { return m_condition; }
    void setEventHandler(std::function<void()> handler);

    // From the polling thread.
    void descriptorReady();

private:
    void activateLocked() override;
    void deactivateLocked() override;
    void armLocked();

    const int m_fd;
    const Condition m_condition;
    std::uint64_t m_id = 0;
    bool m_registered = false;
};

} // namespace platform
