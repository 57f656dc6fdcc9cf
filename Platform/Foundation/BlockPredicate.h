#pragma once

// A predicate that runs a block: for conditions no format string can state.
// The block must be safe to call from any thread that evaluates the predicate.
// Never translated to SQL; equal only to itself.

#include "Platform/Foundation/Predicate.h"

#include <functional>

namespace platform {

class BlockPredicate final : public Predicate
{
public:
    using Block = std::function<bool(const Value& object)>;

    explicit BlockPredicate(Block block);
    static PredicatePtr create(Block block);

    PredicateKind predicateKind() const override { return PredicateKind::Block; }
    using Predicate::evaluateWithObject;
    bool evaluateWithObject(const Value& object) const override;
    // "BLOCKPREDICATE(0x...)", with the predicate's address.
    QString predicateFormat() const override;

private:
    Block m_block;
};

} // namespace platform
