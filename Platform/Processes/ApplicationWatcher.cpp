#include "Platform/Processes/ApplicationWatcher.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Processes/ApplicationWatcher_p.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

namespace platform {

namespace applicationwatcher {

ValueDictionary userInfo(const RunningApplication& application)
{
    return {{QString::fromLatin1(ApplicationPathKey), Value(application.application->bundlePath)},
            {QString::fromLatin1(ApplicationBundleIdentifierKey), Value(application.application->bundleIdentifier)},
            {QString::fromLatin1(ApplicationNameKey), Value(application.application->name)},
            {QString::fromLatin1(ApplicationProcessIdentifierKey), Value(static_cast<int>(application.identity.pid))}};
}

// The pid of a process-id bus name; 0 for any other name.
pid_t pidOfName(const QString& name)
{
    static const QString prefix = aebus::busNameForProcessID(0).chopped(1);
    if (!name.startsWith(prefix))
        return 0;
    bool ok = false;
    const int pid = name.mid(prefix.size()).toInt(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace applicationwatcher

std::shared_ptr<NotificationCenter> ApplicationWatcher::workspaceCenter()
{
    static const std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    return center;
}

bool ApplicationWatcher::start()
{
    static ApplicationWatcherObject* watcher = nullptr;
    if (!watcher) {
        if (!QDBusConnection::sessionBus().isConnected())
            return false;
        watcher = new ApplicationWatcherObject; // lives as long as the application
    }
    return watcher->isConnected();
}

ApplicationWatcherObject::ApplicationWatcherObject()
{
    m_connected = QDBusConnection::sessionBus().connect(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
        SLOT(nameOwnerChanged(QString, QString, QString)));
    for (const RunningApplication& application : RunningApplications::runningApplications())
        watch(application, false);
}

void ApplicationWatcherObject::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    const pid_t pid = applicationwatcher::pidOfName(name);
    if (pid == 0)
        return;
    // A quitting application gives its names up before it has ended; its
    // pidfd announces the end once the process is really gone.
    if (newOwner.isEmpty())
        return;
    // Only the very process the name stands for counts.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus || static_cast<pid_t>(bus->servicePid(newOwner).value()) != pid)
        return;
    if (auto application = RunningApplications::applicationWithProcessID(pid))
        watch(*application, true);
}

void ApplicationWatcherObject::watch(const RunningApplication& application, bool announce)
{
    if (!application.application)
        return;
    const pid_t pid = application.identity.pid;
    if (auto found = m_watched.find(pid); found != m_watched.end()) {
        if (found->second.application.identity == application.identity)
            return;
        ended(pid, found->second.application.identity.startTime);
    }
    const std::uint64_t startTime = application.identity.startTime;
    // Watched from a worker and handed to the main thread while there is one:
    // a watched process may end while the program itself is ending.
    auto exitWatch =
        ProcessExitWatch::create(pid, DispatchQueue::global(DispatchQueue::Priority::High), [this, pid, startTime] {
            if (QCoreApplication::instance())
                MainQueue::async([this, pid, startTime] { ended(pid, startTime); });
        });
    if (!exitWatch)
        return; // gone already
    m_watched[pid] = Watched{application, std::move(exitWatch)};
    if (announce)
        ApplicationWatcher::workspaceCenter()->postNotification(
            QString::fromLatin1(WorkspaceDidLaunchApplicationNotification), nullptr,
            applicationwatcher::userInfo(application));
}

void ApplicationWatcherObject::ended(pid_t pid, std::uint64_t startTime)
{
    const auto found = m_watched.find(pid);
    if (found == m_watched.end() || found->second.application.identity.startTime != startTime)
        return;
    const RunningApplication application = found->second.application;
    m_watched.erase(found);
    ApplicationWatcher::workspaceCenter()->postNotification(
        QString::fromLatin1(WorkspaceDidTerminateApplicationNotification), nullptr,
        applicationwatcher::userInfo(application));
}

} // namespace platform
