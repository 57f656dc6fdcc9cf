#include "Platform/Foundation/PredicateParser.h"

#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Expression.h"
#include "Platform/Foundation/PredicateOperator.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace platform {

const QString PredicateErrorDomain = QStringLiteral("PlatformPredicateErrorDomain");
const QString PredicateFormatErrorKey = QStringLiteral("PredicateFormat");
const QString PredicateErrorOffsetKey = QStringLiteral("PredicateErrorOffset");

Value predicateformat::argument(const QStringList& strings)
{
    ValueArray values;
    values.reserve(std::size_t(strings.size()));
    for (const QString& s : strings)
        values.emplace_back(s);
    return Value(std::move(values));
}

namespace predicateparsercpp {

// Thrown inside the parser only; parse() turns it into an error.
struct Failure {
    PredicateErrorCode code;
    qsizetype offset;
    QString message;
};

struct Token {
    enum Kind : std::uint8_t { End, Identifier, Number, String, Variable, Specifier, Punctuation } kind = End;
    QString text;           // identifier, string contents, variable name, specifier letters, punctuation
    Value number;
    bool escaped = false;   // an identifier written "#word"
    qsizetype offset = 0;
    qsizetype length = 0;
};

class Lexer
{
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    Token next()
    {
        skipSpace();
        Token token;
        token.offset = m_pos;
        if (m_pos >= m_text.size())
            return token;
        const QChar c = m_text[m_pos];
        if (c.isLetter() || c == QLatin1Char('_')) {
            token.kind = Token::Identifier;
            token.text = identifier();
        } else if ((c == QLatin1Char('#') || c == QLatin1Char('@')) && startsIdentifier(m_pos + 1)) {
            ++m_pos;
            token.kind = Token::Identifier;
            token.escaped = c == QLatin1Char('#');
            token.text = (c == QLatin1Char('@') ? QStringLiteral("@") : QString()) + identifier();
        } else if (c == QLatin1Char('$')) {
            ++m_pos;
            if (!startsIdentifier(m_pos))
                throw Failure{PredicateErrorCode::Syntax, token.offset, QStringLiteral("expected a variable name after \"$\"")};
            token.kind = Token::Variable;
            token.text = identifier();
        } else if (c.isDigit() || (c == QLatin1Char('.') && peekDigit(m_pos + 1))) {
            token.kind = Token::Number;
            token.number = number(token.offset);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            token.kind = Token::String;
            token.text = string(c);
        } else if (c == QLatin1Char('%')) {
            token.kind = Token::Specifier;
            token.text = specifier();
        } else {
            token.kind = Token::Punctuation;
            token.text = punctuation();
        }
        token.length = m_pos - token.offset;
        return token;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool startsIdentifier(qsizetype at) const
    {
        return at < m_text.size() && (m_text[at].isLetter() || m_text[at] == QLatin1Char('_'));
    }
    bool peekDigit(qsizetype at) const { return at < m_text.size() && m_text[at].isDigit(); }

    QString identifier()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    Value number(qsizetype start)
    {
        if (m_text[m_pos] == QLatin1Char('0') && m_pos + 1 < m_text.size()
            && (m_text[m_pos + 1] == QLatin1Char('x') || m_text[m_pos + 1] == QLatin1Char('X'))) {
            m_pos += 2;
            const qsizetype digits = m_pos;
            while (m_pos < m_text.size() && isxdigit(m_text[m_pos].toLatin1()) && m_text[m_pos].unicode() < 0x80)
                ++m_pos;
            bool ok = false;
            const qulonglong v = QStringView(m_text).mid(digits, m_pos - digits).toULongLong(&ok, 16);
            if (!ok)
                throw Failure{PredicateErrorCode::Syntax, start, QStringLiteral("expected hexadecimal digits")};
            return v <= qulonglong(INT64_MAX) ? Value::integer(std::int64_t(v)) : Value::unsignedInteger(v);
        }
        bool real = false;
        while (peekDigit(m_pos))
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('.') && peekDigit(m_pos + 1)) {
            real = true;
            ++m_pos;
            while (peekDigit(m_pos))
                ++m_pos;
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('e') || m_text[m_pos] == QLatin1Char('E'))) {
            qsizetype at = m_pos + 1;
            if (at < m_text.size() && (m_text[at] == QLatin1Char('+') || m_text[at] == QLatin1Char('-')))
                ++at;
            if (peekDigit(at)) {
                real = true;
                m_pos = at;
                while (peekDigit(m_pos))
                    ++m_pos;
            }
        }
        const QStringView text = QStringView(m_text).mid(start, m_pos - start);
        bool ok = false;
        if (!real) {
            const qlonglong v = text.toLongLong(&ok);
            if (ok)
                return Value::integer(v);
            const qulonglong u = text.toULongLong(&ok);
            if (ok)
                return Value::unsignedInteger(u);
        }
        const double d = text.toDouble(&ok);
        if (!ok && !std::isinf(d))
            throw Failure{PredicateErrorCode::Syntax, start, QStringLiteral("malformed number \"%1\"").arg(text)};
        return Value(d);
    }

    QString string(QChar quote)
    {
        const qsizetype start = m_pos++;
        QString result;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == quote)
                return result;
            if (c != QLatin1Char('\\')) {
                result += c;
                continue;
            }
            if (m_pos >= m_text.size())
                break;
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case 'n':
                result += QLatin1Char('\n');
                break;
            case 'r':
                result += QLatin1Char('\r');
                break;
            case 't':
                result += QLatin1Char('\t');
                break;
            case '"':
            case '\'':
            case '\\':
                result += e;
                break;
            case 'u': {
                bool ok = false;
                const uint code = m_pos + 4 <= m_text.size() ? QStringView(m_text).mid(m_pos, 4).toUInt(&ok, 16) : 0;
                if (!ok)
                    throw Failure{PredicateErrorCode::Syntax, m_pos - 2, QStringLiteral("expected four hexadecimal digits after \\u")};
                result += QChar(char16_t(code));
                m_pos += 4;
                break;
            }
            default:
                throw Failure{PredicateErrorCode::Syntax, m_pos - 2, QStringLiteral("unknown escape \"\\%1\" in a string").arg(e)};
            }
        }
        throw Failure{PredicateErrorCode::Syntax, start, QStringLiteral("unterminated string")};
    }

    QString specifier()
    {
        const qsizetype start = m_pos++;
        static const char* const forms[] = {"@", "K", "d", "i", "u", "hd", "hi", "hu", "ld", "li", "lu", "lld", "lli",
                                            "llu", "qd", "qi", "qu", "f", "lf", "g", "lg", "e", "le"};
        // Longest form first, so that "%lld" is not read as "%l" then "ld".
        QString best;
        for (const char* form : forms) {
            const QLatin1String f(form);
            if (QStringView(m_text).mid(m_pos).startsWith(f) && f.size() > best.size())
                best = f;
        }
        if (best.isEmpty()) {
            const QString found = m_pos < m_text.size() ? QString(m_text[m_pos]) : QString();
            throw Failure{PredicateErrorCode::UnknownFormatSpecifier, start,
                          QStringLiteral("unknown format specifier \"%%1\" (expected %@, %K, %d, %i, %ld, %u or %f)")
                              .arg(found)};
        }
        m_pos += best.size();
        return best;
    }

    QString punctuation()
    {
        static const char* const symbols[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">",
                                              "!",  "(",  ")",  "{",  "}",  "[",  "]",  ",",  ".",  "-"};
        for (const char* symbol : symbols) {
            const QLatin1String s(symbol);
            if (QStringView(m_text).mid(m_pos).startsWith(s)) {
                m_pos += s.size();
                return s;
            }
        }
        throw Failure{PredicateErrorCode::Syntax, m_pos, QStringLiteral("unexpected character \"%1\"").arg(m_text[m_pos])};
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

class Parser
{
public:
    Parser(const QString& format, const ValueArray& arguments)
        : m_lexer(format)
        , m_arguments(arguments)
    {
        m_token = m_lexer.next();
    }

    PredicatePtr parseAll()
    {
        PredicatePtr predicate = parseOr();
        if (m_token.kind != Token::End) {
            if (isPunctuation(QStringLiteral(")")))
                fail(PredicateErrorCode::Syntax, QStringLiteral("unbalanced \")\""));
            fail(PredicateErrorCode::Syntax, QStringLiteral("expected AND, OR or the end of the format"));
        }
        if (m_argumentIndex < m_arguments.size()) {
            throw Failure{PredicateErrorCode::TooManyArguments, m_token.offset,
                          QStringLiteral("too many arguments: the format takes %1, %2 were given")
                              .arg(m_argumentIndex)
                              .arg(m_arguments.size())};
        }
        return predicate;
    }

private:
    // ---- tokens

    void advance() { m_token = m_lexer.next(); }

    bool isPunctuation(const QString& text) const { return m_token.kind == Token::Punctuation && m_token.text == text; }
    bool isWord(const char* word) const
    {
        return m_token.kind == Token::Identifier && !m_token.escaped
            && m_token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool acceptWord(const char* word)
    {
        if (!isWord(word))
            return false;
        advance();
        return true;
    }
    bool acceptPunctuation(const char* text)
    {
        if (!isPunctuation(QLatin1String(text)))
            return false;
        advance();
        return true;
    }

    QString found() const
    {
        switch (m_token.kind) {
        case Token::End:
            return QStringLiteral("the end of the format");
        case Token::String:
            return QStringLiteral("a string");
        case Token::Number:
            return QStringLiteral("the number %1").arg(m_token.number.description());
        case Token::Variable:
            return QStringLiteral("$%1").arg(m_token.text);
        case Token::Specifier:
            return QStringLiteral("%%1").arg(m_token.text);
        default:
            return QStringLiteral("\"%1\"").arg(m_token.text);
        }
    }

    [[noreturn]] void fail(PredicateErrorCode code, const QString& what) const
    {
        throw Failure{code, m_token.offset, what};
    }
    [[noreturn]] void expected(const QString& what) const
    {
        fail(PredicateErrorCode::Syntax, QStringLiteral("expected %1, found %2").arg(what, found()));
    }

    // ---- predicates

    PredicatePtr parseOr()
    {
        std::vector<PredicatePtr> parts{parseAnd()};
        while (acceptWord("OR") || acceptPunctuation("||"))
            parts.push_back(parseAnd());
        return parts.size() == 1 ? parts.front() : CompoundPredicate::orPredicate(std::move(parts));
    }

    PredicatePtr parseAnd()
    {
        std::vector<PredicatePtr> parts{parseNot()};
        while (acceptWord("AND") || acceptPunctuation("&&"))
            parts.push_back(parseNot());
        return parts.size() == 1 ? parts.front() : CompoundPredicate::andPredicate(std::move(parts));
    }

    PredicatePtr parseNot()
    {
        if (isWord("NOT") || isPunctuation(QStringLiteral("!"))) {
            const Nesting nesting(*this);
            advance();
            return CompoundPredicate::notPredicate(parseNot());
        }
        return parsePrimary();
    }

    PredicatePtr parsePrimary()
    {
        if (isPunctuation(QStringLiteral("("))) {
            const Nesting nesting(*this);
            const qsizetype open = m_token.offset;
            advance();
            PredicatePtr inner = parseOr();
            if (!acceptPunctuation(")")) {
                fail(PredicateErrorCode::Syntax, QStringLiteral("expected \")\" to close the \"(\" at offset %1, found %2")
                                                     .arg(open)
                                                     .arg(found()));
            }
            return inner;
        }
        if (acceptWord("TRUEPREDICATE"))
            return ConstantPredicate::truePredicate();
        if (acceptWord("FALSEPREDICATE"))
            return ConstantPredicate::falsePredicate();
        return parseComparison();
    }

    PredicatePtr parseComparison()
    {
        ComparisonModifier modifier = ComparisonModifier::Direct;
        bool negate = false;
        if (acceptWord("ANY") || acceptWord("SOME")) {
            modifier = ComparisonModifier::Any;
        } else if (acceptWord("ALL")) {
            modifier = ComparisonModifier::All;
        } else if (acceptWord("NONE")) {
            modifier = ComparisonModifier::Any;
            negate = true;
        }
        const Expression left = parseExpression();
        const qsizetype operatorOffset = m_token.offset;
        const PredicateOperatorType type = parseOperator();
        const ComparisonOptions options = parseOptions();
        const qsizetype rightOffset = m_token.offset;
        const Expression right = parseExpression();
        checkOperand(type, options, right, rightOffset, operatorOffset);
        PredicatePtr comparison = ComparisonPredicate::create(left, right, type, modifier, options);
        return negate ? CompoundPredicate::notPredicate(std::move(comparison)) : comparison;
    }

    PredicateOperatorType parseOperator()
    {
        if (m_token.kind == Token::Punctuation) {
            static const std::pair<const char*, PredicateOperatorType> symbols[] = {
                {"==", PredicateOperatorType::EqualTo},
                {"=", PredicateOperatorType::EqualTo},
                {"!=", PredicateOperatorType::NotEqualTo},
                {"<>", PredicateOperatorType::NotEqualTo},
                {"<", PredicateOperatorType::LessThan},
                {"<=", PredicateOperatorType::LessThanOrEqualTo},
                {"=<", PredicateOperatorType::LessThanOrEqualTo},
                {">", PredicateOperatorType::GreaterThan},
                {">=", PredicateOperatorType::GreaterThanOrEqualTo},
                {"=>", PredicateOperatorType::GreaterThanOrEqualTo},
            };
            for (const auto& [symbol, type] : symbols) {
                if (acceptPunctuation(symbol))
                    return type;
            }
        }
        if (m_token.kind == Token::Identifier && !m_token.escaped) {
            static const std::pair<const char*, PredicateOperatorType> words[] = {
                {"IN", PredicateOperatorType::In},
                {"CONTAINS", PredicateOperatorType::Contains},
                {"BEGINSWITH", PredicateOperatorType::BeginsWith},
                {"ENDSWITH", PredicateOperatorType::EndsWith},
                {"LIKE", PredicateOperatorType::Like},
                {"MATCHES", PredicateOperatorType::Matches},
                {"BETWEEN", PredicateOperatorType::Between},
            };
            for (const auto& [word, type] : words) {
                if (acceptWord(word))
                    return type;
            }
            fail(PredicateErrorCode::UnknownOperator,
                 QStringLiteral("unknown operator \"%1\" (expected ==, !=, <, <=, >, >=, IN, CONTAINS, BEGINSWITH, "
                                "ENDSWITH, LIKE, MATCHES or BETWEEN)")
                     .arg(m_token.text));
        }
        expected(QStringLiteral("a comparison operator"));
    }

    ComparisonOptions parseOptions()
    {
        if (!isPunctuation(QStringLiteral("[")))
            return {};
        advance();
        if (m_token.kind != Token::Identifier || m_token.escaped)
            expected(QStringLiteral("comparison options c, d or cd"));
        ComparisonOptions options;
        for (const QChar c : m_token.text) {
            if (c == QLatin1Char('c'))
                options |= ComparisonOption::CaseInsensitive;
            else if (c == QLatin1Char('d'))
                options |= ComparisonOption::DiacriticInsensitive;
            else
                fail(PredicateErrorCode::UnknownOperator,
                     QStringLiteral("unknown comparison option \"%1\" (expected c, d or cd)").arg(c));
        }
        advance();
        if (!acceptPunctuation("]"))
            expected(QStringLiteral("\"]\" after the comparison options"));
        return options;
    }

    // Right sides that can never work, refused while the format is at hand.
    void checkOperand(PredicateOperatorType type, ComparisonOptions options, const Expression& right,
                      qsizetype rightOffset, qsizetype operatorOffset) const
    {
        if (type == PredicateOperatorType::Between) {
            const bool pair = (right.type() == Expression::Type::Aggregate && right.arguments().size() == 2)
                || (right.type() == Expression::Type::ConstantValue && right.constantValue().isArray()
                    && right.constantValue().count() == 2);
            const bool later = right.type() == Expression::Type::Variable || right.type() == Expression::Type::KeyPath;
            if (!pair && !later)
                throw Failure{PredicateErrorCode::InvalidOperand, rightOffset,
                              QStringLiteral("BETWEEN needs two values {low, high}")};
        }
        if (right.type() != Expression::Type::ConstantValue)
            return;
        const Value& value = right.constantValue();
        if (type == PredicateOperatorType::In && !value.isArray() && !value.isSet() && !value.isDictionary()
            && !value.isString() && !value.isNull() && !value.isNone()) {
            throw Failure{PredicateErrorCode::InvalidOperand, rightOffset,
                          QStringLiteral("IN needs a collection or a string, not a %1")
                              .arg(QString::fromLatin1(value.kindName()))};
        }
        if (type == PredicateOperatorType::Matches && value.isString()) {
            const PredicateComparison check(type, options, value);
            if (!check.isValid())
                throw Failure{PredicateErrorCode::InvalidRegularExpression, rightOffset,
                              QStringLiteral("invalid regular expression for MATCHES (%1)").arg(check.errorMessage())};
        }
        Q_UNUSED(operatorOffset);
    }

    // ---- expressions

    Expression parseExpression()
    {
        Expression e = parsePrimaryExpression();
        while (isPunctuation(QStringLiteral("["))) {
            advance();
            if (acceptWord("SIZE")) {
                e = Expression::function(Expression::Function::Count, std::move(e));
            } else if (acceptWord("FIRST")) {
                e = Expression::function(Expression::Function::First, std::move(e));
            } else if (acceptWord("LAST")) {
                e = Expression::function(Expression::Function::Last, std::move(e));
            } else if (m_token.kind == Token::Number && m_token.number.kind() == Value::Kind::Integer) {
                e = Expression::function(Expression::Function::Index, std::move(e), m_token.number.toInt64());
                advance();
            } else {
                expected(QStringLiteral("SIZE, FIRST, LAST or an index inside \"[]\""));
            }
            if (!acceptPunctuation("]"))
                expected(QStringLiteral("\"]\""));
        }
        return e;
    }

    Expression parsePrimaryExpression()
    {
        switch (m_token.kind) {
        case Token::Number: {
            Value v = m_token.number;
            advance();
            return Expression::constant(std::move(v));
        }
        case Token::String: {
            QString s = m_token.text;
            advance();
            return Expression::constant(Value(std::move(s)));
        }
        case Token::Variable: {
            QString name = m_token.text;
            advance();
            return Expression::variable(std::move(name));
        }
        case Token::Specifier:
            return parseSpecifier();
        case Token::Punctuation:
            if (isPunctuation(QStringLiteral("-"))) {
                advance();
                if (m_token.kind != Token::Number)
                    expected(QStringLiteral("a number after \"-\""));
                const Value n = m_token.number;
                advance();
                if (n.kind() == Value::Kind::Integer && isSigned(n.integerKind()))
                    return Expression::constant(Value::integer(-n.toInt64()));
                // 9223372036854775808 reads as unsigned; negated it is the
                // smallest integer, which prints as "-9223372036854775808".
                constexpr std::uint64_t smallestMagnitude = std::uint64_t(1) << 63;
                if (n.kind() == Value::Kind::Integer && n.toUInt64() == smallestMagnitude)
                    return Expression::constant(Value::integer(std::numeric_limits<std::int64_t>::min()));
                return Expression::constant(Value(-n.toDouble()));
            }
            if (isPunctuation(QStringLiteral("{")))
                return parseAggregate();
            expected(QStringLiteral("an expression"));
        case Token::Identifier:
            return parseWordExpression();
        case Token::End:
            expected(QStringLiteral("an expression"));
        }
        expected(QStringLiteral("an expression"));
    }

    Expression parseWordExpression()
    {
        if (acceptWord("YES") || acceptWord("TRUE"))
            return Expression::constant(Value(true));
        if (acceptWord("NO") || acceptWord("FALSE"))
            return Expression::constant(Value(false));
        if (acceptWord("NULL") || acceptWord("NIL"))
            return Expression::constant(Value::null());
        if (acceptWord("SELF")) {
            if (isPunctuation(QStringLiteral(".")))
                return Expression::keyPath(continueKeyPath(QString()));
            return Expression::evaluatedObject();
        }
        if (isWord("CAST"))
            return parseCast();
        if (!m_token.escaped && Expression::isReservedWord(m_token.text))
            expected(QStringLiteral("an expression"));
        QString path = m_token.text;
        advance();
        return Expression::keyPath(continueKeyPath(path));
    }

    // Appends ".component" parts to `path` (empty for SELF.x).
    QString continueKeyPath(QString path)
    {
        while (isPunctuation(QStringLiteral("."))) {
            advance();
            if (m_token.kind != Token::Identifier)
                expected(QStringLiteral("a key after \".\""));
            if (!path.isEmpty())
                path += QLatin1Char('.');
            path += m_token.text;
            advance();
        }
        return path;
    }

    Expression parseCast()
    {
        const qsizetype start = m_token.offset;
        advance();
        if (!acceptPunctuation("("))
            expected(QStringLiteral("\"(\" after CAST"));
        std::optional<double> seconds;
        if (m_token.kind == Token::Number) {
            seconds = m_token.number.toDouble();
            advance();
        } else if (isPunctuation(QStringLiteral("-"))) {
            advance();
            if (m_token.kind != Token::Number)
                expected(QStringLiteral("a number after \"-\""));
            seconds = -m_token.number.toDouble();
            advance();
        } else {
            expected(QStringLiteral("a number of seconds in CAST"));
        }
        if (!acceptPunctuation(","))
            expected(QStringLiteral("\",\" in CAST"));
        if (m_token.kind != Token::String
            || (m_token.text != QLatin1String("NSDate") && m_token.text != QLatin1String("Date"))) {
            throw Failure{PredicateErrorCode::Syntax, start, QStringLiteral("CAST only makes dates: CAST(seconds, \"NSDate\")")};
        }
        advance();
        if (!acceptPunctuation(")"))
            expected(QStringLiteral("\")\" to close CAST"));
        return Expression::constant(Value(Date(*seconds)));
    }

    Expression parseAggregate()
    {
        const Nesting nesting(*this);
        const qsizetype open = m_token.offset;
        advance();
        std::vector<Expression> elements;
        if (!isPunctuation(QStringLiteral("}"))) {
            for (;;) {
                elements.push_back(parseExpression());
                if (acceptPunctuation(","))
                    continue;
                if (isPunctuation(QStringLiteral("}")))
                    break;
                fail(PredicateErrorCode::Syntax, QStringLiteral("expected \",\" or \"}\" to close the \"{\" at offset %1, found %2")
                                                     .arg(open)
                                                     .arg(found()));
            }
        }
        advance();
        return Expression::aggregate(std::move(elements));
    }

    Expression parseSpecifier()
    {
        const QString spec = m_token.text;
        const qsizetype offset = m_token.offset;
        if (m_argumentIndex >= m_arguments.size()) {
            fail(PredicateErrorCode::TooFewArguments,
                 QStringLiteral("too few arguments: %%1 needs argument %2, %3 were given")
                     .arg(spec)
                     .arg(m_argumentIndex + 1)
                     .arg(m_arguments.size()));
        }
        const Value& argument = m_arguments[m_argumentIndex++];
        advance();
        const auto wrongType = [&](const QString& wanted) {
            return Failure{PredicateErrorCode::ArgumentType, offset,
                           QStringLiteral("argument %1 for %%2 is a %3, not %4")
                               .arg(m_argumentIndex)
                               .arg(spec, QString::fromLatin1(argument.kindName()), wanted)};
        };
        if (spec == QLatin1String("@"))
            return Expression::constant(argument.isNone() ? Value::null() : argument);
        if (spec == QLatin1String("K")) {
            if (!argument.isString())
                throw wrongType(QStringLiteral("a key path string"));
            if (!Expression::isValidKeyPath(argument.string()))
                throw Failure{PredicateErrorCode::InvalidKeyPath, offset,
                              QStringLiteral("argument %1 for %K, \"%2\", is not a key path")
                                  .arg(m_argumentIndex)
                                  .arg(argument.string())};
            return Expression::keyPath(continueKeyPath(argument.string()));
        }
        if (!argument.isNumber())
            throw wrongType(QStringLiteral("a number"));
        const QChar conversion = spec.back();
        if (conversion == QLatin1Char('f') || conversion == QLatin1Char('g') || conversion == QLatin1Char('e'))
            return Expression::constant(Value(argument.toDouble()));
        if (conversion == QLatin1Char('u'))
            return Expression::constant(Value::unsignedInteger(argument.toUInt64()));
        // A YES passed for %d stays a boolean, as the platform's numbers did.
        if (argument.kind() == Value::Kind::Boolean)
            return Expression::constant(argument);
        if (argument.kind() == Value::Kind::Integer && !isSigned(argument.integerKind()))
            return Expression::constant(Value::integer(std::int64_t(argument.toUInt64())));
        return Expression::constant(Value::integer(argument.toInt64()));
    }

    // Bounds the recursion, so that "((((..." cannot exhaust the stack.
    static constexpr int MaximumNesting = 256;
    struct Nesting {
        explicit Nesting(Parser& parser) : m_parser(parser)
        {
            if (++m_parser.m_depth > MaximumNesting)
                m_parser.fail(PredicateErrorCode::Syntax,
                              QStringLiteral("nested more than %1 levels deep").arg(MaximumNesting));
        }
        ~Nesting() { --m_parser.m_depth; }
        Parser& m_parser;
    };

    Lexer m_lexer;
    const ValueArray& m_arguments;
    int m_depth = 0;
    std::size_t m_argumentIndex = 0;
    Token m_token;
};

ErrorPtr makeError(PredicateErrorCode code, const QString& format, qsizetype offset, const QString& message)
{
    const QString description = offset >= 0
        ? QStringLiteral("Unable to parse the format string \"%1\": %2 (at offset %3)").arg(format, message).arg(offset)
        : QStringLiteral("Unable to use the predicate \"%1\": %2").arg(format, message);
    ValueDictionary info{{LocalizedDescriptionKey, description}, {PredicateFormatErrorKey, format}};
    if (offset >= 0)
        info.emplace(PredicateErrorOffsetKey, Value::integer(offset));
    return Error::create(PredicateErrorDomain, static_cast<std::int64_t>(code), std::move(info));
}

} // namespace predicateparsercpp

PredicatePtr PredicateParser::parse(const QString& format, const ValueArray& arguments, ErrorPtr* error)
{
    try {
        predicateparsercpp::Parser parser(format, arguments);
        return parser.parseAll();
    } catch (const predicateparsercpp::Failure& failure) {
        setError(error, predicateparsercpp::makeError(failure.code, format, failure.offset, failure.message));
        return nullptr;
    }
}

ErrorPtr PredicateParser::undefinedVariableError(const QString& variable, const QString& predicateFormat)
{
    return predicateparsercpp::makeError(PredicateErrorCode::UndefinedVariable, predicateFormat, -1,
                                         QStringLiteral("no value for the variable $%1").arg(variable));
}

PredicatePtr predicateWithFormatArguments(const QString& format, const ValueArray& arguments)
{
    ErrorPtr error;
    PredicatePtr predicate = PredicateParser::parse(format, arguments, &error);
    if (!predicate)
        throw Exception(Exception::InvalidArgument, error->localizedDescription());
    return predicate;
}

} // namespace platform
