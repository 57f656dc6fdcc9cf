#pragma once

// Key handling by binding for any responder: a view's key-press handling
// calls handleKeyEvent() first (on its pane, with the pane as client) and
// falls back to its own handling when it answers false. Both go through the
// shared ZRKeyBindingManager. Main thread.

class QKeyEvent;

namespace platform {
class Object;
class Value;
} // namespace platform

// With no sender (no value as the method's argument).
bool handleKeyEvent(platform::Object& receiver, const QKeyEvent& event);
bool handleKeyEvent(platform::Object& receiver, const QKeyEvent& event, const platform::Value& sender);
