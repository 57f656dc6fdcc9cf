#include "Platform/Foundation/OldStylePropertyList.h"

#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/OldStyleText_p.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"
#include "Platform/Foundation/RegularFile.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int OldStyleMaximumDepth = 512;

class OldStylePropertyListParser
{
public:
    explicit OldStylePropertyListParser(const QString& text) : m_text(text), m_tokens(text) {}

    Value parse()
    {
        if (!skip())
            return Value();
        if (m_tokens.atEnd())
            return Value(ValueDictionary{});
        // A first string followed by "=" starts a dictionary without braces.
        if (m_tokens.atTokenStart()) {
            const qsizetype start = m_tokens.position();
            auto first = string();
            if (!first || !skip())
                return Value();
            if (m_tokens.peek() == u'=') {
                m_tokens.setPosition(start);
                ValueDictionary dictionary;
                if (!entries(dictionary, std::nullopt, 1))
                    return Value();
                return Value(std::move(dictionary));
            }
            if (!m_tokens.atEnd())
                return fail(QStringLiteral("Unexpected character after the value"));
            return Value(std::move(*first));
        }
        Value value = parseValue(1);
        if (value.isNone())
            return value;
        if (!skip())
            return Value();
        if (!m_tokens.atEnd())
            return fail(QStringLiteral("Unexpected character after the value"));
        return value;
    }

    const QString& problem() const { return m_problem; }

private:
    Value fail(const QString& what)
    {
        if (m_problem.isEmpty()) {
            const qsizetype at = std::min(m_tokens.position(), m_text.size());
            const qsizetype line = QStringView(m_text).first(at).count(u'\n') + 1;
            m_problem = QStringLiteral("%1 on line %2").arg(what).arg(line);
        }
        return Value();
    }

    bool skip()
    {
        if (m_tokens.skipSpaceAndComments())
            return true;
        fail(QStringLiteral("Unterminated comment"));
        return false;
    }

    std::optional<QString> string()
    {
        auto text = m_tokens.token();
        if (!text) {
            fail(m_tokens.atEnd() ? QStringLiteral("Unexpected end of text") : QStringLiteral("Malformed string"));
            return std::nullopt;
        }
        if (oldstyle::hasUnpairedSurrogate(*text)) {
            fail(QStringLiteral("Unpaired surrogate in a string"));
            return std::nullopt;
        }
        return text;
    }

    Value parseValue(int depth)
    {
        if (depth > OldStyleMaximumDepth)
            return fail(QStringLiteral("Too deeply nested"));
        if (!skip())
            return Value();
        if (m_tokens.atEnd())
            return fail(QStringLiteral("Unexpected end of text"));
        switch (m_tokens.peek().unicode()) {
        case u'{': {
            m_tokens.advance();
            ValueDictionary dictionary;
            if (!entries(dictionary, u'}', depth + 1))
                return Value();
            return Value(std::move(dictionary));
        }
        case u'(':
            m_tokens.advance();
            return array(depth + 1);
        case u'<':
            m_tokens.advance();
            return data();
        default:
            if (!m_tokens.atTokenStart())
                return fail(QStringLiteral("Unexpected character"));
            if (auto text = string())
                return Value(std::move(*text));
            return Value();
        }
    }

    // "key = value;" pairs up to `close` (or the end of the text without one).
    bool entries(ValueDictionary& dictionary, std::optional<char16_t> close, int depth)
    {
        while (true) {
            if (!skip())
                return false;
            if (close ? m_tokens.take(*close) : m_tokens.atEnd())
                return true;
            if (m_tokens.atEnd()) {
                fail(QStringLiteral("Unexpected end of text in a dictionary"));
                return false;
            }
            if (!m_tokens.atTokenStart()) {
                fail(QStringLiteral("Expected a key"));
                return false;
            }
            auto key = string();
            if (!key || !skip())
                return false;
            if (!m_tokens.take(u'=')) {
                fail(QStringLiteral("Missing \u201c=\u201d after a key"));
                return false;
            }
            Value value = parseValue(depth);
            if (value.isNone() || !skip())
                return false;
            if (!m_tokens.take(u';')) {
                fail(QStringLiteral("Missing \u201c;\u201d after a value"));
                return false;
            }
            dictionary.insert_or_assign(std::move(*key), std::move(value));
        }
    }

    Value array(int depth)
    {
        ValueArray items;
        if (!skip())
            return Value();
        if (m_tokens.take(u')'))
            return Value(std::move(items));
        while (true) {
            Value item = parseValue(depth);
            if (item.isNone() || !skip())
                return Value();
            items.push_back(std::move(item));
            if (m_tokens.take(u')'))
                return Value(std::move(items));
            if (!m_tokens.take(u','))
                return fail(m_tokens.atEnd() ? QStringLiteral("Unexpected end of text in an array")
                                             : QStringLiteral("Missing \u201c,\u201d between array items"));
            if (!skip())
                return Value();
            if (m_tokens.take(u')'))
                return Value(std::move(items));
        }
    }

    Value data()
    {
        QByteArray bytes;
        int high = -1;
        while (true) {
            if (m_tokens.atEnd())
                return fail(QStringLiteral("Unexpected end of text in data"));
            const QChar c = m_tokens.peek();
            m_tokens.advance();
            if (c == u'>')
                break;
            if (c.isSpace())
                continue;
            const int digit = oldstyle::hexDigitValue(c);
            if (digit < 0)
                return fail(QStringLiteral("Malformed data"));
            if (high < 0) {
                high = digit;
            } else {
                bytes.append(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0)
            return fail(QStringLiteral("Odd number of hex digits in data"));
        return Value(std::move(bytes));
    }

    const QString& m_text;
    oldstyle::Tokenizer m_tokens;
    QString m_problem;
};

// XML starts with a declaration, a document type or the plist element;
// old-style data "<0fbd>" starts with "<" too.
bool looksLikeXmlPropertyList(const QByteArray& data)
{
    QByteArrayView view(data);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    view = view.trimmed();
    return view.startsWith("<?") || view.startsWith("<!") || view.startsWith("<plist");
}

} // namespace

Value propertyListFromOldStyleData(const QByteArray& data, ErrorPtr* error)
{
    const std::optional<QString> text = oldstyle::decodeText(data);
    if (!text) {
        setError(error, plistdetail::corruptPropertyListError(QStringLiteral("The text is not valid UTF-8 or UTF-16")));
        return Value();
    }
    OldStylePropertyListParser parser(*text);
    Value value = parser.parse();
    if (value.isNone()) {
        setError(error, plistdetail::corruptPropertyListError(parser.problem()));
        return Value();
    }
    return value;
}

Value propertyListFromAnyData(const QByteArray& data, ErrorPtr* error)
{
    if (data.startsWith("bplist") || looksLikeXmlPropertyList(data))
        return propertyListFromData(data, nullptr, error);
    return propertyListFromOldStyleData(data, error);
}

Value readAnyPropertyListFile(const QString& path, ErrorPtr* error)
{
    const int fd = openRegularFileForReading(path);
    QByteArray data;
    if (fd < 0 || !plistdetail::readWholeFile(fd, &data)) {
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        setError(error, plistdetail::fileReadError(code, path));
        return Value();
    }
    ::close(fd);
    ErrorPtr parseError;
    Value value = propertyListFromAnyData(data, &parseError);
    if (value.isNone()) {
        qCWarning(lcPropertyList) << "Unreadable property list" << path << ":" << parseError->localizedFailureReason();
        setError(error, plistdetail::unreadablePropertyListFileError(parseError, path));
    }
    return value;
}

} // namespace platform
