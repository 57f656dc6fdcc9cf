#include "Platform/Foundation/Date.h"

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>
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

QDateTime Date::toQDateTime() const
{
    const double ms = std::floor(timeIntervalSince1970() * 1000.0 + 0.5);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
}

QString Date::description() const
{
    // Whole seconds, rounded down, as the platform prints them.
    const double seconds = std::floor(timeIntervalSince1970());
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), QTimeZone::utc());
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

std::size_t qHash(Date date, std::size_t seed)
{
    return ::qHash(date.timeIntervalSinceReferenceDate(), seed);
}

} // namespace platform
