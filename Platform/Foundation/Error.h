#pragma once

// platform::Error: a failure as a value (domain, code, user info), passed as
// ErrorPtr beside a false or null result:
//
//     bool copy(..., platform::ErrorPtr* error);   // sets *error when error != nullptr
//
// Errors are immutable once made and shared freely between threads. The user
// info holds the standard keys below; an underlying error and a recovery
// attempter are stored there as object values.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

// Standard user-info keys.
extern const QString LocalizedDescriptionKey;              // "NSLocalizedDescription"
extern const QString LocalizedRecoverySuggestionErrorKey;  // "NSLocalizedRecoverySuggestion"
extern const QString LocalizedRecoveryOptionsErrorKey;     // "NSLocalizedRecoveryOptions"
extern const QString LocalizedFailureReasonErrorKey;       // "NSLocalizedFailureReason"
extern const QString RecoveryAttempterErrorKey;            // "NSRecoveryAttempter"
extern const QString UnderlyingErrorKey;                   // "NSUnderlyingError"
extern const QString HelpAnchorErrorKey;                   // "NSHelpAnchor"
extern const QString FilePathErrorKey;                     // "NSFilePath"
extern const QString URLErrorKey;                          // "NSURL"

// Standard domains.
extern const QString POSIXErrorDomain;     // "NSPOSIXErrorDomain"
extern const QString OSStatusErrorDomain;  // "NSOSStatusErrorDomain"
extern const QString CocoaErrorDomain;     // "NSCocoaErrorDomain"

// Something that can try to recover from an error with one of its recovery
// options. A concrete attempter also derives from platform::Object so that it
// can be stored in an error's user info.
class ErrorRecoveryAttempter
{
public:
    virtual ~ErrorRecoveryAttempter();

    // The synchronous form: whether recovery succeeded, or std::nullopt when
    // this attempter offers only the delegate form.
    virtual std::optional<bool> attemptRecoveryFromError(const ErrorPtr& error, std::size_t optionIndex);

    // The delegate form: calls `didRecover` with the answer, now or later, and
    // returns true; returns false (without calling) when it offers neither form.
    // By default it answers through the synchronous form.
    virtual bool attemptRecoveryFromError(const ErrorPtr& error, std::size_t optionIndex,
                                          const std::function<void(bool didRecover)>& didRecover);
};

class Error : public Object
{
public:
    Error(QString domain, std::int64_t code, ValueDictionary userInfo = {});

    static ErrorPtr create(QString domain, std::int64_t code, ValueDictionary userInfo = {});

    const QString& domain() const { return m_domain; }
    std::int64_t code() const { return m_code; }
    const ValueDictionary& userInfo() const { return m_userInfo; }

    // The description from the user info, else a default text naming the
    // domain and code (for POSIX errors, the system's message).
    virtual QString localizedDescription() const;
    // From the user info; a null string when absent.
    virtual QString localizedRecoverySuggestion() const;
    virtual QString localizedFailureReason() const;
    virtual QString helpAnchor() const;
    // Option titles; empty when the error offers none.
    virtual QStringList localizedRecoveryOptions() const;
    virtual std::shared_ptr<ErrorRecoveryAttempter> recoveryAttempter() const;
    ErrorPtr underlyingError() const;
    // True when the error has a recovery attempter.
    virtual bool canRecover() const;

    // A new error of the same class, domain and code with another user info.
    virtual ErrorPtr copyWithUserInfo(ValueDictionary userInfo) const;

    // "<Class: 0x...> domain=... code=... userInfo=...>" in the long form.
    virtual QString debugDescription() const;
    QString description() const override;

    ErrorPtr sharedError() const { return std::static_pointer_cast<const Error>(shared_from_this()); }

    // Errors as user-info values.
    static Value valueFromError(const ErrorPtr& error);
    static ErrorPtr errorFromValue(const Value& value);

protected:
    QString stringForKey(const QString& key) const;

private:
    QString m_domain;
    std::int64_t m_code;
    ValueDictionary m_userInfo;
};

// Sets *out when out is non-null; a shorthand for the out-parameter convention.
inline void setError(ErrorPtr* out, ErrorPtr error)
{
    if (out)
        *out = std::move(error);
}

} // namespace platform
