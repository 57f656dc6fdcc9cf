#pragma once

// platform::FourCharCode: a four-character code ('albm', 'ID  ', '????') held
// as the unsigned 32-bit number it is stored as. The first character is the
// most significant byte; each byte stands for one Latin-1 character.
//
//     constexpr platform::FourCharCode Album("albm");     // 0x616C626D
//     constexpr auto Add = platform::fourCC("ADD ");
//
// It converts to and from std::uint32_t implicitly, and compares, orders and
// hashes as that number.
//
// Two text forms:
// - toString(): always the four characters, one per byte, NUL and control
//   bytes included. Lossless, fromString() inverts it; for keys and type
//   strings.
// - description(): what logs and "%@" show. The four characters when every
//   byte is printable (0x20-0x7E or 0xA0-0xFF, so trailing blanks stay);
//   otherwise "0x" and eight lower-case hexadecimal digits, so a log never
//   carries NULs or control characters: 0 reads "0x00000000".

#include <QtCore/QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QString;

namespace platform {

class FourCharCode
{
public:
    constexpr FourCharCode() noexcept = default;
    constexpr FourCharCode(std::uint32_t value) noexcept : m_value(value) {}
    // From a literal of exactly four characters: FourCharCode("Varn").
    constexpr explicit FourCharCode(const char (&text)[5]) noexcept
        : m_value(byte(text[0]) << 24 | byte(text[1]) << 16 | byte(text[2]) << 8 | byte(text[3]))
    {
    }

    constexpr std::uint32_t value() const noexcept { return m_value; }
    constexpr operator std::uint32_t() const noexcept { return m_value; }

    QString toString() const;
    QString description() const;
    // Exactly four characters, each in Latin-1; std::nullopt otherwise.
    static std::optional<FourCharCode> fromString(QStringView text);

private:
    static constexpr std::uint32_t byte(char c) noexcept { return static_cast<unsigned char>(c); }

    std::uint32_t m_value = 0;
};

constexpr FourCharCode fourCC(const char (&text)[5]) noexcept
{
    return FourCharCode(text);
}

constexpr std::size_t qHash(FourCharCode code, std::size_t seed = 0) noexcept
{
    return (static_cast<std::size_t>(code.value()) * 0x9E3779B97F4A7C15ULL) ^ seed;
}

} // namespace platform

template <>
struct std::hash<platform::FourCharCode> {
    std::size_t operator()(platform::FourCharCode code) const noexcept { return platform::qHash(code); }
};
