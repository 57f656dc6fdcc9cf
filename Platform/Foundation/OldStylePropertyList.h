#pragma once

// Old-style (text) property lists, as key-binding dictionaries and toolbar
// lists are written by hand:
//
//     /* comment */  // comment
//     {
//         key = value;                  dictionaries: string keys, ";" after each entry
//         "quoted key" = (a, "b", c);   arrays: "," between items, one after the last allowed
//         bytes = <0fbd 7788>;          data: hex digits, white space between them
//     }
//
// Strings are quoted or bare words, with the tokens and escapes of the
// strings tables (OldStyleText_p.h); all scalars read as strings. A text
// whose top level is "key = value;" pairs without braces reads as a
// dictionary; an empty text as an empty dictionary. Nesting is limited to 512
// levels, as the XML reader's.
//
// Malformed, truncated or too deeply nested text gives a Cocoa error 3840
// with the line of the fault, never a partial value. Any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace platform {

Value propertyListFromOldStyleData(const QByteArray& data, ErrorPtr* error);

// XML and binary property lists (propertyListFromData) or the old-style
// text form, told apart by their first bytes.
Value propertyListFromAnyData(const QByteArray& data, ErrorPtr* error);

// Reads a file in any of the three forms; a missing file gives Cocoa error
// 260, a malformed one error 3840 with the path, logged.
Value readAnyPropertyListFile(const QString& path, ErrorPtr* error);

} // namespace platform
