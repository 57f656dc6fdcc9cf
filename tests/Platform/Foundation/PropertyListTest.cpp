#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"
#include "support/TestSupport.h"
#include "support/UnprivilegedThread.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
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
        {"<real> 2.5\n</real>", Value(2.5)},
        {"<real>-2.5E-3</real>", Value(-0.0025)},
        {"<real>INF</real>", Value(std::numeric_limits<double>::infinity())},
        {"<real> +Infinity </real>", Value(std::numeric_limits<double>::infinity())},
        {"<real>-inf</real>", Value(-std::numeric_limits<double>::infinity())},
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

// Entities that expand to about 3 GB: refused, not expanded.
QByteArray billionLaughs()
{
    QByteArray entities = "<!ENTITY a0 \"lollollollollollollollollollol\">\n";
    for (int i = 1; i < 10; ++i)
        entities += "<!ENTITY a" + QByteArray::number(i) + " \"" + ("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n" + entities + "]>\n<plist><string>&a9;</string></plist>\n";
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
        xml("<real>1.5.2</real>"),
        xml("<real>1e3x</real>"),
        xml("<real>infinite</real>"),
        xml("<real>2.5 inf</real>"),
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
        billionLaughs(),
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

// A binary property list from raw objects, with 1-byte references and offsets
// unless told otherwise; `patch` may alter the result (the trailer is the last 32 bytes).
QByteArray binary(const std::vector<QByteArray>& objects, std::uint64_t top = 0, unsigned offsetSize = 1,
                  unsigned refSize = 1)
{
    QByteArray out("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const QByteArray& object : objects) {
        offsets.push_back(static_cast<std::uint64_t>(out.size()));
        out.append(object);
    }
    const auto appendBE = [&out](std::uint64_t v, unsigned size) {
        for (unsigned i = size; i-- > 0;)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint64_t tableOffset = static_cast<std::uint64_t>(out.size());
    for (std::uint64_t offset : offsets)
        appendBE(offset, offsetSize);
    out.append(6, '\0');
    out.append(static_cast<char>(offsetSize));
    out.append(static_cast<char>(refSize));
    appendBE(objects.size(), 8);
    appendBE(top, 8);
    appendBE(tableOffset, 8);
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

void expectCorrupt(const QByteArray& data)
{
    ErrorPtr error;
    const Value value = parse(data, &error);
    EXPECT_TRUE(value.isNone()) << value.description().toStdString();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListReadCorrupt);
}

TEST(PropertyListTest, BinaryReadsTheWriterForms)
{
    // Hand-made objects in the forms other writers use: small unsigned sizes,
    // 4-byte reals, ASCII strings, 16-byte integers, extended counts.
    const std::vector<QByteArray> objects{
        bytes({0xA7, 1, 2, 3, 4, 5, 6, 7}),
        bytes({0x11, 0xFF, 0xFE}),                                          // 65534 in 2 bytes, unsigned
        bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF}),                              // 4294967295 in 4 bytes, unsigned
        bytes({0x22, 0x3F, 0xC0, 0x00, 0x00}),                              // 1.5f
        bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}),  // 2^63, 16 bytes
        bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
        bytes({0x5F, 0x10, 0x0F}) + QByteArray("fifteen letters"),
        bytes({0x4F, 0x11, 0x00, 0x02}) + QByteArray("\x01\x02", 2),
    };
    ErrorPtr error;
    const Value value = parse(binary(objects), &error);
    ASSERT_TRUE(value.hasValue()) << error->localizedDescription().toStdString();
    expectIdentical(Value(ValueArray{Value::integer(65534), Value::integer(4294967295LL), Value(1.5),
                                     Value::unsignedInteger(9223372036854775808ULL), Value::integer(-2),
                                     Value(QStringLiteral("fifteen letters")), Value(QByteArray("\x01\x02", 2))}),
                    value);
}

TEST(PropertyListTest, CraftedBinaryIsRefused)
{
    const QByteArray good = binary({bytes({0xA1, 1}), bytes({0x09})});
    ASSERT_TRUE(parse(good).hasValue());
    const auto withTrailerByte = [&good](int index, int byte) {
        QByteArray data = good;
        data[data.size() - 32 + index] = static_cast<char>(byte);
        return data;
    };
    struct Row {
        const char* what;
        QByteArray data;
    } rows[] = {
        {"array containing itself", binary({bytes({0xA1, 0})})},
        {"two arrays containing each other", binary({bytes({0xA1, 1}), bytes({0xA2, 0x02, 0x00}), bytes({0x08})})},
        {"dictionary containing itself", binary({bytes({0xD1, 1, 0}), bytes({0x51, 'k'})})},
        {"reference out of range", binary({bytes({0xA1, 5})})},
        {"dictionary key not a string", binary({bytes({0xD1, 1, 1}), bytes({0x10, 1})})},
        {"null object", binary({bytes({0x00})})},
        {"unknown marker", binary({bytes({0x70})})},
        {"set", binary({bytes({0xC1, 1}), bytes({0x09})})},
        {"integer of 32 bytes", binary({bytes({0x15, 0, 0})})},
        {"integer beyond 64 bits", binary({bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})})},
        {"real of 2 bytes", binary({bytes({0x21, 0, 0})})},
        {"date of 4 bytes", binary({bytes({0x32, 0, 0, 0, 0})})},
        {"huge array count", binary({bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})})},
        {"huge dictionary count", binary({bytes({0xDF, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})})},
        {"huge data length", binary({bytes({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})})},
        {"huge string length", binary({bytes({0x6F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})})},
        {"count that is not an integer", binary({bytes({0x5F, 0x22, 0, 0, 0, 0})})},
        {"string running into the offset table", binary({bytes({0x55, 'a', 'b'})})},
        {"offset size 0", withTrailerByte(6, 0)},
        {"reference size 9", withTrailerByte(7, 9)},
        {"top object out of range", withTrailerByte(23, 2)},
        {"no objects", withTrailerByte(15, 0)},
        {"offset table inside the header", withTrailerByte(31, 2)},
        {"offset table past the end", withTrailerByte(31, 0xF0)},
        {"offset pointing at the trailer", [&good] {
             QByteArray data = good;
             data[data.size() - 34] = static_cast<char>(data.size() - 10);
             return data;
         }()},
        {"truncated", good.left(good.size() - 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expectCorrupt(row.data);
    }
}

// Each array holds the next one twice: 2^(levels + 1) - 1 values once every
// reference is counted, levels + 1 objects in the file.
QByteArray doublingArrays(int levels)
{
    std::vector<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects.push_back(bytes({0xA2, i + 1, i + 1}));
    objects.push_back(bytes({0x10, 7}));
    return binary(objects);
}

TEST(PropertyListTest, BinarySharedObjectsAreReadOnce)
{
    // 16 levels: 131071 values, within the limit, from 17 objects read once each.
    const Value value = parse(doublingArrays(16));
    ASSERT_TRUE(value.isArray());
    Value walk = value;
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(walk.count(), 2u);
        walk = walk.at(1);
    }
    expectIdentical(Value::integer(7), walk);
}

TEST(PropertyListTest, BinarySharedSubtreesThatMultiplyAreRefused)
{
    // 22 levels stand for 8.4 million values in 131 bytes, 60 levels for 2^61:
    // refused while reading, before anyone walks the result.
    for (int levels : {22, 60}) {
        SCOPED_TRACE(levels);
        const QByteArray data = doublingArrays(levels);
        ErrorPtr error;
        EXPECT_TRUE(parse(data, &error).isNone());
        if (!error) {
            ADD_FAILURE() << "no error";
            continue;
        }
        EXPECT_EQ(error->code(), PropertyListReadCorrupt);
        EXPECT_TRUE(error->localizedFailureReason().contains("stand for more than")) << data.size();
    }

    // Sharing leaves does not multiply: an array of 1.05 million references to
    // one integer stands for about as many values as the file has bytes.
    constexpr int count = 1050000;
    ASSERT_GT(count, static_cast<int>(platform::PropertyListExpandedValueFloor));
    QByteArray array = bytes({0xAF, 0x12, (count >> 24) & 0xFF, (count >> 16) & 0xFF, (count >> 8) & 0xFF, count & 0xFF});
    array.append(QByteArray(count, '\x01'));
    const Value big = parse(binary({array, bytes({0x10, 7})}, 0, 4, 1));
    ASSERT_TRUE(big.isArray());
    EXPECT_EQ(big.count(), std::size_t(count));
}

TEST(PropertyListTest, BinaryDepthLimitHoldsForSharedObjects)
{
    // A chain C1 = [], Ck = [Ck-1], read once from a shallow place: used again
    // lower down, its cached height must still count.
    const auto chainFile = [](int length, int firstUse, int secondUse) {
        // Object 0 is the top array [C(firstUse), C(secondUse)], object k is Ck;
        // two-byte references for chains over 255.
        std::vector<QByteArray> objects{bytes({0xA2, firstUse >> 8, firstUse & 0xFF, secondUse >> 8, secondUse & 0xFF})};
        objects.push_back(bytes({0xA0}));
        for (int k = 2; k <= length; ++k)
            objects.push_back(bytes({0xA1, (k - 1) >> 8, (k - 1) & 0xFF}));
        return binary(objects, 0, 2, 2);
    };
    // The top array is level 1, so C511 beneath it reaches level 512.
    EXPECT_TRUE(parse(chainFile(600, 200, 511)).hasValue());
    expectCorrupt(chainFile(600, 200, 512));
    expectCorrupt(chainFile(600, 300, 600));
}

QByteArray xmlWithDoctype(const QByteArray& doctype, const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "\n<plist version=\"1.0\">" + body + "</plist>\n";
}

TEST(PropertyListTest, XmlEntitiesAreRefused)
{
    const QByteArray appleDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
    // The usual document type, predefined entities and character references still read.
    EXPECT_EQ(parse(xmlWithDoctype(appleDoctype, "<string>a&lt;b&amp;&#67;&#x44;</string>")), Value("a<b&CD"));

    // 300 KB: one 4000-character entity referenced 100,000 times would be
    // 400 million characters.
    const QByteArray expansion =
        xmlWithDoctype("<!DOCTYPE plist [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>",
                       "<string>" + QByteArray("&e;").repeated(100000) + "</string>");
    ASSERT_GT(expansion.size(), 300000);
    struct Row {
        const char* what;
        QByteArray data;
    } rows[] = {
        {"entity expansion", expansion},
        {"external entity",
         xmlWithDoctype("<!DOCTYPE plist [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>", "<string>before&xxe;after</string>")},
        {"internal entity, unused", xmlWithDoctype("<!DOCTYPE plist [<!ENTITY e \"x\">]>", "<string>plain</string>")},
        {"parameter entity", xmlWithDoctype("<!DOCTYPE plist [<!ENTITY % p \"x\">]>", "<true/>")},
        {"undeclared entity in a string", xmlWithDoctype(appleDoctype, "<string>before&xxe;after</string>")},
        {"undeclared entity in a key", xmlWithDoctype(appleDoctype, "<dict><key>&k;</key><true/></dict>")},
        {"undeclared entity between elements", xmlWithDoctype(appleDoctype, "<array>&k;<true/></array>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorPtr error;
        EXPECT_TRUE(parse(row.data, &error).isNone());
        if (!error) {
            ADD_FAILURE() << "no error";
            continue;
        }
        EXPECT_EQ(error->code(), PropertyListReadCorrupt);
        EXPECT_TRUE(error->localizedFailureReason().contains("entit")) << error->localizedFailureReason().toStdString();
    }
}

TEST(PropertyListTest, XmlDepthLimit)
{
    const auto nested = [](int levels) {
        return xml(QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels));
    };
    EXPECT_TRUE(parse(nested(512)).hasValue());
    expectCorrupt(nested(513));
    // Far deeper input fails as fast, without building anything.
    expectCorrupt(nested(1000000));
}

TEST(PropertyListTest, KeyedArchiveUidsRoundTrip)
{
    const Value archive(ValueDictionary{
        {QStringLiteral("$top"),
         Value(ValueDictionary{{QStringLiteral("root"), Value(ValueDictionary{{QStringLiteral("CF$UID"), Value::integer(1)}})}})},
        {QStringLiteral("$objects"), Value(ValueArray{Value(QStringLiteral("$null")),
                                                      Value(ValueDictionary{{QStringLiteral("CF$UID"), Value::integer(70000)}})})},
    });
    const QByteArray data = platform::dataFromPropertyList(archive, PropertyListFormat::Binary, nullptr);
    expectIdentical(archive, parse(data));

    // Written as true UIDs: another reader sees them as such.
    plist_t node = nullptr;
    plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &node);
    ASSERT_NE(node, nullptr);
    plist_t uid = plist_access_path(node, 2, "$top", "root");
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(plist_get_node_type(uid), PLIST_UID);
    uint64_t uidValue = 0;
    plist_get_uid_val(uid, &uidValue);
    EXPECT_EQ(uidValue, 1u);
    plist_free(node);

    // A dictionary that only looks similar stays a dictionary.
    const Value lookalike(ValueDictionary{{QStringLiteral("CF$UID"), Value(QStringLiteral("1"))}});
    expectIdentical(lookalike, roundTrip(lookalike, PropertyListFormat::Binary));
}

// libplist, as an independent implementation, reads what we write and writes
// what we read (within its limits: whole-second dates between 1933 and 2069).
TEST(PropertyListTest, InteroperatesWithLibplist)
{
    const Value original = everyKind();

    const QByteArray ours = platform::dataFromPropertyList(original, PropertyListFormat::Binary, nullptr);
    plist_t node = nullptr;
    plist_from_bin(ours.constData(), static_cast<uint32_t>(ours.size()), &node);
    ASSERT_NE(node, nullptr);
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &text, &length);
    plist_free(node);
    ASSERT_NE(text, nullptr);
    const QByteArray theirXml(text, length);
    plist_to_xml_free(text);
    expectIdentical(original, parse(theirXml));

    const QByteArray ourXml = platform::dataFromPropertyList(original, PropertyListFormat::Xml, nullptr);
    node = nullptr;
    plist_from_xml(ourXml.constData(), static_cast<uint32_t>(ourXml.size()), &node);
    ASSERT_NE(node, nullptr);
    text = nullptr;
    plist_to_bin(node, &text, &length);
    plist_free(node);
    ASSERT_NE(text, nullptr) << ourXml.toStdString();
    const QByteArray theirBinary(text, length);
    plist_to_bin_free(text);
    expectIdentical(original, parse(theirBinary));
}

class PropertyListFileTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::plistdetail::setAtomicWriteFaultForTesting(std::nullopt); }

    // Everything in the folder, hidden files included: no temporary may be left behind.
    QStringList entries() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static void put(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    static mode_t permissions(const QString& path)
    {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

    static void expectUnderlyingPosixError(const ErrorPtr& error, int code)
    {
        const ErrorPtr underlying = error->underlyingError();
        ASSERT_TRUE(underlying);
        EXPECT_EQ(underlying->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(underlying->code(), code);
    }

    testsupport::TemporaryFolder folder;
};

TEST_F(PropertyListFileTest, ReadsBothForms)
{
    for (PropertyListFormat format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        const QString path = folder.filePath(QStringLiteral("prefs.plist"));
        ErrorPtr error;
        ASSERT_TRUE(platform::writePropertyListFile(everyKind(), path, format, &error));
        auto found = format == PropertyListFormat::Xml ? PropertyListFormat::Binary : PropertyListFormat::Xml;
        expectIdentical(everyKind(), platform::readPropertyListFile(path, &found, &error));
        EXPECT_EQ(found, format);
    }
}

TEST_F(PropertyListFileTest, ReadErrorsNameTheFile)
{
    struct Row {
        const char* what;
        QString path;
        std::int64_t code;
        int posixCode;  // 0 for none
    } rows[] = {
        {"missing", folder.filePath(QStringLiteral("missing.plist")), platform::CocoaError::FileReadNoSuchFile, ENOENT},
        {"missing folder", folder.filePath(QStringLiteral("nowhere/x.plist")), platform::CocoaError::FileReadNoSuchFile, ENOENT},
        {"a folder", folder.path(), platform::CocoaError::FileReadUnknown, EISDIR},
        {"corrupt", folder.filePath(QStringLiteral("corrupt.plist")), PropertyListReadCorrupt, 0},
        {"empty", folder.filePath(QStringLiteral("empty.plist")), PropertyListReadCorrupt, 0},
        // Refused unread: a pipe would block the open, an endless device never end the read.
        {"a pipe", folder.filePath(QStringLiteral("pipe.plist")), platform::CocoaError::FileReadUnknown, EINVAL},
        {"a link to an endless device", folder.filePath(QStringLiteral("zero.plist")),
         platform::CocoaError::FileReadUnknown, EINVAL},
    };
    put(folder.filePath(QStringLiteral("corrupt.plist")), xml("<dict><key>a</key></dict>"));
    put(folder.filePath(QStringLiteral("empty.plist")), QByteArray());
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.plist"))).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("zero.plist"))));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorPtr error;
        EXPECT_TRUE(platform::readPropertyListFile(row.path, nullptr, &error).isNone());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey), Value(row.path));
        EXPECT_TRUE(error->localizedDescription().contains(QFileInfo(row.path).fileName()))
            << error->localizedDescription().toStdString();
        if (row.posixCode != 0)
            expectUnderlyingPosixError(error, row.posixCode);
    }
}

TEST_F(PropertyListFileTest, UnreadableFileIsAPermissionError)
{
    const QString path = folder.filePath(QStringLiteral("secret.plist"));
    put(path, xml("<true/>"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    ErrorPtr error;
    {
        // As root the read runs as nobody, whom the mode keeps out.
        unprivilegedthread::UnprivilegedThread nobody;
        if (!nobody.usable())
            GTEST_SKIP() << nobody.reasonUnusable().toStdString();
        nobody.reachable(path, folder.path());
        EXPECT_TRUE(platform::readPropertyListFile(path, nullptr, &error).isNone());
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::FileReadNoPermission);
    expectUnderlyingPosixError(error, EACCES);
}

TEST_F(PropertyListFileTest, AtomicWriteSetsPermissions)
{
    // A new file is 0644 whatever the umask; an existing file keeps its bits.
    const mode_t previousMask = ::umask(077);
    const QString fresh = folder.filePath(QStringLiteral("new.plist"));
    EXPECT_TRUE(platform::writeFileAtomically(fresh, "one", nullptr));
    ::umask(previousMask);
    EXPECT_EQ(permissions(fresh), 0644u);

    const QString existing = folder.filePath(QStringLiteral("existing.plist"));
    for (mode_t mode : {0600, 0640, 0755}) {
        put(existing, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), mode), 0);
        ErrorPtr error;
        EXPECT_TRUE(platform::writeFileAtomically(existing, "new", &error));
        EXPECT_EQ(permissions(existing), mode);
        EXPECT_EQ(contents(existing), "new");
    }
    EXPECT_EQ(entries(), QStringList({QStringLiteral("existing.plist"), QStringLiteral("new.plist")}));
}

TEST_F(PropertyListFileTest, AtomicWriteReplacesTheTargetOfASymbolicLink)
{
    const QString target = folder.filePath(QStringLiteral("real.plist"));
    const QString link = folder.filePath(QStringLiteral("link.plist"));
    put(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(platform::writeFileAtomically(link, "new", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(entries().size(), 2);
}

TEST_F(PropertyListFileTest, FailedWritesLeaveTheDestinationAlone)
{
    using platform::plistdetail::AtomicWriteStep;
    struct Row {
        const char* what;
        AtomicWriteStep step;
        int posixCode;
        std::int64_t code;
    } rows[] = {
        {"no permission in the folder", AtomicWriteStep::CreateTemporary, EACCES, platform::CocoaError::FileWriteNoPermission},
        {"read-only file system", AtomicWriteStep::CreateTemporary, EROFS, platform::CocoaError::FileWriteNoPermission},
        {"disk full while writing", AtomicWriteStep::Write, ENOSPC, platform::CocoaError::FileWriteOutOfSpace},
        {"quota exceeded while writing", AtomicWriteStep::Write, EDQUOT, platform::CocoaError::FileWriteOutOfSpace},
        {"I/O error on flush", AtomicWriteStep::Sync, EIO, platform::CocoaError::FileWriteUnknown},
        {"disk full on flush", AtomicWriteStep::Sync, ENOSPC, platform::CocoaError::FileWriteOutOfSpace},
        {"rename refused", AtomicWriteStep::Rename, EBUSY, platform::CocoaError::FileWriteUnknown},
    };
    const QString path = folder.filePath(QStringLiteral("keep.plist"));
    put(path, "original");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::plistdetail::setAtomicWriteFaultForTesting(platform::plistdetail::AtomicWriteFault{row.step, row.posixCode});
        ErrorPtr error;
        EXPECT_FALSE(platform::writePropertyListFile(Value(true), path, PropertyListFormat::Xml, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey), Value(path));
        expectUnderlyingPosixError(error, row.posixCode);
        EXPECT_EQ(contents(path), "original");
        EXPECT_EQ(entries(), QStringList{QStringLiteral("keep.plist")});
    }
}

TEST_F(PropertyListFileTest, WritingWhereNoFileCanBeFails)
{
    struct Row {
        const char* what;
        QString path;
        int posixCode;
    } rows[] = {
        {"missing folder", folder.filePath(QStringLiteral("nowhere/x.plist")), ENOENT},
        {"a folder in the way", folder.filePath(QStringLiteral("sub")), EISDIR},
    };
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorPtr error;
        EXPECT_FALSE(platform::writeFileAtomically(row.path, "data", &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), platform::CocoaError::FileWriteUnknown);
        EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey), Value(row.path));
        expectUnderlyingPosixError(error, row.posixCode);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("sub")});
    }
    // Unwritable values never reach the disk.
    ErrorPtr error;
    EXPECT_FALSE(platform::writePropertyListFile(Value::null(), folder.filePath(QStringLiteral("null.plist")),
                                                 PropertyListFormat::Binary, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListWriteInvalid);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("sub")});
}

TEST_F(PropertyListFileTest, FolderWithoutWritePermissionIsAPermissionError)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("locked")));
    const QString locked = folder.filePath(QStringLiteral("locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    ErrorPtr error;
    {
        // As root the write runs as nobody, whom the mode keeps out.
        unprivilegedthread::UnprivilegedThread nobody;
        if (!nobody.usable()) {
            ::chmod(QFile::encodeName(locked).constData(), 0755);
            GTEST_SKIP() << nobody.reasonUnusable().toStdString();
        }
        nobody.reachable(locked, folder.path());
        EXPECT_FALSE(platform::writeFileAtomically(locked + QStringLiteral("/x.plist"), "data", &error));
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::FileWriteNoPermission);
    expectUnderlyingPosixError(error, EACCES);
}

// Mutated property lists must give a value or a corrupt-data error, never a
// crash, a hang or neither. Deterministic: the same seed every run.
TEST(PropertyListTest, MutatedInputNeverCrashes)
{
    // Hundreds of expected failures would flood the log.
    QLoggingCategory::setFilterRules(QStringLiteral("varnel.platform.plist.debug=false"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });

    ValueArray rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(Value(ValueDictionary{{QStringLiteral("id"), Value::integer(i * 1000003)},
                                             {QStringLiteral("when"), Value(Date(1e8 + i * 0.25))},
                                             {QStringLiteral("name"), Value(QStringLiteral("row \u00e9 %1").arg(i))}}));
    const Value seedValues[] = {everyKind(), Value(ValueDictionary{{QStringLiteral("rows"), Value(rows)}})};
    std::vector<QByteArray> seeds;
    for (const Value& value : seedValues) {
        for (PropertyListFormat format : {PropertyListFormat::Xml, PropertyListFormat::Binary})
            seeds.push_back(platform::dataFromPropertyList(value, format, nullptr));
    }

    std::mt19937 random(20240611);
    const auto below = [&random](qsizetype bound) {
        return static_cast<qsizetype>(std::uniform_int_distribution<std::int64_t>(0, std::max<qsizetype>(bound, 1) - 1)(random));
    };
    int values = 0;
    int errors = 0;
    const auto check = [&](const QByteArray& data, const std::string& how) {
        ErrorPtr error;
        const Value value = platform::propertyListFromData(data, nullptr, &error);
        if (value.hasValue()) {
            EXPECT_FALSE(error) << how;
            ++values;
            return;
        }
        ASSERT_TRUE(error) << how << ": neither a value nor an error";
        EXPECT_EQ(error->code(), PropertyListReadCorrupt) << how;
        ++errors;
    };

    for (std::size_t s = 0; s < seeds.size(); ++s) {
        const QByteArray& seed = seeds[s];
        ASSERT_FALSE(seed.isEmpty());
        const std::string name = "seed " + std::to_string(s);
        for (qsizetype cut = 0; cut < seed.size(); cut += 1 + seed.size() / 60)
            check(seed.left(cut), name + " cut at " + std::to_string(cut));
        for (int round = 0; round < 150; ++round) {
            QByteArray data = seed;
            switch (round % 4) {
            case 0: {
                // Byte flips; for binary, half of them in the trailer and offset table.
                const int flips = 1 + round % 3;
                for (int f = 0; f < flips; ++f) {
                    const bool tail = data.startsWith("bplist00") && f % 2 == 0;
                    const qsizetype at = tail ? data.size() - 1 - below(48) : below(data.size());
                    data[at] = static_cast<char>(data[at] ^ (1 + below(255)));
                }
                break;
            }
            case 1:
                data.insert(below(data.size() + 1), static_cast<char>(below(256)));
                break;
            case 2: {
                const qsizetype from = below(data.size());
                const qsizetype length = 1 + below(std::min<qsizetype>(64, data.size() - from));
                data.insert(below(data.size() + 1), seed.mid(from, length));
                break;
            }
            case 3: {
                const qsizetype at = below(data.size());
                data.remove(at, 1 + below(std::min<qsizetype>(16, data.size() - at)));
                break;
            }
            }
            check(data, name + " round " + std::to_string(round));
        }
    }
    // Both outcomes occur, or the mutations are not exercising the parsers.
    EXPECT_GT(values, 0);
    EXPECT_GT(errors, 0);
}

} // namespace
