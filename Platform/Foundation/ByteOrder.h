#pragma once

// Byte orders as the platform numbered them (its 64-bit byte-order argument).

#include <bit>
#include <cstdint>

namespace platform {

enum class ByteOrder : std::int64_t { Unknown = 0, LittleEndian = 1, BigEndian = 2 };

// The order of the machine the program runs on.
constexpr ByteOrder hostByteOrder()
{
    return std::endian::native == std::endian::little ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
}

} // namespace platform
