#pragma once

// Base64 with a caller's 64-character alphabet. With the standard alphabet it
// is RFC 4648 base64; the identifier alphabet ("%" in place of "/") makes the
// system's 22-character unique identifiers. Decoding is lenient: bytes that
// are not digits of the table (padding, line breaks, blanks, anything else)
// are skipped wherever they stand, and padding is optional. All functions are
// pure (but for the new UUIDs) and safe on any thread.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <array>
#include <cstdint>

// One entry per byte value of the text: the 6-bit value of that byte as a
// digit, or ZRBase64NotADigit.
using ZRBase64DecodingTable = std::array<std::uint8_t, 256>;
inline constexpr std::uint8_t ZRBase64NotADigit = 65;

// The 64-character alphabet in `alphabet` (entry v is the character for value
// v), "=" padding; with lineBreaks, CR LF after every 64 characters that more
// text follows. An alphabet that is not 64 characters long throws an
// invalid-argument platform::Exception.
QByteArray ZRBase64Encode(QByteArrayView bytes, bool lineBreaks, QByteArrayView alphabet);
// Table entries other than 0...63 count as non-digits. A last group of 2 or 3
// digits gives 1 or 2 bytes; a lone last digit gives nothing.
QByteArray ZRBase64Decode(QByteArrayView text, const ZRBase64DecodingTable& table);

// The table that inverts an alphabet; bytes outside it map to ZRBase64NotADigit.
ZRBase64DecodingTable ZRBase64MakeDecodingTable(QByteArrayView alphabet);

// "A...Za...z0...9+/" and its table.
const char* standardBase64LookupString();
const ZRBase64DecodingTable& standardBase64DecodingTable();
// "A...Za...z0...9+%" and its table.
const char* identifierBase64LookupString();
const ZRBase64DecodingTable& identifierBase64DecodingTable();

// The 16 bytes of a new random UUID, in the byte order of its text form.
QByteArray UUIDData();

// The string's bytes decoded with the table. Characters outside ASCII are
// skipped like any other non-digit; an empty string gives empty data.
QByteArray dataFromBase64String(const QString& string, const ZRBase64DecodingTable& table);
QByteArray dataFromBase64String(const QString& string);

// The bytes encoded with the alphabet, line breaks on.
QString base64EncodedStringUsingLookupString(const QByteArray& data, QByteArrayView alphabet);
QString base64EncodedString(const QByteArray& data);

// A 22-character unique identifier: 16 bytes encoded with the identifier
// alphabet, cut to 22 characters (which drops exactly the padding "=="). The
// first form makes it of a new UUID; the second of given UUID bytes, which must
// be 16 (else an invalid-argument platform::Exception).
QString uniqueIdentifier22();
QString uniqueIdentifier22(const QByteArray& uuidBytes);
