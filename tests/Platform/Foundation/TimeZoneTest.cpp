#include "Platform/Foundation/TimeZone.h"

#include "ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::Date;
using platform::TimeZone;

namespace timezonetest {

Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()));
}

TimeZone zone(const char* name)
{
    const std::optional<TimeZone> found = TimeZone::named(QString::fromUtf8(name));
    EXPECT_TRUE(found.has_value()) << name;
    return found.value_or(TimeZone::gmt());
}

// New York switched on 2010-03-14 at 02:00 EST (07:00 GMT) and back on
// 2010-11-07 at 02:00 EDT (06:00 GMT).
const Date SpringForward2010 = utc(2010, 3, 14, 7);
const Date FallBack2010 = utc(2010, 11, 7, 6);

TEST(TimeZone, namedZonesKeepTheirNames)
{
    for (const char* name : {"America/New_York", "Europe/Berlin", "GMT", "UTC", "US/Eastern"})
        EXPECT_EQ(zone(name).name(), QString::fromUtf8(name));
}

TEST(TimeZone, unknownNamesGiveNothing)
{
    // ICU would silently answer these with a GMT zone named "Etc/Unknown".
    for (const char* name : {"Nowhere/Land", "America/Gotham", "", "Etc/Unknown", "UTC+nonsense"})
        EXPECT_FALSE(TimeZone::named(QString::fromUtf8(name)).has_value()) << name;
}

TEST(TimeZone, offsetsAndDaylightSavingTimeAroundTheNewYorkSwitchesOf2010)
{
    const TimeZone newYork = zone("America/New_York");
    struct Case
    {
        Date date;
        int secondsFromGMT;
        bool daylight;
    };
    const Case cases[] = {
        {utc(2010, 1, 15, 12), -18000, false},
        {SpringForward2010.addingTimeInterval(-1), -18000, false},
        {SpringForward2010.addingTimeInterval(-0.001), -18000, false},
        {SpringForward2010, -14400, true},
        {utc(2010, 7, 1), -14400, true},
        {FallBack2010.addingTimeInterval(-1), -14400, true},
        {FallBack2010, -18000, false},
        {FallBack2010.addingTimeInterval(3600), -18000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.description().toStdString());
        EXPECT_EQ(newYork.secondsFromGMT(c.date), c.secondsFromGMT);
        EXPECT_EQ(newYork.isDaylightSavingTime(c.date), c.daylight);
        EXPECT_EQ(newYork.daylightSavingTimeOffset(c.date), c.daylight ? 3600.0 : 0.0);
        EXPECT_EQ(newYork.abbreviation(c.date), c.daylight ? QStringLiteral("EDT") : QStringLiteral("EST"));
    }
}

TEST(TimeZone, nextTransitionIsTheExactInstantOfTheSwitch)
{
    const TimeZone newYork = zone("America/New_York");
    struct Case
    {
        Date after;
        Date expected;
    };
    const Case cases[] = {
        {utc(2010, 1, 15), SpringForward2010},
        {SpringForward2010.addingTimeInterval(-0.25), SpringForward2010},
        {SpringForward2010, FallBack2010}, // strictly after
        {utc(2010, 4, 1), FallBack2010},
        {FallBack2010, utc(2011, 3, 13, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.description().toStdString());
        const std::optional<Date> next = newYork.nextDaylightSavingTimeTransition(c.after);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->timeIntervalSinceReferenceDate(), c.expected.timeIntervalSinceReferenceDate());
    }
}

TEST(TimeZone, zonesWithoutDaylightSavingTime)
{
    for (const char* name : {"GMT", "UTC", "Asia/Tokyo"}) {
        const TimeZone fixed = zone(name);
        EXPECT_FALSE(fixed.nextDaylightSavingTimeTransition(utc(2010, 1, 1)).has_value()) << name;
        EXPECT_FALSE(fixed.isDaylightSavingTime(utc(2010, 7, 1))) << name;
    }
    EXPECT_EQ(zone("GMT").secondsFromGMT(utc(2010, 7, 1)), 0);
    EXPECT_EQ(zone("Asia/Tokyo").secondsFromGMT(utc(2010, 7, 1)), 32400);
}

TEST(TimeZone, berlinIsOneHourEastInWinterAndTwoInSummer)
{
    const TimeZone berlin = zone("Europe/Berlin");
    EXPECT_EQ(berlin.secondsFromGMT(utc(2010, 1, 15)), 3600);
    EXPECT_EQ(berlin.secondsFromGMT(utc(2010, 7, 15)), 7200);
    // Europe switches at 01:00 GMT on the last Sunday of March.
    EXPECT_EQ(berlin.nextDaylightSavingTimeTransition(utc(2010, 1, 1)), std::optional<Date>(utc(2010, 3, 28, 1)));
}

TEST(TimeZone, equalityFollowsTheName)
{
    EXPECT_EQ(zone("GMT"), TimeZone::gmt());
    EXPECT_EQ(TimeZone(), TimeZone::gmt());
    EXPECT_EQ(zone("America/New_York"), zone("America/New_York"));
    EXPECT_NE(zone("GMT"), zone("UTC"));
    EXPECT_NE(zone("US/Eastern"), zone("America/New_York"));
}

TEST(TimeZone, systemZoneComesFromTZ)
{
    // Tests run with TZ=UTC.
    EXPECT_EQ(TimeZone::system().name(), QStringLiteral("UTC"));
    EXPECT_EQ(TimeZone::local(), TimeZone::system());

    struct Case
    {
        const char* tz;
        const char* expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {"", "UTC"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.set("TZ", QString::fromUtf8(c.tz));
        TimeZone::resetSystemTimeZone();
        EXPECT_EQ(TimeZone::system().name(), QString::fromUtf8(c.expected)) << c.tz;
    }
    TimeZone::resetSystemTimeZone();
    EXPECT_EQ(TimeZone::system().name(), QStringLiteral("UTC"));
}

TEST(TimeZone, systemOverrideReplacesTheSystemZoneAndNests)
{
    ASSERT_FALSE(TimeZone::systemOverride().has_value());
    {
        TimeZone::ScopedSystemOverride newYork(zone("America/New_York"));
        EXPECT_EQ(TimeZone::system().name(), QStringLiteral("America/New_York"));
        EXPECT_EQ(TimeZone::local().name(), QStringLiteral("America/New_York"));
        {
            TimeZone::ScopedSystemOverride berlin(zone("Europe/Berlin"));
            EXPECT_EQ(TimeZone::system().name(), QStringLiteral("Europe/Berlin"));
        }
        EXPECT_EQ(TimeZone::system().name(), QStringLiteral("America/New_York"));
    }
    EXPECT_FALSE(TimeZone::systemOverride().has_value());
    EXPECT_EQ(TimeZone::system().name(), QStringLiteral("UTC"));

    TimeZone::setSystemOverride(zone("Asia/Tokyo"));
    EXPECT_EQ(TimeZone::system().name(), QStringLiteral("Asia/Tokyo"));
    TimeZone::resetSystemOverride();
    EXPECT_EQ(TimeZone::system().name(), QStringLiteral("UTC"));
}

TEST(TimeZone, systemZoneCanBeReadWhileAnotherThreadOverridesIt)
{
    const TimeZone newYork = zone("America/New_York");
    const TimeZone berlin = zone("Europe/Berlin");
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    TimeZone::setSystemOverride(newYork);
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const TimeZone current = TimeZone::system();
                if (current != newYork && current != berlin)
                    ++unexpected;
                // Zones are shared between threads; ICU queries must be safe.
                current.nextDaylightSavingTimeTransition(utc(2010, 1, 1));
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        TimeZone::setSystemOverride(i % 2 ? newYork : berlin);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    TimeZone::resetSystemOverride();
    EXPECT_EQ(unexpected, 0);
}

} // namespace timezonetest
