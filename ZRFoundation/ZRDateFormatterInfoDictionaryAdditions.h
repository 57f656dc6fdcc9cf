#pragma once

// Reading a date formatter from its info dictionary, and the formatter
// factory that the interface's start-up hands to the entity key table.
//
//     {"class": "DateFormatter",
//      "properties": {"formatterBehavior": 1000, "format": "%Y-%m-%d"}}
//     {"class": "DateFormatter", "properties": {"dateStyle": 2, "timeStyle": 1},
//      "timeZoneSelector": "systemTimeZone"}
//
// Behaviour 1000 (the old-style formatter) reads only its format: the user
// default named by "formatKey" at the moment of reading, else "format", in
// the old strftime-like codes (converted to a pattern), with lenient parsing.
// Any other behaviour applies "properties" ("formatterBehavior" first), sets
// "timeStyle" and then "dateStyle" again, and takes its time zone from
// "timeZoneSelector" ("systemTimeZone", "localTimeZone", "defaultTimeZone"; any
// other name gives the default zone) or else from "timeZoneName" (the default
// zone for an unknown name). Main thread for interface use, any thread else.

#include "Platform/Foundation/Value.h"

#include <memory>

namespace platform {
class DateFormatter;
class Formatter;
} // namespace platform

// The behaviour number of the old-style formatter.
constexpr int ZROldStyleDateFormatterBehavior = 1000;

bool zr_initDateFormatterWithInfoDictionary(platform::DateFormatter& formatter, const platform::ValueDictionary& info);

// The date pattern for an old-style format: %a %A %b %B %c %d %e %F %H %I %j
// %m %M %p %S %x %X %y %Y %Z %z and %% become their pattern fields; any other
// text, an unknown code or a lone "%" included, stays literal.
QString zr_datePatternFromOldStyleFormat(const QString& format);

// The formatter an info dictionary describes (default class: the formatter
// base, which makes none by itself), or null. The value to give
// VLEntityKeyInfo::setFormatterFactory.
std::shared_ptr<platform::Formatter> ZRFormatterFromInfoDictionary(const platform::ValueDictionary& info);
