#pragma once

// The return codes that sheets, alerts and modal windows hand to their
// completion handlers, numbered as the program's callers expect them.

namespace platform {

// A session that was stopped without an answer: the window under the sheet
// closed or went away, or nobody answered an application-modal run.
constexpr int ModalResponseStop = -1000;
constexpr int ModalResponseAbort = -1001;
constexpr int ModalResponseContinue = -1002;

// Buttons of an alert, in the order they were added.
constexpr int AlertFirstButtonReturn = 1000;
constexpr int AlertSecondButtonReturn = 1001;
constexpr int AlertThirdButtonReturn = 1002;

// Sheets of our own forms commonly end with these.
constexpr int ModalResponseOK = 1;
constexpr int ModalResponseCancel = 0;

} // namespace platform
