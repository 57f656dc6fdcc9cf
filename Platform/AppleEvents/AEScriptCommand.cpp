#include "Platform/AppleEvents/AEScriptCommand.h"

#include "Platform/AppleEvents/AEEventServer_p.h"

#include <utility>

namespace platform {

AEDescriptor aeTextDescriptor(const QString& text)
{
    return AEDescriptor::create(aetype::UnicodeText, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
}

std::optional<QString> aeTextValue(const AEDescriptor& descriptor)
{
    AEDescriptor text;
    if (descriptor.coerce(aetype::UnicodeText, text) != aestatus::NoError)
        return std::nullopt;
    const QByteArrayView bytes = text.dataView();
    return QString(reinterpret_cast<const QChar*>(bytes.data()), bytes.size() / qsizetype(sizeof(char16_t)));
}

AEDescriptor aeIntegerDescriptor(std::int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX) {
        const auto small = static_cast<std::int32_t>(value);
        return AEDescriptor::create(aetype::SInt32, &small, sizeof small);
    }
    return AEDescriptor::create(aetype::SInt64, &value, sizeof value);
}

std::optional<std::int64_t> aeIntegerValue(const AEDescriptor& descriptor)
{
    AEDescriptor number;
    std::int64_t value = 0;
    if (descriptor.coerce(aetype::SInt64, number) != aestatus::NoError
        || number.getData(&value, sizeof value) != sizeof value)
        return std::nullopt;
    return value;
}

AEScriptCommand::AEScriptCommand(const AEDescriptor& event)
    : m_event(event)
{
}

AEScriptCommand::~AEScriptCommand() = default;

AEEventServer::Handler AEScriptCommand::handler(Performer perform)
{
    return [perform = std::move(perform)](const AEDescriptor& event, AEDescriptor& reply) -> AEStatus {
        const auto command = std::make_shared<AEScriptCommand>(event);
        const AEDescriptor result = perform(command);
        if (!command->isSuspended())
            command->fillReply(result, reply);
        return aestatus::NoError;
    };
}

AEDescriptor AEScriptCommand::parameter(FourCharCode key) const
{
    const AEDescriptor* item = m_event.itemForKey(key);
    return item ? *item : AEDescriptor();
}

AEDescriptor AEScriptCommand::directParameter() const
{
    return parameter(aetype::KeyDirectObject);
}

void AEScriptCommand::setScriptErrorNumber(AEStatus number)
{
    std::lock_guard lock(m_mutex);
    m_errorNumber = number;
}

AEStatus AEScriptCommand::scriptErrorNumber() const
{
    std::lock_guard lock(m_mutex);
    return m_errorNumber;
}

void AEScriptCommand::setScriptErrorString(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_errorString = text;
}

QString AEScriptCommand::scriptErrorString() const
{
    std::lock_guard lock(m_mutex);
    return m_errorString;
}

void AEScriptCommand::suspendExecution()
{
    std::lock_guard lock(m_mutex);
    if (m_suspended)
        return;
    m_suspended = true;
    m_suspendedEvent = AEEventServer::suspendCurrentEvent();
}

bool AEScriptCommand::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void AEScriptCommand::resumeExecutionWithResult(const AEDescriptor& result)
{
    std::unique_ptr<AESuspendedEvent> suspended;
    {
        std::lock_guard lock(m_mutex);
        suspended = std::move(m_suspendedEvent);
    }
    if (!suspended)
        return;
    AEDescriptor reply = suspended->reply();
    fillReply(result, reply);
    suspended->resume(reply);
}

void AEScriptCommand::fillReply(const AEDescriptor& result, AEDescriptor& reply) const
{
    if (result.type() != aetype::Null)
        reply.putKeyedItem(aetype::KeyDirectObject, result);
    std::lock_guard lock(m_mutex);
    if (m_errorNumber != aestatus::NoError)
        aeserver::putErrorNumber(reply, m_errorNumber, m_errorString);
}

} // namespace platform
