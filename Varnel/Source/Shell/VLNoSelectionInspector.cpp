#include "Varnel/Source/Shell/VLNoSelectionInspector.h"

#include "ZRFoundation/ZRLocalizedString.h"

const VLInspectorClass& VLNoSelectionInspector::staticClass()
{
    static const VLInspectorClassOf<VLNoSelectionInspector> cls(
        platform::ClassBuilder<VLNoSelectionInspector>(QStringLiteral("VLNoSelectionInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLNoSelectionInspector);

void VLNoSelectionInspector::load()
{
    (void)staticClass();
}

QString VLNoSelectionInspector::localizedInfoPanelTitle() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLNoSelectionInspector.inspectorTitle"),
                                             QStringLiteral("No Selection"));
}
