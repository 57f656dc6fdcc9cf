#pragma once

// The system beep, counted so that tests can see the beeps a pane gives.
// Main thread.

#include <cstddef>

namespace platform {

// Sounds the beep (QApplication::beep()) unless beeps are muted.
void beep();
// How many beeps were asked for since the process started.
std::size_t beepCount();
// Tests mute the sound and keep counting.
void setBeepMuted(bool muted);

} // namespace platform
