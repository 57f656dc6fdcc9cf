#include "EventGlue/AUData.h"

const AUDescriptorClass& AUData::staticClass()
{
    static const AUDescriptorClassFor<AUData> cls(platform::ClassBuilder<AUData>(QStringLiteral("AUData")));
    return cls;
}

AUData::AUData(const QByteArray& data) : AUDescriptor(platform::aetype::Data, data), m_data(data) {}

AUData::AUData(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)), m_data(m_descriptor.data()) {}

platform::Value AUData::objectValue() const
{
    return platform::Value(m_data);
}

AUDescriptorPtr AUData::coerceToData() const
{
    return self();
}
