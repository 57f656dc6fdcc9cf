#include "Varnel/Source/Model/VLDateAdditions.h"

#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace vldateadditions {

constexpr double SecondsPerDay = 86400.0;
constexpr double DaylightSavingHour = 3600.0;

// Wall-clock fields of a date in a zone.
QDateTime wallClock(platform::Date date, const platform::TimeZone& zone)
{
    const double local = date.timeIntervalSince1970() + zone.secondsFromGMT(date);
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(local)), Qt::UTC);
}

// The date one calendar day before `date` at the same wall-clock time.
platform::Date oneDayEarlier(platform::Date date, const platform::TimeZone& zone)
{
    const double wall = date.timeIntervalSinceReferenceDate() + zone.secondsFromGMT(date) - SecondsPerDay;
    // The offset of the earlier day, found from a first guess.
    const int guess = zone.secondsFromGMT(platform::Date(wall - zone.secondsFromGMT(date)));
    return platform::Date(wall - zone.secondsFromGMT(platform::Date(wall - guess)));
}

} // namespace vldateadditions

platform::Date dateWithIPhotoDateValue(double days)
{
    return dateWithIPhotoDateValue(days, platform::TimeZone::system());
}

platform::Date dateWithIPhotoDateValue(double days, const platform::TimeZone& zone)
{
    double seconds = days * vldateadditions::SecondsPerDay;
    if (zone.isDaylightSavingTime(iPhoto5Epoch().addingTimeInterval(seconds)))
        seconds -= vldateadditions::DaylightSavingHour;
    return iPhoto5Epoch().addingTimeInterval(std::round(seconds));
}

double iPhotoDateValue(platform::Date date)
{
    return iPhotoDateValue(date, platform::TimeZone::system());
}

double iPhotoDateValue(platform::Date date, const platform::TimeZone& zone)
{
    double seconds = date.timeIntervalSinceDate(iPhoto5Epoch());
    if (zone.isDaylightSavingTime(date))
        seconds += vldateadditions::DaylightSavingHour;
    return seconds / vldateadditions::SecondsPerDay;
}

platform::ComparisonResult varnStandardCompare(platform::Date a, platform::Date b)
{
    if (a < b)
        return platform::ComparisonResult::OrderedAscending;
    if (b < a)
        return platform::ComparisonResult::OrderedDescending;
    return platform::ComparisonResult::OrderedSame;
}

QString proxyForJson(platform::Date date)
{
    return date.description();
}

bool varn_isDateOnDaylightSavingsSwitchDay(platform::Date date)
{
    using namespace vldateadditions;
    const platform::TimeZone zone = platform::TimeZone::system();
    const platform::Date shifted = date.addingTimeInterval(-zone.secondsFromGMT(date));
    const QDateTime fields = wallClock(shifted, zone);
    if (fields.time().hour() <= 2)
        return false;
    const auto transition = zone.nextDaylightSavingTimeTransition(oneDayEarlier(shifted, zone));
    return transition && wallClock(*transition, zone).date() == fields.date();
}

platform::Date varn_adjustedDateForDaylightSavingsSwitch(platform::Date date)
{
    using namespace vldateadditions;
    if (!varn_isDateOnDaylightSavingsSwitchDay(date))
        return date;
    const int month = wallClock(date, platform::TimeZone::system()).date().month();
    return date.addingTimeInterval(month <= 6 ? DaylightSavingHour : -DaylightSavingHour);
}
