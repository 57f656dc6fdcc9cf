#pragma once

// TRUEPREDICATE and FALSEPREDICATE: a predicate that answers the same for
// every object. Two shared instances; any thread.

#include "Platform/Foundation/Predicate.h"

namespace platform {

class ConstantPredicate final : public Predicate
{
public:
    explicit ConstantPredicate(bool value) : m_value(value) {}

    static PredicatePtr truePredicate();
    static PredicatePtr falsePredicate();

    bool value() const { return m_value; }

    PredicateKind predicateKind() const override { return PredicateKind::Constant; }
    using Predicate::evaluateWithObject;
    bool evaluateWithObject(const Value&) const override { return m_value; }
    // "TRUEPREDICATE" or "FALSEPREDICATE".
    QString predicateFormat() const override;
    bool isEqual(const Predicate& other) const override;
    std::size_t hash() const override { return m_value ? 0x7e57 : 0xfa15e; }

private:
    bool m_value;
};

} // namespace platform
