#include "ZRFoundation/ZRDateFormatterInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using platform::DateFormatter;
using platform::TimeZone;
using platform::Value;
using platform::ValueDictionary;

namespace {

// 2010-05-01 14:03:09 UTC.
const Date formatterTestDate = Date::fromTimeIntervalSince1970(1272722589.0);

ValueDictionary dateFormatterInfo(ValueDictionary properties, ValueDictionary topLevel = {})
{
    topLevel[QStringLiteral("class")] = Value(QStringLiteral("DateFormatter"));
    topLevel[QStringLiteral("properties")] = Value(std::move(properties));
    return topLevel;
}

} // namespace

TEST(ZRFormatterInfoDictionaryTest, OldStyleFormatsBecomePatterns)
{
    struct Case {
        const char* format;
        const char* pattern;
    };
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", "yyyy-MM-dd HH:mm:ss"},
        {"%a %e %B %y, %I:%M %p", "EEE d MMMM yy, hh:mm a"},
        {"%j.%F %Z %z", "DDD.SSS zzz Z"},
        {"at %H", "'at 'HH"},           // letters are quoted
        {"it's %Y", "'it''s 'yyyy"},    // and quotes doubled
        {"%q%Y", "'%q'yyyy"},           // an unknown code stays literal
        {"100%%", "100%"},
        {"%", "%"},                     // a lone sign
        {"%%%", "%%"},
        {"%%%%", "%%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zr_datePatternFromOldStyleFormat(QString::fromUtf8(c.format)), QString::fromUtf8(c.pattern))
            << c.format;
}

TEST(ZRFormatterInfoDictionaryTest, DateFormattersReadTheirBehaviourStylesAndZone)
{
    const TimeZone::ScopedSystemOverride utc(*TimeZone::named(QStringLiteral("UTC")));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(QStringLiteral("%d/%m/%Y"), QStringLiteral("ZRTestDateFormat"));

    struct Case {
        const char* name;
        ValueDictionary info;
        const char* expected;
    };
    const Case cases[] = {
        {"old style with a format",
         dateFormatterInfo({{"formatterBehavior", Value(1000)}, {"format", Value(QStringLiteral("%Y-%m-%d %H:%M:%S"))}}),
         "2010-05-01 14:03:09"},
        {"old style reads nothing else",
         dateFormatterInfo({{"formatterBehavior", Value(1000)},
                            {"format", Value(QStringLiteral("%H:%M"))},
                            {"dateStyle", Value(3)}},
                           {{"timeZoneName", Value(QStringLiteral("Asia/Tokyo"))}}),
         "14:03"},
        {"old style with a key takes the default",
         dateFormatterInfo({{"formatterBehavior", Value(1000)},
                            {"formatKey", Value(QStringLiteral("ZRTestDateFormat"))},
                            {"format", Value(QStringLiteral("%Y"))}}),
         "01/05/2010"},
        {"old style made only of signs", dateFormatterInfo({{"formatterBehavior", Value(1000)}, {"format", Value(QStringLiteral("%%%"))}}),
         "%%"},
        {"a pattern property in a named zone",
         dateFormatterInfo({{"dateFormat", Value(QStringLiteral("HH:mm"))}},
                           {{"timeZoneName", Value(QStringLiteral("Asia/Tokyo"))}}),
         "23:03"},
        {"the selector wins over the name",
         dateFormatterInfo({{"dateFormat", Value(QStringLiteral("HH:mm"))}},
                           {{"timeZoneSelector", Value(QStringLiteral("systemTimeZone"))},
                            {"timeZoneName", Value(QStringLiteral("Asia/Tokyo"))}}),
         "14:03"},
        {"an unknown selector gives the default zone",
         dateFormatterInfo({{"dateFormat", Value(QStringLiteral("HH:mm"))}},
                           {{"timeZoneSelector", Value(QStringLiteral("tokyoTimeZone"))}}),
         "14:03"},
        {"an unknown zone name gives the default zone",
         dateFormatterInfo({{"dateFormat", Value(QStringLiteral("HH:mm"))}},
                           {{"timeZoneName", Value(QStringLiteral("Mars/Olympus"))}}),
         "14:03"},
        {"styles set after the other properties",
         dateFormatterInfo({{"dateFormat", Value(QStringLiteral("yyyy"))}, {"dateStyle", Value(1)}, {"timeStyle", Value(0)}}),
         "5/1/10"},
    };
    for (const Case& c : cases) {
        const auto formatter = objectFromInfoDictionary<DateFormatter>(Value(c.info));
        ASSERT_TRUE(formatter) << c.name;
        EXPECT_EQ(formatter->stringFromDate(formatterTestDate), QString::fromUtf8(c.expected)) << c.name;
    }

    // The default is read when the formatter is made, not at each use.
    const auto kept = objectFromInfoDictionary<DateFormatter>(Value(cases[2].info));
    defaults->setString(QStringLiteral("%Y"), QStringLiteral("ZRTestDateFormat"));
    EXPECT_EQ(kept->stringFromDate(formatterTestDate), QStringLiteral("01/05/2010"));
    EXPECT_TRUE(kept->isLenient()) << "old-style formatters parse leniently";
    defaults->removeObjectForKey(QStringLiteral("ZRTestDateFormat"));
}

TEST(ZRFormatterInfoDictionaryTest, TheFactoryMakesOnlyFormattersOfTheNamedClass)
{
    const auto size = ZRFormatterFromInfoDictionary(
        {{"class", Value(QStringLiteral("ZRStorageSizeFormatter"))},
         {"properties", Value(ValueDictionary{{"format", Value(QStringLiteral("#,##0.0;0;#,##0.0"))},
                                              {"storageSizeMode", Value(0)}})}});
    ASSERT_TRUE(dynamic_cast<ZRStorageSizeFormatter*>(size.get()));
    EXPECT_EQ(size->stringForObjectValue(Value(1536)), QStringLiteral("1.5 KB"));

    const auto number = ZRFormatterFromInfoDictionary(
        {{"class", Value(QStringLiteral("NumberFormatter"))},
         {"properties", Value(ValueDictionary{{"format", Value(QStringLiteral("#,##0.0"))}})}});
    ASSERT_TRUE(number);
    EXPECT_EQ(number->stringForObjectValue(Value(1234.56)), QStringLiteral("1,234.6"));

    // The base class makes nothing by itself, and a class that is no
    // formatter is refused.
    EXPECT_FALSE(ZRFormatterFromInfoDictionary({}));
    EXPECT_FALSE(ZRFormatterFromInfoDictionary({{"class", Value(QStringLiteral("Formatter"))}}));
    EXPECT_FALSE(ZRFormatterFromInfoDictionary({{"class", Value(QStringLiteral("ZRKeyBindingManager"))}}));
}
