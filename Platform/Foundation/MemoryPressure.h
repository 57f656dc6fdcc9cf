#pragma once

// The process-wide memory-pressure signal. Caches subscribe and, when it
// fires, let go of everything they can.
//
// The kernel's pressure-stall information is the source: a trigger is written
// to the memory.pressure file of the process's own cgroup (cgroup v2), else
// to the system-wide /proc/pressure/memory, and the file is polled for urgent
// events. The trigger fires when tasks stalled on memory for 150 ms in a
// 1-second window (15 %); writers without CAP_SYS_RESOURCE must use a window
// of whole 2-second units, so they get 300 ms in 2 s instead. Where no file
// takes a trigger (old kernels, containers that refuse triggers), pressure
// never fires and the caches keep to their limits alone; startMonitoring()
// logs which of the two holds, once.
//
// Watching starts with startMonitoring(), which the application calls once at
// start-up. Tests leave it off, so that pressure on the machine running them
// cannot evict their caches, and deliver pressure with simulatePressure().
//
// Handlers run on the thread that delivers the pressure: a high-priority
// global dispatch queue for kernel events, the caller's thread for
// simulatePressure(). An exception escaping a handler is caught and reported.
// Any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace platform {

namespace detail {
struct MemoryPressureSubscriber;
} // namespace detail

class MemoryPressure
{
public:
    MemoryPressure() = delete;

    // A handler's registration; ends when destroyed, reset or moved over.
    // Ending waits for a run of the handler under way on another thread, so
    // that nothing the handler uses is gone while it runs; a handler may end
    // its own subscription.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

        void reset();
        explicit operator bool() const { return m_subscriber != nullptr; }

    private:
        friend class MemoryPressure;
        explicit Subscription(std::shared_ptr<detail::MemoryPressureSubscriber> subscriber);
        std::shared_ptr<detail::MemoryPressureSubscriber> m_subscriber;
    };

    [[nodiscard]] static Subscription subscribe(std::function<void()> handler);

    // Runs every subscribed handler now, on the calling thread, as a kernel
    // event would.
    static void simulatePressure();

    // Starts watching the kernel's pressure file; later calls do nothing.
    // True when a file took the trigger.
    static bool startMonitoring();
    // The file watched; empty before startMonitoring() and when none took a trigger.
    static QString monitoredFile();

    // ---- choosing the file (from the texts of /proc/self/cgroup and
    // /proc/self/mountinfo)

    // The cgroup v2 path of the "0::<path>" line; a null string without one
    // (a cgroup v1-only system).
    static QString cgroupV2Path(const QString& procSelfCgroup);
    // Where the cgroup v2 hierarchy that holds `cgroupPath` is mounted, joined
    // with that path: the process's cgroup folder. A null string when no
    // cgroup2 mount shows it.
    static QString cgroupV2Folder(const QString& mountInfo, const QString& cgroupPath);
    // The files to try, best first: the cgroup's "memory.pressure" when its
    // folder is known, then "/proc/pressure/memory".
    static QStringList pressureFileCandidates(const QString& procSelfCgroup, const QString& mountInfo);
};

} // namespace platform
