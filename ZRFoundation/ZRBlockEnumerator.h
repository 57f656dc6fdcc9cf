#pragma once

// An enumerator whose next object is whatever a block answers; the block
// answers None at the end.
//
//     int n = 0;
//     auto e = ZRBlockEnumerator::enumeratorWithBlock([&n] { return n < 3 ? platform::Value(n++) : platform::Value(); });

#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>

class ZRBlockEnumerator : public platform::Enumerator
{
public:
    using Block = std::function<platform::Value()>;

    explicit ZRBlockEnumerator(Block block);
    static std::shared_ptr<ZRBlockEnumerator> enumeratorWithBlock(Block block);

    const Block& enumeratorBlock() const { return m_block; }
    // Calls the block; nothing when it answers None.
    std::optional<platform::Value> nextObject();

private:
    static std::optional<platform::Value> callBlock(const Block& block);

    Block m_block;
};
