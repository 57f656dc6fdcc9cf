#include "plugin/Varn/VarnHost.h"

#include <vector>

namespace varn {

const VarnHostInterface* host = nullptr;
bool finishedLaunching = false;

HostValue& HostValue::operator=(HostValue&& other) noexcept
{
    if (this != &other) {
        reset();
        m_value = other.m_value;
        other.m_value = nullptr;
    }
    return *this;
}

HostValue HostValue::string(const std::string& text)
{
    return HostValue(host->makeString(text.c_str()));
}

VarnHostValue* HostValue::release()
{
    VarnHostValue* value = m_value;
    m_value = nullptr;
    return value;
}

void HostValue::reset()
{
    if (m_value && host)
        host->release(m_value);
    m_value = nullptr;
}

VarnHostValueKind HostValue::kind() const
{
    return host->kind(m_value);
}

std::string HostValue::text() const
{
    const char* text = host->stringValue(m_value);
    return text ? std::string(text) : std::string();
}

bool HostValue::isString(const char* text) const
{
    return kind() == VarnHostValueString && this->text() == text;
}

HostValue HostValue::item(const char* key) const
{
    return HostValue(host->dictionaryItem(m_value, key));
}

HostValue send(const VarnHostValue* receiver, const char* selector, std::initializer_list<const VarnHostValue*> arguments)
{
    if (!receiver)
        return HostValue();
    const std::vector<const VarnHostValue*> list(arguments);
    return HostValue(host->sendSelector(receiver, selector, list.data(), list.size()));
}

void log(const std::string& message)
{
    if (host)
        host->log(("Varn: " + message).c_str());
}

} // namespace varn
