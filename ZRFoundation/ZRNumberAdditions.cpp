#include "ZRFoundation/ZRNumberAdditions.h"

#include <algorithm>
#include <array>
#include <cstring>

using platform::IntegerKind;
using platform::Value;

namespace {

template <class T>
T integerFromBytes(const QByteArray& data, bool reverse)
{
    std::array<char, sizeof(T)> bytes{};
    std::copy_n(data.constData(), sizeof(T), bytes.begin());
    if (reverse)
        std::reverse(bytes.begin(), bytes.end());
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

} // namespace

Value numberWithData(const QByteArray& data, bool isSigned, platform::ByteOrder byteOrder)
{
    const bool reverse = byteOrder != platform::hostByteOrder();
    switch (data.size()) {
    case 1:
        return isSigned ? Value::integer(static_cast<std::int8_t>(data[0]), IntegerKind::Int8)
                        : Value::unsignedInteger(static_cast<std::uint8_t>(data[0]), IntegerKind::UInt8);
    case 2:
        return isSigned ? Value::integer(integerFromBytes<std::int16_t>(data, reverse), IntegerKind::Int16)
                        : Value::unsignedInteger(integerFromBytes<std::uint16_t>(data, reverse), IntegerKind::UInt16);
    case 4:
        return isSigned ? Value::integer(integerFromBytes<std::int32_t>(data, reverse), IntegerKind::Int64)
                        : Value::unsignedInteger(integerFromBytes<std::uint32_t>(data, reverse), IntegerKind::UInt32);
    case 8:
        return isSigned ? Value::integer(integerFromBytes<std::int64_t>(data, reverse), IntegerKind::Int64)
                        : Value::unsignedInteger(integerFromBytes<std::uint64_t>(data, reverse), IntegerKind::UInt64);
    default:
        return Value();
    }
}

Value numberByAddingNumber(const Value& number, const Value& other)
{
    return Value(number.toDouble() + other.toDouble());
}

bool isBool(const Value& number)
{
    return number.kind() == Value::Kind::Boolean;
}

bool isFloat(const Value& number)
{
    return number.isReal();
}
