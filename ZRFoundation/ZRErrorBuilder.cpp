#include "ZRFoundation/ZRErrorBuilder.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRBlockErrorRecoveryAttempter.h"
#include "ZRFoundation/ZRDictionaryAdditions.h"
#include "ZRFoundation/ZRError.h"

#include "Platform/Foundation/Exception.h"

using platform::ErrorPtr;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

ZRErrorBuilder::ErrorClass ZRErrorBuilder::zrErrorClass()
{
    return [](const QString& domain, std::int64_t code, ValueDictionary userInfo) -> ErrorPtr {
        return std::make_shared<const ZRError>(domain, code, std::move(userInfo));
    };
}

ZRErrorBuilder::ErrorClass ZRErrorBuilder::errorClassOfError(const platform::Error& error)
{
    if (dynamic_cast<const ZRError*>(&error))
        return zrErrorClass();
    return {};
}

std::shared_ptr<ZRErrorBuilder> ZRErrorBuilder::errorBuilder()
{
    return std::make_shared<ZRErrorBuilder>();
}

QString ZRErrorBuilder::stringForKey(const QString& key) const
{
    const auto it = m_userInfo.find(key);
    return it == m_userInfo.end() ? QString() : it->second.toString();
}

void ZRErrorBuilder::setValueForUserInfoKey(Value value, const QString& key)
{
    if (value.isNone())
        m_userInfo.erase(key);
    else
        m_userInfo[key] = std::move(value);
}

QString ZRErrorBuilder::localizedDescription() const
{
    return stringForKey(platform::LocalizedDescriptionKey);
}

void ZRErrorBuilder::setLocalizedDescription(const QString& localizedDescription)
{
    setValueForUserInfoKey(localizedDescription.isNull() ? Value() : Value(localizedDescription),
                           platform::LocalizedDescriptionKey);
}

QString ZRErrorBuilder::localizedRecoverySuggestion() const
{
    return stringForKey(platform::LocalizedRecoverySuggestionErrorKey);
}

void ZRErrorBuilder::setLocalizedRecoverySuggestion(const QString& localizedRecoverySuggestion)
{
    setValueForUserInfoKey(localizedRecoverySuggestion.isNull() ? Value() : Value(localizedRecoverySuggestion),
                           platform::LocalizedRecoverySuggestionErrorKey);
}

QString ZRErrorBuilder::helpAnchor() const
{
    return stringForKey(platform::HelpAnchorErrorKey);
}

void ZRErrorBuilder::setHelpAnchor(const QString& helpAnchor)
{
    setValueForUserInfoKey(helpAnchor.isNull() ? Value() : Value(helpAnchor), platform::HelpAnchorErrorKey);
}

ErrorPtr ZRErrorBuilder::underlyingError() const
{
    const auto it = m_userInfo.find(platform::UnderlyingErrorKey);
    return it == m_userInfo.end() ? nullptr : platform::Error::errorFromValue(it->second);
}

void ZRErrorBuilder::setUnderlyingError(const ErrorPtr& underlyingError)
{
    setValueForUserInfoKey(platform::Error::valueFromError(underlyingError), platform::UnderlyingErrorKey);
}

std::shared_ptr<platform::ErrorRecoveryAttempter> ZRErrorBuilder::recoveryAttempter() const
{
    const auto it = m_userInfo.find(platform::RecoveryAttempterErrorKey);
    return it == m_userInfo.end() ? nullptr : it->second.objectAs<platform::ErrorRecoveryAttempter>();
}

void ZRErrorBuilder::setRecoveryAttempter(const std::shared_ptr<platform::ErrorRecoveryAttempter>& recoveryAttempter)
{
    Value value;
    if (recoveryAttempter) {
        auto object = std::dynamic_pointer_cast<platform::Object>(recoveryAttempter);
        PLATFORM_ASSERT(object != nullptr);
        value = Value(std::move(object));
    }
    setValueForUserInfoKey(std::move(value), platform::RecoveryAttempterErrorKey);
}

void ZRErrorBuilder::addRecoveryOptionWithTitle(const QString& title, ZRRecoveryBlock::Function recoveryHandler)
{
    // Made first: an empty handler throws before anything changes.
    Value block(ZRRecoveryBlock::create(std::move(recoveryHandler)));
    const auto makeArray = [] { return Value(ValueArray()); };
    objectForKey(m_userInfo, platform::LocalizedRecoveryOptionsErrorKey, makeArray);
    objectForKey(m_userInfo, ZRRecoveryBlocksErrorKey, makeArray);
    // Errors made earlier share these arrays; mutableArray() copies them first.
    m_userInfo[platform::LocalizedRecoveryOptionsErrorKey].mutableArray().emplace_back(title);
    m_userInfo[ZRRecoveryBlocksErrorKey].mutableArray().push_back(std::move(block));
    if (!m_userInfo.count(platform::RecoveryAttempterErrorKey))
        m_userInfo[platform::RecoveryAttempterErrorKey] = Value(ZRBlockErrorRecoveryAttempter::attempter());
}

void ZRErrorBuilder::clearRecoveryOptionsAndBlocks()
{
    m_userInfo.erase(platform::LocalizedRecoveryOptionsErrorKey);
    m_userInfo.erase(ZRRecoveryBlocksErrorKey);
}

void ZRErrorBuilder::takeAttributesFromError(const platform::Error& error)
{
    m_domain = error.domain();
    m_code = error.code();
    m_errorClass = errorClassOfError(error);
    m_userInfo = error.userInfo();
}

ErrorPtr ZRErrorBuilder::generateError() const
{
    const QString& domain = m_domain;
    PLATFORM_ASSERT(!domain.isEmpty());
    if (m_errorClass)
        return m_errorClass(m_domain, m_code, m_userInfo);
    return platform::Error::create(m_domain, m_code, m_userInfo);
}
