#include "Varnel/Source/Shell/VLMergeInspector.h"

#include "ZRFoundation/ZRLocalizedString.h"

const VLInspectorClass& VLMergeInspector::staticClass()
{
    static const VLInspectorClassOf<VLMergeInspector> cls(
        platform::ClassBuilder<VLMergeInspector>(QStringLiteral("VLMergeInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMergeInspector);

void VLMergeInspector::load()
{
    registerInspectorClass(staticClass().name(), QStringLiteral("VLMergeListItem"));
}

QStringList VLMergeInspector::displayKeys() const
{
    return {QStringLiteral("name")};
}

QString VLMergeInspector::localizedDataTypeName() const
{
    // The key as it has always been spelt.
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMergInspector.inspectorTitle"), QStringLiteral("Merge"));
}
