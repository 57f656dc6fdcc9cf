#include "Platform/Foundation/Date.h"

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <chrono>
#include <cmath>

namespace platform {

Date Date::now()
{
    using namespace std::chrono;
    const auto since1970 = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromTimeIntervalSince1970(since1970);
}

Date Date::fromQDateTime(const QDateTime& dateTime)
{
    return fromTimeIntervalSince1970(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

namespace datedetail {

// Milliseconds since 1970 that convert to a QDateTime: about 126 million years
// either way, well inside both qint64 and QDateTime's own range. Dates from
// outside input (a binary property list, a model's default "1e300") may be
// anything, NaN and infinities included.
constexpr double MaximumMilliseconds = 4.0e18;

QDateTime utcFromMilliseconds(double milliseconds)
{
    if (!(std::fabs(milliseconds) < MaximumMilliseconds))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), QTimeZone::utc());
}

} // namespace datedetail

QDateTime Date::toQDateTime() const
{
    return datedetail::utcFromMilliseconds(std::floor(timeIntervalSince1970() * 1000.0 + 0.5));
}

QString Date::description() const
{
    // Whole seconds, rounded down, as the platform prints them.
    const QDateTime utc = datedetail::utcFromMilliseconds(std::floor(timeIntervalSince1970()) * 1000.0);
    if (!utc.isValid())
        return QStringLiteral("(date out of range: %1 seconds since 2001-01-01 00:00:00 +0000)")
            .arg(m_seconds, 0, 'g', QLocale::FloatingPointShortest);
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

std::size_t qHash(Date date, std::size_t seed)
{
    return ::qHash(date.timeIntervalSinceReferenceDate(), seed);
}

} // namespace platform
