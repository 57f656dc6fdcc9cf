#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QString>

namespace platform {

namespace {

unsigned byteAt(std::uint32_t value, int index)
{
    return (value >> (24 - 8 * index)) & 0xFFu;
}

bool isPrintable(unsigned byte)
{
    return (byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0;
}

} // namespace

QString FourCharCode::toString() const
{
    QString text(4, QChar());
    for (int i = 0; i < 4; ++i)
        text[i] = QChar(static_cast<char16_t>(byteAt(m_value, i)));
    return text;
}

QString FourCharCode::description() const
{
    for (int i = 0; i < 4; ++i) {
        if (!isPrintable(byteAt(m_value, i)))
            return QStringLiteral("0x%1").arg(m_value, 8, 16, QLatin1Char('0'));
    }
    return toString();
}

std::optional<FourCharCode> FourCharCode::fromString(QStringView text)
{
    if (text.size() != 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return std::nullopt;
        value = value << 8 | c.unicode();
    }
    return FourCharCode(value);
}

} // namespace platform
