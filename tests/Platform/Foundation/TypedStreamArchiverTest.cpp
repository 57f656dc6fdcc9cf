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

using archivetest::hex;

Value roundTrip(const Value& value)
{
    return archivetest::archiveRoundTrip<TypedStreamArchiver, TypedStreamUnarchiver>(value);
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
        Value(ValueArray{Value(true), Value(false), Value(true), Value(false)}),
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
        {"values nested too deep", archivetest::nestedArrayValue(300), "nested deeper than 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        archivetest::expectArchivingFails<TypedStreamArchiver>(c.value, c.reasonPart);
    }
}

} // namespace typedstreamarchivertest
