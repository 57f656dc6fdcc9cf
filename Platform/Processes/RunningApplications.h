#pragma once

// The applications running on the session bus, and launching one.
//
// An application is running when it owns its process-id bus name
// (org.varnel.AppleEvents.Process.p<pid>). Its bundle is the one whose
// Contents/MacOS holds the process's executable; its launcher is its parent
// process. A process id with its start time names one process: a reused id
// with another start time is another process.
//
// Launching runs the bundle's executable directly through posix_spawn (no
// shell), with the arguments and the environment given; the launch flags
// reach the application as VARNEL_LAUNCH_FLAGS (decimal). Every child is
// reaped by a thread of its own, so none is left a zombie. Any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Processes/ApplicationRegistry.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform {

namespace LaunchFlags {
inline constexpr std::uint32_t Default = 1;
inline constexpr std::uint32_t Background = 512;
} // namespace LaunchFlags

inline constexpr char LaunchFlagsEnvironmentVariable[] = "VARNEL_LAUNCH_FLAGS";

struct ProcessIdentity
{
    pid_t pid = 0;
    std::uint64_t startTime = 0; // clock ticks after boot, from /proc/<pid>/stat

    bool operator==(const ProcessIdentity&) const = default;
};

struct RunningApplication
{
    ProcessIdentity identity;
    pid_t parentPid = 0;
    QString executablePath;
    // The bundle the executable lies in; nullopt for a process outside any bundle.
    std::optional<ApplicationRecord> application;
};

class RunningApplications
{
public:
    RunningApplications() = delete;

    // The identity of a live process; nullopt once it is gone.
    static std::optional<ProcessIdentity> identityOfProcess(pid_t pid);
    // The parent of a live process; 0 when unknown.
    static pid_t parentOfProcess(pid_t pid);
    // True while the process with that identity is alive (not one that reused its id).
    static bool isSameProcessAlive(const ProcessIdentity& identity);

    // The applications owning a process-id name on the session bus, by process id.
    static std::vector<RunningApplication> runningApplications();
    static std::optional<RunningApplication> applicationWithProcessID(pid_t pid);
    static std::optional<RunningApplication> applicationWithBundleIdentifier(const QString& bundleIdentifier);
    static std::optional<RunningApplication> applicationWithName(const QString& name);
    static std::optional<RunningApplication> applicationWithSignature(FourCharCode signature);

    // Starts the application's executable with arguments (argv[1...]) and the
    // current environment changed by `environment` (a name mapped to a null
    // QString is removed). The process id, or 0 with a POSIX-domain error.
    static pid_t launch(const ApplicationRecord& application, const QStringList& arguments,
                        const std::map<QString, QString>& environment, std::uint32_t flags, ErrorPtr* error);
    // In the launched application: the flags it was launched with; 0 when it
    // was not started through launch().
    static std::uint32_t receivedLaunchFlags();

    // For a child this program launched: waits up to `milliseconds` for it to
    // end (reaped). True when it has ended; a process never launched here is
    // not waited for and answers whether it is gone.
    static bool waitForExit(pid_t pid, int milliseconds);
};

} // namespace platform
