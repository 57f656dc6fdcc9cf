#pragma once

// Additions the foundation library makes to numbers (number Values):
// integers read from raw bytes, sums, and tests of a number's kind.

#include "Platform/Foundation/ByteOrder.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>

// The one integer that fills the data, in the given byte order (Unknown counts
// as not the host's, so its bytes are reversed): 1 byte gives an 8-bit
// number, 2 a 16-bit, 4 a 32-bit (a signed one widened to a 64-bit integer)
// and 8 a 64-bit number, signed or unsigned as asked; any other length gives None.
platform::Value numberWithData(const QByteArray& data, bool isSigned, platform::ByteOrder byteOrder);
// A double holding the sum of the two numbers' double values.
platform::Value numberByAddingNumber(const platform::Value& number, const platform::Value& other);
// Whether the value is a boolean, not merely a number that is 0 or 1.
bool isBool(const platform::Value& number);
// Whether the value is a float or a double.
bool isFloat(const platform::Value& number);
