#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/CurrentLocale.h"

#include "ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using platform::Date;
using platform::DateFormatter;
using platform::TimeZone;
using platform::Value;
using Style = platform::DateFormatter::Style;

namespace {

Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()));
}

TimeZone zone(const char* name)
{
    return TimeZone::named(QString::fromUtf8(name)).value_or(TimeZone::gmt());
}

const QString LogStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS");
const QString Exif = QStringLiteral("yyyy:MM:dd HH:mm:ss");
const QString LongDay = QStringLiteral("EEEE, MMMM d, yyyy");
const QString Posix = QStringLiteral("en_US_POSIX");

} // namespace

TEST(DateFormatter, patternsGiveExactTexts)
{
    struct Case
    {
        QString pattern;
        const char* zone;
        Date date;
        const char* expected;
    };
    const Case cases[] = {
        {LogStamp, "GMT", Date(0), "2001-01-01 00:00:00.000"},
        {LogStamp, "GMT", utc(2010, 5, 1, 12, 34, 56).addingTimeInterval(0.789), "2010-05-01 12:34:56.789"},
        {LogStamp, "America/New_York", utc(2010, 7, 1, 12), "2010-07-01 08:00:00.000"},
        {LogStamp, "America/New_York", utc(2010, 1, 1, 12), "2010-01-01 07:00:00.000"},
        {Exif, "GMT", utc(2010, 5, 1, 12), "2010:05:01 12:00:00"},
        {LongDay, "GMT", utc(2010, 5, 1, 12), "Saturday, May 1, 2010"},
        {LongDay, "America/New_York", utc(2010, 5, 1, 2), "Friday, April 30, 2010"},
        {QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZ"), "Europe/Berlin", utc(2010, 7, 1), "2010-07-01T02:00:00+0200"},
    };
    for (const Case& c : cases) {
        const DateFormatter formatter(c.pattern, Posix, zone(c.zone));
        EXPECT_EQ(formatter.stringFromDate(c.date), QString::fromUtf8(c.expected)) << c.pattern.toStdString();
    }
}

// Fractions are truncated toward the earlier millisecond, before 1970 and
// 2001 as after, once the fraction is taken to the nearest microsecond (which
// keeps a date of today that was written as .123 from showing .122).
TEST(DateFormatter, millisecondsAreTruncatedTowardTheEarlierMillisecond)
{
    struct Case
    {
        Date date;
        const char* expected;
    };
    const Case cases[] = {
        {Date(0.1239), "2001-01-01 00:00:00.123"},
        {Date(0.9999), "2001-01-01 00:00:00.999"},
        {Date(-0.0004), "2000-12-31 23:59:59.999"},
        {Date(-0.25), "2000-12-31 23:59:59.750"},
        {Date::fromTimeIntervalSince1970(-0.0004), "1969-12-31 23:59:59.999"},
        {Date::fromTimeIntervalSince1970(-86400.5), "1969-12-30 23:59:59.500"},
        {Date::fromTimeIntervalSince1970(1262304000.123), "2010-01-01 00:00:00.123"},
        {Date::fromTimeIntervalSince1970(1262304000.987), "2010-01-01 00:00:00.987"},
        {Date::fromTimeIntervalSince1970(1262304000.9999999), "2010-01-01 00:00:01.000"},
    };
    const DateFormatter formatter(LogStamp, Posix, TimeZone::gmt());
    for (const Case& c : cases)
        EXPECT_EQ(formatter.stringFromDate(c.date), QString::fromUtf8(c.expected))
            << std::fixed << c.date.timeIntervalSinceReferenceDate();
}

TEST(DateFormatter, parsedTextsGiveTheDateBack)
{
    struct Case
    {
        QString pattern;
        const char* zone;
        Date date; // whole milliseconds, so that the round trip is exact
    };
    const Case cases[] = {
        {LogStamp, "GMT", utc(2010, 5, 1, 12, 34, 56).addingTimeInterval(0.789)},
        {LogStamp, "GMT", Date::fromTimeIntervalSince1970(-86400.5)},
        {LogStamp, "America/New_York", utc(2010, 11, 7, 12)},
        {Exif, "GMT", utc(2010, 5, 1, 12)},
        {Exif, "Europe/Berlin", utc(1999, 12, 31, 23, 59, 59)},
        {LongDay, "GMT", utc(2010, 5, 1)},
    };
    for (const Case& c : cases) {
        const DateFormatter formatter(c.pattern, Posix, zone(c.zone));
        const QString text = formatter.stringFromDate(c.date);
        const std::optional<Date> parsed = formatter.dateFromString(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_DOUBLE_EQ(parsed->timeIntervalSinceReferenceDate(), c.date.timeIntervalSinceReferenceDate())
            << text.toStdString();
    }
    // EXIF dates carry no zone: they are read in the formatter's zone (GMT here).
    EXPECT_EQ(DateFormatter(Exif, Posix, TimeZone::gmt()).dateFromString(QStringLiteral("2010:05:01 12:00:00")),
              std::optional<Date>(utc(2010, 5, 1, 12)));
}

TEST(DateFormatter, strictParsingRefusesTextsThatDoNotMatch)
{
    const DateFormatter formatter(LogStamp, Posix, TimeZone::gmt());
    for (const char* text : {"", "garbage", "2010-05-01", "2010-05-01 12:00:00", "2010-05-01 12:00:00.000 trailing",
                             "2010-13-01 12:00:00.000", "2010-02-30 12:00:00.000", "2010-05-01 25:00:00.000",
                             "2010:05:01 12:00:00.000"})
        EXPECT_FALSE(formatter.dateFromString(QString::fromUtf8(text)).has_value()) << text;
}

TEST(DateFormatter, lenientParsingRollsFieldsOver)
{
    DateFormatter formatter(QStringLiteral("yyyy-MM-dd"), Posix, TimeZone::gmt());
    ASSERT_FALSE(formatter.dateFromString(QStringLiteral("2010-02-30")).has_value());
    formatter.setLenient(true);
    EXPECT_EQ(formatter.dateFromString(QStringLiteral("2010-02-30")), std::optional<Date>(utc(2010, 3, 2)));
}

TEST(DateFormatter, stylesGiveTheLocalesTexts)
{
    struct Case
    {
        Style dateStyle;
        Style timeStyle;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {Style::None, Style::None, "en_US_POSIX", ""},
        {Style::Short, Style::None, "en_US_POSIX", "5/1/10"},
        {Style::Medium, Style::None, "en_US_POSIX", "May 1, 2010"},
        {Style::Long, Style::None, "en_US_POSIX", "May 1, 2010"},
        {Style::Full, Style::None, "en_US_POSIX", "Saturday, May 1, 2010"},
        {Style::None, Style::Short, "en_US_POSIX", "3:04 PM"},
        {Style::None, Style::Medium, "en_US", "3:04:05 PM"},
        {Style::Short, Style::Short, "en_US", "5/1/10, 3:04 PM"},
        {Style::Medium, Style::None, "de_DE", "01.05.2010"},
        {Style::Long, Style::None, "de_DE", "1. Mai 2010"},
    };
    for (const Case& c : cases) {
        DateFormatter formatter;
        formatter.setLocale(QString::fromUtf8(c.locale));
        formatter.setTimeZone(TimeZone::gmt());
        formatter.setDateStyle(c.dateStyle);
        formatter.setTimeStyle(c.timeStyle);
        EXPECT_EQ(formatter.stringFromDate(utc(2010, 5, 1, 15, 4, 5)), QString::fromUtf8(c.expected))
            << c.locale << " " << int(c.dateStyle) << "/" << int(c.timeStyle);
    }
}

TEST(DateFormatter, stylesAndPatternsReplaceEachOther)
{
    DateFormatter formatter;
    formatter.setTimeZone(TimeZone::gmt());
    formatter.setLocale(Posix);
    formatter.setDateStyle(Style::Medium);
    EXPECT_EQ(formatter.dateFormat(), QStringLiteral("MMM d, y"));

    // The style pattern follows the locale.
    formatter.setLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(formatter.stringFromDate(utc(2010, 5, 1)), QStringLiteral("01.05.2010"));

    // A pattern stays as given whatever the locale.
    formatter.setDateFormat(Exif);
    formatter.setLocale(Posix);
    EXPECT_EQ(formatter.dateFormat(), Exif);
    EXPECT_EQ(formatter.stringFromDate(utc(2010, 5, 1)), QStringLiteral("2010:05:01 00:00:00"));

    formatter.setTimeZone(zone("Asia/Tokyo"));
    EXPECT_EQ(formatter.stringFromDate(utc(2010, 5, 1)), QStringLiteral("2010:05:01 09:00:00"));
}

TEST(DateFormatter, defaultsAreTheCurrentLocaleAndTheSystemZone)
{
    // Tests run with LC_ALL=C.UTF-8: the C locale formats as "en_US_POSIX".
    EXPECT_EQ(DateFormatter().localeIdentifier(), Posix);
    {
        TimeZone::ScopedSystemOverride newYork(zone("America/New_York"));
        DateFormatter formatter(LogStamp);
        EXPECT_EQ(formatter.timeZone().name(), QStringLiteral("America/New_York"));
        EXPECT_EQ(formatter.stringFromDate(utc(2010, 7, 1, 12)), QStringLiteral("2010-07-01 08:00:00.000"));
    }
    EXPECT_EQ(DateFormatter().timeZone().name(), QStringLiteral("UTC"));

    ScopedEnvironment environment;
    environment.set("LC_ALL", QStringLiteral("de_DE.UTF-8"));
    DateFormatter german;
    german.setTimeZone(TimeZone::gmt());
    german.setDateStyle(Style::Medium);
    EXPECT_EQ(german.localeIdentifier(), QStringLiteral("de_DE"));
    EXPECT_EQ(german.stringFromDate(utc(2010, 5, 1)), QStringLiteral("01.05.2010"));
}

TEST(DateFormatter, currentLocaleIdentifierFollowsTheEnvironment)
{
    struct Case
    {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"C.UTF-8", nullptr, nullptr, "en_US_POSIX"},
        {"POSIX", nullptr, nullptr, "en_US_POSIX"},
        {"C", "de_DE.UTF-8", nullptr, "en_US_POSIX"},
        {nullptr, "de_DE.UTF-8@euro", "fr_FR.UTF-8", "de_DE"},
        {nullptr, nullptr, "fr_FR.UTF-8", "fr_FR"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        for (auto [name, value] : {std::pair{"LC_ALL", c.all}, std::pair{"LC_TIME", c.time}, std::pair{"LANG", c.lang}}) {
            if (value)
                environment.set(name, QString::fromUtf8(value));
            else
                environment.unset(name);
        }
        EXPECT_EQ(platform::currentLocaleIdentifier(platform::LocaleCategory::Time), QString::fromUtf8(c.expected))
            << (c.all ? c.all : "-") << " " << (c.time ? c.time : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(DateFormatter, formatsOnlyDatesAsObjectValues)
{
    const DateFormatter formatter(Exif, Posix, TimeZone::gmt());
    EXPECT_EQ(formatter.stringForObjectValue(Value(utc(2010, 5, 1))), QStringLiteral("2010:05:01 00:00:00"));
    EXPECT_TRUE(formatter.stringForObjectValue(Value(QStringLiteral("2010:05:01 00:00:00"))).isNull());
    EXPECT_TRUE(formatter.stringForObjectValue(Value()).isNull());

    Value value;
    QString error;
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("2010:05:01 00:00:00"), &error));
    EXPECT_EQ(value, Value(utc(2010, 5, 1)));
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("May 1"), &error));
    EXPECT_EQ(error, QStringLiteral("The value \u201CMay 1\u201D is invalid."));
}
