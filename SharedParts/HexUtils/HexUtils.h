#pragma once

// Hexadecimal text for bytes and numbers, and back. Output is upper case;
// input accepts "0123456789abcdefABCDEF". All functions are pure and safe on
// any thread.

#include "Platform/Foundation/CharacterSet.h"

#include <QtCore/QByteArray>
#include <QtCore/QChar>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
class Value;
}

using platform::CharacterSetPredicate;

// ---- Strings

// Membership in "0123456789abcdefABCDEF".
const CharacterSetPredicate& hexCharacterSet();

// The bytes as upper-case hexadecimal, high four bits first. With padInterval
// n >= 0 the bytes are grouped by 2^n and a blank follows every complete group
// (so a length that is a multiple of the group size ends in a blank); a negative
// padInterval means no grouping. The "0x" prefix does not count toward groups.
QString hexStringWithBytes(const void* bytes, std::uint32_t length, std::int32_t padInterval = -1,
                           bool prepend0x = false);

// The bytes that hexadecimal text writes. A leading "0x" (lower-case x) and all
// white space are ignored; with padding an odd number of digits gets a leading
// "0". On failure nullopt, with the reason in *errorDescription when given
// (which is cleared on success).
std::optional<QByteArray> hexStringDataWithPadding(const QString& string, bool padding,
                                                   QString* errorDescription = nullptr);
std::optional<QByteArray> hexStringData(const QString& string);

// Exactly 16 hexadecimal digits read as a big-endian unsigned number. Other
// text throws an internal-inconsistency platform::Exception with the reason
// "Improper hex data length for 64 bit value".
std::uint64_t hexStringUnsignedLongLong(const QString& string);

// The string without, or with only, the UTF-16 units in the set.
QString stringByDeletingCharactersInSet(const QString& string, const CharacterSetPredicate& set);
QString stringByKeepingCharactersInSet(const QString& string, const CharacterSetPredicate& set);

// ---- Data

// Two upper-case digits per byte, no separators, no prefix.
QString hexString(const QByteArray& data);

// The differences between a and b: a line "Length of data differs: %d != %d\n"
// when the lengths differ, then one line per maximal run of differing bytes
// within the shorter length: "{0x<start>, <length>}: 0x<a> -> 0x<b>\n", or,
// for a run that reaches the end of the compared bytes, the same without the
// "0x" before the byte texts. Empty when the data are equal.
QString diffWithData(const QByteArray& a, const QByteArray& b);

// ---- Numbers

// A number's bytes in hexadecimal, chosen by the kind the value keeps:
//   Int16, UInt16        the 2 bytes, most significant first (4 digits);
//   Int32, UInt32        the low 32 bits, most significant first (8 digits);
//   Int64, UInt64        the 8 bytes, most significant first (16 digits);
//   Float                the float's 4 bytes little-endian (its memory order);
//   Double               the double's 8 bytes little-endian (its memory order);
//   Int8, UInt8, Boolean and every value that is not a number: a null QString.
QString hexString(const platform::Value& number);
