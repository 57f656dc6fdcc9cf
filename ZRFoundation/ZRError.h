#pragma once

// ZRError wraps an underlying error and presents the two as one:
//
// - Description and suggestion merge. With no underlying error they are the
//   error's own. With one, the suggestion is the own one, else the underlying
//   one; in both cases the description reads "own (underlying)". When neither
//   has a suggestion, the underlying description becomes the suggestion and the
//   own description stays unmerged.
// - Recovery options are the own ones, else the underlying error's.
// - The error is its own recovery attempter: it first lets the underlying
//   error's attempter try, then its own (stored under the standard attempter
//   key), with the same option index. With "ZRRequiresUnderlyingRecovery" set,
//   a failed underlying recovery ends the attempt and the own attempter is not
//   asked.

#include "Platform/Foundation/Error.h"

#include <QtCore/QStringList>

#include <atomic>
#include <optional>

class ZRError : public platform::Error, public platform::ErrorRecoveryAttempter
{
public:
    static const QString RequiresUnderlyingRecoveryKey;  // "ZRRequiresUnderlyingRecovery"

    static std::shared_ptr<const ZRError> errorWithDomain(const QString& domain, std::int32_t code,
                                                          const QString& description);
    static std::shared_ptr<const ZRError> errorWithDomainCodeDescriptionUnderlyingError(
        const QString& domain, std::int32_t code, const QString& description, platform::ErrorPtr underlyingError);
    // The designated constructor. Null strings, a missing option list and null
    // pointers leave their keys out; the flag is always stored.
    static std::shared_ptr<const ZRError> errorWithDomain(
        const QString& domain, std::int32_t code, const QString& description, const QString& recoverySuggestion,
        const std::optional<QStringList>& recoveryOptions,
        const std::shared_ptr<platform::ErrorRecoveryAttempter>& recoveryAttempter,
        platform::ErrorPtr underlyingError, bool requiresUnderlyingRecovery,
        const platform::ValueDictionary& userInfo = {});

    ZRError(QString domain, std::int64_t code, platform::ValueDictionary userInfo);

    // The merged description and suggestion; either pointer may be null. A
    // result that is absent comes back as a null string.
    void getLocalizedDescription(QString* description, QString* recoverySuggestion) const;
    // This error's own values: its user info, and for the description the default text when it has none.
    QString myLocalizedDescription() const;
    QString myLocalizedRecoverySuggestion() const;

    QString localizedDescription() const override;
    QString localizedRecoverySuggestion() const override;
    QStringList localizedRecoveryOptions() const override;
    // Always the error itself.
    std::shared_ptr<platform::ErrorRecoveryAttempter> recoveryAttempter() const override;
    bool requiresUnderlyingRecovery() const;
    bool canRecover() const override;

    // Records the answer of an attempter that reports through a callback.
    void didRecoverFromError(bool didRecover, const void* contextInfo) const;
    std::optional<bool> attemptRecoveryFromError(const platform::ErrorPtr& error, std::size_t optionIndex) override;
    using platform::ErrorRecoveryAttempter::attemptRecoveryFromError;

    platform::ErrorPtr copyWithUserInfo(platform::ValueDictionary userInfo) const override;

private:
    // The attempter stored in the user info (the base class's answer).
    std::shared_ptr<platform::ErrorRecoveryAttempter> ownAttempter() const;

    // Set only while a callback-style attempter answers.
    mutable std::atomic<bool> m_delegateDidRecoverFlag{false};
    mutable std::atomic<const void*> m_delegateContextInfo{nullptr};
};
