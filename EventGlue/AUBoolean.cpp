#include "EventGlue/AUBoolean.h"

const AUDescriptorClass& AUBoolean::staticClass()
{
    static const AUDescriptorClassFor<AUBoolean> cls(platform::ClassBuilder<AUBoolean>(QStringLiteral("AUBoolean")));
    return cls;
}

std::shared_ptr<AUBoolean> AUBoolean::trueBoolean()
{
    static const auto shared = std::make_shared<AUBoolean>(true);
    return shared;
}

std::shared_ptr<AUBoolean> AUBoolean::falseBoolean()
{
    static const auto shared = std::make_shared<AUBoolean>(false);
    return shared;
}

AUBoolean::AUBoolean(bool value)
    : AUDescriptor(platform::aetype::Boolean, QByteArray(1, value ? '\1' : '\0')), m_value(value)
{
}

AUBoolean::AUBoolean(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor))
{
    // 'true' and 'fals' carry no data; 'bool' carries one byte.
    if (descriptorType() == platform::aetype::True || descriptorType() == platform::aetype::False) {
        m_value = descriptorType() == platform::aetype::True;
        return;
    }
    unsigned char byte = 0;
    m_descriptor.getData(&byte, 1);
    m_value = byte != 0;
}

platform::Value AUBoolean::objectValue() const
{
    return platform::Value(m_value);
}

AUDescriptorPtr AUBoolean::coerceToBoolean() const
{
    return self();
}
