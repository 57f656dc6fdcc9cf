#pragma once

// How a value of a scalar kind is bound to an SQLite parameter, the one way
// the database stores it: none and null as NULL, booleans as 0 or 1, integers
// as 64-bit integers, floating-point numbers as REAL and dates as REAL
// seconds since the reference date. Shared by SqliteStatement and the object
// store's in-place row binding; each handles text and data itself, because
// they keep the bytes alive differently, and words its own refusals.

#include "Platform/Foundation/Value.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform::sqlitebind {

enum class Scalar {
    Bound,       // *rc holds SQLite's answer
    NotScalar,   // text, data or a collection: the caller's to bind
    TooLarge,    // an unsigned integer above the largest signed 64-bit one
    NotANumber,  // NaN, which SQLite would store as NULL
};

inline Scalar bindScalar(sqlite3_stmt* statement, int parameter, const Value& value, int* rc)
{
    switch (value.kind()) {
    case Value::Kind::None:
    case Value::Kind::Null:
        *rc = sqlite3_bind_null(statement, parameter);
        return Scalar::Bound;
    case Value::Kind::Boolean:
        *rc = sqlite3_bind_int64(statement, parameter, value.toBool() ? 1 : 0);
        return Scalar::Bound;
    case Value::Kind::Integer:
        if (isSigned(value.integerKind())) {
            *rc = sqlite3_bind_int64(statement, parameter, value.toInt64());
        } else {
            const std::uint64_t v = value.toUInt64();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Scalar::TooLarge;
            *rc = sqlite3_bind_int64(statement, parameter, static_cast<std::int64_t>(v));
        }
        return Scalar::Bound;
    case Value::Kind::Float:
    case Value::Kind::Double:
    case Value::Kind::Date: {
        const double v = value.isDate() ? value.toDate().timeIntervalSinceReferenceDate() : value.toDouble();
        if (std::isnan(v))
            return Scalar::NotANumber;
        *rc = sqlite3_bind_double(statement, parameter, v);
        return Scalar::Bound;
    }
    case Value::Kind::String:
    case Value::Kind::Data:
    case Value::Kind::Array:
    case Value::Kind::Dictionary:
    case Value::Kind::Set:
    case Value::Kind::Object:
        return Scalar::NotScalar;
    }
    return Scalar::NotScalar;
}

} // namespace platform::sqlitebind
