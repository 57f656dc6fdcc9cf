#include "ZRFoundation/ZRBlockEnumerator.h"

#include <utility>

ZRBlockEnumerator::ZRBlockEnumerator(Block block)
    : platform::Enumerator([block] { return callBlock(block); })
    , m_block(std::move(block))
{
}

std::shared_ptr<ZRBlockEnumerator> ZRBlockEnumerator::enumeratorWithBlock(Block block)
{
    return std::make_shared<ZRBlockEnumerator>(std::move(block));
}

std::optional<platform::Value> ZRBlockEnumerator::nextObject()
{
    return callBlock(m_block);
}

std::optional<platform::Value> ZRBlockEnumerator::callBlock(const Block& block)
{
    platform::Value next = block ? block() : platform::Value();
    if (next.isNone())
        return std::nullopt;
    return next;
}
