#pragma once

// A condition on a value: what filters, searches and fetches take. The
// predicate language (comparisons, key paths, parsing of format strings)
// implements this interface; BlockPredicate is the plain-code form.
// Predicates are immutable and shared between threads as PredicatePtr.

#include <QtCore/QString>

#include <memory>

namespace platform {

class Value;

class Predicate
{
public:
    virtual ~Predicate();

    virtual bool evaluateWithObject(const Value& object) const = 0;
    // The predicate written back as its format string.
    virtual QString predicateFormat() const = 0;
};

using PredicatePtr = std::shared_ptr<const Predicate>;

} // namespace platform
