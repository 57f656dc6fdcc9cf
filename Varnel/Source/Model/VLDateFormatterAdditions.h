#pragma once

// Date formatters cached per thread. Formatters are costly to make and must
// not be shared between threads, so each thread keeps its own table
// ("VLDateFormatters"), from a cache key to a formatter, filled on first use
// and kept for the thread's lifetime. A formatter from here belongs to the
// calling thread: never hand it to another one.
//
// Two kinds of entry share the table:
// - format formatters, keyed by the format itself: locale "en_US_POSIX", that
//   Unicode date pattern, time zone GMT;
// - style formatters, keyed by "<date style>|<time style>|<zone name>": those
//   styles, the zone of that name (the system zone when the name is null or
//   names none), the current locale.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormatter.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

using VLDateFormatterCreationBlock = std::function<std::shared_ptr<platform::DateFormatter>()>;

// The calling thread's formatter for the key; made by the block and kept when
// missing (nothing is kept, and null answered, when the block gives null).
std::shared_ptr<platform::DateFormatter> vl_dateFormatterForKey(const QString& key,
                                                                const VLDateFormatterCreationBlock& creationBlock);

std::shared_ptr<platform::DateFormatter> vl_dateFormatterForFormatString(const QString& format);
std::shared_ptr<platform::DateFormatter> vl_dateFormatterForDateStyle(platform::DateFormatter::Style dateStyle,
                                                                      platform::DateFormatter::Style timeStyle,
                                                                      const QString& timeZoneName);

// Formatting and parsing in GMT with the calling thread's formatter for the
// format; parsing gives nothing for a text that does not fit.
QString vl_stringFromDate(platform::Date date, const QString& format);
std::optional<platform::Date> vl_dateFromString(const QString& string, const QString& format);
