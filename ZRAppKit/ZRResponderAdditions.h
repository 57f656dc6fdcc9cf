#pragma once

// The validation convention of every responder, and error sheets with a
// completion handler.
//
// zr_validateUserInterfaceItem(): an item whose action is "newLibrary:" is
// validated by the responder's method "validate_newLibrary:" (through its
// class's method table), called with the item; its answer is the answer. A
// responder without that method, or an item without action, answers false:
// an action without a validator is disabled. Responders that follow the
// convention register "validateMenuItem:" (or "validateToolbarItem:",
// "validateUserInterfaceItem:") as a method answering this.
//
// zr_presentError() presents an error as a sheet on `window` and calls the
// handler with the recovery error afterwards (zr_presentError of
// ZRErrorPresenter.h over an error sheet).
//
// Main thread.

#include "ZRFoundation/ZRRecoveryCompletionHandler.h"

#include "Platform/Foundation/Error.h"

class QWidget;

namespace platform {
class Object;
class UserInterfaceItem;
} // namespace platform

bool zr_validateUserInterfaceItem(platform::Object& responder, platform::UserInterfaceItem& item);

void zr_presentError(platform::Object& responder, platform::ErrorPtr error, QWidget* window,
                     const ZRRecoveryCompletionHandler::Function& completionHandler);
