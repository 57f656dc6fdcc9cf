#include "Varnel/Source/Commit/VLQuitOperation.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vlquitoperation {

// The quit error: code 1611 in the application's domain.
constexpr std::int64_t QuitTimeoutError = 1611;
constexpr std::int64_t DefaultTimeoutSeconds = 120;
constexpr std::chrono::milliseconds PollInterval(100);

std::chrono::seconds quitTimeout()
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("iPhotoTimeout");
    if (defaults->objectForKey(key).hasValue())
        return std::chrono::seconds(defaults->integerForKey(key));
    return std::chrono::seconds(DefaultTimeoutSeconds);
}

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

// Wakes the waiting task when the application's quit is announced.
struct QuitSignal
{
    std::mutex mutex;
    std::condition_variable condition;
    bool quit = false;
};

} // namespace vlquitoperation

const platform::Class& VLQuitOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLQuitOperation>(QStringLiteral("VLQuitOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLQuitOperation);

VLQuitOperation::VLQuitOperation(const QString& appBundleIdentifier)
    : m_appBundleIdentifier(appBundleIdentifier)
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

    const auto signal = std::make_shared<vlquitoperation::QuitSignal>();
    const auto quitToken = platform::NotificationCenter::defaultCenter()->addObserver(
        CUProcessDidQuitNotification, controller.get(), nullptr, [signal](const platform::Notification&) {
            {
                std::lock_guard lock(signal->mutex);
                signal->quit = true;
            }
            signal->condition.notify_all();
        });

    platform::ErrorPtr failure = controller->quitProcess();
    if (!failure)
        failure = checkForCancellation();
    const auto deadline = std::chrono::steady_clock::now() + vlquitoperation::quitTimeout();
    while (!failure && controller->isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = vlquitoperation::timeoutError(controller->appName());
            break;
        }
        {
            std::unique_lock lock(signal->mutex);
            signal->condition.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                                      vlquitoperation::PollInterval),
                                         [&] { return signal->quit; });
            signal->quit = false;
        }
        failure = checkForCancellation();
    }
    platform::setError(error, failure);
    return {};
}
