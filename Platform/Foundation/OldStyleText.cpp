#include "Platform/Foundation/OldStyleText_p.h"

#include <QtCore/QStringDecoder>

namespace platform::oldstyle {

std::optional<QString> decodeText(const QByteArray& data)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype skip = 0;
    if (data.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    if (encoding != QStringConverter::Utf8 && (data.size() - skip) % 2 != 0)
        return std::nullopt;
    // Stateless: a truncated sequence at the end is an error, not a pending state.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(data).sliced(skip));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool hasUnpairedSurrogate(const QString& string)
{
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QChar c = string[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= string.size() || !string[i + 1].isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$'
        || u == '+' || u == '.' || u == '/' || u == ':' || u == '-';
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool Tokenizer::take(char16_t c)
{
    if (atEnd() || m_text[m_pos] != c)
        return false;
    ++m_pos;
    return true;
}

bool Tokenizer::skipSpaceAndComments()
{
    while (!atEnd()) {
        const QChar c = m_text[m_pos];
        if (c.isSpace()) {
            ++m_pos;
        } else if (c == u'/' && peek(1) == u'*') {
            const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_pos + 2);
            if (end < 0)
                return false;
            m_pos = end + 2;
        } else if (c == u'/' && peek(1) == u'/') {
            const qsizetype end = m_text.indexOf(u'\n', m_pos + 2);
            m_pos = end < 0 ? m_text.size() : end + 1;
        } else {
            break;
        }
    }
    return true;
}

std::optional<QString> Tokenizer::token()
{
    if (atEnd())
        return std::nullopt;
    if (m_text[m_pos] == u'"')
        return quoted();
    const qsizetype start = m_pos;
    while (!atEnd() && isWordCharacter(m_text[m_pos])) {
        // "//" or "/*" right after a word starts a comment, not more word.
        if (m_text[m_pos] == u'/' && (peek(1) == u'/' || peek(1) == u'*'))
            break;
        ++m_pos;
    }
    if (m_pos == start)
        return std::nullopt;
    return m_text.mid(start, m_pos - start);
}

std::optional<QString> Tokenizer::quoted()
{
    ++m_pos;  // the opening quote
    QString result;
    while (!atEnd()) {
        // Plain runs are copied whole: long strings stay linear.
        qsizetype end = m_pos;
        while (end < m_text.size() && m_text[end] != u'"' && m_text[end] != u'\\')
            ++end;
        result += QStringView(m_text).sliced(m_pos, end - m_pos);
        m_pos = end;
        if (atEnd())
            break;
        const QChar c = m_text[m_pos++];
        if (c == u'"')
            return result;
        if (atEnd())
            return std::nullopt;
        const QChar e = m_text[m_pos++];
        switch (e.unicode()) {
        case u'n': result += u'\n'; break;
        case u't': result += u'\t'; break;
        case u'r': result += u'\r'; break;
        case u'a': result += u'\a'; break;
        case u'b': result += u'\b'; break;
        case u'f': result += u'\f'; break;
        case u'v': result += u'\v'; break;
        case u'"':
        case u'\'':
        case u'\\': result += e; break;
        case u'U':
        case u'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = atEnd() ? -1 : hexDigitValue(m_text[m_pos]);
                if (digit < 0)
                    return std::nullopt;
                unit = static_cast<char16_t>(unit * 16 + digit);
                ++m_pos;
            }
            result += QChar(unit);
            break;
        }
        default: {
            if (e < u'0' || e > u'7')
                return std::nullopt;
            int value = e.unicode() - u'0';
            for (int i = 1; i < 3 && !atEnd() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'7'; ++i)
                value = value * 8 + (m_text[m_pos++].unicode() - u'0');
            // Octal escapes name bytes of the writer's 8-bit encoding; only
            // ASCII means the same in all of them.
            if (value > 0x7F)
                return std::nullopt;
            result += QChar(static_cast<char16_t>(value));
            break;
        }
        }
    }
    return std::nullopt;  // unterminated
}

} // namespace platform::oldstyle
