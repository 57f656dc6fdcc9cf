#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "support/TestSupport.h"

#include "ArchiveTestClasses.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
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

// Whole reals of 32 bits are written as integers, all others in full; a real
// outside the 32-bit range (or NaN) is never cast to an integer on the way.
TEST(TypedStreamArchiverTest, RealsBeyond32BitsAreWrittenInFull)
{
    const auto archived = [](const char* type, double real) {
        TypedStreamArchiver archiver;
        archiver.encodeValuesOfObjCTypes(type, {Value(real)});
        ErrorPtr error;
        const QByteArray bytes = archiver.encodedData(&error);
        EXPECT_EQ(error, nullptr);
        return bytes;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, double>> rows = {
        {"d", 3e9},           {"d", -3e9},        {"d", 2147483648.0}, {"d", -2147483649.0},
        {"d", 2147483647.0},  {"d", -2147483648.0}, {"d", 1e19},       {"d", -1e300},
        {"d", infinity},      {"d", -infinity},   {"d", std::nan("")}, {"d", -0.0},
        {"d", 0.5},           {"f", 3e9},         {"f", -3e9},         {"f", 2147483647.0},
        {"f", infinity},      {"f", std::nan("")}, {"f", -0.0},        {"f", 7.0},
    };
    for (const auto& [type, real] : rows) {
        SCOPED_TRACE(std::string(type) + " " + std::to_string(real));
        TypedStreamUnarchiver unarchiver(archived(type, real));
        const Value back = unarchiver.decodeValueOfObjCType(type);
        ASSERT_FALSE(unarchiver.hasFailed()) << unarchiver.failureReason().toStdString();
        const double expected = type[0] == 'f' ? double(float(real)) : real;
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(back.toDouble()));
        else
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back.toDouble()), std::bit_cast<std::uint64_t>(expected));
    }
    // The ends of the 32-bit range take an integer's five bytes; one beyond, a double's nine.
    EXPECT_EQ(archived("d", 2147483647.0).size() + 4, archived("d", 2147483648.0).size());
    EXPECT_EQ(archived("d", -2147483648.0).size() + 4, archived("d", -2147483649.0).size());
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
