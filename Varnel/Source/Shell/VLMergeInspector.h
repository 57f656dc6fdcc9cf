#pragma once

// The inspector of a merge task: its name, under "Merge Information". It
// observes nothing. Registered for VLMergeListItem by name, so the shell
// needs no link to the transfer library.

#include "Varnel/Source/Shell/VLKeyValueInspector.h"


class VLMergeInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLMergeInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Registers the class for "VLMergeListItem" (from VLInterfaceStartUp()).
    static void load();

    QStringList displayKeys() const override;
    QString localizedDataTypeName() const override;
};
