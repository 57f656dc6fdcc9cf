#pragma once

// AND, OR and NOT of other predicates (any kind, block predicates too).
// AND of no predicates is true, OR of none is false; NOT takes exactly one.
// Evaluation stops at the first predicate that decides.
//
//     auto p = CompoundPredicate::andPredicate({showInLibrary, CompoundPredicate::notPredicate(hidden)});
//
// Immutable; any thread.

#include "Platform/Foundation/Predicate.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Numbered as the platform numbered them.
enum class CompoundPredicateType : std::uint8_t { Not = 0, And = 1, Or = 2 };

class CompoundPredicate final : public Predicate
{
public:
    // A null subpredicate, or NOT with other than one, throws an
    // invalid-argument exception.
    CompoundPredicate(CompoundPredicateType type, std::vector<PredicatePtr> subpredicates);
    static std::shared_ptr<const CompoundPredicate> create(CompoundPredicateType type,
                                                           std::vector<PredicatePtr> subpredicates);
    static std::shared_ptr<const CompoundPredicate> andPredicate(std::vector<PredicatePtr> subpredicates);
    static std::shared_ptr<const CompoundPredicate> orPredicate(std::vector<PredicatePtr> subpredicates);
    static std::shared_ptr<const CompoundPredicate> notPredicate(PredicatePtr predicate);

    CompoundPredicateType compoundPredicateType() const { return m_type; }
    const std::vector<PredicatePtr>& subpredicates() const { return m_subpredicates; }

    PredicateKind predicateKind() const override { return PredicateKind::Compound; }
    bool evaluateWithObject(const Value& object) const override;
    bool evaluateWithObject(const Value& object, const ValueDictionary& variables) const override;
    // "a == 1 AND (b == 2 OR c == 3)", "NOT (a == 1)"; AND of none prints
    // TRUEPREDICATE, OR of none FALSEPREDICATE.
    QString predicateFormat() const override;
    PredicatePtr predicateWithSubstitutionVariables(const ValueDictionary& variables,
                                                    std::shared_ptr<const Error>* error = nullptr) const override;
    bool isEqual(const Predicate& other) const override;
    std::size_t hash() const override;

private:
    template <class Evaluate>
    bool evaluateWith(const Evaluate& evaluate) const;

    CompoundPredicateType m_type;
    std::vector<PredicatePtr> m_subpredicates;
};

} // namespace platform
