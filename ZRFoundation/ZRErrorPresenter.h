#pragma once

// Presenting an error and handing its recovery error to a completion handler.
//
// ZRErrorPresenter stands for a window that shows an error window-modally; the
// interface library supplies the sheet. zr_presentError() runs the
// presentation around it:
//
// 1. No error: nothing happens and the handler is not called.
// 2. With a handler, the error presented is a copy carrying the handler under
//    "ZRRecoveryCompletionHandlerKey".
// 3. The presenter shows that error; the presentation keeps it alive until
//    step 5.
// 4. When the user has chosen an option, the error's recovery attempter
//    (recoveryAttempter(): the block attempter of a plain error, a ZRError
//    itself) recovers with the option's index; a block attempter runs the
//    block at that index and keeps the error it returns.
// 5. Once the attempter has answered (whatever the answer), or at once when
//    no option was chosen or there is no attempter: zr_didRecoverFromError()
//    calls the handler found in the error's user info with
//    findRecoveryError(), then the error is released.
//
// So the handler gets the error that the chosen block returned, found on the
// error or down its underlying errors, or none when the block returned none
// or no block ran. It is called at most once. Exceptions that the attempter or
// the handler throw are reported (reportCaughtException) and end nothing else:
// after a throwing attempter the handler still runs.
//
// Main thread. The handler runs where the presenter reports the choice, or
// where an attempter that answers through its callback answers.

#include "ZRFoundation/ZRRecoveryCompletionHandler.h"

#include "Platform/Foundation/Error.h"

#include <cstddef>
#include <functional>
#include <optional>

class ZRErrorPresenter
{
public:
    // The index of the chosen recovery option, or std::nullopt when the error
    // offered none (the sheet had only a button to dismiss it).
    using ChoiceHandler = std::function<void(std::optional<std::size_t> optionIndex)>;

    virtual ~ZRErrorPresenter();

    // Shows the error's localizedDescription(), localizedRecoverySuggestion()
    // and one button per localizedRecoveryOptions() title (a single dismiss
    // button when there are none), window-modally, and returns. Once the user
    // has chosen, calls `didChoose` once with the index of the chosen title.
    // Recovering is not the presenter's job: zr_presentError does it.
    virtual void presentError(const platform::ErrorPtr& error, ChoiceHandler didChoose) = 0;
};

void zr_presentError(ZRErrorPresenter& presenter, platform::ErrorPtr error,
                     const ZRRecoveryCompletionHandler::Function& completionHandler);

// The end of a presentation (step 5): calls the handler stored in the
// presented error's user info, if any, with the error's findRecoveryError().
void zr_didRecoverFromError(bool didRecover, const platform::ErrorPtr& contextInfo);
