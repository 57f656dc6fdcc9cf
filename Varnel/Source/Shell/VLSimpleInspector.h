#pragma once

// The inspector of a list item without one of its own (group headers and
// every task but finding duplicates and merging): its name, under the title
// "Information". Registered for VLListItem.

#include "Varnel/Source/Shell/VLKeyValueInspector.h"

class VLSimpleInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLSimpleInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Registers the class for VLListItem (from VLInterfaceStartUp()).
    static void load();

    QStringList displayKeys() const override;
};
