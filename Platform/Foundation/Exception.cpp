#include "Platform/Foundation/Exception.h"

#include "Platform/Foundation/Logging.h"

#include <mutex>

namespace platform {

const QString Exception::InternalInconsistency = QStringLiteral("NSInternalInconsistencyException");
const QString Exception::InvalidArgument = QStringLiteral("NSInvalidArgumentException");
const QString Exception::RangeError = QStringLiteral("NSRangeException");
const QString Exception::Generic = QStringLiteral("NSGenericException");

Exception::Exception(QString name, QString reason)
    : Exception(std::move(name), std::move(reason), {})
{
}

Exception::Exception(QString name, QString reason, std::map<QString, QString> userInfo)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_userInfo(std::move(userInfo))
    , m_what((m_name + QStringLiteral(": ") + m_reason).toStdString())
{
}

void Exception::raise(const QString& name, const QString& reason)
{
    throw Exception(name, reason);
}

namespace {

std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

CaughtExceptionHandler& handlerSlot()
{
    static CaughtExceptionHandler handler;
    return handler;
}

void report(const QString& description, const QString& where)
{
    qCCritical(lcFoundation).noquote() << "Exception caught in" << where << ":" << description;
    CaughtExceptionHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler)
        handler(description, where);
}

} // namespace

CaughtExceptionHandler setCaughtExceptionHandler(CaughtExceptionHandler handler)
{
    std::lock_guard lock(handlerMutex());
    std::swap(handler, handlerSlot());
    return handler;
}

void requireArgument(bool satisfied, const char* condition)
{
    if (!satisfied)
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("Invalid parameter not satisfying: %1").arg(QString::fromUtf8(condition)));
}

void reportCaughtException(const std::exception& exception, const QString& where)
{
    report(QString::fromUtf8(exception.what()), where);
}

void reportCaughtUnknownException(const QString& where)
{
    report(QStringLiteral("unknown exception"), where);
}

bool invokeCatchingExceptions(const std::function<void()>& fn, const QString& where)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        reportCaughtException(e, where);
    } catch (...) {
        reportCaughtUnknownException(where);
    }
    return false;
}

} // namespace platform
