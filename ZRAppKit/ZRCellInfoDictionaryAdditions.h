#pragma once

// The info-dictionary form of cells (platform::Cell and its subclasses):
//
//     {"class": "TextFieldCell",
//      "properties": {"alignment": 1, "controlSize": 1},
//      "fontName": "DejaVu Sans Mono",
//      "formatter": {"class": "DateFormatter", "properties": {"dateStyle": 2}}}
//
// Reading: "class" may name any cell class, else the default class is made;
// an image cell starts without image, a text cell with empty text. The
// "properties" are set by key-value coding (one the cell refuses is skipped).
// "fontName" (top level) changes the font's family when such a family is
// installed; "controlSize" (in "properties") sets the font's point size to
// the system size for that control size (13, 11 or 9). Image cells always
// scale proportionally down and text cells never draw a background, whatever
// "properties" says. "formatter" becomes the cell's formatter.
// Writing is the root form. Main thread.

#include "Platform/Foundation/Value.h"

#include <memory>

namespace platform {
class Cell;
class Class;
} // namespace platform

// The cell the dictionary describes, of the class it names when that is a
// cell class, else of `defaultClass`; null for a value that is not a
// dictionary.
std::shared_ptr<platform::Cell> zr_cellFromInfoDictionary(const platform::Class& defaultClass,
                                                          const platform::Value& info);

// Reads the dictionary into a cell just made.
bool zr_initCellWithInfoDictionary(platform::Cell& cell, const platform::ValueDictionary& info);

// Lets the general reader (objectFromInfoDictionary) read cells with
// zr_initCellWithInfoDictionary. Done when this library is linked and at
// ZRAppKitStartUp; calling it again changes nothing.
void zr_registerCellInfoDictionaryReader();
