#include "EventGlue/AUNull.h"

const AUDescriptorClass& AUNull::staticClass()
{
    static const AUDescriptorClassFor<AUNull> cls(platform::ClassBuilder<AUNull>(QStringLiteral("AUNull")));
    return cls;
}

AUNull::AUNull(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}

platform::Value AUNull::objectValue() const
{
    return platform::Value::null();
}
