#include "ZRFoundation/ZRError.h"

#include "Platform/Foundation/Exception.h"

using platform::ErrorPtr;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

const QString ZRError::RequiresUnderlyingRecoveryKey = QStringLiteral("ZRRequiresUnderlyingRecovery");

namespace {

void storeOrRemove(ValueDictionary& userInfo, const QString& key, Value value)
{
    if (value.isNone())
        userInfo.erase(key);
    else
        userInfo[key] = std::move(value);
}

} // namespace

ZRError::ZRError(QString domain, std::int64_t code, ValueDictionary userInfo)
    : platform::Error(std::move(domain), code, std::move(userInfo))
{
}

std::shared_ptr<const ZRError> ZRError::errorWithDomain(const QString& domain, std::int32_t code,
                                                        const QString& description)
{
    return errorWithDomainCodeDescriptionUnderlyingError(domain, code, description, nullptr);
}

std::shared_ptr<const ZRError> ZRError::errorWithDomainCodeDescriptionUnderlyingError(const QString& domain,
                                                                                      std::int32_t code,
                                                                                      const QString& description,
                                                                                      ErrorPtr underlyingError)
{
    return errorWithDomain(domain, code, description, QString(), std::nullopt, nullptr, std::move(underlyingError),
                           false);
}

std::shared_ptr<const ZRError> ZRError::errorWithDomain(
    const QString& domain, std::int32_t code, const QString& description, const QString& recoverySuggestion,
    const std::optional<QStringList>& recoveryOptions,
    const std::shared_ptr<platform::ErrorRecoveryAttempter>& recoveryAttempter, ErrorPtr underlyingError,
    bool requiresUnderlyingRecovery, const ValueDictionary& userInfo)
{
    ValueDictionary info = userInfo;
    storeOrRemove(info, platform::LocalizedDescriptionKey, description.isNull() ? Value() : Value(description));
    storeOrRemove(info, platform::LocalizedRecoverySuggestionErrorKey,
                  recoverySuggestion.isNull() ? Value() : Value(recoverySuggestion));
    Value options;
    if (recoveryOptions) {
        ValueArray titles;
        for (const QString& title : *recoveryOptions)
            titles.emplace_back(title);
        options = Value(std::move(titles));
    }
    storeOrRemove(info, platform::LocalizedRecoveryOptionsErrorKey, std::move(options));
    Value attempter;
    if (recoveryAttempter) {
        // Attempters live in the user info as objects.
        auto object = std::dynamic_pointer_cast<platform::Object>(recoveryAttempter);
        PLATFORM_ASSERT(object != nullptr);
        attempter = Value(std::move(object));
    }
    storeOrRemove(info, platform::RecoveryAttempterErrorKey, std::move(attempter));
    storeOrRemove(info, platform::UnderlyingErrorKey, platform::Error::valueFromError(underlyingError));
    info[RequiresUnderlyingRecoveryKey] = Value(requiresUnderlyingRecovery);
    return std::make_shared<const ZRError>(domain, code, std::move(info));
}

QString ZRError::myLocalizedDescription() const
{
    return platform::Error::localizedDescription();
}

QString ZRError::myLocalizedRecoverySuggestion() const
{
    return platform::Error::localizedRecoverySuggestion();
}

void ZRError::getLocalizedDescription(QString* description, QString* recoverySuggestion) const
{
    const QString ownDescription = myLocalizedDescription();
    const QString ownSuggestion = myLocalizedRecoverySuggestion();
    QString mergedDescription = ownDescription;
    QString mergedSuggestion = ownSuggestion;

    if (const ErrorPtr underlying = underlyingError()) {
        const QString underlyingDescription = underlying->localizedDescription();
        const QString underlyingSuggestion = underlying->localizedRecoverySuggestion();
        if (!ownSuggestion.isNull() || !underlyingSuggestion.isNull()) {
            mergedSuggestion = !ownSuggestion.isNull() ? ownSuggestion : underlyingSuggestion;
            if (underlyingDescription.isNull())
                mergedDescription = ownDescription;
            else if (ownDescription.isNull())
                mergedDescription = QString();
            else
                mergedDescription = QStringLiteral("%1 (%2)").arg(ownDescription, underlyingDescription);
        } else {
            mergedSuggestion = underlyingDescription;
            mergedDescription = ownDescription;
        }
    }

    if (description)
        *description = mergedDescription;
    if (recoverySuggestion)
        *recoverySuggestion = mergedSuggestion;
}

QString ZRError::localizedDescription() const
{
    QString description;
    getLocalizedDescription(&description, nullptr);
    return description;
}

QString ZRError::localizedRecoverySuggestion() const
{
    QString suggestion;
    getLocalizedDescription(nullptr, &suggestion);
    return suggestion;
}

QStringList ZRError::localizedRecoveryOptions() const
{
    if (userInfo().count(platform::LocalizedRecoveryOptionsErrorKey))
        return platform::Error::localizedRecoveryOptions();
    if (const ErrorPtr underlying = underlyingError())
        return underlying->localizedRecoveryOptions();
    return {};
}

std::shared_ptr<platform::ErrorRecoveryAttempter> ZRError::recoveryAttempter() const
{
    // An error is immutable; as an attempter it only records a callback's answer.
    return std::const_pointer_cast<ZRError>(std::static_pointer_cast<const ZRError>(shared_from_this()));
}

std::shared_ptr<platform::ErrorRecoveryAttempter> ZRError::ownAttempter() const
{
    return platform::Error::recoveryAttempter();
}

bool ZRError::requiresUnderlyingRecovery() const
{
    const auto it = userInfo().find(RequiresUnderlyingRecoveryKey);
    return it != userInfo().end() && it->second.toBool();
}

bool ZRError::canRecover() const
{
    const ErrorPtr underlying = underlyingError();
    if (!underlying)
        return ownAttempter() != nullptr;
    if (requiresUnderlyingRecovery())
        return underlying->canRecover();
    return underlying->canRecover() || ownAttempter() != nullptr;
}

void ZRError::didRecoverFromError(bool didRecover, const void* contextInfo) const
{
    m_delegateDidRecoverFlag = didRecover;
    m_delegateContextInfo = contextInfo;
}

std::optional<bool> ZRError::attemptRecoveryFromError(const ErrorPtr& error, std::size_t optionIndex)
{
    bool recovered = false;
    if (const ErrorPtr underlying = underlyingError()) {
        if (const auto attempter = underlying->recoveryAttempter()) {
            if (const std::optional<bool> answer = attempter->attemptRecoveryFromError(underlying, optionIndex)) {
                recovered = *answer;
            } else {
                auto answered = std::make_shared<bool>(false);
                attempter->attemptRecoveryFromError(underlying, optionIndex,
                                                    [answered](bool didRecover) { *answered = didRecover; });
                recovered = *answered;
            }
        }
    }
    if (!recovered && requiresUnderlyingRecovery())
        return false;

    const auto own = ownAttempter();
    if (!own)
        return recovered;
    if (const std::optional<bool> answer = own->attemptRecoveryFromError(error, optionIndex))
        return recovered || *answer;

    // An attempter with only the callback form: its answer counts when it calls
    // back before returning.
    m_delegateDidRecoverFlag = false;
    const void* context = error.get();
    // A late callback must not reach an error that has gone.
    std::weak_ptr<const platform::Object> weakSelf = weak_from_this();
    const bool offered = own->attemptRecoveryFromError(error, optionIndex, [weakSelf, context](bool didRecover) {
        if (const auto self = std::static_pointer_cast<const ZRError>(weakSelf.lock()))
            self->didRecoverFromError(didRecover, context);
    });
    if (!offered)
        return recovered;
    return recovered || m_delegateDidRecoverFlag.load();
}

ErrorPtr ZRError::copyWithUserInfo(ValueDictionary userInfo) const
{
    return std::make_shared<const ZRError>(domain(), code(), std::move(userInfo));
}
