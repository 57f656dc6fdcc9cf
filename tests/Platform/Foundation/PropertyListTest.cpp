#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using platform::CocoaError::PropertyListReadCorrupt;
using platform::CocoaError::PropertyListWriteInvalid;
using platform::Date;
using platform::ErrorPtr;
using platform::PropertyListFormat;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t UInt64Max = std::numeric_limits<std::uint64_t>::max();

const char* formatName(PropertyListFormat format)
{
    return format == PropertyListFormat::Binary ? "binary" : "XML";
}

// Value's == compares numbers across kinds (1 == 1.0 == true); property lists must
// keep kinds apart, so compare kind by kind, reals and dates bit for bit.
void expectIdentical(const Value& expected, const Value& actual, const std::string& where = "root")
{
    ASSERT_EQ(expected.kindName(), std::string(actual.kindName())) << "at " << where;
    switch (expected.kind()) {
    case Value::Kind::Integer:
        EXPECT_EQ(expected.integerKind(), actual.integerKind()) << "at " << where;
        EXPECT_EQ(expected.toUInt64(), actual.toUInt64()) << "at " << where;
        EXPECT_EQ(expected.toInt64(), actual.toInt64()) << "at " << where;
        break;
    case Value::Kind::Double:
    case Value::Kind::Float:
        EXPECT_EQ(std::bit_cast<std::uint64_t>(expected.toDouble()), std::bit_cast<std::uint64_t>(actual.toDouble()))
            << "at " << where << ": " << expected.toDouble() << " vs " << actual.toDouble();
        break;
    case Value::Kind::Date:
        EXPECT_EQ(std::bit_cast<std::uint64_t>(expected.toDate().timeIntervalSinceReferenceDate()),
                  std::bit_cast<std::uint64_t>(actual.toDate().timeIntervalSinceReferenceDate()))
            << "at " << where << ": " << expected.toDate().timeIntervalSinceReferenceDate() << " vs "
            << actual.toDate().timeIntervalSinceReferenceDate();
        break;
    case Value::Kind::Array:
        ASSERT_EQ(expected.count(), actual.count()) << "at " << where;
        for (std::size_t i = 0; i < expected.count(); ++i)
            expectIdentical(expected.at(i), actual.at(i), where + "/" + std::to_string(i));
        break;
    case Value::Kind::Dictionary: {
        ASSERT_EQ(expected.count(), actual.count()) << "at " << where;
        for (const auto& [key, element] : expected.dictionary()) {
            ASSERT_TRUE(actual.contains(key)) << "missing key " << key.toStdString() << " at " << where;
            expectIdentical(element, actual.value(key), where + "/" + key.toStdString());
        }
        break;
    }
    default:
        EXPECT_EQ(expected, actual) << "at " << where;
    }
}

Value roundTrip(const Value& value, PropertyListFormat format)
{
    ErrorPtr error;
    const QByteArray data = platform::dataFromPropertyList(value, format, &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->localizedDescription().toStdString() : "");
    PropertyListFormat found = format == PropertyListFormat::Xml ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    const Value back = platform::propertyListFromData(data, &found, &error);
    EXPECT_TRUE(back.hasValue()) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(found, format);
    return back;
}

Value parse(const QByteArray& data, ErrorPtr* error = nullptr)
{
    return platform::propertyListFromData(data, nullptr, error);
}

QByteArray xml(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// Every kind, nested, for the round trips and as the fuzz test's seed.
Value everyKind()
{
    ValueDictionary inner{
        {QStringLiteral("flag"), Value(true)},
        {QStringLiteral("off"), Value(false)},
        {QStringLiteral("count"), Value::integer(-42)},
        {QStringLiteral("big"), Value::unsignedInteger(UInt64Max)},
        {QStringLiteral("ratio"), Value(2.0)},
        {QStringLiteral("name"), Value(QStringLiteral("Caf\u00e9 \u65e5\u672c \U0001F600 <&>"))},
        {QStringLiteral("blob"), Value(QByteArray("\x00\x01\xfe\xff", 4))},
        {QStringLiteral("when"), Value(Date(283996800.0))},
        {QStringLiteral("empty"), Value(ValueArray{})},
        {QStringLiteral(""), Value(QString(""))},
    };
    ValueArray list{Value(inner), Value(ValueDictionary{}), Value::integer(Int64Min), Value(0.5),
                    Value(QByteArray())};
    return Value(ValueDictionary{{QStringLiteral("list"), Value(list)}, {QStringLiteral("inner"), Value(inner)}});
}

class PropertyListFormats : public ::testing::TestWithParam<PropertyListFormat>
{
};

INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListFormats,
                         ::testing::Values(PropertyListFormat::Xml, PropertyListFormat::Binary),
                         [](const auto& info) { return std::string(formatName(info.param)); });

TEST_P(PropertyListFormats, ScalarsKeepKindAndValue)
{
    struct Row {
        Value written;
        Value expected;
    } rows[] = {
        {Value(true), Value(true)},
        {Value(false), Value(false)},
        {Value::integer(0), Value::integer(0)},
        {Value::integer(-1), Value::integer(-1)},
        {Value::integer(Int64Min), Value::integer(Int64Min)},
        {Value::integer(Int64Max), Value::integer(Int64Max)},
        {Value::integer(255), Value::integer(255)},
        {Value::integer(65536), Value::integer(65536)},
        {Value::integer(-4294967296LL), Value::integer(-4294967296LL)},
        // Integers come back as signed 64-bit unless they need to stay unsigned.
        {Value(static_cast<short>(-7)), Value::integer(-7)},
        {Value(7u), Value::integer(7)},
        {Value::unsignedInteger(Int64Max), Value::integer(Int64Max)},
        {Value::unsignedInteger(static_cast<std::uint64_t>(Int64Max) + 1),
         Value::unsignedInteger(static_cast<std::uint64_t>(Int64Max) + 1)},
        {Value::unsignedInteger(UInt64Max), Value::unsignedInteger(UInt64Max)},
        // Reals stay reals, whole or not; floats come back as the double they widen to.
        {Value(2.0), Value(2.0)},
        {Value(-0.0), Value(-0.0)},
        {Value(0.1), Value(0.1)},
        {Value(1e300), Value(1e300)},
        {Value(-5e-324), Value(-5e-324)},
        {Value(std::numeric_limits<double>::infinity()), Value(std::numeric_limits<double>::infinity())},
        {Value(-std::numeric_limits<double>::infinity()), Value(-std::numeric_limits<double>::infinity())},
        {Value(0.1f), Value(static_cast<double>(0.1f))},
        {Value(QString()), Value(QString(""))},
        {Value(QStringLiteral("plain")), Value(QStringLiteral("plain"))},
        {Value(QStringLiteral("\u00e9\u65e5\U0001F600")), Value(QStringLiteral("\u00e9\u65e5\U0001F600"))},
        {Value(QStringLiteral(" <a href=\"x\">&amp;</a>\r\n\t ")), Value(QStringLiteral(" <a href=\"x\">&amp;</a>\r\n\t "))},
        {Value(QByteArray()), Value(QByteArray())},
        {Value(Date(0)), Value(Date(0))},
        {Value(Date(283996800.0)), Value(Date(283996800.0))},
        {Value(Date(-3187296000.0)), Value(Date(-3187296000.0))},  // 1900
        {Value(Date::distantPast()), Value(Date::distantPast())},
        {Value(Date::distantFuture()), Value(Date::distantFuture())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written.description().toStdString());
        expectIdentical(row.expected, roundTrip(row.written, GetParam()));
    }
}

TEST_P(PropertyListFormats, NotANumberStaysARealNaN)
{
    const Value back = roundTrip(Value(std::nan("")), GetParam());
    EXPECT_EQ(back.kind(), Value::Kind::Double);
    EXPECT_TRUE(std::isnan(back.toDouble()));
}

TEST_P(PropertyListFormats, DataKeepsEveryByte)
{
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.append(static_cast<char>(i * 7));
    expectIdentical(Value(bytes), roundTrip(Value(bytes), GetParam()));
}

TEST_P(PropertyListFormats, NestedContainersRoundTrip)
{
    expectIdentical(everyKind(), roundTrip(everyKind(), GetParam()));
    // Long containers use the extended count forms.
    ValueArray many;
    ValueDictionary keyed;
    for (int i = 0; i < 300; ++i) {
        many.push_back(Value::integer(i * 1000));
        keyed[QStringLiteral("key %1").arg(i)] = Value(QString(i, u'x'));
    }
    const Value big(ValueDictionary{{QStringLiteral("many"), Value(many)}, {QStringLiteral("keyed"), Value(keyed)}});
    expectIdentical(big, roundTrip(big, GetParam()));
}

TEST_P(PropertyListFormats, UnwritableKindsAreErrors)
{
    class Thing : public platform::Object
    {
    };
    struct Row {
        Value value;
        const char* kindWords;
    } rows[] = {
        {Value(), "none"},
        {Value::null(), "null"},
        {Value(platform::ValueSet{Value(1)}), "set"},
        {Value(std::make_shared<Thing>()), "object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kindWords);
        for (const Value& plist : {row.value, Value(ValueArray{Value(1), Value(ValueDictionary{{QStringLiteral("k"), row.value}})})}) {
            ErrorPtr error;
            EXPECT_TRUE(platform::dataFromPropertyList(plist, GetParam(), &error).isEmpty());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
            EXPECT_EQ(error->code(), PropertyListWriteInvalid);
            const std::string description = error->localizedDescription().toStdString();
            EXPECT_NE(description.find(row.kindWords), std::string::npos) << description;
            if (plist.isArray()) {
                EXPECT_NE(description.find("1/k"), std::string::npos) << description;
            }
        }
    }
}

TEST_P(PropertyListFormats, DepthIsLimitedOnBothSides)
{
    const auto nested = [](unsigned levels) {
        Value value(ValueArray{});
        for (unsigned i = 1; i < levels; ++i)
            value = Value(ValueArray{value});
        return value;
    };
    const Value deepest = nested(platform::plistdetail::MaximumDepth);
    expectIdentical(deepest, roundTrip(deepest, GetParam()));

    ErrorPtr error;
    EXPECT_TRUE(platform::dataFromPropertyList(nested(platform::plistdetail::MaximumDepth + 1), GetParam(), &error)
                    .isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListWriteInvalid);
}

TEST(PropertyListTest, BinaryKeepsDatesAndStringsExactly)
{
    for (double seconds : {0.123456789123, -0.5, -1e-9, 283996800.987654321, -63114076800.25, 1e15 + 0.5}) {
        expectIdentical(Value(Date(seconds)), roundTrip(Value(Date(seconds)), PropertyListFormat::Binary));
    }
    const QString withNul = QString::fromUtf16(u"a\0b\u00e9", 4);
    expectIdentical(Value(withNul), roundTrip(Value(withNul), PropertyListFormat::Binary));
    expectIdentical(Value(QString::fromUtf16(u"a\0b", 3)), roundTrip(Value(QString::fromUtf16(u"a\0b", 3)), PropertyListFormat::Binary));
}

TEST(PropertyListTest, XmlDatesAreWholeSecondsRoundedDown)
{
    struct Row {
        double seconds;
        const char* text;
        double readBack;
    } rows[] = {
        {283996800.0, "2010-01-01T00:00:00Z", 283996800.0},
        {283996800.75, "2010-01-01T00:00:00Z", 283996800.0},
        {-0.5, "2000-12-31T23:59:59Z", -1.0},
        {0.0, "2001-01-01T00:00:00Z", 0.0},
        {-3187296000.0, "1900-01-01T00:00:00Z", -3187296000.0},
        // The proleptic Gregorian calendar: the distant past (year 1, Julian) is 0000-12-30.
        {Date::distantPast().timeIntervalSinceReferenceDate(), "0000-12-30T00:00:00Z", -63114076800.0},
        {63113904000.0, "4001-01-01T00:00:00Z", 63113904000.0},
        {-978307200.0 + 951782400.0, "2000-02-29T00:00:00Z", -978307200.0 + 951782400.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QByteArray data = platform::dataFromPropertyList(Value(Date(row.seconds)), PropertyListFormat::Xml, nullptr);
        EXPECT_TRUE(data.contains(QByteArray("<date>") + row.text + "</date>")) << data.toStdString();
        expectIdentical(Value(Date(row.readBack)), parse(data));
    }
}

TEST(PropertyListTest, XmlTextForms)
{
    const QByteArray data = platform::dataFromPropertyList(
        Value(ValueArray{Value(2.0), Value::integer(-1), Value::unsignedInteger(UInt64Max), Value(true)}),
        PropertyListFormat::Xml, nullptr);
    EXPECT_TRUE(data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist")) << data.toStdString();
    EXPECT_TRUE(data.contains("<real>2</real>")) << data.toStdString();
    EXPECT_TRUE(data.contains("<integer>-1</integer>")) << data.toStdString();
    EXPECT_TRUE(data.contains("<integer>18446744073709551615</integer>")) << data.toStdString();
    EXPECT_TRUE(data.contains("<true/>")) << data.toStdString();

    // Forms other writers use.
    struct Row {
        const char* body;
        Value expected;
    } rows[] = {
        {"<integer> 12 </integer>", Value::integer(12)},
        {"<integer>+5</integer>", Value::integer(5)},
        {"<integer>0x1F</integer>", Value::integer(31)},
        {"<integer>-9223372036854775808</integer>", Value::integer(Int64Min)},
        {"<integer>9223372036854775808</integer>", Value::unsignedInteger(9223372036854775808ULL)},
        {"<real>1e3</real>", Value(1000.0)},
        {"<real>-infinity</real>", Value(-std::numeric_limits<double>::infinity())},
        {"<real>3</real>", Value(3.0)},
        {"<date>2010-01-01T00:00:00.5Z</date>", Value(Date(283996800.5))},
        {"<string><![CDATA[<x>]]>&#x41;&lt;</string>", Value(QStringLiteral("<x>A<"))},
        {"<!-- note --><dict><key>a</key><!-- c --><data>AA E=</data></dict>",
         Value(ValueDictionary{{QStringLiteral("a"), Value(QByteArray("\x00\x01", 2))}})},
        {"<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
         Value(ValueDictionary{{QStringLiteral("a"), Value::integer(2)}})},
        {"<true></true>", Value(true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        ErrorPtr error;
        const Value value = parse(xml(row.body), &error);
        ASSERT_TRUE(value.hasValue()) << error->localizedDescription().toStdString();
        expectIdentical(row.expected, value);
    }
    // A bare value without the plist element is taken too.
    expectIdentical(Value::integer(3), parse("<integer>3</integer>"));
}

TEST(PropertyListTest, XmlRefusesWhatItCannotHold)
{
    // XML 1.0 has no form for NUL or most control characters, even as a
    // character reference: refuse rather than write a file no reader takes back.
    for (const QString& string : {QString::fromUtf16(u"a\0b", 3), QStringLiteral("bell\a"), QString(QChar(0xD800))}) {
        ErrorPtr error;
        EXPECT_TRUE(platform::dataFromPropertyList(Value(ValueArray{Value(string)}), PropertyListFormat::Xml, &error)
                        .isEmpty());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PropertyListWriteInvalid);
        EXPECT_TRUE(error->localizedDescription().contains(QLatin1String("U+"))) << error->localizedDescription().toStdString();
    }
    ErrorPtr error;
    EXPECT_TRUE(platform::dataFromPropertyList(Value(Date(1e20)), PropertyListFormat::Xml, &error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListWriteInvalid);
    // Binary holds them all.
    EXPECT_FALSE(platform::dataFromPropertyList(Value(Date(1e20)), PropertyListFormat::Binary, nullptr).isEmpty());
}

TEST(PropertyListTest, MalformedInputIsACorruptError)
{
    const QByteArray rows[] = {
        QByteArray(),
        "   ",
        "hello",
        "bplist00",
        "bplist00\x09",
        xml(""),
        "<plist>",
        "<plist><array><string>x</string>",
        xml("<dict><key>a</key></dict>"),
        xml("<dict><key>a</key><string>b</string><key>c</key></dict>"),
        xml("<dict><string>a</string><string>b</string></dict>"),
        xml("<integer></integer>"),
        xml("<integer>abc</integer>"),
        xml("<integer>12abc</integer>"),
        xml("<integer>18446744073709551616</integer>"),
        xml("<integer>-9223372036854775809</integer>"),
        xml("<real>x</real>"),
        xml("<real></real>"),
        xml("<date>garbage</date>"),
        xml("<date>2010-02-30T00:00:00Z</date>"),
        xml("<date>2010-01-01T00:00:00</date>"),
        xml("<data>!!!</data>"),
        xml("<true/><false/>"),
        xml("<foo/>"),
        xml("<key>a</key>"),
        xml("<true>yes</true>"),
        xml("<string>a<b/></string>"),
        xml("<array>text<true/></array>"),
        xml("<string>a&#0;b</string>"),
        xml("<string>a&undefined;b</string>"),
        xml("<array/>") + "<extra/>",
        xml("<array></dict>"),
    };
    for (const QByteArray& data : rows) {
        SCOPED_TRACE(data.toStdString());
        ErrorPtr error;
        auto format = PropertyListFormat::Binary;
        const Value value = platform::propertyListFromData(data, &format, &error);
        EXPECT_TRUE(value.isNone());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
        EXPECT_EQ(error->code(), PropertyListReadCorrupt);
        EXPECT_FALSE(error->localizedFailureReason().isEmpty());
        EXPECT_EQ(format, PropertyListFormat::Binary) << "format set on failure";
    }
}

} // namespace
