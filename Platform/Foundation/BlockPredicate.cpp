#include "Platform/Foundation/BlockPredicate.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

namespace platform {

BlockPredicate::BlockPredicate(Block block)
    : m_block(std::move(block))
{
}

PredicatePtr BlockPredicate::create(Block block)
{
    return std::make_shared<const BlockPredicate>(std::move(block));
}

bool BlockPredicate::evaluateWithObject(const Value& object) const
{
    return m_block && m_block(object);
}

QString BlockPredicate::predicateFormat() const
{
    return QStringLiteral("BLOCKPREDICATE(%1)").arg(addressString(this));
}

} // namespace platform
