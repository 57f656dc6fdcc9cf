#pragma once

// Building menus from objects, emptying them and tidying context menus so
// that they show only what applies.
//
// Items are QActions carrying a platform::UserInterfaceItem (action
// selector, represented object, target); validation is the application's
// (Application::validateMenu()). A removed item that the menu owns (its
// QObject parent) is deleted once control returns to the event loop; items
// owned elsewhere (shared with another menu) are only taken out. Main thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace platform {
class Object;
}

// A menu with an empty title and one item per object, in order: titled with
// the object's value for `titleKey` (the empty string when it has none),
// sending `action` to `target` (the responder chain when null), with the
// object as represented object and no shortcut.
std::unique_ptr<QMenu> menuWithTarget(platform::Object* target, const QString& action,
                                      const platform::ValueArray& representedObjects, const QString& titleKey);

// Removes the items from the last to the first.
void zr_removeAllItems(QMenu& menu);

// Validates the menu for `window` (the key window when null), then removes
// every item that is disabled and not a separator; the rest keep their order.
void removeInvalidItems(QMenu& menu, QWidget* window = nullptr);

// Removes separators at the end, then at the start, then every separator
// that directly follows another.
void removeExtraSeparators(QMenu& menu);

// The item of the menu that shows `menu` as its submenu; null when `menu` is
// no submenu.
QAction* parentMenuItem(const QMenu& menu);
