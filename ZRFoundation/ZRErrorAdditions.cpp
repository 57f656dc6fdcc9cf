#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Bundle.h"

#include <cerrno>

using platform::ErrorPtr;
using platform::ValueDictionary;

const QString ZRErrorDomain = QStringLiteral("ZRErrorDomain");

namespace {

ValueDictionary userInfoWith(const QString& description, const QString& suggestion)
{
    ValueDictionary userInfo;
    if (description.isNull())
        return userInfo;
    userInfo[platform::LocalizedDescriptionKey] = description;
    if (!suggestion.isNull())
        userInfo[platform::LocalizedRecoverySuggestionErrorKey] = suggestion;
    return userInfo;
}

ErrorPtr errorUnlessZero(const QString& domain, std::int32_t code, const QString& description)
{
    if (code == 0)
        return nullptr;
    return platform::Error::create(domain, code, userInfoWith(description, QString()));
}

} // namespace

ErrorPtr POSIXError(std::int32_t code, const QString& description)
{
    return errorUnlessZero(platform::POSIXErrorDomain, code, description);
}

ErrorPtr errnoError(std::int32_t returnCode, const QString& description)
{
    if (returnCode != -1)
        return nullptr;
    return POSIXError(errno, description);
}

ErrorPtr carbonError(std::int32_t status, const QString& description)
{
    return errorUnlessZero(platform::OSStatusErrorDomain, status, description);
}

ErrorPtr cocoaError(std::int32_t code, const QString& description)
{
    return errorUnlessZero(platform::CocoaErrorDomain, code, description);
}

ErrorPtr errorWithDescription(const QString& description)
{
    return appError(-1, description);
}

ErrorPtr appError(std::int32_t code, const QString& description)
{
    QString domain;
    if (const auto bundle = platform::Bundle::main())
        domain = bundle->bundleIdentifier();
    if (domain.isEmpty())
        domain = platform::CocoaErrorDomain;
    return platform::Error::create(domain, code, userInfoWith(description, QString()));
}

ErrorPtr errorWithDomainCodeDescriptionRecoverySuggestion(const QString& domain, std::int64_t code,
                                                          const QString& description,
                                                          const QString& recoverySuggestion)
{
    return platform::Error::create(domain, code, userInfoWith(description, recoverySuggestion));
}

namespace {

bool zrIsCancellationItself(const platform::Error& error)
{
    const QString& domain = error.domain();
    const std::int64_t code = error.code();
    return (domain == platform::OSStatusErrorDomain && code == UserCanceledOSStatus)
        || (domain == platform::CocoaErrorDomain && code == UserCancelledCocoaCode)
        || (domain == ZRErrorDomain && code == ZRUserCancelledErrorCode);
}

// Deeper than any real wrapping; ends the walk should a chain ever loop.
constexpr int ZRUnderlyingErrorDepthLimit = 64;

} // namespace

bool isUserCancelledError(const platform::Error& error)
{
    // A task that wraps its sub-task's error (opening a library wraps every
    // cause in 1102) still ends in the user's cancellation.
    if (zrIsCancellationItself(error))
        return true;
    ErrorPtr underlying = error.underlyingError();
    for (int depth = 0; underlying && depth < ZRUnderlyingErrorDepthLimit; ++depth) {
        if (zrIsCancellationItself(*underlying))
            return true;
        underlying = underlying->underlyingError();
    }
    return false;
}

bool isUserCancelledError(const ErrorPtr& error)
{
    return error && isUserCancelledError(*error);
}

QString longDescription(const platform::Error& error)
{
    return error.debugDescription();
}

std::shared_ptr<platform::ErrorRecoveryAttempter> underlyingAttempter(const platform::Error& error)
{
    const ErrorPtr underlying = error.underlyingError();
    return underlying ? underlying->recoveryAttempter() : nullptr;
}
