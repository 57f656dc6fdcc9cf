#pragma once

// Constructors and tests the foundation library adds to platform::Error.
//
// The constructors that take a code answer no error for code 0, so a call that
// wraps a status-returning function reads the same for success and failure:
//
//     if (auto error = POSIXError(rename(a, b) == 0 ? 0 : errno, description)) ...
//
// The user info holds the description and, where given, the suggestion; the
// list ends at the first absent (null) string, so a missing description gives an
// error with an empty user info.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

// The foundation library's error domain and its codes.
extern const QString ZRErrorDomain;  // "ZRErrorDomain"
inline constexpr std::int64_t ZRUserCancelledErrorCode = 1002;  // "The %@ operation was cancelled by the user"
inline constexpr std::int64_t ZRCaughtExceptionErrorCode = 1003;  // the exception's reason

// Cancellation codes of the other domains that count as a user cancellation.
inline constexpr std::int64_t UserCanceledOSStatus = -128;
inline constexpr std::int64_t UserCancelledCocoaCode = 3072;

// An error in the POSIX domain; none for code 0.
platform::ErrorPtr POSIXError(std::int32_t code, const QString& description);
// None unless returnCode is -1; then POSIXError with the calling thread's errno (none when errno is 0).
platform::ErrorPtr errnoError(std::int32_t returnCode, const QString& description);
// An error in the OSStatus domain; none for status 0.
platform::ErrorPtr carbonError(std::int32_t status, const QString& description);
// An error in the Cocoa domain; none for code 0.
platform::ErrorPtr cocoaError(std::int32_t code, const QString& description);
// appError with code -1.
platform::ErrorPtr errorWithDescription(const QString& description);
// An error in the application's domain: the main bundle's identifier, or the
// Cocoa domain when the bundle has none.
platform::ErrorPtr appError(std::int32_t code, const QString& description);
platform::ErrorPtr errorWithDomainCodeDescriptionRecoverySuggestion(const QString& domain, std::int64_t code,
                                                                    const QString& description,
                                                                    const QString& recoverySuggestion);

// True for a user cancellation: OSStatus -128, Cocoa 3072 or ZRErrorDomain
// 1002, the error itself or any error in its chain of underlying errors. Every
// place that decides whether to show an error asks this, so a cancellation
// wrapped by the task that was cancelled is never shown as a failure.
bool isUserCancelledError(const platform::Error& error);
bool isUserCancelledError(const platform::ErrorPtr& error);

// "<Class: 0x... domain=... code=... userInfo=...>".
QString longDescription(const platform::Error& error);

// The recovery attempter of the error's underlying error; null when there is none.
std::shared_ptr<platform::ErrorRecoveryAttempter> underlyingAttempter(const platform::Error& error);
