#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAttempter.h"

#include "Platform/Foundation/Exception.h"

using platform::ErrorPtr;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

const QString ZRRecoveryBlocksErrorKey = QStringLiteral("ZRRecoveryBlocksErrorKey");
const QString ZRRecoveryCompletionHandlerKey = QStringLiteral("ZRRecoveryCompletionHandlerKey");

ErrorPtr errorWithDomain(const QString& domain, std::int32_t code, const QString& description,
                         const QString& recoverySuggestion, const QStringList& recoveryOptionTitles,
                         const std::vector<ZRRecoveryBlock::Function>& recoveryBlocks)
{
    if (static_cast<std::size_t>(recoveryOptionTitles.size()) != recoveryBlocks.size()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            QStringLiteral("Invalid parameter not satisfying: %1")
                .arg(QStringLiteral("[inRecoveryTitles count] == [inRecoveryBlocks count]")));
    }

    ValueArray titles;
    titles.reserve(recoveryBlocks.size());
    for (const QString& title : recoveryOptionTitles)
        titles.emplace_back(title);
    ValueArray blocks;
    blocks.reserve(recoveryBlocks.size());
    for (const ZRRecoveryBlock::Function& block : recoveryBlocks)
        blocks.emplace_back(ZRRecoveryBlock::create(block));

    ValueDictionary userInfo;
    if (!description.isNull())
        userInfo[platform::LocalizedDescriptionKey] = description;
    if (!recoverySuggestion.isNull())
        userInfo[platform::LocalizedRecoverySuggestionErrorKey] = recoverySuggestion;
    userInfo[platform::LocalizedRecoveryOptionsErrorKey] = Value(std::move(titles));
    userInfo[ZRRecoveryBlocksErrorKey] = Value(std::move(blocks));
    userInfo[platform::RecoveryAttempterErrorKey] = Value(ZRBlockErrorRecoveryAttempter::attempter());
    return platform::Error::create(domain, code, std::move(userInfo));
}

ErrorPtr errorBySettingUserInfoObject(const ErrorPtr& error, const Value& object, const QString& key)
{
    if (!error || object.isNone())
        return error;
    ValueDictionary userInfo = error->userInfo();
    userInfo[key] = object;
    return error->copyWithUserInfo(std::move(userInfo));
}

ErrorPtr findRecoveryError(const ErrorPtr& error)
{
    for (ErrorPtr current = error; current; current = current->underlyingError()) {
        const auto it = current->userInfo().find(platform::RecoveryAttempterErrorKey);
        if (it == current->userInfo().end())
            continue;
        if (const auto attempter = it->second.objectAs<ZRBlockErrorRecoveryAttempter>()) {
            if (ErrorPtr recoveryError = attempter->recoveryError())
                return recoveryError;
        }
    }
    return nullptr;
}
