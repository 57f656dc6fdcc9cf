#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Commit/VLProcessWait.h"

#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

#include <chrono>

namespace vllaunchiphotooperation {

// The launch time-out: code 1611 in the application's domain.
constexpr std::int64_t LaunchTimeoutError = 1611;

platform::ErrorPtr timeoutError(const QString& recoverySuggestion = QString(), std::int64_t code = LaunchTimeoutError)
{
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(code);
    builder->setLocalizedDescription(
        code == LaunchTimeoutError
            ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLaunchIPhotoOperation.timeoutError.description"),
                                                QStringLiteral("Could not open iPhoto"))
            : ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLaunchIPhotoOperation.quitWhileLaunchingError.description"),
                                                QStringLiteral("iPhoto quit while it was opening")));
    builder->setLocalizedRecoverySuggestion(
        !recoverySuggestion.isEmpty()
            ? recoverySuggestion
            : ZRLocalizedStringWithDefaultValue(
                  QStringLiteral("VLLaunchIPhotoOperation.timeoutError.recoverySuggestion"),
                  QStringLiteral("iPhoto did not open successfully. Please open iPhoto manually and then click “Try Again”.")));
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLaunchIPhotoOperation.timeoutError.tryAgainButton"),
                                          QStringLiteral("Try Again")),
        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLaunchIPhotoOperation.timeoutError.cancelButton"),
                                          QStringLiteral("Cancel")),
        [](const platform::ErrorPtr&) {
            return errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLLaunchIPhotoOperation.timeoutError.userCancelledDescription"),
                QStringLiteral("The operation could not be completed because a timeout occurred while opening iPhoto")));
        });
    return builder->generateError();
}

// What an iPhoto that is going away still holds, which a new iPhoto needs:
// the library's lock (a new one would find its library in use) and the
// bundle identifier's bus name (a new one could not serve events). The
// kernel and the bus let go of them a moment after the process has ended,
// and a copy of iPhoto this program does not count as the installed one
// holds them for as long as it runs.
struct Leftovers
{
    bool libraryLock = false;
    bool busName = false;

    explicit operator bool() const { return libraryLock || busName; }
};

Leftovers leftoversAt(const QString& libraryPath)
{
    Leftovers held;
    held.libraryLock = !libraryPath.isEmpty() && VLLibrary::isLockedByAnotherProcess(libraryPath);
    held.busName = platform::aebus::isNameOwned(platform::aebus::busNameForBundleIdentifier(VLIPhotoBundleIdentifier));
    return held;
}

// The library the launched iPhoto opens: "RootDirectory" among the launch
// arguments, else iPhoto's current library.
QString launchedLibraryPath(const platform::ValueDictionary& userDefaults)
{
    const auto root = userDefaults.find(QStringLiteral("RootDirectory"));
    if (root != userDefaults.end() && root->second.isString() && !root->second.string().isEmpty())
        return platform::stringByExpandingTildeInPath(root->second.string());
    return VLCurrentIPhotoLibraryPath();
}

// The launch time-out while the leftovers of another iPhoto are still held:
// 1611 as a launch that timed out, saying what was held.
platform::ErrorPtr leftoversError(const Leftovers& held, const QString& libraryPath)
{
    QStringList holds;
    if (held.libraryLock)
        holds << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLaunchIPhotoOperation.leftoversError.libraryLock"),
                                                   QStringLiteral("the lock of the library at “%@”"), libraryPath);
    if (held.busName)
        holds << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLaunchIPhotoOperation.leftoversError.busName"),
                                                   QStringLiteral("the name “%@” on the session bus"),
                                                   platform::aebus::busNameForBundleIdentifier(VLIPhotoBundleIdentifier));
    const QString conjunction =
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLaunchIPhotoOperation.leftoversError.and"), QStringLiteral(" and "));
    const QString suggestion = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLLaunchIPhotoOperation.leftoversError.recoverySuggestion"),
        QStringLiteral("iPhoto could not be opened because another iPhoto that is quitting still holds %@. Please wait "
                       "until it has quit, or quit it manually, and then click “Try Again”."),
        holds.join(conjunction));
    return timeoutError(suggestion);
}

// The launch changes this process's environment by the entries it is given;
// iPhoto gets exactly the launch environment when every variable it leaves
// out is named for removal (a null value).
std::map<QString, QString> exactEnvironment(std::map<QString, QString> environment)
{
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& name : own.keys())
        environment.try_emplace(name, QString());
    return environment;
}

} // namespace vllaunchiphotooperation

const platform::Class& VLLaunchIPhotoOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLaunchIPhotoOperation>(QStringLiteral("VLLaunchIPhotoOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLaunchIPhotoOperation);

VLLaunchIPhotoOperation::VLLaunchIPhotoOperation()
    : m_timeout(VLIPhotoTimeout())
{
}

VLLaunchIPhotoOperation::~VLLaunchIPhotoOperation() = default;

platform::ValueDictionary VLLaunchIPhotoOperation::userDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_userDefaults;
}

void VLLaunchIPhotoOperation::setUserDefaults(const platform::ValueDictionary& userDefaults)
{
    std::lock_guard lock(m_mutex);
    m_userDefaults = userDefaults;
}

platform::Value VLLaunchIPhotoOperation::performOperationWithError(platform::ErrorPtr* error)
{
    namespace here = vllaunchiphotooperation;
    const auto controller = CUProcessController::controllerWithBundleIdentifier(VLIPhotoBundleIdentifier);
    const platform::ValueDictionary launchDefaults = userDefaults();

    // An iPhoto launched while another is going away would find its library
    // locked or its bus name taken, end at once, and leave its events
    // unanswered: it is launched once both are free, or once an iPhoto runs.
    platform::ErrorPtr failure;
    const QString libraryPath = here::launchedLibraryPath(launchDefaults);
    here::Leftovers held;
    if (!controller->isRunning() && (held = here::leftoversAt(libraryPath))) {
        updateProgressMessage(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLLaunchIPhotoOperation.progress.waitingForQuittingIPhoto"),
            QStringLiteral("Waiting for the iPhoto that is quitting…")));
        VLProcessWait gone(controller, CUProcessDidQuitNotification);
        failure = gone.waitWhile(
            *this, [&] { return !controller->isRunning() && (held = here::leftoversAt(libraryPath)); },
            std::chrono::seconds(timeout()), [&] { return here::leftoversError(held, libraryPath); });
    }
    if (failure) {
        platform::setError(error, failure);
        return {};
    }

    VLProcessWait wait(controller, CUProcessDidLaunchNotification);
    const auto environment = here::exactEnvironment(VLIPhotoLaunchEnvironment());
    const std::uint32_t flags =
        activateAfterLaunch() ? platform::LaunchFlags::Default : platform::LaunchFlags::Background;
    failure = controller->launchProcessWithEnvironment(environment, launchDefaults, flags);
    if (!failure)
        failure = checkForCancellation();
    if (!failure) {
        const auto launched = static_cast<pid_t>(controller->lastLaunchedPid());
        const auto ended = [launched] { return launched > 0 && platform::RunningApplications::waitForExit(launched, 0); };
        failure = wait.waitWhile(
            *this, [&] { return !controller->isRunning() && !ended(); }, std::chrono::seconds(timeout()),
            [] { return here::timeoutError(); });
        if (!failure && !controller->isRunning())
            failure = here::timeoutError(QString(), VLIPhotoQuitWhileLaunchingError);
    }
    platform::setError(error, failure);
    return {};
}
