#include "ZRFoundation/ZRRecoveryBlock.h"

#include "Platform/Foundation/Exception.h"

ZRRecoveryBlock::ZRRecoveryBlock(Function function)
    : m_function(std::move(function))
{
    const Function& block = m_function;
    PLATFORM_ASSERT(block);
}

std::shared_ptr<ZRRecoveryBlock> ZRRecoveryBlock::create(Function function)
{
    return std::make_shared<ZRRecoveryBlock>(std::move(function));
}
