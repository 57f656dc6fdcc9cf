#include "EventGlue/CUProcessController.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/EventGlueLogging.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Processes/ApplicationWatcher.h"
#include "Platform/Processes/RunningApplications.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLog.h"

#include <QtCore/QDir>

namespace cuprocesscontroller {

std::mutex registryMutex;

std::map<QString, std::shared_ptr<CUProcessController>>& registry()
{
    static auto* controllers = new std::map<QString, std::shared_ptr<CUProcessController>>;
    return *controllers;
}

} // namespace cuprocesscontroller

const platform::Class& CUProcessController::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUProcessController>(QStringLiteral("CUProcessController")));
    return cls;
}

std::shared_ptr<CUProcessController> CUProcessController::controllerWithBundleIdentifier(const QString& bundleIdentifier)
{
    std::lock_guard lock(cuprocesscontroller::registryMutex);
    auto& controller = cuprocesscontroller::registry()[bundleIdentifier];
    if (!controller) {
        controller = std::make_shared<CUProcessController>(Passkey{}, bundleIdentifier);
        controller->refreshProcess();
        controller->observeWorkspace();
    }
    return controller;
}

CUProcessController::CUProcessController(Passkey, const QString& bundleIdentifier) : m_bundleIdentifier(bundleIdentifier)
{
}

CUProcessController::~CUProcessController() = default;

void CUProcessController::observeWorkspace()
{
    platform::ApplicationWatcher::start();
    std::weak_ptr<CUProcessController> weak = std::static_pointer_cast<CUProcessController>(shared_from_this());
    auto center = platform::ApplicationWatcher::workspaceCenter();
    m_launchToken = center->addObserver(QString::fromLatin1(platform::WorkspaceDidLaunchApplicationNotification),
                                        nullptr, nullptr, [weak](const platform::Notification& notification) {
                                            if (auto self = weak.lock())
                                                self->appLaunched(notification);
                                        });
    m_quitToken = center->addObserver(QString::fromLatin1(platform::WorkspaceDidTerminateApplicationNotification),
                                      nullptr, nullptr, [weak](const platform::Notification& notification) {
                                          if (auto self = weak.lock())
                                              self->appQuit(notification);
                                      });
}

void CUProcessController::refreshProcess()
{
    std::lock_guard lock(m_mutex);
    if (m_process && m_process->isRunning())
        return;
    m_process = CUProcess::processWithBundleIdentifier(m_bundleIdentifier);
    retrieveProcessInfo();
    m_pidAddress = m_process ? AUAddress::addressWithPid(m_process->pid()) : nullptr;
}

void CUProcessController::retrieveProcessInfo()
{
    std::lock_guard lock(m_mutex);
    const auto record = platform::ApplicationRegistry::applicationWithBundleIdentifier(m_bundleIdentifier);
    if (!record)
        return;
    m_appURL = record->bundlePath;
    if (m_appName.isNull())
        m_appName = record->name;
    refreshVersionNumber();
}

void CUProcessController::refreshVersionNumber()
{
    std::lock_guard lock(m_mutex);
    if (m_appURL.isNull())
        return;
    const auto record = platform::ApplicationRegistry::applicationAtPath(m_appURL);
    if (!record)
        return;
    const QString version = record->infoDictionary.value(QStringLiteral("CFBundleShortVersionString")).toString();
    ZRLogWithKey(QStringLiteral("general"), QStringLiteral("%@ version %@"), m_appName, version);
    m_versionNumber = ZRVersionNumber::versionWithString(version);
}

bool CUProcessController::isRunning()
{
    refreshProcess();
    return process() != nullptr;
}

platform::ErrorPtr CUProcessController::launchProcessWithEnvironment(const std::map<QString, QString>& environment,
                                                                     const platform::ValueDictionary& userDefaults,
                                                                     std::uint32_t flags)
{
    if (isRunning())
        return nullptr;
    const QString name = appName();
    try {
        QStringList arguments;
        for (const auto& [key, value] : userDefaults) {
            if (!value.isString())
                throw platform::Exception(
                    QStringLiteral("NSInternalInconsistencyException"),
                    QStringLiteral("Tried to launch process %1 with non-string user default %2 for key %3")
                        .arg(name, value.description(), key));
            arguments << QStringLiteral("-%1").arg(key) << value.string();
        }
        const auto record = appURL().isNull() ? std::nullopt : platform::ApplicationRegistry::applicationAtPath(appURL());
        if (!record)
            return errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("CUProcessController.launchError.appNotFound"),
                QStringLiteral("%@ could not be launched because the application could not be found."), name));
        platform::ErrorPtr error;
        const pid_t launched = platform::RunningApplications::launch(*record, arguments, environment, flags, &error);
        if (launched <= 0) {
            const auto status = static_cast<std::int32_t>(error ? error->code() : -1);
            return carbonError(status, ZRLocalizedStringWithDefaultValue(
                                           QStringLiteral("CUProcessController.launchError.LSOpenApplication"),
                                           QStringLiteral("Error %d occurred while trying to launch application at %@"),
                                           status, appURL()));
        }
        m_lastLaunchedPid = launched;
        return nullptr;
    } catch (const std::exception& exception) {
        const auto* platformException = dynamic_cast<const platform::Exception*>(&exception);
        const QString reason = platformException ? platformException->reason() : QString::fromLocal8Bit(exception.what());
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("CUProcessController.launchError.exception"),
            QStringLiteral("%@ could not be launched because an error occured (%@)"), name, reason));
    }
}

platform::ErrorPtr CUProcessController::quitProcess()
{
    std::shared_ptr<CUProcess> last;
    for (auto& candidate : CUProcess::allProcesses()) {
        if (candidate->bundleIdentifier() == m_bundleIdentifier)
            last = candidate;
    }
    if (!last)
        return nullptr;
    // Terminating sends the quit event without waiting: false only when it cannot be sent.
    const auto target = last->address();
    if (target) {
        auto event = std::make_shared<AUAppleEvent>(platform::fourCC("aevt"), platform::fourCC("quit"), target);
        platform::ErrorPtr error;
        event->sendWithMode(AUAppleEvent::kNoReplyMode, 60, &error);
        if (!error)
            return nullptr;
    }
    return errorWithDescription(ZRLocalizedStringWithDefaultValue(QStringLiteral("CUProcessController.quitProcessError"),
                                                                  QStringLiteral("Unabled to quit the application “%@”"),
                                                                  appName()));
}

platform::ErrorPtr CUProcessController::relaunchProcessWithFlags(std::uint32_t flags)
{
    refreshProcess();
    if (!process())
        return launchProcessWithFlags(flags);
    {
        std::lock_guard lock(m_mutex);
        m_relaunchUponQuit = true;
        m_launchFlags = flags;
    }
    return quitProcess();
}

platform::ErrorPtr CUProcessController::relaunchProcessWithEnvironment(const std::map<QString, QString>& environment)
{
    refreshProcess();
    if (!process())
        return launchProcessWithEnvironment(environment);
    {
        std::lock_guard lock(m_mutex);
        m_relaunchUponQuit = true;
        m_launchEnvironment = environment;
    }
    return quitProcess();
}

bool CUProcessController::isOurPath(const platform::Notification& notification) const
{
    const auto found = notification.userInfo().find(QString::fromLatin1(platform::ApplicationPathKey));
    const QString url = appURL();
    return found != notification.userInfo().end() && !url.isNull() && found->second.toString() == url;
}

void CUProcessController::appLaunched(const platform::Notification& notification)
{
    if (!isOurPath(notification))
        return;
    refreshProcess();
    const auto current = process();
    if (!current)
        return;
    std::uint64_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        count = ++m_launchCount;
    }
    ZRLogWithKey(QStringLiteral("processes"), QStringLiteral("%@ launched (%d)"), current->name(), count);
    platform::NotificationCenter::defaultCenter()->postNotification(CUProcessDidLaunchNotification, this);
}

void CUProcessController::appQuit(const platform::Notification& notification)
{
    if (!isOurPath(notification))
        return;
    const auto before = process();
    const QString name = before ? before->name() : QString();
    refreshProcess();
    if (!process()) {
        ZRLogWithKey(QStringLiteral("processes"), QStringLiteral("%@ quit (%d)"), name, launchCount());
        platform::NotificationCenter::defaultCenter()->postNotification(CUProcessDidQuitNotification, this);
    }
    std::optional<std::map<QString, QString>> environment;
    std::uint32_t flags = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_relaunchUponQuit)
            return;
        m_relaunchUponQuit = false;
        environment = std::move(m_launchEnvironment);
        m_launchEnvironment.reset();
        flags = m_launchFlags;
    }
    const platform::ErrorPtr error =
        environment ? launchProcessWithEnvironment(*environment) : launchProcessWithFlags(flags);
    if (error)
        qCWarning(lcEventGlue).noquote() << "relaunch of" << m_bundleIdentifier << "failed:" << error->localizedDescription();
}

std::shared_ptr<CUProcess> CUProcessController::process() const
{
    std::lock_guard lock(m_mutex);
    return m_process;
}

void CUProcessController::setProcess(std::shared_ptr<CUProcess> process)
{
    std::lock_guard lock(m_mutex);
    m_process = std::move(process);
}

QString CUProcessController::appURL() const
{
    std::lock_guard lock(m_mutex);
    return m_appURL;
}

QString CUProcessController::appName() const
{
    std::lock_guard lock(m_mutex);
    return m_appName;
}

bool CUProcessController::relaunchUponQuit() const
{
    std::lock_guard lock(m_mutex);
    return m_relaunchUponQuit;
}

std::uint32_t CUProcessController::launchFlags() const
{
    std::lock_guard lock(m_mutex);
    return m_launchFlags;
}

std::shared_ptr<ZRVersionNumber> CUProcessController::versionNumber() const
{
    std::lock_guard lock(m_mutex);
    return m_versionNumber;
}

std::uint64_t CUProcessController::launchCount() const
{
    std::lock_guard lock(m_mutex);
    return m_launchCount;
}

std::shared_ptr<AUAddress> CUProcessController::pidAddress() const
{
    std::lock_guard lock(m_mutex);
    return m_pidAddress;
}
