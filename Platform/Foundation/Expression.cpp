#include "Platform/Foundation/Expression.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QStringView>

#include <array>
#include <charconv>
#include <cmath>
#include <functional>

namespace platform {

namespace expressioncpp {

std::size_t combineHash(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isIdentifier(QStringView word)
{
    if (word.isEmpty() || !isIdentifierStart(word.front()))
        return false;
    for (const QChar c : word) {
        if (!isIdentifierPart(c))
            return false;
    }
    return true;
}

QString formatDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");  // no literal reads back as NaN
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("1e999") : QStringLiteral("-1e999");
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // Keep a real a real when it is read back.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString quoted(const QString& text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            result += QStringLiteral("\\\"");
            break;
        case '\\':
            result += QStringLiteral("\\\\");
            break;
        case '\n':
            result += QStringLiteral("\\n");
            break;
        case '\r':
            result += QStringLiteral("\\r");
            break;
        case '\t':
            result += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += QLatin1Char('"');
    return result;
}

QString formatList(const ValueArray& values)
{
    QStringList parts;
    parts.reserve(qsizetype(values.size()));
    for (const Value& v : values)
        parts << Expression::formatConstant(v);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

const ValueArray* elementsOf(const Value& value)
{
    if (value.isArray())
        return &value.array();
    if (value.isSet())
        return &value.set().values();
    return nullptr;
}

} // namespace expressioncpp

Expression Expression::constant(Value value)
{
    Expression e;
    e.m_value = std::move(value);
    return e;
}

Expression Expression::evaluatedObject()
{
    Expression e;
    e.m_type = Type::EvaluatedObject;
    return e;
}

Expression Expression::variable(QString name)
{
    Expression e;
    e.m_type = Type::Variable;
    e.m_text = std::move(name);
    return e;
}

Expression Expression::keyPath(QString keyPath)
{
    Expression e;
    e.m_type = Type::KeyPath;
    e.m_components = keyPath.split(QLatin1Char('.'));
    e.m_text = std::move(keyPath);
    return e;
}

Expression Expression::aggregate(std::vector<Expression> elements)
{
    bool constant = true;
    for (const Expression& element : elements)
        constant = constant && element.m_type == Type::ConstantValue;
    if (constant) {
        ValueArray values;
        values.reserve(elements.size());
        for (Expression& element : elements)
            values.push_back(std::move(element.m_value));
        return Expression::constant(Value(std::move(values)));
    }
    Expression e;
    e.m_type = Type::Aggregate;
    e.m_arguments = std::move(elements);
    return e;
}

Expression Expression::function(Function function, Expression operand, std::int64_t index)
{
    Expression e;
    e.m_type = Type::Function;
    e.m_function = function;
    e.m_index = function == Function::Index ? index : 0;
    e.m_arguments.push_back(std::move(operand));
    return e;
}

bool Expression::hasVariables() const
{
    if (m_type == Type::Variable)
        return true;
    for (const Expression& argument : m_arguments) {
        if (argument.hasVariables())
            return true;
    }
    return false;
}

bool Expression::substituted(const ValueDictionary& variables, Expression& result, QString* missing) const
{
    if (m_type == Type::Variable) {
        const auto it = variables.find(m_text);
        if (it == variables.end() || it->second.isNone()) {
            if (missing)
                *missing = m_text;
            return false;
        }
        result = constant(it->second);
        return true;
    }
    result = *this;
    for (Expression& argument : result.m_arguments) {
        Expression replaced;
        if (!argument.substituted(variables, replaced, missing))
            return false;
        argument = std::move(replaced);
    }
    if (m_type == Type::Aggregate)
        result = aggregate(std::move(result.m_arguments));
    return true;
}

Value Expression::evaluate(const Value& object, const ValueDictionary* variables) const
{
    switch (m_type) {
    case Type::ConstantValue:
        return m_value;
    case Type::EvaluatedObject:
        return object;
    case Type::KeyPath:
        return valueForKeyPath(object, m_text);
    case Type::Variable: {
        if (variables) {
            const auto it = variables->find(m_text);
            if (it != variables->end())
                return it->second;
        }
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("No value for the variable $%1 in the predicate").arg(m_text));
    }
    case Type::Aggregate: {
        ValueArray values;
        values.reserve(m_arguments.size());
        for (const Expression& element : m_arguments) {
            Value v = element.evaluate(object, variables);
            values.push_back(v.isNone() ? Value::null() : std::move(v));
        }
        return Value(std::move(values));
    }
    case Type::Function: {
        const Value operand = m_arguments.front().evaluate(object, variables);
        if (m_function == Function::Count) {
            if (operand.isArray() || operand.isSet() || operand.isDictionary())
                return Value::integer(static_cast<std::int64_t>(operand.count()));
            return Value::integer(0);
        }
        const ValueArray* elements = expressioncpp::elementsOf(operand);
        if (!elements || elements->empty())
            return Value();
        const std::int64_t size = static_cast<std::int64_t>(elements->size());
        const std::int64_t at = m_function == Function::First ? 0
            : m_function == Function::Last                    ? size - 1
                                                              : m_index;
        if (at < 0 || at >= size)
            return Value();
        return (*elements)[std::size_t(at)];
    }
    }
    return Value();
}

QString Expression::formatConstant(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::None:
    case Value::Kind::Null:
        return QStringLiteral("nil");
    case Value::Kind::Boolean:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case Value::Kind::Integer:
        return isSigned(value.integerKind()) ? QString::number(value.toInt64()) : QString::number(value.toUInt64());
    case Value::Kind::Float:
    case Value::Kind::Double:
        return expressioncpp::formatDouble(value.toDouble());
    case Value::Kind::String:
        return expressioncpp::quoted(value.string());
    case Value::Kind::Date:
        return QStringLiteral("CAST(%1, \"NSDate\")")
            .arg(expressioncpp::formatDouble(value.toDate().timeIntervalSinceReferenceDate()));
    case Value::Kind::Array:
        return expressioncpp::formatList(value.array());
    case Value::Kind::Set:
        return expressioncpp::formatList(value.set().values());
    case Value::Kind::Object:
        return value.object()->description();
    default:
        return value.description();
    }
}

QString Expression::format() const
{
    switch (m_type) {
    case Type::ConstantValue:
        return formatConstant(m_value);
    case Type::EvaluatedObject:
        return QStringLiteral("SELF");
    case Type::Variable:
        return QLatin1Char('$') + m_text;
    case Type::KeyPath: {
        const QString& first = m_components.front();
        return isReservedWord(first) ? QLatin1Char('#') + m_text : m_text;
    }
    case Type::Aggregate: {
        QStringList parts;
        for (const Expression& element : m_arguments)
            parts << element.format();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Type::Function: {
        const QString operand = m_arguments.front().format();
        switch (m_function) {
        case Function::Count:
            return operand + QStringLiteral("[SIZE]");
        case Function::First:
            return operand + QStringLiteral("[FIRST]");
        case Function::Last:
            return operand + QStringLiteral("[LAST]");
        case Function::Index:
            return operand + QStringLiteral("[%1]").arg(m_index);
        }
    }
    }
    return QString();
}

bool Expression::operator==(const Expression& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::ConstantValue: {
        // Value equality makes 1 and YES alike; an array and a set still differ.
        const bool none = m_value.isNone() || m_value.isNull();
        const bool otherNone = other.m_value.isNone() || other.m_value.isNull();
        if (none || otherNone)
            return none == otherNone;
        return m_value == other.m_value;
    }
    case Type::EvaluatedObject:
        return true;
    case Type::Variable:
    case Type::KeyPath:
        return m_text == other.m_text;
    case Type::Aggregate:
        return m_arguments == other.m_arguments;
    case Type::Function:
        return m_function == other.m_function && m_index == other.m_index && m_arguments == other.m_arguments;
    }
    return false;
}

std::size_t Expression::hash() const
{
    std::size_t h = std::size_t(m_type) * 0x51ed27ULL;
    switch (m_type) {
    case Type::ConstantValue:
        return expressioncpp::combineHash(h, m_value.isNull() ? Value().hash() : m_value.hash());
    case Type::EvaluatedObject:
        return h;
    case Type::Variable:
    case Type::KeyPath:
        return expressioncpp::combineHash(h, qHash(m_text));
    case Type::Function:
        h = expressioncpp::combineHash(h, std::size_t(m_function) * 31 + std::size_t(m_index));
        [[fallthrough]];
    case Type::Aggregate:
        for (const Expression& argument : m_arguments)
            h = expressioncpp::combineHash(h, argument.hash());
        return h;
    }
    return h;
}

bool Expression::isValidKeyPath(const QString& keyPath)
{
    if (keyPath.isEmpty())
        return false;
    for (const QStringView component : QStringView(keyPath).split(QLatin1Char('.'))) {
        const QStringView name = component.startsWith(QLatin1Char('@')) ? component.mid(1) : component;
        if (!expressioncpp::isIdentifier(name))
            return false;
    }
    return true;
}

bool Expression::isReservedWord(QStringView word)
{
    static const char* const words[] = {
        "AND",   "OR",       "NOT",        "ANY",      "ALL",      "NONE",          "SOME",           "IN",
        "LIKE",  "MATCHES",  "CONTAINS",   "BEGINSWITH", "ENDSWITH", "BETWEEN",     "TRUEPREDICATE",  "FALSEPREDICATE",
        "YES",   "NO",       "TRUE",       "FALSE",    "NULL",     "NIL",           "SELF",           "CAST",
    };
    for (const char* w : words) {
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace platform
