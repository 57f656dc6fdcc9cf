#include "EventGlue/AUAlias.h"

const AUDescriptorClass& AUAlias::staticClass()
{
    static const AUDescriptorClassFor<AUAlias> cls(platform::ClassBuilder<AUAlias>(QStringLiteral("AUAlias")));
    return cls;
}

AUAlias::AUAlias(const QByteArray& aliasData) : AUDescriptor(platform::aetype::Alias, aliasData), m_alias(aliasData) {}

AUAlias::AUAlias(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)), m_alias(m_descriptor.data()) {}
