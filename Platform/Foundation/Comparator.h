#pragma once

// Comparisons named by selector, in one registry: sort descriptors, collection
// operators (@max, @min) and the program's orderings look them up by name.
// Registered from the start: "compare:", "caseInsensitiveCompare:",
// "localizedCompare:", "localizedCaseInsensitiveCompare:" and
// "localizedStandardCompare:". The program adds its own ("varnStandardCompare:")
// with registerComparator().
//
// Collation (the localized comparisons) uses QCollator on an explicit locale:
// the user's (QLocale()), or English when the process runs in the C/POSIX
// locale, where Qt's collator ignores numeric mode. Collators are kept per
// thread. Any thread.

#include "Platform/Foundation/ComparisonResult.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QLocale;

namespace platform {

class Value;

using Comparator = std::function<ComparisonResult(const Value& a, const Value& b)>;

// The comparator registered for the selector; empty when there is none.
Comparator comparatorForSelector(const QString& selector);
// Registers or replaces the comparator for a selector.
void registerComparator(const QString& selector, Comparator comparator);
QStringList registeredComparatorSelectors();

// "compare:": numbers by numeric value (across integer and real kinds),
// strings by UTF-16 code units, dates by time, None and null before any
// other value. Other pairs (a string and a number, arrays) are a programming
// error: an invalid-argument exception.
ComparisonResult compareValues(const Value& a, const Value& b);

// Comparisons of strings. The Value comparators registered under these
// selectors compare non-strings as compareValues() does.
ComparisonResult caseInsensitiveCompare(const QString& a, const QString& b);
ComparisonResult localizedCompare(const QString& a, const QString& b);
ComparisonResult localizedCaseInsensitiveCompare(const QString& a, const QString& b);
// The Finder's ordering of names: case-insensitive, runs of digits by their
// numeric value ("Photo 2" before "Photo 10"); strings that differ only in
// case or width are still ordered, so that a sort is repeatable.
ComparisonResult localizedStandardCompare(const QString& a, const QString& b);

// The locale the localized comparisons use now.
QLocale collationLocale();

} // namespace platform
