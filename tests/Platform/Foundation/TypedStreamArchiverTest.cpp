#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "support/TestSupport.h"

#include "ArchiveTestClasses.h"

#include <gtest/gtest.h>

#include <limits>

using platform::ErrorPtr;
using platform::TypedStreamArchiver;
using platform::TypedStreamUnarchiver;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace typedstreamarchivertest {

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

QByteArray text(const char* characters)
{
    return QByteArray(characters);
}

Value roundTrip(const Value& value)
{
    ErrorPtr error;
    const QByteArray bytes = TypedStreamArchiver::archivedData(value, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->localizedDescription().toStdString() : std::string());
    const Value back = TypedStreamUnarchiver::unarchiveObject(bytes, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->localizedDescription().toStdString() : std::string());
    return back;
}

} // namespace typedstreamarchivertest

using namespace typedstreamarchivertest;

TEST(TypedStreamArchiverTest, SmartAlbumDescriptionIsWrittenByteForByte)
{
    ValueDictionary album;
    album[QStringLiteral("matchAllFilters")] = Value(true);
    album[QStringLiteral("activeFilterBar")] = Value(true);
    album[QStringLiteral("keepRollsTogether")] = Value(false);
    album[QStringLiteral("filterArrayData")] = Value(hex("01 02"));

    // "obj n" and "str n" are the reference numbers of the definitions.
    const QByteArray expected =
        hex("04 0B") + text("streamtyped") + hex("81 E8 03")
        + hex("84 01 40")                                                      // str0 "@"
        + hex("84 84 84 0C") + text("NSDictionary") + hex("00")               // obj0, class obj1, str1
        + hex("84 84 08") + text("NSObject") + hex("00 85")                   // obj2, str2
        + hex("84 01 69 04")                                                   // str3 "i": 4 entries
        + hex("92 84 84 84 08") + text("NSString") + hex("01 94")             // obj3, class obj4, str4
        + hex("84 01 2B 0F") + text("activeFilterBar") + hex("86")            // str5 "+"
        + hex("92 84 84 84 08") + text("NSNumber") + hex("00")                // obj5, class obj6, str6
        + hex("84 84 07") + text("NSValue") + hex("00 94")                    // obj7, str7
        + hex("84 01 2A 84 84 01 63 9B 01 86")                                 // str8 "*", obj8 "c" (str9); 1
        + hex("92 84 96 97 0F") + text("filterArrayData") + hex("86")         // obj9
        + hex("92 84 84 84 06") + text("NSData") + hex("00 94")               // obj10, class obj11, str10
        + hex("95 02 84 04") + text("[2c]") + hex("01 02 86")                 // str11 "[2c]"
        + hex("92 84 96 97 11") + text("keepRollsTogether") + hex("86")       // obj12
        + hex("92 84 98 9A 84 9B 9B 00 86")                                    // obj13, obj14; 0
        + hex("92 84 96 97 0F") + text("matchAllFilters") + hex("86")         // obj15
        + hex("92 84 98 9A 84 9B 9B 01 86")                                    // obj16, obj17; 1
        + hex("86");

    ErrorPtr error;
    const QByteArray bytes = TypedStreamArchiver::archivedData(Value(album), &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
    EXPECT_EQ(TypedStreamUnarchiver::unarchiveObject(bytes, &error), Value(album));
}

TEST(TypedStreamArchiverTest, ValuesReadBackEqualWithTheirKinds)
{
    using platform::IntegerKind;
    const std::vector<Value> values = {
        Value(QStringLiteral("caf\u00e9 \U0001F4F7")),
        Value(QString()),
        Value(true),
        Value(false),
        Value::integer(-111, IntegerKind::Int16),  // the largest negative that needs two bytes
        Value::integer(-110, IntegerKind::Int32),  // the smallest that fits one
        Value::integer(127, IntegerKind::Int32),
        Value::integer(128, IntegerKind::Int32),
        Value::integer(-32769, IntegerKind::Int32),
        Value::integer(std::numeric_limits<std::int32_t>::min(), IntegerKind::Int64),
        Value::unsignedInteger(std::numeric_limits<std::uint32_t>::max(), IntegerKind::UInt32),
        Value::integer(-7, IntegerKind::Int8),
        Value::unsignedInteger(200, IntegerKind::UInt8),
        Value::unsignedInteger(65535, IntegerKind::UInt16),
        Value(0.5f),
        Value(3.0),
        Value(-0.0),
        Value(1e300),
        Value(QByteArray()),
        Value(hex("00 FF 80 86")),
        Value(platform::Date(123456789.25)),
        Value::null(),
        Value(ValueArray{}),
        Value(ValueArray{Value(ValueArray{Value(1)}), Value(ValueDictionary{{QStringLiteral("a"), Value("b")}})}),
    };
    for (const Value& value : values) {
        SCOPED_TRACE(value.description().toStdString());
        const Value back = roundTrip(value);
        EXPECT_EQ(back, value);
        EXPECT_EQ(back.kind(), value.kind());
        if (value.kind() == Value::Kind::Integer) {
            EXPECT_EQ(back.integerKind(), value.integerKind());
        }
    }
}

TEST(TypedStreamArchiverTest, CodedObjectsReadBackAndRepeatsStayOneObject)
{
    const auto keys = std::make_shared<archivetest::KeyList>(hex("00 00 00 01 00 00 00 07"));
    const auto color = platform::Color::calibratedRGB(0.4, 0.25, 1.0, 0.5);
    TypedStreamUnarchiver unarchiver(
        TypedStreamArchiver::archivedData(Value(ValueArray{Value(keys), Value(keys), Value(color)}), nullptr));
    unarchiver.setAllowedClasses({&archivetest::KeyList::staticClass(), &platform::Color::staticClass()});
    ErrorPtr error;
    const Value back = unarchiver.decodeRootObject(&error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    ASSERT_EQ(back.count(), 3u);
    const auto first = back.at(0).objectAs<archivetest::KeyList>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->keyList(), keys->keyList());
    EXPECT_EQ(back.at(1).object(), back.at(0).object());
    const auto colorBack = back.at(2).objectAs<platform::Color>();
    ASSERT_TRUE(colorBack);
    EXPECT_EQ(colorBack->space(), platform::Color::Space::CalibratedRGB);
    EXPECT_FLOAT_EQ(colorBack->components()[0], 0.4f);
    EXPECT_EQ(colorBack->components()[3], 0.5);
}

TEST(TypedStreamArchiverTest, UnwritableValuesFailTheWholeArchive)
{
    Value deep(ValueArray{});
    for (int i = 0; i < 300; ++i)
        deep = Value(ValueArray{deep});
    struct Case {
        const char* name;
        Value value;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"a set", Value(platform::ValueSet{Value(1)}), "cannot be written"},
        {"a 64-bit number beyond 32 bits", Value(ValueArray{Value(1), Value::integer(1LL << 40)}), "does not fit"},
        {"an object of an unarchived class", Value(std::make_shared<platform::Object>()), "cannot be encoded"},
        {"a keyed-only class", Value(std::make_shared<archivetest::IDList>()), "cannot hold a value for key IDs"},
        {"values nested too deep", deep, "nested deeper than 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedStreamArchiver archiver;
        archiver.encodeObject(c.value);
        ErrorPtr error;
        EXPECT_TRUE(archiver.encodedData(&error).isEmpty());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), platform::CoderError::InvalidValue);
        EXPECT_TRUE(archiver.failureReason().contains(QLatin1String(c.reasonPart))) << archiver.failureReason().toStdString();
    }
}
