#include "Varnel/Source/Catalogue/VLPluginWatcher.h"

#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Processes/ApplicationWatcher.h"
#include "Platform/Processes/DistributedNotificationCenter.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <chrono>
#include <mutex>

namespace vlpluginwatcher {

const QString iPhotoBundleIdentifier = QStringLiteral("com.apple.iPhoto");

} // namespace vlpluginwatcher

const platform::Class& VLPluginWatcher::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPluginWatcher>(QStringLiteral("VLPluginWatcher"))
            .attribute<&VLPluginWatcher::currentStatus, &VLPluginWatcher::setCurrentStatus>(QStringLiteral("currentStatus"))
            .manualNotification(QStringLiteral("currentStatus")));
    return cls;
}

std::shared_ptr<VLPluginWatcher> VLPluginWatcher::sharedWatcher()
{
    // Lives as long as the application: never destroyed, so that no observer
    // token outlives the notification centres at exit.
    static std::mutex mutex;
    static std::shared_ptr<VLPluginWatcher>* shared = nullptr;
    {
        std::lock_guard lock(mutex);
        if (shared)
            return *shared;
    }
    // Made outside the lock: making one waits for the main thread, which may
    // itself be asking for the watcher. Of two made at once the first kept wins.
    std::shared_ptr<VLPluginWatcher> made = create();
    std::lock_guard lock(mutex);
    if (!shared)
        shared = new std::shared_ptr<VLPluginWatcher>(std::move(made));
    return *shared;
}

std::shared_ptr<VLPluginWatcher> VLPluginWatcher::create()
{
    auto watcher = std::make_shared<VLPluginWatcher>(Passkey{});
    watcher->startObserving();
    return watcher;
}

VLPluginWatcher::VLPluginWatcher(Passkey)
{
}

VLPluginWatcher::~VLPluginWatcher() = default;

void VLPluginWatcher::startObserving()
{
    const auto running = platform::RunningApplications::applicationWithBundleIdentifier(vlpluginwatcher::iPhotoBundleIdentifier);
    m_status = running ? Running : NotRunning;

    const std::weak_ptr<VLPluginWatcher> weak = std::static_pointer_cast<VLPluginWatcher>(shared_from_this());
    m_reportObserver = platform::DistributedNotificationCenter::addObserver(
        VLPluginLoadNotification, QString(), [weak](const platform::DistributedNotification& notification) {
            if (auto self = weak.lock())
                self->pluginDidLoad(notification);
        });
    const auto refresh = [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->refreshRunningApplication();
    };
    // The workspace is watched from the main thread.
    if (platform::MainQueue::isMainThread())
        platform::ApplicationWatcher::start();
    else
        platform::MainQueue::sync([] { platform::ApplicationWatcher::start(); });
    const auto center = platform::ApplicationWatcher::workspaceCenter();
    m_launchToken = center->addObserver(QString::fromLatin1(platform::WorkspaceDidLaunchApplicationNotification),
                                        nullptr, nullptr, refresh);
    m_quitToken = center->addObserver(QString::fromLatin1(platform::WorkspaceDidTerminateApplicationNotification),
                                      nullptr, nullptr, refresh);
}

template <class... A>
void VLPluginWatcher::logDebug(const QString& format, A&&... arguments) const
{
    if (const auto lent = logger())
        lent->logDebug(format, std::forward<A>(arguments)...);
}

pid_t VLPluginWatcher::launchedIPhotoProcess()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return 0;
    const QDBusReply<uint> owner = bus->servicePid(platform::aebus::busNameForBundleIdentifier(vlpluginwatcher::iPhotoBundleIdentifier));
    return owner.isValid() ? static_cast<pid_t>(owner.value()) : 0;
}

void VLPluginWatcher::pluginDidLoad(const platform::DistributedNotification& notification)
{
    const QString description = platform::format(QStringLiteral("%@ object %@ from process %d, %@"), notification.name,
                                                 notification.object, static_cast<int>(notification.senderPid),
                                                 notification.userInfo);
    logDebug(QStringLiteral("plugin notification received: %@"), description);
    const pid_t iPhoto = launchedIPhotoProcess();
    if (notification.senderPid <= 0 || notification.senderPid != iPhoto) {
        qCWarning(lcVLPluginWatcher).noquote()
            << QStringLiteral("Ignored a plug-in report from process %1, which is not the launched iPhoto (%2)")
                   .arg(notification.senderPid)
                   .arg(iPhoto);
        logDebug(QStringLiteral("ignored plugin notification from process %d"), static_cast<int>(notification.senderPid));
        return;
    }
    if (notification.object == QLatin1String("success")) {
        setPluginError(nullptr);
        setCurrentStatus(Loaded);
        return;
    }
    const platform::Value reason = notification.userInfo.value(QStringLiteral("errorString"));
    setPluginError(errorWithDomainCodeDescriptionRecoverySuggestion(
        VLErrorDomain, LoadFailed, reason.isString() ? reason.string() : QString(), QString()));
    setCurrentStatus(LoadFailed);
}

void VLPluginWatcher::refreshRunningApplication()
{
    const auto running = platform::RunningApplications::applicationWithBundleIdentifier(vlpluginwatcher::iPhotoBundleIdentifier);
    logDebug(QStringLiteral("running applications changed"));
    if (!running || !platform::RunningApplications::isSameProcessAlive(running->identity)) {
        setCurrentStatus(NotRunning);
        setPluginError(nullptr);
        return;
    }
    if (const std::int32_t status = currentStatus(); status != NotRunning) {
        // A report may already have come.
        logDebug(QStringLiteral("Received iPhoto launch notification with plugin status %d"), status);
        return;
    }
    setCurrentStatus(Running);
}

void VLPluginWatcher::setCurrentStatus(std::int32_t status)
{
    std::lock_guard setter(m_setterMutex);
    const std::int32_t previous = m_status.load();
    if (previous == status)
        return;
    willChangeValueForKey(QStringLiteral("currentStatus"));
    logDebug(QStringLiteral("changed status from %d to %d"), previous, status);
    {
        std::lock_guard lock(m_waitCondition.mutex);
        m_status = status;
    }
    m_waitCondition.condition.notify_all();
    didChangeValueForKey(QStringLiteral("currentStatus"));
}

bool VLPluginWatcher::waitForPluginToLoadWithTimeout(double seconds)
{
    const auto reported = [this] {
        const std::int32_t status = m_status.load();
        return status == Loaded || status == LoadFailed;
    };
    if (reported())
        return true;
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock lock(m_waitCondition.mutex);
    return m_waitCondition.condition.wait_until(lock, deadline, reported);
}

platform::ErrorPtr VLPluginWatcher::pluginError() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_pluginError;
}

void VLPluginWatcher::setPluginError(platform::ErrorPtr error)
{
    std::lock_guard lock(m_propertyMutex);
    m_pluginError = std::move(error);
}

std::shared_ptr<ZRLogger> VLPluginWatcher::logger() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_logger;
}

void VLPluginWatcher::setLogger(std::shared_ptr<ZRLogger> logger)
{
    std::lock_guard lock(m_propertyMutex);
    m_logger = std::move(logger);
}
