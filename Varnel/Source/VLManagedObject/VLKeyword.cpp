#include "Varnel/Source/VLManagedObject/VLKeyword.h"

const platform::EntityClass& VLKeyword::staticClass()
{
    static const platform::EntityClass cls(
        platform::ClassBuilder<VLKeyword>(QStringLiteral("VLKeyword"))
            .attribute<&VLKeyword::lowercaseName>(QStringLiteral("lowercaseName"))
            .dependentKey(QStringLiteral("lowercaseName"), {QStringLiteral("name")}),
        &platform::makeManagedObject<VLKeyword>);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLKeyword);

QString VLKeyword::lowercaseName() const
{
    const QString keyword = name();
    return keyword.isNull() ? QString() : keyword.toLower();
}
