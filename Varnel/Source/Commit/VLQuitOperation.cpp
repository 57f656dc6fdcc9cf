#include "Varnel/Source/Commit/VLQuitOperation.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLProcessWait.h"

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

platform::Value VLQuitOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const auto controller = CUProcessController::controllerWithBundleIdentifier(m_appBundleIdentifier);
    if (!controller->isRunning())
        return {};

    VLProcessWait wait(controller, CUProcessDidQuitNotification);
    platform::ErrorPtr failure = controller->quitProcess();
    if (!failure)
        failure = checkForCancellation();
    if (!failure) {
        failure = wait.waitWhile(
            *this, [&] { return controller->isRunning(); }, std::chrono::seconds(timeout()),
            [&] { return vlquitoperation::timeoutError(controller->appName()); });
    }
    platform::setError(error, failure);
    return {};
}
