#pragma once

// Searching a string for another, as the platform's strings search:
//
//     platform::rangeOfString(name, u"copy"_s, StringSearchOption::CaseInsensitive,
//                             platform::Range{0, size_t(name.size())});
//
// Without Literal the search compares composed character sequences (a base
// character and the combining marks after it) by their canonical
// decomposition, so a precomposed "é" finds a decomposed one (as file names
// from Mac disks store it) and "e" does not match inside "é". With Literal it
// compares UTF-16 units. CaseInsensitive compares case-folded text;
// DiacriticInsensitive ignores non-spacing marks ("cafe" finds "Café") and
// implies the non-literal comparison. Backwards finds the last occurrence;
// Anchored only accepts a match at the start of the range (at its end with
// Backwards). The option values are the platform's.
//
// Any thread.

#include "Platform/Foundation/Range.h"

#include <QtCore/QFlags>
#include <QtCore/QString>

namespace platform {

enum class StringSearchOption : unsigned {
    CaseInsensitive = 1,
    Literal = 2,
    Backwards = 4,
    Anchored = 8,
    DiacriticInsensitive = 128,
};
Q_DECLARE_FLAGS(StringSearchOptions, StringSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(StringSearchOptions)

// The range of the first (or, backwards, last) occurrence of `target` within
// `range` of `string`; NotFoundRange when there is none or `target` is empty.
// A range that does not lie within the string throws a platform::Exception
// named RangeError.
Range rangeOfString(const QString& string, const QString& target, StringSearchOptions options, Range range);

} // namespace platform
