#include "Varnel/Source/Commit/VLQuitOperation.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLProcessWait.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/CUProcess.h"
#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <chrono>

namespace vlquitoperation {

// The quit error: code 1611 in the application's domain.
constexpr std::int64_t QuitTimeoutError = 1611;

platform::ErrorPtr timeoutError(const QString& appName)
{
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(QuitTimeoutError);
    builder->setLocalizedDescription(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLQuitOperation.timeoutError.description"), QStringLiteral("Could not quit %@"), appName));
    builder->setLocalizedRecoverySuggestion(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLQuitOperation.timeoutError.recoverySuggestion"),
        QStringLiteral("%1$@ did not quit successfully. Please check to see if %1$@ is displaying any errors or other "
                       "windows that may be preventing it from quitting, or quit %1$@ manually and then click "
                       "“Try Again”."),
        appName));
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLQuitOperation.timeoutError.tryAgainButton"),
                                          QStringLiteral("Try Again")),
        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLQuitOperation.timeoutError.cancelButton"),
                                          QStringLiteral("Cancel")),
        [appName](const platform::ErrorPtr&) {
            return errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLQuitOperation.timeoutError.userCancelledError"),
                QStringLiteral("The operation could not be completed because a timeout occurred while quitting %@"),
                appName));
        });
    return builder->generateError();
}

// The application's name for titles and messages; its bundle identifier
// while the application cannot be found.
QString displayName(CUProcessController& controller)
{
    // The controller learns the name when it finds the application, which
    // may have been installed since it was made.
    if (controller.appName().isEmpty())
        controller.refreshProcess();
    const QString name = controller.appName();
    return name.isEmpty() ? controller.bundleIdentifier() : name;
}

} // namespace vlquitoperation

const platform::Class& VLQuitOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLQuitOperation>(QStringLiteral("VLQuitOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLQuitOperation);

VLQuitOperation::VLQuitOperation(const QString& appBundleIdentifier)
    : m_appBundleIdentifier(appBundleIdentifier)
    , m_timeout(VLIPhotoTimeout())
{
    if (appBundleIdentifier.isNull()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to create VLQuitOperation with nil bundle identifier"));
    }
    const QString name =
        vlquitoperation::displayName(*CUProcessController::controllerWithBundleIdentifier(appBundleIdentifier));
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLQuitOperation.localizedTitle"),
                                                        QStringLiteral("quitting %@"), name));
    setLocalizedLongActionDescription(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLQuitOperation.localizedLongActionDescription"), QStringLiteral("quitting %@"), name));
}

VLQuitOperation::~VLQuitOperation() = default;

void VLQuitOperation::quitIPhotoWithCompletionBlock(const CompletionBlock& block)
{
    const auto task = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
    const std::weak_ptr<VLQuitOperation> weak = task;
    task->setCompletionBlock([weak, block] {
        if (const auto finished = weak.lock(); finished && block)
            block(finished);
    });
    task->startInBackground();
}

platform::ErrorPtr VLQuitOperation::quitProcess()
{
    // The last of the application's running processes, as the system lists them.
    std::shared_ptr<CUProcess> last;
    for (const auto& candidate : CUProcess::allProcesses()) {
        if (candidate->bundleIdentifier() == m_appBundleIdentifier)
            last = candidate;
    }
    if (!last || sendQuitRequest(*last))
        return nullptr;
    // A process that went away meanwhile needs no quitting.
    if (!last->isRunning())
        return nullptr;
    return errorWithDescription(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLQuitOperation.quitError"),
                                                                  QStringLiteral("Failed to quit %@"),
                                                                  m_appBundleIdentifier));
}

bool VLQuitOperation::sendQuitRequest(const CUProcess& process)
{
    const auto target = process.address();
    if (!target)
        return false;
    const auto event = std::make_shared<AUAppleEvent>(platform::fourCC("aevt"), platform::fourCC("quit"), target);
    platform::ErrorPtr error;
    (void)event->sendWithMode(AUAppleEvent::kNoReplyMode, 60, &error);
    return !error;
}

platform::Value VLQuitOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const auto controller = CUProcessController::controllerWithBundleIdentifier(m_appBundleIdentifier);
    if (!controller->isRunning())
        return {};

    VLProcessWait wait(controller, CUProcessDidQuitNotification);
    platform::ErrorPtr failure = quitProcess();
    if (!failure)
        failure = checkForCancellation();
    if (!failure) {
        failure = wait.waitWhile(
            *this, [&] { return controller->isRunning(); }, std::chrono::seconds(timeout()),
            [&] { return vlquitoperation::timeoutError(vlquitoperation::displayName(*controller)); });
    }
    platform::setError(error, failure);
    return {};
}
