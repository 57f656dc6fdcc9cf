#include "ZRFoundation/ZRNumberAdditions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::ByteOrder;
using platform::IntegerKind;
using platform::Value;

namespace {

TEST(NumberWithData, readsOneIntegerInTheGivenOrder)
{
    const struct {
        QByteArray bytes;
        bool isSigned;
        ByteOrder order;
        Value expected;
        IntegerKind kind;
    } cases[] = {
        {QByteArray("\x01\x02", 2), false, ByteOrder::BigEndian, Value(258), IntegerKind::UInt16},
        {QByteArray("\x01\x02", 2), false, ByteOrder::LittleEndian, Value(513), IntegerKind::UInt16},
        // Unknown is not the host's order, so the bytes are reversed.
        {QByteArray("\x01\x02", 2), false, ByteOrder::Unknown, Value(258), IntegerKind::UInt16},
        {QByteArray("\xFF\xFE", 2), true, ByteOrder::BigEndian, Value(-2), IntegerKind::Int16},
        {QByteArray("\xFF\xFF\xFF\xFE", 4), true, ByteOrder::BigEndian, Value(-2), IntegerKind::Int64},
        {QByteArray("\xFF\xFF\xFF\xFE", 4), false, ByteOrder::BigEndian, Value(4294967294u), IntegerKind::UInt32},
        {QByteArray("\xFE\xFF\xFF\xFF", 4), true, ByteOrder::LittleEndian, Value(-2), IntegerKind::Int64},
        {QByteArray("\xFF", 1), true, ByteOrder::BigEndian, Value(-1), IntegerKind::Int8},
        {QByteArray("\xFF", 1), false, ByteOrder::LittleEndian, Value(255), IntegerKind::UInt8},
        {QByteArray("\x80\x00\x00\x00\x00\x00\x00\x01", 8), true, ByteOrder::BigEndian,
         Value(std::int64_t(INT64_MIN + 1)), IntegerKind::Int64},
        {QByteArray("\x80\x00\x00\x00\x00\x00\x00\x01", 8), false, ByteOrder::BigEndian,
         Value(std::uint64_t(0x8000000000000001ULL)), IntegerKind::UInt64},
    };
    for (const auto& c : cases) {
        const Value number = numberWithData(c.bytes, c.isSigned, c.order);
        EXPECT_EQ(number, c.expected) << c.bytes.toHex().constData();
        EXPECT_EQ(number.integerKind(), c.kind) << c.bytes.toHex().constData();
    }
}

TEST(NumberWithData, otherLengthsGiveNothing)
{
    for (const int length : {0, 3, 5, 6, 7, 9, 16})
        EXPECT_TRUE(numberWithData(QByteArray(length, '\x01'), true, ByteOrder::BigEndian).isNone()) << length;
}

TEST(NumberKinds, boolAndFloatTestsLookAtTheKindNotTheValue)
{
    EXPECT_TRUE(isBool(Value(true)));
    EXPECT_TRUE(isBool(Value(false)));
    EXPECT_FALSE(isBool(Value(1)));
    EXPECT_FALSE(isBool(Value(0)));
    EXPECT_TRUE(isFloat(Value(1.0)));
    EXPECT_TRUE(isFloat(Value(1.5f)));
    EXPECT_FALSE(isFloat(Value(1)));
    EXPECT_FALSE(isFloat(Value(true)));

    const Value sum = numberByAddingNumber(Value(1), Value(2.5));
    EXPECT_EQ(sum, Value(3.5));
    EXPECT_EQ(sum.kind(), Value::Kind::Double);
}

} // namespace
