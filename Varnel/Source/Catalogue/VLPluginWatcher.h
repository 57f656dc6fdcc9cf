#pragma once

// Tells the tasks whether iPhoto runs and whether the plug-in injected into it
// has reported its load. The plug-in reports with the distributed notification
// "com.quillfen.varn.load" (object "success", or "error" with the reason under
// "errorString"); the launches and ends of applications come from the
// workspace. Both turn into one status that a worker thread can wait for:
//
//   0     iPhoto is not running
//   1     iPhoto runs and its plug-in has not reported since it was seen starting
//   2     the plug-in reported that it loaded
//   1005  the plug-in reported a failure; pluginError() holds the reason
//
// Transitions: 0 -> 1 when iPhoto shows up; any -> 0 (error cleared) when it
// has gone; any -> 2 on "success"; any -> 1005 on any other object. A report
// that comes before iPhoto is seen running stays.
//
// Only the process that owns the bus name "com.apple.iPhoto" (the iPhoto that
// was launched) may report: a report from any other process is logged and
// ignored, so that no local program can end a task's wait for the plug-in.
//
// Threads: reports and workspace changes arrive on the main thread; waiters are
// task threads. Status changes and waiters share one mutex and condition
// variable, so a change between a waiter's test and its wait is not missed.
// "currentStatus" is observable; its setter sends the change notices, only for
// a real change, on the thread that sets it.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class ZRLogger;

namespace platform {
class DistributedNotificationObserver;
class NotificationObserverToken;
struct DistributedNotification;
} // namespace platform

inline const QString VLPluginLoadNotification = QStringLiteral("com.quillfen.varn.load");

// What waiters wait on: the mutex that guards the status, and its condition.
struct VLPluginWaitCondition
{
    std::mutex mutex;
    std::condition_variable condition;
};

class VLPluginWatcher : public platform::Object
{
    PLATFORM_OBJECT(VLPluginWatcher, platform::Object)
    struct Passkey
    {
    };

public:
    enum Status : std::int32_t {
        NotRunning = 0,
        Running = 1,
        Loaded = 2,
        LoadFailed = 1005,
    };

    // The one watcher of the application, made on first use (any thread).
    static std::shared_ptr<VLPluginWatcher> sharedWatcher();
    // A watcher of one's own, observing from now on (tests).
    static std::shared_ptr<VLPluginWatcher> create();
    // The setter sends the notices of "currentStatus".
    static bool automaticallyNotifiesObserversOfCurrentStatus() { return false; }

    explicit VLPluginWatcher(Passkey);
    ~VLPluginWatcher() override;

    // Handles a report of the plug-in.
    void pluginDidLoad(const platform::DistributedNotification& notification);
    // Reads again whether iPhoto runs.
    void refreshRunningApplication();

    std::int32_t currentStatus() const { return m_status.load(); }
    // A value equal to the current one changes nothing and notifies nobody.
    void setCurrentStatus(std::int32_t status);

    // True when the status is 2 or 1005 within the time (at once when it is
    // already), false when the time runs out. A waiter that sees true reads
    // pluginError() to tell success from a failed load.
    bool waitForPluginToLoadWithTimeout(double seconds);

    platform::ErrorPtr pluginError() const;
    void setPluginError(platform::ErrorPtr error);
    // Where the watcher's debug lines go; lent by a waiting task.
    std::shared_ptr<ZRLogger> logger() const;
    void setLogger(std::shared_ptr<ZRLogger> logger);
    VLPluginWaitCondition& waitCondition() { return m_waitCondition; }

private:
    void startObserving();
    // The process owning the bus name of iPhoto; 0 when none does.
    static pid_t launchedIPhotoProcess();
    template <class... A>
    void logDebug(const QString& format, A&&... arguments) const;

    std::atomic<std::int32_t> m_status{NotRunning};
    VLPluginWaitCondition m_waitCondition;
    std::recursive_mutex m_setterMutex;  // one status change at a time, observers included
    mutable std::mutex m_propertyMutex;  // pluginError and logger
    platform::ErrorPtr m_pluginError;
    std::shared_ptr<ZRLogger> m_logger;
    std::shared_ptr<platform::DistributedNotificationObserver> m_reportObserver;
    std::shared_ptr<platform::NotificationObserverToken> m_launchToken;
    std::shared_ptr<platform::NotificationObserverToken> m_quitToken;
};
