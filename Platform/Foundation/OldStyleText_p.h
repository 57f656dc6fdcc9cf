#pragma once

// The tokenizer shared by the two old-style text forms: strings tables
// ("key" = "value";) and old-style property lists ({ key = (a, b); }).
//
// Text is decoded from UTF-8 (with or without a byte-order mark) or from
// UTF-16 with a byte-order mark. Between tokens: white space, /* */ and //
// comments. A token is a quoted string or a bare word of ASCII letters,
// digits and _ $ + . / : -. Quoted strings take the escapes \n \t \r \",
// a backslash, \' \a \b \f \v, \Uxxxx or \uxxxx (four hex digits, UTF-16 units) and octal
// \ooo (one to three digits, ASCII only). Anything else fails the token.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace platform::oldstyle {

std::optional<QString> decodeText(const QByteArray& data);
bool hasUnpairedSurrogate(const QString& string);
bool isWordCharacter(QChar c);
int hexDigitValue(QChar c);

class Tokenizer
{
public:
    explicit Tokenizer(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype position() const { return m_pos; }
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar(0);
    }
    // Takes `c` when it comes next.
    bool take(char16_t c);
    void advance(qsizetype count = 1) { m_pos += count; }
    void setPosition(qsizetype position) { m_pos = position; }

    // False on an unterminated block comment.
    bool skipSpaceAndComments();
    // A quoted string or a bare word; nullopt when neither starts here or
    // the string is malformed.
    std::optional<QString> token();
    bool atTokenStart() const { return !atEnd() && (peek() == u'"' || isWordCharacter(peek())); }

private:
    std::optional<QString> quoted();

    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace platform::oldstyle
