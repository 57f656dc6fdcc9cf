#include "Platform/Foundation/CompoundPredicate.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QStringList>

namespace platform {

CompoundPredicate::CompoundPredicate(CompoundPredicateType type, std::vector<PredicatePtr> subpredicates)
    : m_type(type)
    , m_subpredicates(std::move(subpredicates))
{
    for (const PredicatePtr& p : m_subpredicates) {
        if (!p)
            throw Exception(Exception::InvalidArgument, QStringLiteral("A compound predicate got a null subpredicate"));
    }
    if (m_type == CompoundPredicateType::Not && m_subpredicates.size() != 1)
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("NOT takes one predicate, not %1").arg(m_subpredicates.size()));
}

std::shared_ptr<const CompoundPredicate> CompoundPredicate::create(CompoundPredicateType type,
                                                                   std::vector<PredicatePtr> subpredicates)
{
    return std::make_shared<const CompoundPredicate>(type, std::move(subpredicates));
}

std::shared_ptr<const CompoundPredicate> CompoundPredicate::andPredicate(std::vector<PredicatePtr> subpredicates)
{
    return create(CompoundPredicateType::And, std::move(subpredicates));
}

std::shared_ptr<const CompoundPredicate> CompoundPredicate::orPredicate(std::vector<PredicatePtr> subpredicates)
{
    return create(CompoundPredicateType::Or, std::move(subpredicates));
}

std::shared_ptr<const CompoundPredicate> CompoundPredicate::notPredicate(PredicatePtr predicate)
{
    return create(CompoundPredicateType::Not, {std::move(predicate)});
}

template <class Evaluate>
bool CompoundPredicate::evaluateWith(const Evaluate& evaluate) const
{
    switch (m_type) {
    case CompoundPredicateType::Not:
        return !evaluate(*m_subpredicates.front());
    case CompoundPredicateType::And:
        for (const PredicatePtr& p : m_subpredicates) {
            if (!evaluate(*p))
                return false;
        }
        return true;
    case CompoundPredicateType::Or:
        for (const PredicatePtr& p : m_subpredicates) {
            if (evaluate(*p))
                return true;
        }
        return false;
    }
    return false;
}

bool CompoundPredicate::evaluateWithObject(const Value& object) const
{
    return evaluateWith([&](const Predicate& p) { return p.evaluateWithObject(object); });
}

bool CompoundPredicate::evaluateWithObject(const Value& object, const ValueDictionary& variables) const
{
    return evaluateWith([&](const Predicate& p) { return p.evaluateWithObject(object, variables); });
}

QString CompoundPredicate::predicateFormat() const
{
    const auto operand = [](const Predicate& p, bool parenthesizeComparison) {
        const bool compound = p.predicateKind() == PredicateKind::Compound;
        const bool group = compound || (parenthesizeComparison && p.predicateKind() == PredicateKind::Comparison);
        return group ? QLatin1Char('(') + p.predicateFormat() + QLatin1Char(')') : p.predicateFormat();
    };
    if (m_type == CompoundPredicateType::Not)
        return QStringLiteral("NOT ") + operand(*m_subpredicates.front(), true);
    if (m_subpredicates.empty())
        return m_type == CompoundPredicateType::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    if (m_subpredicates.size() == 1)
        return m_subpredicates.front()->predicateFormat();
    QStringList parts;
    for (const PredicatePtr& p : m_subpredicates) {
        // NOT binds tighter than AND and OR and needs no parentheses of its own.
        const bool isNot = p->predicateKind() == PredicateKind::Compound
            && static_cast<const CompoundPredicate&>(*p).compoundPredicateType() == CompoundPredicateType::Not;
        parts << (isNot ? p->predicateFormat() : operand(*p, false));
    }
    return parts.join(m_type == CompoundPredicateType::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

PredicatePtr CompoundPredicate::predicateWithSubstitutionVariables(const ValueDictionary& variables,
                                                                   std::shared_ptr<const Error>* error) const
{
    std::vector<PredicatePtr> substituted;
    substituted.reserve(m_subpredicates.size());
    bool changed = false;
    for (const PredicatePtr& p : m_subpredicates) {
        PredicatePtr s = p->predicateWithSubstitutionVariables(variables, error);
        if (!s)
            return nullptr;
        changed = changed || s != p;
        substituted.push_back(std::move(s));
    }
    if (!changed)
        return shared_from_this();
    return create(m_type, std::move(substituted));
}

bool CompoundPredicate::isEqual(const Predicate& other) const
{
    if (this == &other)
        return true;
    const auto* o = dynamic_cast<const CompoundPredicate*>(&other);
    if (!o || o->m_type != m_type || o->m_subpredicates.size() != m_subpredicates.size())
        return false;
    for (std::size_t i = 0; i < m_subpredicates.size(); ++i) {
        if (!m_subpredicates[i]->isEqual(*o->m_subpredicates[i]))
            return false;
    }
    return true;
}

std::size_t CompoundPredicate::hash() const
{
    std::size_t h = 0xc0b0 + std::size_t(m_type);
    for (const PredicatePtr& p : m_subpredicates)
        h ^= p->hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace platform
