#pragma once

// CUProcessController: one long-lived controller per application bundle
// identifier. It finds the installed application through the application
// registry, tells whether it runs, launches it (environment, user defaults as
// "-key value" arguments, launch flags), asks it to quit, relaunches it once
// it has quit, and posts CUProcessDidLaunchNotification and
// CUProcessDidQuitNotification (default center, the controller as object) for
// the launches and quits the workspace announces for its bundle path.
//
// Workspace announcements, and so both notifications and relaunches, come on
// the main thread; the other operations may be called from any thread.

#include "EventGlue/AUAddress.h"
#include "EventGlue/CUProcess.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include <atomic>
#include <map>
#include <mutex>

inline const QString CUProcessDidLaunchNotification = QStringLiteral("CUProcessDidLaunchNotification");
inline const QString CUProcessDidQuitNotification = QStringLiteral("CUProcessDidQuitNotification");

class CUProcessController : public platform::Object
{
    PLATFORM_OBJECT(CUProcessController, platform::Object)
    struct Passkey
    {
    };

public:
    static std::shared_ptr<CUProcessController> controllerWithBundleIdentifier(const QString& bundleIdentifier);
    CUProcessController(Passkey, const QString& bundleIdentifier);
    ~CUProcessController() override;

    bool isRunning();
    platform::ErrorPtr launchProcess() { return launchProcessWithFlags(1); }
    platform::ErrorPtr launchProcessWithFlags(std::uint32_t flags) { return launchProcessWithEnvironment({}, {}, flags); }
    platform::ErrorPtr launchProcessWithEnvironment(const std::map<QString, QString>& environment)
    {
        return launchProcessWithEnvironment(environment, {}, 1);
    }
    platform::ErrorPtr launchProcessWithEnvironment(const std::map<QString, QString>& environment,
                                                    const platform::ValueDictionary& userDefaults, std::uint32_t flags);
    platform::ErrorPtr quitProcess();
    platform::ErrorPtr relaunchProcess() { return relaunchProcessWithFlags(1); }
    platform::ErrorPtr relaunchProcessWithFlags(std::uint32_t flags);
    platform::ErrorPtr relaunchProcessWithEnvironment(const std::map<QString, QString>& environment);

    void refreshProcess();
    void retrieveProcessInfo();
    void refreshVersionNumber();
    void appLaunched(const platform::Notification& notification);
    void appQuit(const platform::Notification& notification);

    std::shared_ptr<CUProcess> process() const;
    void setProcess(std::shared_ptr<CUProcess> process);
    QString appURL() const;
    QString appName() const;
    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    bool relaunchUponQuit() const;
    std::uint32_t launchFlags() const;
    std::shared_ptr<ZRVersionNumber> versionNumber() const;
    std::uint64_t launchCount() const;
    std::shared_ptr<AUAddress> pidAddress() const;
    // The process id of the last successful launch through this controller,
    // 0 before one: whoever waits for that launch can tell a process that
    // ended while starting from one that is slow to come up.
    std::int64_t lastLaunchedPid() const { return m_lastLaunchedPid.load(); }

private:
    void observeWorkspace();
    bool isOurPath(const platform::Notification& notification) const;

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<CUProcess> m_process;
    QString m_appURL; // the bundle's path
    QString m_appName;
    const QString m_bundleIdentifier;
    bool m_relaunchUponQuit = false;
    std::uint32_t m_launchFlags = 0;
    std::shared_ptr<ZRVersionNumber> m_versionNumber;
    std::uint64_t m_launchCount = 1;
    std::optional<std::map<QString, QString>> m_launchEnvironment;
    std::shared_ptr<AUAddress> m_pidAddress;
    std::atomic<std::int64_t> m_lastLaunchedPid{0};
    std::shared_ptr<platform::NotificationObserverToken> m_launchToken;
    std::shared_ptr<platform::NotificationObserverToken> m_quitToken;
};
