#pragma once

// Exceptions stand for broken invariants and programming errors. Platform code
// that calls into program code (queue blocks, observers, notification and event
// handlers) catches them with reportCaughtException() and carries on.

#include <QtCore/QString>

#include <exception>
#include <functional>
#include <map>
#include <string>

namespace platform {

class Value;

class Exception : public std::exception
{
public:
    Exception(QString name, QString reason);
    Exception(QString name, QString reason, std::map<QString, QString> userInfo);

    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }
    const std::map<QString, QString>& userInfo() const { return m_userInfo; }

    const char* what() const noexcept override { return m_what.c_str(); }

    // Standard exception names.
    static const QString InternalInconsistency;   // "NSInternalInconsistencyException"
    static const QString InvalidArgument;         // "NSInvalidArgumentException"
    static const QString RangeError;              // "NSRangeException"
    static const QString Generic;                 // "NSGenericException"

    // Throws an internal-inconsistency exception with a formatted reason.
    [[noreturn]] static void raise(const QString& name, const QString& reason);

private:
    QString m_name;
    QString m_reason;
    std::map<QString, QString> m_userInfo;
    std::string m_what;
};

// Checks a condition the code relies on; failing it is a programming error.
// The reason reads "Invalid parameter not satisfying: <condition>".
#define PLATFORM_ASSERT(condition)                                                              \
    do {                                                                                        \
        if (!(condition))                                                                       \
            ::platform::Exception::raise(::platform::Exception::InternalInconsistency,          \
                                         QStringLiteral("Invalid parameter not satisfying: %1") \
                                             .arg(QStringLiteral(#condition)));                 \
    } while (false)

// Checks an argument a caller must supply; a call that breaks it is a
// programming error of the caller (NSInvalidArgumentException, the reason
// "Invalid parameter not satisfying: <condition>").
void requireArgument(bool satisfied, const char* condition);

// Logs an exception that platform code caught while calling program code, and
// passes it to the handler installed for the process (tests fail on it).
// `where` says what was running ("main queue block", "observer of name").
void reportCaughtException(const std::exception& exception, const QString& where);
void reportCaughtUnknownException(const QString& where);

using CaughtExceptionHandler = std::function<void(const QString& description, const QString& where)>;
// Installs the handler; returns the previous one. Thread-safe.
CaughtExceptionHandler setCaughtExceptionHandler(CaughtExceptionHandler handler);

// Runs `fn`, catching and reporting whatever it throws. Returns false when it threw.
bool invokeCatchingExceptions(const std::function<void()>& fn, const QString& where);

} // namespace platform
