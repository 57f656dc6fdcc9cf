#pragma once

// An operation whose work is a block. The block is released once it has run,
// so it may capture the operation itself.

#include "Platform/Foundation/Operation.h"

namespace platform {

class BlockOperation : public Operation
{
public:
    static std::shared_ptr<BlockOperation> create(std::function<void()> block)
    {
        return std::make_shared<BlockOperation>(std::move(block));
    }

    explicit BlockOperation(std::function<void()> block);

    void main() override;

private:
    std::function<void()> m_block;   // touched only by the thread that starts the operation
};

} // namespace platform
