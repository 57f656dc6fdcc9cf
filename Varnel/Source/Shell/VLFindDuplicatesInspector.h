#pragma once

// The inspector of a find-duplicates task: its name, then how many photos
// each kind of action changes ("Moved to trash 3 photos"), each row only
// when the task's analysis holds such actions (the item answers no count
// for zero). The counts are read when the task is selected; nothing is
// observed. Registered for VLFindDuplicatesListItem by name, so the shell
// needs no link to the duplicate finder. Titled "Find Duplicates
// Information".

#include "Varnel/Source/Shell/VLKeyValueInspector.h"


class VLFindDuplicatesInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLFindDuplicatesInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Registers the class for "VLFindDuplicatesListItem" (from VLInterfaceStartUp()).
    static void load();

    // The selected task (the inspector's selectedItem()).
    platform::Value findDuplicatesListItem() const { return selectedItem(); }
    QString localizedDataTypeName() const override;
    double keyColumnWidth() const override;
    QStringList displayKeys() const override;
    QString localizedNameForKey(const QString& keyPath) const override;
    std::shared_ptr<platform::Formatter> formatterForKey(const QString& keyPath) const override;
    bool shouldDisplayNilValueForKey(const QString& keyPath) const override;
};
