#include "ZRFoundation/ZRRecoveryCompletionHandler.h"

#include "Platform/Foundation/Exception.h"

ZRRecoveryCompletionHandler::ZRRecoveryCompletionHandler(Function function)
    : m_function(std::move(function))
{
    const Function& handler = m_function;
    PLATFORM_ASSERT(handler);
}

std::shared_ptr<ZRRecoveryCompletionHandler> ZRRecoveryCompletionHandler::create(Function function)
{
    return std::make_shared<ZRRecoveryCompletionHandler>(std::move(function));
}
