#pragma once

// What the typed-stream reader and writer share; not part of the public
// interface.

#include <QtCore/QByteArray>

#include <bit>
#include <cstdint>
#include <type_traits>

namespace platform::typedstream {

inline constexpr std::uint8_t StreamVersion = 4;
inline constexpr std::int64_t SystemVersion = 1000;
inline const QByteArray LittleEndianSignature = QByteArrayLiteral("streamtyped");
inline const QByteArray BigEndianSignature = QByteArrayLiteral("typedstream");

// Bytes from -128 to -111 are tags; the others are small integers.
inline constexpr std::int8_t TagInteger2 = -127;
inline constexpr std::int8_t TagInteger4 = -126;
inline constexpr std::int8_t TagFloat = -125;
inline constexpr std::int8_t TagNew = -124;
inline constexpr std::int8_t TagNil = -123;
inline constexpr std::int8_t TagEndOfObject = -122;
inline constexpr std::int8_t LastTag = -111;
// The first string or object defined is referred to as -110, the next as -109, ...
inline constexpr std::int64_t FirstReference = -110;

// Type encodings nested deeper than this ("[2[2[2i]]]") are refused, so that
// reading them cannot exhaust the stack.
inline constexpr int MaximumTypeNesting = 32;

template <class T>
T byteSwapped(T value)
{
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    U swapped = 0;
    for (unsigned i = 0; i < sizeof(T); ++i) {
        swapped = static_cast<U>((swapped << 8) | (bits & 0xFF));
        bits = static_cast<U>(bits >> 8);
    }
    return static_cast<T>(swapped);
}

// The length of the one complete type encoding at `at` ("i", "[4c]",
// "{pt=ff}"), or 0 when it is malformed or nested too deep.
inline qsizetype typeEncodingLength(const QByteArray& types, qsizetype at, int nesting = 0)
{
    if (at >= types.size() || nesting > MaximumTypeNesting)
        return 0;
    const char c = types[at];
    if (c == '[') {
        qsizetype i = at + 1;
        while (i < types.size() && types[i] >= '0' && types[i] <= '9')
            ++i;
        if (i == at + 1)
            return 0;
        const qsizetype element = typeEncodingLength(types, i, nesting + 1);
        if (element == 0 || i + element >= types.size() || types[i + element] != ']')
            return 0;
        return i + element + 1 - at;
    }
    if (c == '{') {
        qsizetype i = at + 1;
        while (i < types.size() && types[i] != '=' && types[i] != '}')
            ++i;
        if (i >= types.size())
            return 0;
        if (types[i] == '=')
            ++i;
        while (i < types.size() && types[i] != '}') {
            const qsizetype field = typeEncodingLength(types, i, nesting + 1);
            if (field == 0)
                return 0;
            i += field;
        }
        if (i >= types.size())
            return 0;
        return i + 1 - at;
    }
    static constexpr char simple[] = "cCsSiIlLqQfdB*@#:+";
    for (const char s : simple) {
        if (s != '\0' && s == c)
            return 1;
    }
    return 0;
}

} // namespace platform::typedstream
