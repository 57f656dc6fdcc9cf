#include "Platform/Foundation/ComparisonPredicate.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PredicateParser.h"

namespace platform {

ComparisonPredicate::ComparisonPredicate(Expression left, Expression right, PredicateOperatorType type,
                                         ComparisonModifier modifier, ComparisonOptions options)
    : m_left(std::move(left))
    , m_right(std::move(right))
    , m_type(type)
    , m_modifier(modifier)
    , m_options(options)
{
    if (m_right.type() == Expression::Type::ConstantValue)
        m_prepared = std::make_shared<const PredicateComparison>(m_type, m_options, m_right.constantValue());
}

std::shared_ptr<const ComparisonPredicate> ComparisonPredicate::create(Expression left, Expression right,
                                                                       PredicateOperatorType type,
                                                                       ComparisonModifier modifier,
                                                                       ComparisonOptions options)
{
    return std::make_shared<const ComparisonPredicate>(std::move(left), std::move(right), type, modifier, options);
}

bool ComparisonPredicate::evaluate(const Value& object, const ValueDictionary* variables) const
{
    const Value lhs = m_left.evaluate(object, variables);
    if (m_prepared)
        return m_prepared->matches(lhs, m_modifier);
    const Value rhs = m_right.evaluate(object, variables);
    if (m_modifier == ComparisonModifier::Direct)
        return evaluatePredicateComparison(m_type, m_options, lhs, rhs);
    return PredicateComparison(m_type, m_options, rhs).matches(lhs, m_modifier);
}

bool ComparisonPredicate::evaluateWithObject(const Value& object) const
{
    return evaluate(object, nullptr);
}

bool ComparisonPredicate::evaluateWithObject(const Value& object, const ValueDictionary& variables) const
{
    return evaluate(object, &variables);
}

QString ComparisonPredicate::predicateFormat() const
{
    QString text;
    if (m_modifier == ComparisonModifier::Any)
        text = QStringLiteral("ANY ");
    else if (m_modifier == ComparisonModifier::All)
        text = QStringLiteral("ALL ");
    text += m_left.format();
    text += QLatin1Char(' ');
    text += predicateOperatorName(m_type);
    text += comparisonOptionsSuffix(m_options);
    text += QLatin1Char(' ');
    text += m_right.format();
    return text;
}

PredicatePtr ComparisonPredicate::predicateWithSubstitutionVariables(const ValueDictionary& variables,
                                                                     std::shared_ptr<const Error>* error) const
{
    if (!m_left.hasVariables() && !m_right.hasVariables())
        return shared_from_this();
    Expression left;
    Expression right;
    QString missing;
    if (!m_left.substituted(variables, left, &missing) || !m_right.substituted(variables, right, &missing)) {
        setError(error, PredicateParser::undefinedVariableError(missing, predicateFormat()));
        return nullptr;
    }
    return create(std::move(left), std::move(right), m_type, m_modifier, m_options);
}

bool ComparisonPredicate::isEqual(const Predicate& other) const
{
    if (this == &other)
        return true;
    const auto* o = dynamic_cast<const ComparisonPredicate*>(&other);
    return o && m_type == o->m_type && m_modifier == o->m_modifier && m_options == o->m_options
        && m_left == o->m_left && m_right == o->m_right;
}

std::size_t ComparisonPredicate::hash() const
{
    std::size_t h = std::size_t(m_type) | std::size_t(m_modifier) << 8 | std::size_t(m_options.toInt()) << 16;
    h ^= m_left.hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= m_right.hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace platform
