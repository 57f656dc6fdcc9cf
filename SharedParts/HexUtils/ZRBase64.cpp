#include "SharedParts/HexUtils/ZRBase64.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QUuid>

namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char identifierAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%";

// 48 input bytes make one line of 64 characters.
constexpr qsizetype bytesPerLine = 48;
constexpr qsizetype identifierLength = 22;
constexpr qsizetype uuidLength = 16;

} // namespace

QByteArray ZRBase64Encode(QByteArrayView bytes, bool lineBreaks, QByteArrayView alphabet)
{
    if (alphabet.size() != 64)
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("ZRBase64Encode: the alphabet has %1 characters, not 64")
                                       .arg(alphabet.size()));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype length = bytes.size();
    const qsizetype characters = (length + 2) / 3 * 4;

    QByteArray text;
    text.reserve(characters + (lineBreaks ? characters / 64 * 2 : 0));
    auto digit = [&alphabet](unsigned value) { return alphabet[value & 0x3F]; };

    qsizetype i = 0;
    while (i < length) {
        if (lineBreaks && i > 0 && i % bytesPerLine == 0)
            text += "\r\n";
        const qsizetype remaining = length - i;
        const unsigned b0 = in[i];
        const unsigned b1 = remaining > 1 ? in[i + 1] : 0;
        const unsigned b2 = remaining > 2 ? in[i + 2] : 0;
        text += digit(b0 >> 2);
        text += digit((b0 << 4) | (b1 >> 4));
        text += remaining > 1 ? digit((b1 << 2) | (b2 >> 6)) : '=';
        text += remaining > 2 ? digit(b2) : '=';
        i += 3;
    }
    return text;
}

QByteArray ZRBase64Decode(QByteArrayView text, const ZRBase64DecodingTable& table)
{
    QByteArray data;
    data.reserve((text.size() + 3) / 4 * 3);
    std::uint32_t group = 0;
    int digits = 0;
    for (const char c : text) {
        const std::uint8_t value = table[static_cast<unsigned char>(c)];
        if (value > 63)
            continue;
        group = group << 6 | value;
        if (++digits == 4) {
            data += static_cast<char>(group >> 16);
            data += static_cast<char>(group >> 8);
            data += static_cast<char>(group);
            group = 0;
            digits = 0;
        }
    }
    // A partial last group: 2 digits carry one byte, 3 digits two.
    if (digits == 2) {
        data += static_cast<char>(group >> 4);
    } else if (digits == 3) {
        data += static_cast<char>(group >> 10);
        data += static_cast<char>(group >> 2);
    }
    return data;
}

ZRBase64DecodingTable ZRBase64MakeDecodingTable(QByteArrayView alphabet)
{
    ZRBase64DecodingTable table;
    table.fill(ZRBase64NotADigit);
    for (qsizetype v = 0; v < alphabet.size() && v < 64; ++v)
        table[static_cast<unsigned char>(alphabet[v])] = static_cast<std::uint8_t>(v);
    return table;
}

const char* standardBase64LookupString()
{
    return standardAlphabet;
}

const ZRBase64DecodingTable& standardBase64DecodingTable()
{
    static const ZRBase64DecodingTable table = ZRBase64MakeDecodingTable(standardAlphabet);
    return table;
}

const char* identifierBase64LookupString()
{
    return identifierAlphabet;
}

const ZRBase64DecodingTable& identifierBase64DecodingTable()
{
    static const ZRBase64DecodingTable table = ZRBase64MakeDecodingTable(identifierAlphabet);
    return table;
}

QByteArray UUIDData()
{
    return QUuid::createUuid().toRfc4122();
}

QByteArray dataFromBase64String(const QString& string, const ZRBase64DecodingTable& table)
{
    QByteArray ascii;
    ascii.reserve(string.size());
    for (const QChar c : string) {
        if (c.unicode() < 0x80)
            ascii += static_cast<char>(c.unicode());
    }
    return ZRBase64Decode(ascii, table);
}

QByteArray dataFromBase64String(const QString& string)
{
    return dataFromBase64String(string, standardBase64DecodingTable());
}

QString base64EncodedStringUsingLookupString(const QByteArray& data, QByteArrayView alphabet)
{
    return QString::fromLatin1(ZRBase64Encode(data, true, alphabet));
}

QString base64EncodedString(const QByteArray& data)
{
    return base64EncodedStringUsingLookupString(data, standardAlphabet);
}

QString uniqueIdentifier22()
{
    return uniqueIdentifier22(UUIDData());
}

QString uniqueIdentifier22(const QByteArray& uuidBytes)
{
    if (uuidBytes.size() != uuidLength)
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("uniqueIdentifier22: %1 bytes given, not 16").arg(uuidBytes.size()));
    return base64EncodedStringUsingLookupString(uuidBytes, identifierAlphabet).left(identifierLength);
}
