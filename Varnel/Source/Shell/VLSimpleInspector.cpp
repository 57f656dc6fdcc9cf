#include "Varnel/Source/Shell/VLSimpleInspector.h"

#include "Varnel/Source/Catalogue/VLListItem.h"

const VLInspectorClass& VLSimpleInspector::staticClass()
{
    static const VLInspectorClassOf<VLSimpleInspector> cls(
        platform::ClassBuilder<VLSimpleInspector>(QStringLiteral("VLSimpleInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLSimpleInspector);

void VLSimpleInspector::load()
{
    registerInspectorClass(staticClass(), VLListItem::staticClass());
}

QStringList VLSimpleInspector::displayKeys() const
{
    return {QStringLiteral("name")};
}
