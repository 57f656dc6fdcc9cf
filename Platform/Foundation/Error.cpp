#include "Platform/Foundation/Error.h"

#include <cstring>

namespace platform {

const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString LocalizedRecoverySuggestionErrorKey = QStringLiteral("NSLocalizedRecoverySuggestion");
const QString LocalizedRecoveryOptionsErrorKey = QStringLiteral("NSLocalizedRecoveryOptions");
const QString LocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
const QString RecoveryAttempterErrorKey = QStringLiteral("NSRecoveryAttempter");
const QString UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
const QString HelpAnchorErrorKey = QStringLiteral("NSHelpAnchor");
const QString FilePathErrorKey = QStringLiteral("NSFilePath");
const QString URLErrorKey = QStringLiteral("NSURL");

const QString POSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
const QString OSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");

ErrorRecoveryAttempter::~ErrorRecoveryAttempter() = default;

std::optional<bool> ErrorRecoveryAttempter::attemptRecoveryFromError(const ErrorPtr&, std::size_t)
{
    return std::nullopt;
}

bool ErrorRecoveryAttempter::attemptRecoveryFromError(const ErrorPtr& error, std::size_t optionIndex,
                                                      const std::function<void(bool)>& didRecover)
{
    const std::optional<bool> answer = attemptRecoveryFromError(error, optionIndex);
    if (!answer)
        return false;
    if (didRecover)
        didRecover(*answer);
    return true;
}

Error::Error(QString domain, std::int64_t code, ValueDictionary userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(std::move(userInfo))
{
}

ErrorPtr Error::create(QString domain, std::int64_t code, ValueDictionary userInfo)
{
    return std::make_shared<const Error>(std::move(domain), code, std::move(userInfo));
}

QString Error::stringForKey(const QString& key) const
{
    const auto it = m_userInfo.find(key);
    if (it == m_userInfo.end() || !it->second.isString())
        return QString();
    return it->second.string();
}

QString Error::localizedDescription() const
{
    QString description = stringForKey(LocalizedDescriptionKey);
    if (!description.isNull())
        return description;
    if (m_domain == POSIXErrorDomain && m_code > 0) {
        return QStringLiteral("The operation couldn\u2019t be completed. %1")
            .arg(QString::fromLocal8Bit(std::strerror(static_cast<int>(m_code))));
    }
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString Error::localizedRecoverySuggestion() const
{
    return stringForKey(LocalizedRecoverySuggestionErrorKey);
}

QString Error::localizedFailureReason() const
{
    return stringForKey(LocalizedFailureReasonErrorKey);
}

QString Error::helpAnchor() const
{
    return stringForKey(HelpAnchorErrorKey);
}

QStringList Error::localizedRecoveryOptions() const
{
    QStringList options;
    const auto it = m_userInfo.find(LocalizedRecoveryOptionsErrorKey);
    if (it == m_userInfo.end())
        return options;
    for (const Value& title : it->second.array())
        options.append(title.toString());
    return options;
}

std::shared_ptr<ErrorRecoveryAttempter> Error::recoveryAttempter() const
{
    const auto it = m_userInfo.find(RecoveryAttempterErrorKey);
    if (it == m_userInfo.end())
        return nullptr;
    return it->second.objectAs<ErrorRecoveryAttempter>();
}

ErrorPtr Error::underlyingError() const
{
    const auto it = m_userInfo.find(UnderlyingErrorKey);
    return it == m_userInfo.end() ? nullptr : errorFromValue(it->second);
}

bool Error::canRecover() const
{
    return recoveryAttempter() != nullptr;
}

ErrorPtr Error::copyWithUserInfo(ValueDictionary userInfo) const
{
    return create(m_domain, m_code, std::move(userInfo));
}

QString Error::debugDescription() const
{
    return QStringLiteral("<%1: %2 domain=%3 code=%4 userInfo=%5>")
        .arg(className(), addressString(this), m_domain, QString::number(m_code), Value(m_userInfo).description());
}

QString Error::description() const
{
    return debugDescription();
}

Value Error::valueFromError(const ErrorPtr& error)
{
    if (!error)
        return Value();
    // Values refer to objects without constness; errors stay immutable by convention.
    return Value(std::const_pointer_cast<Error>(error));
}

ErrorPtr Error::errorFromValue(const Value& value)
{
    return value.objectAs<const Error>();
}

} // namespace platform
