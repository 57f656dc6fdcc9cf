#pragma once

// The inspector of an empty selection: no rows, titled "No Selection".
// Chosen by the registry for no items; not registered for a class.

#include "Varnel/Source/Shell/VLKeyValueInspector.h"

class VLNoSelectionInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLNoSelectionInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Makes the class known by name (from VLInterfaceStartUp()).
    static void load();

    QString localizedInfoPanelTitle() const override;
};
