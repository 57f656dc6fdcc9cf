#pragma once

// A toolbar item from its dictionary in a toolbar list:
//
//   "action"        the selector sent (the item's action)
//   "label", "paletteLabel", "toolTip"
//                   texts, looked up in the strings table "Toolbar" with the
//                   text as key; a text without an entry is shown as written
//   "imageName"     a PNG of the main bundle's resources; none when missing
//   "tag"           number or string, as an integer
//
// Other keys ("selectable" among them) are for the controller or ignored; a
// value of the wrong kind is passed over. Main thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

class QObject;

namespace platform {
class ToolbarItem;
}

platform::ToolbarItem* makeToolbarItem(const QString& itemIdentifier, const platform::ValueDictionary& dictionary,
                                       QObject* parent = nullptr);
