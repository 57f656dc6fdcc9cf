// The strings-table reader declared in Bundle.h.
//
// Text form, as the tables in resource folders are written:
//
//     /* comment */  // comment
//     "key" = "value";
//     word = "value";      words: ASCII letters, digits and _ $ . / : -
//
// Quoted strings take the escapes \n \t \r \" \\ \' \a \b \f \v and \Uxxxx or
// \uxxxx (four hex digits, UTF-16 units; surrogate pairs combine). Anything
// else, including an unpaired surrogate, makes the whole table unreadable:
// a partly read table would hide its fault behind missing strings.
//
// A property list (XML or binary) whose root is a dictionary of strings is
// read as the table too.

#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QStringDecoder>

namespace platform {

namespace {

std::optional<QString> decodeStringsText(const QByteArray& data)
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
        || u == '.' || u == '/' || u == ':' || u == '-';
}

int hexDigit(QChar c)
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

class StringsTextParser
{
public:
    explicit StringsTextParser(const QString& text) : m_text(text) {}

    std::optional<ValueDictionary> parse()
    {
        ValueDictionary table;
        while (true) {
            if (!skipSpaceAndComments())
                return std::nullopt;
            if (atEnd())
                return table;
            auto key = token();
            if (!key || !skipSpaceAndComments() || !take(u'='))
                return std::nullopt;
            if (!skipSpaceAndComments())
                return std::nullopt;
            auto value = token();
            if (!value || !skipSpaceAndComments() || !take(u';'))
                return std::nullopt;
            if (hasUnpairedSurrogate(*key) || hasUnpairedSurrogate(*value))
                return std::nullopt;
            table.insert_or_assign(std::move(*key), Value(std::move(*value)));
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar(0);
    }

    bool take(char16_t c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // False on an unterminated block comment.
    bool skipSpaceAndComments()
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

    std::optional<QString> token()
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

    std::optional<QString> quoted()
    {
        ++m_pos;  // the opening quote
        QString result;
        while (!atEnd()) {
            const QChar c = m_text[m_pos++];
            if (c == u'"')
                return result;
            if (c != u'\\') {
                result += c;
                continue;
            }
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
                    const int digit = atEnd() ? -1 : hexDigit(m_text[m_pos]);
                    if (digit < 0)
                        return std::nullopt;
                    unit = static_cast<char16_t>(unit * 16 + digit);
                    ++m_pos;
                }
                result += QChar(unit);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;  // unterminated
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

std::optional<ValueDictionary> stringsFromPropertyList(const QByteArray& data)
{
    const Value plist = propertyListFromData(data, nullptr, nullptr);
    if (!plist.isDictionary())
        return std::nullopt;
    for (const auto& entry : plist.dictionary()) {
        if (!entry.second.isString())
            return std::nullopt;
    }
    return plist.dictionary();
}

} // namespace

std::optional<ValueDictionary> parseStringsTable(const QByteArray& data)
{
    if (data.startsWith("bplist"))
        return stringsFromPropertyList(data);
    const std::optional<QString> text = decodeStringsText(data);
    if (!text)
        return std::nullopt;
    // The text form never starts with "<"; XML does.
    if (text->trimmed().startsWith(u'<'))
        return stringsFromPropertyList(data);
    return StringsTextParser(*text).parse();
}

} // namespace platform
