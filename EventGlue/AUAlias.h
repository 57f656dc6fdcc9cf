#pragma once

// AUAlias: an alias record ('alis'). Its bytes are kept as they are; the path
// they lead to is found by resolving them as a CUAlias (null when they cannot
// be resolved, as with a Mac's own records), and 'utxt' coerces to that path.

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

    // The resolved path; null when the record cannot be resolved.
    QString path() const;
    QString POSIXPathValue() const { return path(); }
    // The path as a string, or null.
    platform::Value objectValue() const override;
    // 'utxt': an AUString of the path (null when unresolved); others as the base.
    AUDescriptorPtr coerceToDescriptorType(platform::FourCharCode type) const override;

private:
    QByteArray m_alias;
};
