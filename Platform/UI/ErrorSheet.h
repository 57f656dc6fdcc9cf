#pragma once

// An error shown to the user: its description in bold, its recovery
// suggestion beneath, and one button per recovery option in the order the
// error gives them (the first rightmost and default), or a single "OK" when
// it offers none.
//
// begin() shows it as a sheet on a window, or application-modally when there
// is no window, and hands back the index of the chosen option: none when the
// error offered no options or the sheet was stopped (its window closed).
// presentError() is the platform's error presentation on top of it: the
// error's recovery attempter then recovers with the chosen option, and
// `didPresent` learns whether it did. Both call their handler exactly once
// (application-modally before they return); exceptions from the attempter
// or the handler are caught and reported. Main thread.

#include "Platform/Foundation/Error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

class Alert;

class ErrorSheet
{
public:
    using ChoiceHandler = std::function<void(std::optional<std::size_t> optionIndex)>;
    using PresentationHandler = std::function<void(bool didRecover)>;

    static std::shared_ptr<Alert> alertForError(const Error& error);
    static void begin(const ErrorPtr& error, QWidget* window, ChoiceHandler didChoose);
    static void presentError(const ErrorPtr& error, QWidget* window, PresentationHandler didPresent);
};

} // namespace platform
