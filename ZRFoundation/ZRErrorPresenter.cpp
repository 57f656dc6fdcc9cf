#include "ZRFoundation/ZRErrorPresenter.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"

#include "Platform/Foundation/Exception.h"

#include <mutex>
#include <utility>

using platform::ErrorPtr;

namespace {

// One presentation from the choice to the callback. The presented error lives
// here until the callback takes it, which happens once.
struct Presentation {
    std::mutex mutex;
    ErrorPtr contextError;
    bool chosen = false;

    ErrorPtr takeContextError()
    {
        std::lock_guard lock(mutex);
        return std::exchange(contextError, nullptr);
    }
};

void finishPresentation(const std::shared_ptr<Presentation>& presentation, bool didRecover)
{
    const ErrorPtr contextError = presentation->takeContextError();
    if (!contextError)
        return;
    platform::invokeCatchingExceptions([&] { zr_didRecoverFromError(didRecover, contextError); },
                                       QStringLiteral("completion handler of a presented error"));
}

void recoverWithChosenOption(const std::shared_ptr<Presentation>& presentation,
                             std::optional<std::size_t> optionIndex)
{
    ErrorPtr error;
    {
        std::lock_guard lock(presentation->mutex);
        if (presentation->chosen)
            return;
        presentation->chosen = true;
        error = presentation->contextError;
    }
    if (!error)
        return;

    bool attempted = false;
    if (optionIndex) {
        if (const auto attempter = error->recoveryAttempter()) {
            const std::function<void(bool)> didRecover = [presentation](bool recovered) {
                finishPresentation(presentation, recovered);
            };
            platform::invokeCatchingExceptions(
                [&] { attempted = attempter->attemptRecoveryFromError(error, *optionIndex, didRecover); },
                QStringLiteral("recovery attempter of a presented error"));
        }
    }
    // No attempt, or one that threw or offered no form: end without recovery.
    // After an answer this does nothing: the context error is gone.
    if (!attempted)
        finishPresentation(presentation, false);
}

} // namespace

ZRErrorPresenter::~ZRErrorPresenter() = default;

void zr_presentError(ZRErrorPresenter& presenter, ErrorPtr error,
                     const ZRRecoveryCompletionHandler::Function& completionHandler)
{
    if (!error)
        return;
    if (completionHandler) {
        const platform::Value handler(ZRRecoveryCompletionHandler::create(completionHandler));
        error = errorBySettingUserInfoObject(error, handler, ZRRecoveryCompletionHandlerKey);
    }
    auto presentation = std::make_shared<Presentation>();
    presentation->contextError = error;
    presenter.presentError(error, [presentation](std::optional<std::size_t> optionIndex) {
        recoverWithChosenOption(presentation, optionIndex);
    });
}

void zr_didRecoverFromError(bool /*didRecover*/, const ErrorPtr& contextInfo)
{
    if (!contextInfo)
        return;
    const auto it = contextInfo->userInfo().find(ZRRecoveryCompletionHandlerKey);
    if (it == contextInfo->userInfo().end())
        return;
    if (const auto handler = it->second.objectAs<ZRRecoveryCompletionHandler>())
        (*handler)(findRecoveryError(contextInfo));
}
