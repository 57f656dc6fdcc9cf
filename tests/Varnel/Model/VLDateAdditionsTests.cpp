#include "Varnel/Source/Model/VLDateAdditions.h"
#include "Varnel/Source/Model/VLDateFormatterAdditions.h"
#include "Varnel/Source/Model/VLEventDateFormatter.h"

#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDateTime>

#include "tests/Varnel/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using modeltest::dateFromIso;

namespace {

platform::TimeZone newYork()
{
    return modeltest::zoneNamed("America/New_York");
}

} // namespace

TEST(VLDateAdditions, DayValuesWithoutDaylightSavingTime)
{
    const platform::TimeZone::ScopedSystemOverride utc(platform::TimeZone::gmt());
    EXPECT_EQ(iPhoto5Epoch(), dateFromIso("2000-01-01T00:00:00Z"));
    EXPECT_EQ(iPhotoDateValue(iPhoto5Epoch()), 0.0);
    EXPECT_EQ(dateWithIPhotoDateValue(1.5), dateFromIso("2000-01-02T12:00:00Z"));
    EXPECT_EQ(dateWithIPhotoDateValue(0.0), iPhoto5Epoch());
    // Rounding to the second, halves away from zero.
    EXPECT_EQ(dateWithIPhotoDateValue(0.5 / 86400), iPhoto5Epoch().addingTimeInterval(1));
    EXPECT_EQ(dateWithIPhotoDateValue(-0.5 / 86400), iPhoto5Epoch().addingTimeInterval(-1));
    EXPECT_EQ(dateWithIPhotoDateValue(0.4 / 86400), iPhoto5Epoch());
    // Values are not rounded.
    EXPECT_DOUBLE_EQ(iPhotoDateValue(iPhoto5Epoch().addingTimeInterval(0.25)), 0.25 / 86400);
}

TEST(VLDateAdditions, DayValuesCountTheDaylightSavingHourAcrossBothSwitches)
{
    const platform::TimeZone::ScopedSystemOverride zone(newYork());
    struct Case {
        const char* date;
        bool daylightSaving;
    };
    // Around the switches of 2013 (March 10, 07:00 GMT; November 3, 06:00 GMT),
    // keeping clear of the hour next to each, where values need not round-trip.
    const Case cases[] = {
        {"2013-01-15T12:00:00-05:00", false},
        {"2013-03-09T23:59:59-05:00", false},
        {"2013-03-10T01:00:00-05:00", false},
        {"2013-03-10T04:00:00-04:00", true},
        {"2013-03-10T12:00:00-04:00", true},
        {"2013-07-04T09:30:15-04:00", true},
        {"2013-11-02T23:00:00-04:00", true},
        {"2013-11-03T00:45:00-04:00", true},
        {"2013-11-03T02:30:00-05:00", false},
        {"2013-11-03T12:00:00-05:00", false},
        {"1999-12-31T19:00:00-05:00", false},  // the origin itself
    };
    for (const Case& c : cases) {
        const platform::Date date = dateFromIso(c.date);
        const double distance = date.timeIntervalSinceDate(iPhoto5Epoch());
        const double value = iPhotoDateValue(date);
        EXPECT_DOUBLE_EQ(value, (distance + (c.daylightSaving ? 3600 : 0)) / 86400) << c.date;
        EXPECT_EQ(dateWithIPhotoDateValue(value), date) << c.date;
    }
}

TEST(VLDateAdditions, SwitchDaysInNewYork)
{
    const platform::TimeZone::ScopedSystemOverride zone(newYork());
    struct Case {
        const char* date;
        bool switchDay;
        const char* adjusted;
    };
    const Case cases[] = {
        {"2013-03-10T12:00:00-04:00", true, "2013-03-10T13:00:00-04:00"},
        {"2013-03-11T12:00:00-04:00", false, "2013-03-11T12:00:00-04:00"},
        {"2013-03-09T12:00:00-05:00", false, "2013-03-09T12:00:00-05:00"},
        {"2013-11-03T12:00:00-05:00", true, "2013-11-03T11:00:00-05:00"},
        {"2013-11-04T12:00:00-05:00", false, "2013-11-04T12:00:00-05:00"},
        {"2013-07-04T12:00:00-04:00", false, "2013-07-04T12:00:00-04:00"},
    };
    for (const Case& c : cases) {
        const platform::Date date = dateFromIso(c.date);
        EXPECT_EQ(varn_isDateOnDaylightSavingsSwitchDay(date), c.switchDay) << c.date;
        EXPECT_EQ(varn_adjustedDateForDaylightSavingsSwitch(date), dateFromIso(c.adjusted)) << c.date;
    }

    // A zone without transitions has no switch days.
    const platform::TimeZone::ScopedSystemOverride utc(platform::TimeZone::gmt());
    EXPECT_FALSE(varn_isDateOnDaylightSavingsSwitchDay(dateFromIso("2013-03-10T12:00:00-04:00")));
}

TEST(VLDateAdditions, CompareAndJsonForm)
{
    const platform::Date early(10), late(20);
    EXPECT_EQ(varnStandardCompare(early, late), platform::ComparisonResult::OrderedAscending);
    EXPECT_EQ(varnStandardCompare(late, early), platform::ComparisonResult::OrderedDescending);
    EXPECT_EQ(varnStandardCompare(late, late), platform::ComparisonResult::OrderedSame);
    EXPECT_EQ(proxyForJson(platform::Date(0)), QStringLiteral("2001-01-01 00:00:00 +0000"));
}

TEST(VLDateFormatterAdditions, FormattersAreCachedPerThread)
{
    const QString format = QStringLiteral("yyyyMMdd");
    const auto here = vl_dateFormatterForFormatString(format);
    ASSERT_TRUE(here);
    EXPECT_EQ(vl_dateFormatterForFormatString(format), here);
    EXPECT_NE(vl_dateFormatterForFormatString(QStringLiteral("yyyy")), here);

    std::shared_ptr<platform::DateFormatter> there;
    std::thread([&] {
        there = vl_dateFormatterForFormatString(format);
        EXPECT_EQ(vl_dateFormatterForFormatString(format), there);
    }).join();
    ASSERT_TRUE(there);
    EXPECT_NE(there, here);

    // A block that makes nothing stores nothing.
    const QString key = QStringLiteral("VLDateFormatterAdditionsTest.nothing");
    EXPECT_FALSE(vl_dateFormatterForKey(key, [] { return nullptr; }));
    int made = 0;
    const auto block = [&made] {
        ++made;
        return std::make_shared<platform::DateFormatter>();
    };
    const auto first = vl_dateFormatterForKey(key, block);
    EXPECT_EQ(vl_dateFormatterForKey(key, block), first);
    EXPECT_EQ(made, 1);
}

TEST(VLDateFormatterAdditions, FormatFormattersWorkInGmtWhateverTheSystemZone)
{
    const platform::TimeZone::ScopedSystemOverride zone(newYork());
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(vl_stringFromDate(iPhoto5Epoch(), format), QStringLiteral("2000-01-01 00:00:00"));
    EXPECT_EQ(vl_dateFromString(QStringLiteral("2000-01-01 00:00:00"), format), iPhoto5Epoch());
    EXPECT_FALSE(vl_dateFromString(QStringLiteral("2000-01-01"), format));
    EXPECT_EQ(vl_dateFormatterForFormatString(format)->localeIdentifier(), QStringLiteral("en_US_POSIX"));
}

TEST(VLDateFormatterAdditions, StyleFormattersTakeTheirZoneByName)
{
    const platform::TimeZone::ScopedSystemOverride zone(newYork());
    using Style = platform::DateFormatter::Style;
    const auto gmt = vl_dateFormatterForDateStyle(Style::Medium, Style::None, QStringLiteral("GMT"));
    EXPECT_EQ(gmt->timeZone(), platform::TimeZone::gmt());
    EXPECT_EQ(gmt->dateStyle(), Style::Medium);
    EXPECT_EQ(gmt->timeStyle(), Style::None);
    // Unknown and missing names take the system zone.
    EXPECT_EQ(vl_dateFormatterForDateStyle(Style::Short, Style::Short, QStringLiteral("Nowhere/Nothing"))->timeZone(),
              newYork());
    EXPECT_EQ(vl_dateFormatterForDateStyle(Style::Short, Style::Short, QString())->timeZone(), newYork());
    EXPECT_NE(vl_dateFormatterForDateStyle(Style::Medium, Style::Short, QStringLiteral("GMT")), gmt);

    EXPECT_EQ(vl_eventDateFormatter(), gmt);
    // 2010-07-05 03:00 GMT is still July 4 in New York; events show the GMT day.
    EXPECT_EQ(vl_eventDateFormatter()->stringFromDate(dateFromIso("2010-07-05T03:00:00Z")),
              QStringLiteral("Jul 5, 2010"));
}
