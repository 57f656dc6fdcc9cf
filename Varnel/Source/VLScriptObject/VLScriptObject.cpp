#include "Varnel/Source/VLScriptObject/VLScriptObject.h"

platform::Value VLScriptObjectClass::scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const
{
    return identifier;
}

const VLScriptObjectClass& VLScriptObject::staticClass()
{
    static const VLScriptObjectClass cls(
        platform::ClassBuilder<VLScriptObject>(QStringLiteral("VLScriptObject")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScriptObject);
