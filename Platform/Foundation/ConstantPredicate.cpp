#include "Platform/Foundation/ConstantPredicate.h"

namespace platform {

PredicatePtr ConstantPredicate::truePredicate()
{
    static const PredicatePtr predicate = std::make_shared<const ConstantPredicate>(true);
    return predicate;
}

PredicatePtr ConstantPredicate::falsePredicate()
{
    static const PredicatePtr predicate = std::make_shared<const ConstantPredicate>(false);
    return predicate;
}

QString ConstantPredicate::predicateFormat() const
{
    return m_value ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
}

bool ConstantPredicate::isEqual(const Predicate& other) const
{
    const auto* o = dynamic_cast<const ConstantPredicate*>(&other);
    return o && o->m_value == m_value;
}

} // namespace platform
