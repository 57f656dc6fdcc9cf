#pragma once

// Error display from any view controller.
//
// displayError(): none shows nothing. When the controller's view is in a
// window, the error is presented as a sheet on that window (the platform's
// error presentation: the chosen option goes to the error's recovery
// attempter), and the controller's didDisplayErrorWithRecovery() is called
// afterwards with whether recovery succeeded and the error. When the view is
// in no window, the error is presented application-modally and
// didDisplayErrorWithRecovery() is called directly afterwards, before
// displayError() returns. A controller that goes away while its sheet is up
// is not called. Main thread.

#include "Platform/Foundation/Error.h"

namespace platform {
class ViewController;
}

void displayError(platform::ViewController& controller, const platform::ErrorPtr& error);
