#pragma once

// Sending an action up the widget hierarchy to the first ancestor that
// handles it. An ancestor handles an action when it is also a
// platform::Object whose class's method table has the selector; the widget
// itself is never asked. Main thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

class QWidget;

// Sends `selector` (one argument) with `object` to the nearest ancestor of
// `view` that responds to it; nothing happens when none does. True when one did.
bool performSelectorInFirstRespondingSuperview(const QWidget* view, const QString& selector,
                                                  const platform::Value& object);
// The same with a null object.
bool performSelectorInFirstRespondingSuperview(const QWidget* view, const QString& selector);
