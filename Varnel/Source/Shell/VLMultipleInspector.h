#pragma once

// The inspector of two or more items of any kind: how many ("# items",
// "#,##0") and their size ("size"): the summed file size of the distinct
// visible photos of all items ("visiblePhotos" of albums, events and
// photos), so that a photo in two selected albums counts once and hidden
// photos not at all. Items without visible photos add nothing. The title's
// type name is empty. Chosen by the registry for two or more items.

#include "Varnel/Source/Shell/VLKeyValueInspector.h"

class VLMultipleInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLMultipleInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Makes the class known by name (from VLInterfaceStartUp()).
    static void load();

    QStringList displayKeys() const override;
    QString localizedNameForKey(const QString& keyPath) const override;
    std::shared_ptr<platform::Formatter> formatterForKey(const QString& keyPath) const override;
    // "count": the number of items; "totalSize": the distinct photos' sum.
    platform::Value selectionValueForKey(const QString& keyPath) const override;
    QString localizedDataTypeName() const override;
};
