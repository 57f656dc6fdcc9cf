#pragma once

// A comparison of two expressions: "rating >= 3", "ANY keywords.name ==[cd]
// %@", "id IN %@", "date BETWEEN {%@, %@}". The operator, modifier and
// options, and the comparison rules, are in PredicateOperator.h.
//
// The modifier applies to the left value: ANY holds when some element of
// the to-many value compares true, ALL when every element does (so for no
// elements). A right side that is constant is prepared once (its comparison
// key, LIKE pattern or regular expression).
//
//     auto p = ComparisonPredicate::create(Expression::keyPath(u"name"_s), Expression::constant(u"x"_s),
//                                          PredicateOperatorType::EqualTo, ComparisonModifier::Direct,
//                                          ComparisonOption::CaseInsensitive);
//
// Immutable; any thread.

#include "Platform/Foundation/Expression.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/PredicateOperator.h"

#include <memory>

namespace platform {

class ComparisonPredicate final : public Predicate
{
public:
    ComparisonPredicate(Expression left, Expression right, PredicateOperatorType type,
                        ComparisonModifier modifier = ComparisonModifier::Direct, ComparisonOptions options = {});
    static std::shared_ptr<const ComparisonPredicate> create(Expression left, Expression right,
                                                             PredicateOperatorType type,
                                                             ComparisonModifier modifier = ComparisonModifier::Direct,
                                                             ComparisonOptions options = {});

    const Expression& leftExpression() const { return m_left; }
    const Expression& rightExpression() const { return m_right; }
    PredicateOperatorType predicateOperatorType() const { return m_type; }
    ComparisonModifier comparisonPredicateModifier() const { return m_modifier; }
    ComparisonOptions options() const { return m_options; }

    PredicateKind predicateKind() const override { return PredicateKind::Comparison; }
    bool evaluateWithObject(const Value& object) const override;
    bool evaluateWithObject(const Value& object, const ValueDictionary& variables) const override;
    // "ANY keywords.name ==[cd] \"x\"".
    QString predicateFormat() const override;
    PredicatePtr predicateWithSubstitutionVariables(const ValueDictionary& variables,
                                                    std::shared_ptr<const Error>* error = nullptr) const override;
    bool isEqual(const Predicate& other) const override;
    std::size_t hash() const override;

private:
    bool evaluate(const Value& object, const ValueDictionary* variables) const;

    Expression m_left;
    Expression m_right;
    PredicateOperatorType m_type;
    ComparisonModifier m_modifier;
    ComparisonOptions m_options;
    std::shared_ptr<const PredicateComparison> m_prepared;  // when the right side is constant
};

} // namespace platform
