#pragma once

// Sending a selector to any platform::Value, the way the design sends
// messages to "an object":
//
// - None (no value) answers None to everything, as a message to nil does.
// - An object answers through its class's method table; failing that, through
//   the root-class selectors below.
// - Other values (strings, numbers, dates, containers, null) answer a fixed
//   set of selectors by name:
//     every comparator of the registry (Comparator.h), "compare:",
//       "caseInsensitiveCompare:", ...: the comparison result as an integer
//       (-1, 0, 1);
//     root-class selectors, also on objects: "isEqual:", "description",
//       "self", "hash", "valueForKey:", "valueForKeyPath:";
//     strings: "isEqualToString:", "hasPrefix:", "hasSuffix:",
//       "containsString:", "length", "lowercaseString", "uppercaseString";
//     numbers: "isEqualToNumber:", "stringValue";
//     numbers and strings: "boolValue", "intValue", "integerValue",
//       "longLongValue", "unsignedIntValue", "doubleValue", "floatValue";
//     arrays, sets and dictionaries: "count"; arrays and sets:
//       "containsObject:"; dictionaries: "objectForKey:".
//
// A selector takes as many arguments as it has colons: extra arguments are
// dropped and missing ones are None, so "count" may be sent "with an object".
// A selector the receiver does not answer throws an invalid-argument exception
// ("-[String frob:]: unrecognized selector sent to instance ...").

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <vector>

namespace platform {

// Whether `receiver` answers `selector` (None answers nothing).
bool respondsToSelector(const Value& receiver, const QString& selector);

Value performSelector(const Value& receiver, const QString& selector, const std::vector<Value>& arguments = {});

// The number of arguments a selector takes: its colons.
std::size_t selectorArgumentCount(const QString& selector);

} // namespace platform
