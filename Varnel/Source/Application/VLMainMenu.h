#pragma once

// The main window's menu bar, built from the old-style property list
// "MainMenu.plist" of the main bundle:
//
//   { menus = ( { title = File; items = ( ITEM, ... ); }, ... ); }
//
// An ITEM is a dictionary: "title"; "action" (a selector sent through the
// responder chain, validated before it is sent and whenever its menu opens);
// "keyEquivalent" (a key sequence in Qt's portable text, "Ctrl+Shift+N");
// "tag" (an integer as text); "representedObject" (a string); "identifier"
// (the name under which the item can be found); "submenu" (a dictionary
// with "items" of its own); "debugOnly" = YES (the item is left out of
// builds without the debug option); or "separator" = YES for a line.
//
// Main thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <map>

class QAction;
class QMenuBar;
class QWidget;

namespace vlmainmenu {

// Items found by their "identifier".
using IdentifiedItems = std::map<QString, QAction*>;

// The main bundle's "MainMenu" list; an empty value (and the error) when it
// is missing or malformed.
platform::Value readMainMenu(platform::ErrorPtr* error);

// Adds the menus of `list` to `menuBar`, validated for `window`; menus and
// items that are not dictionaries are left out.
IdentifiedItems buildMenuBar(QMenuBar& menuBar, const platform::Value& list, QWidget* window);

} // namespace vlmainmenu
