#pragma once

// Dates as text and back, through ICU, with Unicode date patterns
// ("yyyy-MM-dd HH:mm:ss.SSS", "yyyy:MM:dd HH:mm:ss", "EEEE, MMMM d, yyyy") or
// with date and time styles of a locale.
//
// Defaults: no pattern and both styles None (every date gives ""); the current
// locale (currentLocaleIdentifier(): "en_US_POSIX" under the C locale, as in
// tests); the system time zone at the moment the formatter is made; strict
// parsing.
//
// A pattern and the styles replace each other: setting a style makes the
// pattern the locale's pattern for the two styles (recomputed when the locale
// changes); setting a pattern keeps it as given. In style patterns the narrow
// no-break space that newer locale data puts before "AM"/"PM" is written as a
// plain space, as the program's texts have it ("5/1/10, 12:00 PM").
//
// Fractions of a second ("S", "SS", "SSS") show the date's fraction truncated
// toward the earlier millisecond, after rounding it to the microsecond: 0.1239 s
// after a minute shows ".123"; 0.4 ms before 1970-01-01 shows
// "1969-12-31 23:59:59.999". Parsing keeps milliseconds.
//
// Not thread-safe: one instance per thread where shared. Making one costs no
// ICU work; the ICU formatter is built on first use (some tens of µs, see
// bench/FormatterBench) and reused.

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <optional>

namespace platform {

class DateFormatter : public Formatter
{
    PLATFORM_OBJECT(DateFormatter, Formatter)

public:
    // The platform's style numbers.
    enum class Style { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

    DateFormatter();
    // A pattern formatter; an empty locale identifier means the current locale.
    explicit DateFormatter(const QString& dateFormat, const QString& localeIdentifier = {},
                           std::optional<TimeZone> timeZone = std::nullopt);
    ~DateFormatter() override;

    // The pattern in use: the one set, or the locale's pattern for the styles.
    QString dateFormat() const;
    void setDateFormat(const QString& pattern);

    Style dateStyle() const;
    void setDateStyle(Style style);
    Style timeStyle() const;
    void setTimeStyle(Style style);

    // "en_US_POSIX", "de_DE", "en-US"; empty for the current locale.
    // localeIdentifier() answers the identifier in use.
    QString localeIdentifier() const;
    void setLocale(const QString& identifier);

    TimeZone timeZone() const;
    void setTimeZone(const TimeZone& zone);

    // Lenient parsing accepts out-of-range fields (February 30 becomes
    // March 2), numbers for month names and partial literals; strict parsing
    // refuses them (ICU still lets extra spaces precede a number in both).
    bool isLenient() const;
    void setLenient(bool lenient);

    QString stringFromDate(Date date) const;
    // The date that the whole string gives; nullopt when it does not match.
    std::optional<Date> dateFromString(const QString& string) const;

    // Dates only; other values give a null string.
    QString stringForObjectValue(const Value& value) const override;
    bool getObjectValue(Value* object, const QString& string, QString* errorDescription) const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
