#include "EventGlue/AUAlias.h"

#include "EventGlue/AUString.h"
#include "EventGlue/CUAlias.h"

const AUDescriptorClass& AUAlias::staticClass()
{
    static const AUDescriptorClassFor<AUAlias> cls(platform::ClassBuilder<AUAlias>(QStringLiteral("AUAlias")));
    return cls;
}

AUAlias::AUAlias(const QByteArray& aliasData) : AUDescriptor(platform::aetype::Alias, aliasData), m_alias(aliasData) {}

AUAlias::AUAlias(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)), m_alias(m_descriptor.data()) {}

QString AUAlias::path() const
{
    // A temporary record over a copy of the bytes: resolving may update it, the descriptor stays as it is.
    CUAlias alias(m_alias);
    return alias.resolveAlias();
}

platform::Value AUAlias::objectValue() const
{
    const QString resolved = path();
    return resolved.isNull() ? platform::Value::null() : platform::Value(resolved);
}

AUDescriptorPtr AUAlias::coerceToDescriptorType(platform::FourCharCode type) const
{
    if (type == platform::aetype::UnicodeText) {
        const QString resolved = path();
        return resolved.isNull() ? nullptr : std::make_shared<AUString>(resolved);
    }
    return AUDescriptor::coerceToDescriptorType(type);
}
