#include "Platform/Foundation/IcuSupport_p.h"

#include <cmath>

namespace platform::icusupport {

namespace {

constexpr double MillisecondsBetween1970And2001 = Date::TimeIntervalSince1970 * 1000.0;

} // namespace

double toUDate(Date date)
{
    const double seconds = date.timeIntervalSinceReferenceDate();
    if (!std::isfinite(seconds))
        return seconds;
    const double whole = std::floor(seconds);
    const double fraction = seconds - whole; // exact
    return (whole + Date::TimeIntervalSince1970) * 1000.0 + fraction * 1000.0;
}

Date fromUDate(double udate)
{
    return Date((udate - MillisecondsBetween1970And2001) / 1000.0);
}

double toDisplayUDate(Date date)
{
    const double seconds = date.timeIntervalSinceReferenceDate();
    if (!std::isfinite(seconds))
        return seconds;
    double whole = std::floor(seconds);
    double microseconds = std::round((seconds - whole) * 1e6);
    if (microseconds >= 1e6) {
        whole += 1.0;
        microseconds -= 1e6;
    }
    const double milliseconds = std::floor(microseconds / 1000.0);
    return (whole + Date::TimeIntervalSince1970) * 1000.0 + milliseconds;
}

QString effectiveLocaleIdentifier(const QString& identifier, LocaleCategory category)
{
    return identifier.isEmpty() ? currentLocaleIdentifier(category) : identifier;
}

icu::Locale locale(const QString& identifier, LocaleCategory category)
{
    const QByteArray name = effectiveLocaleIdentifier(identifier, category).toUtf8();
    if (name.contains('-')) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(name.constData(), status);
        if (U_SUCCESS(status))
            return tagged;
    }
    return icu::Locale(name.constData());
}

} // namespace platform::icusupport
