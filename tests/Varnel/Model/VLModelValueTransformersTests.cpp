#include "Varnel/Source/Model/VLCreateDictValueTransformer.h"
#include "Varnel/Source/Model/VLDateAdditions.h"
#include "Varnel/Source/Model/VLDateValueTransformer.h"
#include "Varnel/Source/Model/VLEventNameValueTransformer.h"
#include "Varnel/Source/Model/VLKeywordFilterValueTransformer.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Model/VLOrderingValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDateTime>

#include "tests/Varnel/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using modeltest::dateFromIso;
using modeltest::reasonOf;
using modeltest::zoneNamed;

namespace {

class ModelValueTransformersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { VLRegisterModelValueTransformerClasses(); }

    // A new transformer for the name, not registered, so that each test sees
    // the system zone it sets.
    static std::shared_ptr<const platform::ValueTransformer> make(const char* name)
    {
        auto transformer = zr_valueTransformerWithComponentsString(QString::fromLatin1(name));
        EXPECT_TRUE(transformer) << name;
        return transformer;
    }
    static std::shared_ptr<const VLDateValueTransformer> makeDate(const char* name)
    {
        auto transformer = std::dynamic_pointer_cast<const VLDateValueTransformer>(make(name));
        EXPECT_TRUE(transformer) << name;
        return transformer;
    }
};

platform::Value noValue()
{
    return platform::Value();
}

} // namespace

TEST_F(ModelValueTransformersTest, DateNamesSetTypeFormatOffsetAndZeroToNull)
{
    const platform::TimeZone::ScopedSystemOverride zone(zoneNamed("Asia/Kolkata"));
    const struct {
        const char* name;
        std::int32_t type;
        const char* format;
        bool zeroToNull;
        double offset;
    } cases[] = {
        {"VLDate-days2000", 0, nullptr, false, 0},
        {"VLDate-days2000-local", 0, nullptr, false, 19800},  // India: +05:30, no daylight saving
        {"VLDate-seconds2001-zeroToNull", 1, nullptr, true, 0},
        {"VLDate-seconds2001-zeroToNull-local", 1, nullptr, true, 19800},
        {"VLDate-seconds2001-other", 1, nullptr, false, 0},
        {"VLDate-formatter", 2, nullptr, false, 0},
        {"VLDate-formatter-yyyyMMdd", 2, "yyyyMMdd", false, 0},
        {"VLDate-formatter-yyyyMMdd-3600", 2, "yyyyMMdd", false, 3600},
        {"VLDate-formatter-zeroToNull-yyyyMMdd-3600", 2, "yyyyMMdd", true, 3600},
        // The offset is the number's own, wherever zeroToNull stands.
        {"VLDate-formatter-yyyyMMdd-zeroToNull-60", 2, "yyyyMMdd", true, 60},
    };
    for (const auto& c : cases) {
        const auto transformer = makeDate(c.name);
        ASSERT_TRUE(transformer);
        EXPECT_EQ(transformer->dateTransformerType(), c.type) << c.name;
        EXPECT_EQ(transformer->dateFormatString(), c.format ? QString::fromLatin1(c.format) : QString()) << c.name;
        EXPECT_EQ(transformer->zeroToNull(), c.zeroToNull) << c.name;
        EXPECT_EQ(transformer->dateOffset(), c.offset) << c.name;
    }
    EXPECT_TRUE(makeDate("VLDate-seconds2001")->description().endsWith(
        QStringLiteral(": {type = 1, dateFormatString = (null), offset = 0.000000}")))
        << makeDate("VLDate-seconds2001")->description().toStdString();

    EXPECT_EQ(reasonOf([] { zr_valueTransformerWithComponentsString(QStringLiteral("VLDate-weeks")); }),
              QStringLiteral("Tried to create VLDateValueTransformer with unknown type name weeks"));
    EXPECT_EQ(reasonOf([] { VLDateValueTransformer::zr_valueTransformerWithComponents({}); }),
              QStringLiteral("Tried to create VLDateValueTransformer with unknown type name (null)"));
}

TEST_F(ModelValueTransformersTest, DatesReadFromEachKind)
{
    const platform::TimeZone::ScopedSystemOverride zone(platform::TimeZone::gmt());
    const platform::Date reference(0);
    const struct {
        const char* name;
        platform::Value stored;
        platform::Value read;
    } cases[] = {
        {"VLDate-seconds2001-zeroToNull", platform::Value(0), noValue()},
        {"VLDate-seconds2001-zeroToNull", noValue(), noValue()},
        {"VLDate-seconds2001-zeroToNull", platform::Value(0.5), platform::Value(reference)},
        {"VLDate-seconds2001-zeroToNull", platform::Value(86400.9), platform::Value(platform::Date(86400))},
        {"VLDate-seconds2001-zeroToNull", platform::Value(-0.5), platform::Value(platform::Date(-1))},
        // No value in, no value out: a missing date is no epoch date.
        {"VLDate-seconds2001", noValue(), noValue()},
        {"VLDate-days2000", noValue(), noValue()},
        {"VLDate-days2000-zeroToNull", noValue(), noValue()},
        {"VLDate-days2000-local", noValue(), noValue()},
        {"VLDate-seconds2001-local", noValue(), noValue()},
        {"VLDate-seconds2001", platform::Value(0), platform::Value(reference)},
        {"VLDate-days2000-zeroToNull", platform::Value(0), platform::Value(iPhoto5Epoch())},
        {"VLDate-days2000", platform::Value(1.5), platform::Value(dateFromIso("2000-01-02T12:00:00Z"))},
        {"VLDate-formatter-yyyyMMdd-3600", platform::Value("20100705 12:34:56"),
         platform::Value(dateFromIso("2010-07-05T01:00:00Z"))},
        {"VLDate-formatter-yyyyMMdd-3600", platform::Value("2010-07-05"), noValue()},
        {"VLDate-formatter-yyyyMMdd-3600", noValue(), noValue()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.name)->transformedValue(c.stored), c.read) << c.name << " " << c.stored.description().toStdString();

    EXPECT_EQ(make("VLDate-seconds2001")->reverseTransformedValue(platform::Value(platform::Date(1.25))),
              platform::Value(1.25));
}

TEST_F(ModelValueTransformersTest, WritingBackAReadDateGivesTheStoredValue)
{
    // "local" offsets of whole and half hours, either side of GMT, and a formatter's offset.
    for (const char* zoneName : {"America/New_York", "Asia/Kolkata", "America/St_Johns"}) {
        SCOPED_TRACE(zoneName);
        const platform::TimeZone::ScopedSystemOverride zone(zoneNamed(zoneName));
        const struct {
            const char* name;
            platform::Value stored;
            platform::Value writtenBack;  // none: the stored value itself
        } cases[] = {
            {"VLDate-days2000-local", platform::Value(4744.25), noValue()},      // a winter day
            {"VLDate-days2000-local", platform::Value(4936.5), noValue()},       // a summer day
            {"VLDate-days2000", platform::Value(4936.5), noValue()},
            {"VLDate-seconds2001-local", platform::Value(300000000.0), noValue()},
            {"VLDate-seconds2001-zeroToNull-local", platform::Value(-5.0), noValue()},
            {"VLDate-seconds2001", platform::Value(300000000.75), platform::Value(300000000.0)},  // fractions drop
            {"VLDate-formatter-yyyyMMdd-3600", platform::Value("20100705"), noValue()},
            {"VLDate-formatter-yyyyMMdd-3600", platform::Value("20100705 12:34"), platform::Value("20100705")},
            {"VLDate-formatter-yyyyMMddHHmmss-7200", platform::Value("20100705235959"), noValue()},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto transformer = make(c.name);
            const platform::Value read = transformer->transformedValue(c.stored);
            ASSERT_TRUE(read.isDate()) << c.name;
            EXPECT_EQ(transformer->reverseTransformedValue(read), c.writtenBack.hasValue() ? c.writtenBack : c.stored)
                << c.name << " " << c.stored.description().toStdString();
        }
    }
}

TEST_F(ModelValueTransformersTest, DateTransformersRefuseValuesOfTheWrongClass)
{
    const auto days = make("VLDate-days2000");
    EXPECT_TRUE(reasonOf([&] { days->transformedValue(platform::Value("1.5")); })
                    .startsWith(QStringLiteral("Invalid parameter not satisfying: ")));
    EXPECT_TRUE(reasonOf([&] { make("VLDate-formatter-yyyy")->transformedValue(platform::Value(2010)); })
                    .startsWith(QStringLiteral("Invalid parameter not satisfying: ")));
    EXPECT_TRUE(reasonOf([&] { days->reverseTransformedValue(platform::Value(1.5)); })
                    .startsWith(QStringLiteral("Invalid parameter not satisfying: ")));
    EXPECT_TRUE(reasonOf([&] { days->reverseTransformedValue(noValue()); })
                    .startsWith(QStringLiteral("Invalid parameter not satisfying: ")));

    VLDateValueTransformer unknown(7);
    EXPECT_EQ(reasonOf([&] { unknown.transformedValue(platform::Value(1)); }),
              QStringLiteral("Date value transformer created with unknown type 7"));
    EXPECT_EQ(reasonOf([&] { unknown.reverseTransformedValue(platform::Value(platform::Date(0))); }),
              QStringLiteral("Date value transformer created with unknown type 7"));
}

TEST_F(ModelValueTransformersTest, EventNamesFromTypeNameAndDate)
{
    const platform::TimeZone::ScopedSystemOverride zone(zoneNamed("America/Los_Angeles"));
    const auto transformer = make("VLEventName-seconds2001");
    // 300000000 seconds after 2001 is 2010-07-05 05:20 GMT (still July 4 in Los Angeles).
    const QString dateText = QStringLiteral("Jul 5, 2010");
    const struct {
        const char* text;
        platform::Value name;
    } cases[] = {
        {"7\tRoll 12\t300000000", platform::Value(dateText)},
        {"8\tRoll 3\t300000000", platform::Value(dateText)},
        {"9\tRoll 12\t300000000", platform::Value("Roll 12")},
        {"7\tRoll 12a\t300000000", platform::Value("Roll 12a")},
        {"7\troll 12\t300000000", platform::Value("roll 12")},
        {"3\t\t300000000", platform::Value(dateText)},
        {"3\tSummer\t300000000", platform::Value("Summer")},
        {"3\t300000000", noValue()},
        {"3\tA\t300000000\textra", noValue()},
        {" 7 \tRoll 12\t 300000000 ", platform::Value(dateText)},
        {"9\t\t", platform::Value(QStringLiteral("Jan 1, 2001"))},  // no date: the epoch, shown in GMT as above
        {"", noValue()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transformer->transformedValue(platform::Value(c.text)), c.name) << c.text;
    EXPECT_EQ(transformer->transformedValue(noValue()), noValue());

    // Days since 2000 read through the same date rules.
    EXPECT_EQ(make("VLEventName-days2000")->transformedValue(platform::Value("1\t\t0")),
              platform::Value(QStringLiteral("Jan 1, 2000")));

    EXPECT_EQ(reasonOf([] { zr_valueTransformerWithComponentsString(QStringLiteral("VLEventName")); }),
              QStringLiteral("Tried to create event name transformer with 0 components"));
    EXPECT_EQ(reasonOf([] { zr_valueTransformerWithComponentsString(QStringLiteral("VLEventName-days2000-local")); }),
              QStringLiteral("Tried to create event name transformer with 2 components"));
}

TEST_F(ModelValueTransformersTest, OneEntryDictionariesAndKeywordNames)
{
    const auto dict = make("VLCreateDict-name");
    EXPECT_EQ(dict->transformedValue(platform::Value("Anna")),
              platform::Value(platform::ValueDictionary{{QStringLiteral("name"), platform::Value("Anna")}}));
    EXPECT_EQ(dict->transformedValue(noValue()), platform::Value(platform::ValueDictionary()));
    EXPECT_EQ(reasonOf([] { zr_valueTransformerWithComponentsString(QStringLiteral("VLCreateDict-a-b")); }),
              QStringLiteral("Tried to create VLCreateDictValueTransformer with invalid number of components 2"));

    VLInitializeModelValueTransformers();
    const auto keyword = zr_valueTransformerWithDynamicName(QStringLiteral("VLKeywordFilterValueTransformer"));
    ASSERT_TRUE(keyword);
    const struct {
        platform::Value in;
        platform::Value out;
    } cases[] = {
        {platform::Value("Vacation\tiPhoto"), platform::Value("Vacation")},
        {platform::Value("Vacation"), platform::Value("Vacation")},
        {platform::Value("\tiPhoto"), platform::Value("")},
        {platform::Value("iPhoto"), platform::Value("iPhoto")},
        {platform::Value("Vacation\tiPhoto\tiPhoto"), platform::Value("Vacation\tiPhoto")},
        {noValue(), noValue()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyword->transformedValue(c.in), c.out) << c.in.description().toStdString();
}

TEST_F(ModelValueTransformersTest, OrderingsPackThirtyTwoBitIntegers)
{
    VLInitializeModelValueTransformers();
    const auto ordering =
        platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLOrdereringValueTransformer"));
    ASSERT_TRUE(ordering);
    EXPECT_TRUE(ordering->allowsReverseTransformation());

    const platform::Value numbers(platform::ValueArray{1, -2, 70000});
    const QByteArray bytes = QByteArray::fromHex("01000000feffffff70110100");
    EXPECT_EQ(ordering->transformedValue(numbers), platform::Value(bytes));
    EXPECT_EQ(ordering->reverseTransformedValue(platform::Value(bytes)), numbers);
    EXPECT_EQ(ordering->reverseTransformedValue(platform::Value(bytes + QByteArray("\x05", 1))), numbers);
    EXPECT_EQ(ordering->reverseTransformedValue(platform::Value(QByteArray())), platform::Value(platform::ValueArray()));
    EXPECT_EQ(ordering->reverseTransformedValue(noValue()), platform::Value(platform::ValueArray()));
    EXPECT_EQ(ordering->transformedValue(noValue()), platform::Value(QByteArray()));
    EXPECT_EQ(ordering->transformedValue(platform::Value(platform::ValueArray())), platform::Value(QByteArray()));

    // The ends of the 32-bit range, given as any kind of number.
    const platform::Value ends(platform::ValueArray{platform::Value::integer(INT32_MIN),
                                                    platform::Value::unsignedInteger(INT32_MAX), platform::Value(-3.0)});
    EXPECT_EQ(ordering->reverseTransformedValue(ordering->transformedValue(ends)),
              platform::Value(platform::ValueArray{INT32_MIN, INT32_MAX, -3}));
}

TEST_F(ModelValueTransformersTest, OrderingsRefuseWhatTheyCannotHold)
{
    VLInitializeModelValueTransformers();
    const auto ordering =
        platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLOrdereringValueTransformer"));
    ASSERT_TRUE(ordering);
    // 64-bit identifiers out of range are errors, never another identifier.
    const platform::Value outOfRange[] = {
        platform::Value::integer(std::int64_t{INT32_MAX} + 1),
        platform::Value::integer(std::int64_t{INT32_MIN} - 1),
        platform::Value::unsignedInteger(UINT64_MAX),
        platform::Value(std::int64_t{1} << 40),
        platform::Value(2.5),
        platform::Value(4294967296.0),
        platform::Value("12"),
    };
    for (const platform::Value& element : outOfRange) {
        EXPECT_TRUE(reasonOf([&] { ordering->transformedValue(platform::Value(platform::ValueArray{1, element})); })
                        .startsWith(QStringLiteral("VLOrderingValueTransformer cannot store ")))
            << element.description().toStdString();
    }
    EXPECT_EQ(reasonOf([&] { ordering->transformedValue(platform::Value("1,2")); }),
              QStringLiteral("Tried to apply VLOrderingValueTransformer to object of class string"));
    EXPECT_EQ(reasonOf([&] { ordering->reverseTransformedValue(platform::Value(platform::ValueArray{1})); }),
              QStringLiteral("Tried to apply reverse VLOrderingValueTransformer to object of class array"));
}

TEST_F(ModelValueTransformersTest, FixedNamesAreRegisteredOnceFromAnyThread)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { VLOrderingValueTransformer::initialize(); });
    for (std::thread& thread : threads)
        thread.join();
    const auto first = platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLOrdereringValueTransformer"));
    ASSERT_TRUE(first);
    zr_loadTransformers();
    EXPECT_EQ(platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLOrdereringValueTransformer")), first);
    EXPECT_TRUE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLKeywordFilterValueTransformer")));
    EXPECT_TRUE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLIDListValueTransformer")));
    // The class name itself is not a registered name.
    EXPECT_FALSE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLOrderingValueTransformer")));
}

TEST_F(ModelValueTransformersTest, NamesAreBuiltOnceAndChain)
{
    const auto first = zr_valueTransformerWithDynamicName(QStringLiteral("VLDate-seconds2001-zeroToNull"));
    ASSERT_TRUE(std::dynamic_pointer_cast<const VLDateValueTransformer>(first));
    EXPECT_EQ(zr_valueTransformerWithDynamicName(QStringLiteral("VLDate-seconds2001-zeroToNull")), first);

    const auto chain = zr_valueTransformerWithDynamicName(QStringLiteral("VLDate-seconds2001->VLCreateDict-date"));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->transformedValue(platform::Value(60)),
              platform::Value(platform::ValueDictionary{{QStringLiteral("date"), platform::Value(platform::Date(60))}}));
}
