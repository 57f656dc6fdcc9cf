// The coercions between descriptor types; the list is in AEDescriptor.h.

#include "Platform/AppleEvents/AEDescriptor.h"

#include "Platform/AppleEvents/AEDescriptor_p.h"
#include "Platform/AppleEvents/MacRoman.h"

#include <QtCore/QLocale>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <variant>

namespace platform {

namespace aecoercion {

// A number read from a descriptor: integers exactly, reals as doubles.
using Number = std::variant<std::int64_t, double>;

bool isNumberType(FourCharCode type)
{
    return type == aetype::SInt16 || type == aetype::SInt32 || type == aetype::UInt32 || type == aetype::SInt64 ||
           type == aetype::Float32 || type == aetype::Float64;
}

bool isTextType(FourCharCode type)
{
    return type == aetype::UnicodeText || type == aetype::Text;
}

std::optional<Number> numberOf(FourCharCode type, QByteArrayView data)
{
    if (type == aetype::SInt16) {
        if (auto v = aeScalarOf<std::int16_t>(data))
            return Number(std::int64_t(*v));
    } else if (type == aetype::SInt32) {
        if (auto v = aeScalarOf<std::int32_t>(data))
            return Number(std::int64_t(*v));
    } else if (type == aetype::UInt32) {
        if (auto v = aeScalarOf<std::uint32_t>(data))
            return Number(std::int64_t(*v));
    } else if (type == aetype::SInt64) {
        if (auto v = aeScalarOf<std::int64_t>(data))
            return Number(*v);
    } else if (type == aetype::Float32) {
        if (auto v = aeScalarOf<float>(data))
            return Number(double(*v));
    } else if (type == aetype::Float64) {
        if (auto v = aeScalarOf<double>(data))
            return Number(*v);
    }
    return std::nullopt;
}

// The integer a number stands for: reals round to the nearest (halves away
// from zero) and must be finite and within 64 bits.
std::optional<std::int64_t> integerOf(const Number& number)
{
    if (const auto* integer = std::get_if<std::int64_t>(&number))
        return *integer;
    const double rounded = std::round(std::get<double>(number));
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return std::nullopt;
    return std::int64_t(rounded);
}

std::optional<AEDescriptor> makeNumber(FourCharCode type, const Number& number)
{
    if (type == aetype::Float32 || type == aetype::Float64) {
        const double value = std::holds_alternative<double>(number) ? std::get<double>(number)
                                                                    : double(std::get<std::int64_t>(number));
        if (type == aetype::Float64)
            return AEDescriptor::create(type, aeBytesOf(value));
        if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
            return std::nullopt;
        return AEDescriptor::create(type, aeBytesOf(float(value)));
    }
    const auto integer = integerOf(number);
    if (!integer)
        return std::nullopt;
    const std::int64_t v = *integer;
    if (type == aetype::SInt16) {
        if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
            return std::nullopt;
        return AEDescriptor::create(type, aeBytesOf(std::int16_t(v)));
    }
    if (type == aetype::SInt32) {
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return AEDescriptor::create(type, aeBytesOf(std::int32_t(v)));
    }
    if (type == aetype::UInt32) {
        if (v < 0 || v > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
            return std::nullopt;
        return AEDescriptor::create(type, aeBytesOf(std::uint32_t(v)));
    }
    return AEDescriptor::create(aetype::SInt64, aeBytesOf(v));
}

QString textOfNumber(const Number& number)
{
    if (const auto* integer = std::get_if<std::int64_t>(&number))
        return QString::number(*integer);
    return QString::number(std::get<double>(number), 'g', QLocale::FloatingPointShortest);
}

// A whole text that is a number: an integer when it has no point or exponent.
std::optional<Number> numberOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong integer = trimmed.toLongLong(&ok);
    if (ok)
        return Number(std::int64_t(integer));
    const double real = QLocale::c().toDouble(trimmed, &ok);
    if (ok && std::isfinite(real))
        return Number(real);
    return std::nullopt;
}

QString textOf(FourCharCode type, QByteArrayView data)
{
    if (type == aetype::UnicodeText)
        return aeUnicodeText(data);
    return decodeMacRoman(data);
}

std::optional<AEDescriptor> makeText(FourCharCode type, const QString& text)
{
    if (type == aetype::UnicodeText)
        return AEDescriptor::create(type, text.constData(), std::size_t(text.size()) * 2);
    const auto bytes = encodeMacRoman(text);
    if (!bytes)
        return std::nullopt;
    return AEDescriptor::create(type, *bytes);
}

// 'bool', 'true', 'fals' and the integers 0 and 1 as a truth value.
std::optional<bool> truthOf(FourCharCode type, QByteArrayView data)
{
    if (type == aetype::True)
        return true;
    if (type == aetype::False)
        return false;
    if (type == aetype::Boolean) {
        if (data.size() != 1 || std::uint8_t(data[0]) > 1)
            return std::nullopt;
        return data[0] != 0;
    }
    if (isNumberType(type)) {
        const auto number = numberOf(type, data);
        if (!number)
            return std::nullopt;
        const auto* integer = std::get_if<std::int64_t>(&*number);
        if (integer && (*integer == 0 || *integer == 1))
            return *integer == 1;
        return std::nullopt;
    }
    if (isTextType(type)) {
        const QString text = textOf(type, data).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

std::optional<AEDescriptor> coerceScalar(const AEDescriptor& from, FourCharCode toType)
{
    const FourCharCode type = from.type();
    const QByteArrayView data = from.dataView();

    if (toType == aetype::Data)
        return AEDescriptor::create(aetype::Data, from.data());

    if (isNumberType(toType)) {
        if (isNumberType(type)) {
            if (const auto number = numberOf(type, data))
                return makeNumber(toType, *number);
            return std::nullopt;
        }
        if (isTextType(type)) {
            if (const auto number = numberOfText(textOf(type, data)))
                return makeNumber(toType, *number);
            return std::nullopt;
        }
        if (type == aetype::Boolean || type == aetype::True || type == aetype::False) {
            if (const auto truth = truthOf(type, data))
                return makeNumber(toType, Number(std::int64_t(*truth ? 1 : 0)));
            return std::nullopt;
        }
        if (type == aetype::ProcessID && toType == aetype::SInt32 && data.size() == 4)
            return AEDescriptor::create(toType, from.data());
        return std::nullopt;
    }

    if (isTextType(toType)) {
        if (isTextType(type))
            return makeText(toType, textOf(type, data));
        if (isNumberType(type)) {
            if (const auto number = numberOf(type, data))
                return makeText(toType, textOfNumber(*number));
            return std::nullopt;
        }
        if (type == aetype::Boolean || type == aetype::True || type == aetype::False) {
            if (const auto truth = truthOf(type, data))
                return makeText(toType, *truth ? QStringLiteral("true") : QStringLiteral("false"));
            return std::nullopt;
        }
        if (type == aetype::BundleID)
            return makeText(toType, QString::fromUtf8(data));
        return std::nullopt;
    }

    if (toType == aetype::Boolean) {
        if (const auto truth = truthOf(type, data))
            return AEDescriptor::create(aetype::Boolean, aeBytesOf(std::uint8_t(*truth ? 1 : 0)));
        return std::nullopt;
    }

    if (toType == aetype::Type || toType == aetype::Enumerated) {
        if ((type == aetype::Type || type == aetype::Enumerated || (type == aetype::Signature && toType == aetype::Type)) &&
            data.size() == 4)
            return AEDescriptor::create(toType, from.data());
        return std::nullopt;
    }

    if (toType == aetype::BundleID && isTextType(type))
        return AEDescriptor::create(toType, textOf(type, data).toUtf8());

    if (toType == aetype::Null && type == aetype::Type && data.size() == 4) {
        std::uint32_t code;
        std::memcpy(&code, data.constData(), 4);
        if (code == aetype::MissingValue)
            return AEDescriptor();
        return std::nullopt;
    }

    if (type == aetype::Null && (toType == aetype::List || toType == aetype::Record))
        return AEDescriptor::create(toType, QByteArray());

    return std::nullopt;
}

bool isRecordShapedType(FourCharCode type)
{
    return type == aetype::Record || type == aetype::ObjectSpecifier || type == aetype::CompDescriptor ||
           type == aetype::LogicalDescriptor;
}

} // namespace aecoercion

AEStatus AEDescriptor::coerce(FourCharCode toType, AEDescriptor& result) const
{
    if (toType == m_type || toType == aetype::Wildcard) {
        result = *this;
        return aestatus::NoError;
    }

    // A one-item list stands for its item; anything else makes a one-item list.
    if (m_shape == Shape::List) {
        if (items()->entries.size() == 1)
            return items()->entries.front().value.coerce(toType, result);
        return aestatus::CoercionFailed;
    }
    if (toType == aetype::List && !(m_shape == Shape::Scalar && m_type == aetype::Null)) {
        AEDescriptor list = createList();
        list.putItem(0, *this);
        result = std::move(list);
        return aestatus::NoError;
    }

    if (m_shape == Shape::Record) {
        // The record views: same items under another record type.
        if (toType == aetype::Record ||
            (m_type == aetype::Record && aecoercion::isRecordShapedType(toType))) {
            AEDescriptor record = *this;
            record.m_type = toType;
            result = std::move(record);
            return aestatus::NoError;
        }
        return aestatus::CoercionFailed;
    }
    if (m_shape == Shape::AppleEvent)
        return aestatus::CoercionFailed;

    if (auto coerced = aecoercion::coerceScalar(*this, toType)) {
        result = std::move(*coerced);
        return aestatus::NoError;
    }
    return aestatus::CoercionFailed;
}

} // namespace platform
