#pragma once

// The program's standard ordering and JSON form of values held as
// platform::Value (numbers, and dates and strings in a mixed column).

#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

// Numbers by numeric value, dates by time (varnStandardCompare of
// VLDateAdditions.h), strings as the Finder orders names (of
// VLStringAdditions.h); so one sort orders a column of numbers, dates or
// strings alike. Other pairs compare as platform::compareValues (no value
// first; a number against a string is an invalid-argument exception).
platform::ComparisonResult varnStandardCompare(const platform::Value& a, const platform::Value& b);

// The text the JSON writer writes for a number or date value: its description.
QString proxyForJson(const platform::Value& value);

// Registers varnStandardCompare under "varnStandardCompare:" for sort
// descriptors and collection operators. Start-up calls it once (through
// VLRegisterModelValueTransformerClasses); calling it again changes nothing.
void vl_registerStandardCompare();
