#pragma once

// AUAlias: an alias record ('alis'). Its bytes are kept as they are; what they
// mean (the path they lead to, the 'utxt' coercion) belongs to the alias
// records themselves.

#include "EventGlue/AUDescriptor.h"

class AUAlias : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUAlias, AUDescriptor, AUDescriptorClass)
public:
    // initWithAliasData: a copy of the alias record's bytes.
    explicit AUAlias(const QByteArray& aliasData);
    explicit AUAlias(platform::AEDescriptor descriptor);

    // The alias record's bytes.
    const QByteArray& aliasValue() const { return m_alias; }

private:
    QByteArray m_alias;
};
