#include "Platform/Foundation/Predicate.h"

#include "Platform/Foundation/Error.h"

#include <functional>

namespace platform {

Predicate::~Predicate() = default;

bool Predicate::evaluateWithObject(const Value& object, const ValueDictionary&) const
{
    return evaluateWithObject(object);
}

std::shared_ptr<const Predicate> Predicate::predicateWithSubstitutionVariables(const ValueDictionary&,
                                                                               std::shared_ptr<const Error>*) const
{
    return shared_from_this();
}

std::size_t Predicate::hash() const
{
    return std::hash<const void*>()(this);
}

bool predicatesEqual(const PredicatePtr& a, const PredicatePtr& b)
{
    if (a == b)
        return true;
    return a && b && a->isEqual(*b);
}

} // namespace platform
