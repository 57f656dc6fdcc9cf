#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Commit/VLProcessWait.h"

#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QProcessEnvironment>

#include <chrono>

namespace vllaunchiphotooperation {

// The launch time-out: code 1611 in the application's domain.
constexpr std::int64_t LaunchTimeoutError = 1611;

platform::ErrorPtr timeoutError()
{
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(LaunchTimeoutError);
    builder->setLocalizedDescription(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLLaunchIPhotoOperation.timeoutError.description"), QStringLiteral("Could not open iPhoto")));
    builder->setLocalizedRecoverySuggestion(ZRLocalizedStringWithDefaultValue(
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
    const auto controller = CUProcessController::controllerWithBundleIdentifier(VLIPhotoBundleIdentifier);
    VLProcessWait wait(controller, CUProcessDidLaunchNotification);

    const auto environment = vllaunchiphotooperation::exactEnvironment(VLIPhotoLaunchEnvironment());
    const std::uint32_t flags =
        activateAfterLaunch() ? platform::LaunchFlags::Default : platform::LaunchFlags::Background;
    platform::ErrorPtr failure = controller->launchProcessWithEnvironment(environment, userDefaults(), flags);
    if (!failure)
        failure = checkForCancellation();
    if (!failure) {
        failure = wait.waitWhile(
            *this, [&] { return !controller->isRunning(); }, std::chrono::seconds(timeout()),
            [] { return vllaunchiphotooperation::timeoutError(); });
    }
    platform::setError(error, failure);
    return {};
}
