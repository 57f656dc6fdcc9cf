#pragma once

// Assembles an error step by step: domain, code, user info, the class of
// error to make, and recovery options added one at a time as a title and a
// block. The block runs when the user chooses its option in a presentation
// (zr_presentError in ZRErrorPresenter.h) and returns the next error to show,
// or none.
//
//     auto builder = ZRErrorBuilder::errorBuilder();
//     builder->setDomain(domain);
//     builder->setCode(1611);
//     builder->setLocalizedDescription(description);
//     builder->addRecoveryOptionWithTitle(tryAgain, [](const platform::ErrorPtr&) { return retry(); });
//     builder->addRecoveryOptionWithTitle(cancel, [](const platform::ErrorPtr&) { return cancelError(); });
//     platform::ErrorPtr error = builder->generateError();
//
// To offer an existing error again with new options: takeAttributesFromError,
// setRecoveryAttempter(nullptr), clearRecoveryOptionsAndBlocks, then add them.
//
// The description, suggestion, help anchor, underlying error and attempter
// live in the user info under their standard keys; setting an absent value
// (null string or pointer) removes the key. One thread at a time.

#include "ZRFoundation/ZRRecoveryBlock.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>

class ZRErrorBuilder : public platform::Object
{
public:
    // The class of error generateError() makes, as a maker from domain, code
    // and user info. Empty stands for platform::Error.
    using ErrorClass =
        std::function<platform::ErrorPtr(const QString& domain, std::int64_t code, platform::ValueDictionary userInfo)>;
    // The maker of ZRError.
    static ErrorClass zrErrorClass();
    // The maker for the class of `error`: ZRError's for a ZRError, empty
    // (platform::Error) otherwise.
    static ErrorClass errorClassOfError(const platform::Error& error);

    static std::shared_ptr<ZRErrorBuilder> errorBuilder();

    const QString& domain() const { return m_domain; }
    void setDomain(const QString& domain) { m_domain = domain; }
    std::int64_t code() const { return m_code; }
    void setCode(std::int64_t code) { m_code = code; }
    const ErrorClass& errorClass() const { return m_errorClass; }
    void setErrorClass(ErrorClass errorClass) { m_errorClass = std::move(errorClass); }
    const platform::ValueDictionary& userInfo() const { return m_userInfo; }
    platform::ValueDictionary& userInfo() { return m_userInfo; }
    void setUserInfo(platform::ValueDictionary userInfo) { m_userInfo = std::move(userInfo); }

    QString localizedDescription() const;
    void setLocalizedDescription(const QString& localizedDescription);
    QString localizedRecoverySuggestion() const;
    void setLocalizedRecoverySuggestion(const QString& localizedRecoverySuggestion);
    QString helpAnchor() const;
    void setHelpAnchor(const QString& helpAnchor);
    platform::ErrorPtr underlyingError() const;
    void setUnderlyingError(const platform::ErrorPtr& underlyingError);
    std::shared_ptr<platform::ErrorRecoveryAttempter> recoveryAttempter() const;
    // Replaces the block attempter that options install. The attempter must
    // also be a platform::Object (it is stored as a user-info value).
    void setRecoveryAttempter(const std::shared_ptr<platform::ErrorRecoveryAttempter>& recoveryAttempter);

    // Appends the title to the recovery options and the block to the
    // "ZRRecoveryBlocksErrorKey" array (creating either when missing), and
    // installs a new ZRBlockErrorRecoveryAttempter when no attempter is set.
    // An empty handler is a programming error.
    void addRecoveryOptionWithTitle(const QString& title, ZRRecoveryBlock::Function recoveryHandler);
    // Removes the titles and blocks; the attempter stays.
    void clearRecoveryOptionsAndBlocks();

    // Takes the error's domain, code and class, and its whole user info in
    // place of the builder's.
    void takeAttributesFromError(const platform::Error& error);

    // A new error of errorClass() with the domain, the code and a copy of the
    // user info as it is now. Without a domain, a programming error.
    platform::ErrorPtr generateError() const;

private:
    QString stringForKey(const QString& key) const;
    void setValueForUserInfoKey(platform::Value value, const QString& key);

    QString m_domain;
    std::int64_t m_code = 0;
    platform::ValueDictionary m_userInfo;
    ErrorClass m_errorClass;
};
