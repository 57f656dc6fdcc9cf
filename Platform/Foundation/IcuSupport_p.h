#pragma once

// What the ICU-backed classes (time zones, date and number formatters) share:
// string and date conversions and locale look-up. Private to Platform/Foundation.

#include "Platform/Foundation/CurrentLocale.h"
#include "Platform/Foundation/Date.h"

#include <QtCore/QString>

#include <memory>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>


namespace platform {

class TimeZone;

namespace icusupport {

inline icu::UnicodeString toUnicode(const QString& string)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(string.utf16()), static_cast<int32_t>(string.size()));
}

inline QString toQString(const icu::UnicodeString& string)
{
    return QString(reinterpret_cast<const QChar*>(string.getBuffer()), string.length());
}

// ICU counts milliseconds since 1970 in a double. These keep a date's fraction:
// the whole seconds and the fraction are converted apart, so that a date of
// today does not lose its sub-millisecond part to the 1970 offset.
double toUDate(Date date);
Date fromUDate(double udate);

// The millisecond a date shows in: its fraction taken to the nearest
// microsecond (a double holds today's dates no finer), then truncated toward
// the earlier millisecond, before 1970 and 2001 as after. So 0.1239 s shows
// as .123, and 0.4 ms before 1970-01-01 as 1969-12-31 23:59:59.999.
double toDisplayUDate(Date date);

// The locale for an identifier ("en_US_POSIX", "de_DE", or a language tag such
// as "en-US"); an empty identifier means the current locale for the category.
icu::Locale locale(const QString& identifier, LocaleCategory category);
QString effectiveLocaleIdentifier(const QString& identifier, LocaleCategory category);

// A copy of the ICU zone behind a time zone, for a formatter to own.
std::unique_ptr<icu::TimeZone> cloneIcuTimeZone(const TimeZone& zone);

} // namespace icusupport
} // namespace platform
