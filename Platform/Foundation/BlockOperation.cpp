#include "Platform/Foundation/BlockOperation.h"

namespace platform {

BlockOperation::BlockOperation(std::function<void()> block)
    : m_block(std::move(block))
{
}

void BlockOperation::main()
{
    std::function<void()> block = std::move(m_block);
    m_block = nullptr;
    if (block)
        block();
}

} // namespace platform
