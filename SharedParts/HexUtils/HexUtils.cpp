#include "SharedParts/HexUtils/HexUtils.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QtEndian>

#include <cstring>

namespace {

// The parse errors, translated where a strings table has them.
QString evenNumberOfDigitsMessage()
{
    return ZRLocalizedString(QStringLiteral("Hexadecimal string must have an even number of hex characters"),
                             QStringLiteral("hex parse error"));
}

QString illegalCharacterMessage(const QString& character)
{
    return ZRLocalizedStringFromTable(QStringLiteral("Illegal character for hexadecimal string (%@)"),
                                      QStringLiteral("HexUtils"), QStringLiteral("hex parse error"), character);
}

const char upperDigits[] = "0123456789ABCDEF";

// The character at `index` for an error message: a whole surrogate pair when
// one starts there, so the message never holds half a character.
QString characterAt(const QString& string, qsizetype index)
{
    if (string[index].isHighSurrogate() && index + 1 < string.size() && string[index + 1].isLowSurrogate())
        return string.mid(index, 2);
    return QString(string[index]);
}

QString hexOfBigEndian(std::uint64_t value, int byteCount)
{
    unsigned char bytes[8];
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * (byteCount - 1 - i)));
    return hexStringWithBytes(bytes, static_cast<std::uint32_t>(byteCount));
}

} // namespace

const CharacterSetPredicate& hexCharacterSet()
{
    static const CharacterSetPredicate set = [](QChar c) { return platform::hexDigitValue(c) >= 0; };
    return set;
}

QString hexStringWithBytes(const void* bytes, std::uint32_t length, std::int32_t padInterval, bool prepend0x)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    // Group size in bytes; 0 for no grouping. Intervals beyond 31 give groups
    // longer than any 32-bit length, so no group ever completes.
    std::uint64_t group = 0;
    if (padInterval >= 0)
        group = padInterval < 40 ? std::uint64_t(1) << padInterval : std::uint64_t(1) << 40;

    QString text;
    text.reserve(qsizetype(length) * 3 + 2);
    if (prepend0x)
        text += QStringLiteral("0x");
    for (std::uint32_t i = 0; i < length; ++i) {
        text += QLatin1Char(upperDigits[in[i] >> 4]);
        text += QLatin1Char(upperDigits[in[i] & 0x0F]);
        if (group != 0 && (i + 1) % group == 0)
            text += u' ';
    }
    return text;
}

std::optional<QByteArray> hexStringDataWithPadding(const QString& string, bool padding, QString* errorDescription)
{
    QString digits = string.startsWith(QStringLiteral("0x")) ? string.mid(2) : string;
    digits.removeIf([](QChar c) { return c.isSpace(); });
    if (digits.size() % 2 != 0) {
        if (!padding) {
            if (errorDescription)
                *errorDescription = evenNumberOfDigitsMessage();
            return std::nullopt;
        }
        digits.prepend(u'0');
    }

    QByteArray data(digits.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = platform::hexDigitValue(digits[i]);
        const int low = platform::hexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            if (errorDescription)
                *errorDescription = illegalCharacterMessage(characterAt(digits, high < 0 ? i : i + 1));
            return std::nullopt;
        }
        data[i / 2] = static_cast<char>(high << 4 | low);
    }
    if (errorDescription)
        *errorDescription = QString();
    return data;
}

std::optional<QByteArray> hexStringData(const QString& string)
{
    return hexStringDataWithPadding(string, false);
}

std::uint64_t hexStringUnsignedLongLong(const QString& string)
{
    const std::optional<QByteArray> data = hexStringData(string);
    if (!data || data->size() != 8)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Improper hex data length for 64 bit value"));
    return qFromBigEndian<quint64>(data->constData());
}

QString stringByDeletingCharactersInSet(const QString& string, const CharacterSetPredicate& set)
{
    QString result = string;
    result.removeIf(set);
    return result;
}

QString stringByKeepingCharactersInSet(const QString& string, const CharacterSetPredicate& set)
{
    return stringByDeletingCharactersInSet(string, [&set](QChar c) { return !set(c); });
}

QString hexString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex().toUpper());
}

QString diffWithData(const QByteArray& a, const QByteArray& b)
{
    QString text;
    if (a.size() != b.size())
        text += QStringLiteral("Length of data differs: %1 != %2\n").arg(a.size()).arg(b.size());
    const qsizetype compared = std::min(a.size(), b.size());
    qsizetype position = 0;
    while (position < compared) {
        if (a[position] == b[position]) {
            ++position;
            continue;
        }
        const qsizetype start = position;
        while (position < compared && a[position] != b[position])
            ++position;
        const qsizetype length = position - start;
        const QString format = position < compared ? QStringLiteral("{0x%1, %2}: 0x%3 -> 0x%4\n")
                                                   : QStringLiteral("{0x%1, %2}: %3 -> %4\n");
        text += format.arg(QString::number(start, 16))
                    .arg(length)
                    .arg(hexString(a.mid(start, length)), hexString(b.mid(start, length)));
    }
    return text;
}

QString hexString(const platform::Value& number)
{
    using platform::IntegerKind;
    switch (number.kind()) {
    case platform::Value::Kind::Integer:
        switch (number.integerKind()) {
        case IntegerKind::Int16:
        case IntegerKind::UInt16:
            return hexOfBigEndian(number.toUInt64() & 0xFFFF, 2);
        case IntegerKind::Int32:
        case IntegerKind::UInt32:
            return hexOfBigEndian(number.toUInt64() & 0xFFFFFFFF, 4);
        case IntegerKind::Int64:
        case IntegerKind::UInt64:
            return hexOfBigEndian(number.toUInt64(), 8);
        case IntegerKind::Int8:
        case IntegerKind::UInt8:
            return QString();
        }
        return QString();
    case platform::Value::Kind::Float: {
        unsigned char bytes[4];
        qToLittleEndian(static_cast<float>(number.toDouble()), bytes);
        return hexStringWithBytes(bytes, 4);
    }
    case platform::Value::Kind::Double: {
        unsigned char bytes[8];
        qToLittleEndian(number.toDouble(), bytes);
        return hexStringWithBytes(bytes, 8);
    }
    default:
        return QString();
    }
}
