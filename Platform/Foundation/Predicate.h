#pragma once

// A condition on a value: what filters, searches and fetches take. The
// predicate language implements this interface with ComparisonPredicate,
// CompoundPredicate and ConstantPredicate (parsed from format strings by
// PredicateParser.h); BlockPredicate is the plain-code form.
// Predicates are immutable and shared between threads as PredicatePtr; make
// them with std::make_shared (or the classes' create()), never on the stack.
//
// Equality is structural for the language's predicates (equal formats from
// equal structures hash equally, so equal predicates collapse in a set) and
// identity for others.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <memory>

namespace platform {

class Error;
class Predicate;

using PredicatePtr = std::shared_ptr<const Predicate>;

// What a predicate is, for code that walks the structure (the SQL translation).
enum class PredicateKind : std::uint8_t { Comparison, Compound, Constant, Block, Other };

class Predicate : public std::enable_shared_from_this<Predicate>
{
public:
    virtual ~Predicate();

    virtual PredicateKind predicateKind() const { return PredicateKind::Other; }

    virtual bool evaluateWithObject(const Value& object) const = 0;
    // With values for the predicate's $variables; a variable that the
    // dictionary lacks throws an invalid-argument exception. The default
    // ignores the variables.
    virtual bool evaluateWithObject(const Value& object, const ValueDictionary& variables) const;
    // The predicate written back as its format string.
    virtual QString predicateFormat() const = 0;

    // A predicate with every $NAME replaced by the dictionary's value (null
    // stands for nil). A variable without a value gives null and an error
    // when `error` is given. Predicates without variables answer themselves.
    virtual std::shared_ptr<const Predicate> predicateWithSubstitutionVariables(
        const ValueDictionary& variables, std::shared_ptr<const Error>* error = nullptr) const;

    virtual bool isEqual(const Predicate& other) const { return this == &other; }
    virtual std::size_t hash() const;
};

// Equality of possibly null predicates: both null, or isEqual().
bool predicatesEqual(const PredicatePtr& a, const PredicatePtr& b);

// For unordered containers of predicates that collapse equal ones.
struct PredicateHash {
    std::size_t operator()(const PredicatePtr& p) const { return p ? p->hash() : 0; }
};
struct PredicateEqual {
    bool operator()(const PredicatePtr& a, const PredicatePtr& b) const { return predicatesEqual(a, b); }
};

} // namespace platform
