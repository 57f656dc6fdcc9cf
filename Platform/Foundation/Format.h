#pragma once

// Cocoa-style format strings, as the program's messages and logs are written:
//
//     platform::format("The %@ operation was cancelled by the user", name);
//     platform::format("<%@: %p domain=%@ code=%ld userInfo=%@>", cls, ptr, domain, code, info);
//
// Conversions: %@ (any argument's description; nil prints "(null)"),
// %d %i %u %o %x %X (and the old %D %U %O, which are 64-bit), %c %C, %s %S,
// %p, %f %F %e %E %g %G %a %A and %%. Flags - + space # 0 (' is accepted and
// ignored), widths and precisions written out or taken from an argument (* or
// *N$), length modifiers hh h l ll q L z t j, and positional arguments (%2$@).
//
// Arguments carry their type, so every conversion reads its argument safely:
// - Integer conversions work at the width a length modifier names (%hd of
//   70000 is 4464, %lu of -1 is 18446744073709551615); without one, at the
//   argument's own width but at least 32 bits (%u of -1 is 4294967295, %d of
//   a 64-bit value prints all of it). Reals truncate toward zero; pointers
//   and objects give their address; nil is 0.
// - Real conversions accept any number; nil is 0.
// - %c prints the character with that code point (a negative char argument is
//   read as its byte); 0 prints nothing, a code point that cannot be a
//   character prints U+FFFD.
// - %p prints "0x" and lower-case hexadecimal; nil is "0x0".
// - %@ and %s print any argument's text: strings as they are, numbers,
//   values and objects as their description(), a QByteArray as text for %s
//   and as data ("<0a0b>") for %@, nil and null C strings as "(null)".
//   Precision cuts and width pads by code points, never inside a character;
//   but the precision of a C string (const char*) counts bytes, as C's does:
//   no byte past it is read, and a character it cuts reads as U+FFFD.
// - A conversion that does not fit its argument (a string for %d) prints the
//   argument as %@ would and logs a warning to platform::lcFoundation.
// - A missing argument prints nothing ("(null)" for %@) and logs a warning;
//   extra arguments are ignored; an unknown conversion is copied through as
//   written, without taking an argument, as is a lone "%" at the end.
// - Widths, and precisions of numbers, are capped at 100000.
// - Numbers are written in the C locale ("." decimal point), whatever the
//   process's locale.
// - A specifier without N$ takes the next argument after the last one taken
//   that way; positional specifiers do not move that count.
//
// Any thread.

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class Object;

// One argument of a format, of any type the program formats. Strings, values
// and shared objects are held by value; C strings and raw object pointers are
// referred to and must stay valid until the text is formatted, as with C's
// variable argument lists.
class FormatArgument
{
public:
    // nil
    FormatArgument(std::nullptr_t) noexcept {}

    template <std::integral T>
        requires(!std::same_as<T, bool>)
    FormatArgument(T value) noexcept
    {
        if constexpr (std::is_signed_v<T>)
            setSigned(value, sizeof(T) * 8);
        else
            setUnsigned(value, sizeof(T) * 8);
    }
    template <std::same_as<bool> T>
    FormatArgument(T value) noexcept
    {
        setSigned(value ? 1 : 0, 8);
    }
    template <class T>
        requires std::is_enum_v<T>
    FormatArgument(T value) noexcept : FormatArgument(static_cast<std::underlying_type_t<T>>(value))
    {
    }
    template <std::floating_point T>
    FormatArgument(T value) noexcept
    {
        m_kind = Kind::Real;
        m_bits = std::same_as<T, float> ? 32 : 64;
        m_real = static_cast<double>(value);
    }
    FormatArgument(QChar character) noexcept;

    // UTF-8 text; a null pointer prints "(null)" for %s and %@.
    FormatArgument(const char* text) noexcept;
    FormatArgument(const unsigned char* text) noexcept;
    FormatArgument(const char16_t* text);
    FormatArgument(const std::string& text);
    FormatArgument(std::string_view text);
    FormatArgument(const QString& text) noexcept;
    FormatArgument(QString&& text) noexcept;
    FormatArgument(QStringView text);
    FormatArgument(QLatin1String text);
    FormatArgument(const QStringList& strings);
    FormatArgument(const QByteArray& bytes);

    FormatArgument(const Value& value);
    FormatArgument(Date date);
    FormatArgument(const ValueArray& array);
    FormatArgument(const ValueDictionary& dictionary);
    FormatArgument(const ValueSet& set);

    template <class T>
        requires std::is_base_of_v<Object, T>
    FormatArgument(const std::shared_ptr<T>& object) noexcept
    {
        setObject(std::shared_ptr<const Object>(object));
    }
    // Not owned: managed objects and others that their owner keeps alive.
    template <class T>
        requires std::is_base_of_v<Object, T>
    FormatArgument(T* object) noexcept
    {
        setObject(std::shared_ptr<const Object>(std::shared_ptr<const Object>(), object));
    }
    FormatArgument(const void* pointer) noexcept;

    // %@ prints the code's description, integer conversions its number.
    FormatArgument(FourCharCode code) noexcept;

private:
    friend struct FormatWriter;

    enum class Kind : std::uint8_t {
        Nil,
        Signed,     // m_signed, m_bits wide
        Unsigned,   // m_unsigned, m_bits wide
        Real,       // m_real; m_bits 32 for a float
        Character,  // m_unsigned
        CString,    // m_cString
        String,     // m_string
        Bytes,      // m_value holds the data
        Value,      // m_value: null, data, date, array, dictionary or set
        Object,     // m_object (the pointer may not own)
        Pointer,    // m_pointer
        Code        // m_unsigned
    };

    void setSigned(std::int64_t value, unsigned bits) noexcept;
    void setUnsigned(std::uint64_t value, unsigned bits) noexcept;
    void setObject(std::shared_ptr<const Object> object) noexcept;

    Kind m_kind = Kind::Nil;
    std::uint8_t m_bits = 0;
    union {
        std::int64_t m_signed = 0;
        std::uint64_t m_unsigned;
        double m_real;
        const char* m_cString;
        const void* m_pointer;
    };
    QString m_string;
    Value m_value;
    std::shared_ptr<const Object> m_object;
};

// The text of `format` with its specifiers replaced by `arguments`.
QString formatArguments(const QString& format, const std::vector<FormatArgument>& arguments);

template <class... A>
QString format(const QString& format, A&&... arguments)
{
    std::vector<FormatArgument> list;
    list.reserve(sizeof...(A));
    (list.emplace_back(std::forward<A>(arguments)), ...);
    return formatArguments(format, list);
}

} // namespace platform
