#include "ZRFoundation/ZRFileManagerErrorHandler.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include <cerrno>
#include <utility>

ZRFileManagerErrorHandler::ZRFileManagerErrorHandler() = default;

ZRFileManagerErrorHandler& ZRFileManagerErrorHandler::sharedHandler()
{
    static ZRFileManagerErrorHandler handler;
    return handler;
}

platform::ErrorPtr ZRFileManagerErrorHandler::lastError()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_lastError, nullptr);
}

void ZRFileManagerErrorHandler::setLastError(platform::ErrorPtr error)
{
    const std::lock_guard lock(m_mutex);
    m_lastError = std::move(error);
}

bool ZRFileManagerErrorHandler::fileManagerShouldProceedAfterError(const platform::FileManager&,
                                                                   const platform::ValueDictionary& errorInfo)
{
    const int code = errno;  // before anything else can change it
    const auto description = errorInfo.find(QStringLiteral("Error"));
    setLastError(POSIXError(code, description == errorInfo.end() ? QString() : description->second.toString()));
    return false;
}
