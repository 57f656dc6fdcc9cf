#pragma once

// The photo application's dates and the program's date helpers.
//
// iPhoto's older databases store a date as a number of days (a double) since
// its origin, 2000-01-01 00:00:00 GMT, in which a date that lies in
// daylight-saving time of the writing Mac's time zone counts one hour later.
// The forms without a zone take platform::TimeZone::system(); a reader of a
// library passes the zone of the Mac that wrote it (VLLibraryTimeZone.h), so
// the reading machine's zone never changes an instant.

#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/Date.h"

#include <QtCore/QString>

namespace platform {
class TimeZone;
}

// 2000-01-01 00:00:00 GMT: 366 days before the reference date.
constexpr platform::Date iPhoto5Epoch()
{
    return platform::Date(-366.0 * 86400.0);
}

// The date of a day value: days × 86400 seconds after the origin, one hour
// earlier when that lands in daylight-saving time, rounded to the second
// (halves away from zero).
platform::Date dateWithIPhotoDateValue(double days);
platform::Date dateWithIPhotoDateValue(double days, const platform::TimeZone& zone);
// The day value of a date: its seconds after the origin, one hour more in
// daylight-saving time, over 86400; not rounded.
double iPhotoDateValue(platform::Date date);
double iPhotoDateValue(platform::Date date, const platform::TimeZone& zone);

// Orders as the platform's date comparison.
platform::ComparisonResult varnStandardCompare(platform::Date a, platform::Date b);
// The text the JSON writer writes for a date: its description.
QString proxyForJson(platform::Date date);

// Whether the date (in the system zone) lies after 02:00 on a day on which
// daylight-saving time begins or ends.
bool varn_isDateOnDaylightSavingsSwitchDay(platform::Date date);
// On a switch day, one hour later in January to June and one hour earlier in
// July to December; on any other day the date itself.
platform::Date varn_adjustedDateForDaylightSavingsSwitch(platform::Date date);
