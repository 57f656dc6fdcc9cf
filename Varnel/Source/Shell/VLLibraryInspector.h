#pragma once

// The inspector of one library: name, location, version and modification
// date of its display snapshot (empty until it is loaded) and size, all
// rows shown. Titled "iPhoto Library Information" or "Aperture Library
// Information". Registered for VLLibrary.
//
// Size: selecting a library asks it to measure its folder unless it knows
// its size or the last measurement failed; the row shows "Calculating
// size…" in grey until the size arrives, "Could not calculate size" in grey
// after a failure, else the size. A change of the snapshot's modification
// date (a load, a new snapshot) forgets the size and measures again. The
// table follows "displayArchive", "name", "path" and "size".

#include "Varnel/Source/Shell/VLKeyValueInspector.h"

class VLLibrary;

class VLLibraryInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLLibraryInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Registers the class for VLLibrary (from VLInterfaceStartUp()).
    static void load();

    std::shared_ptr<VLLibrary> library() const;
    double keyColumnWidth() const override;
    void setSelectedItems(const platform::ValueArray& items) override;
    QStringList observationKeys() const override;
    std::shared_ptr<platform::Formatter> formatterForKey(const QString& keyPath) const override;
    VLInspectorText attributedValueStringForKey(const QString& keyPath) const override;
    QString localizedNameForKey(const QString& keyPath) const override;
    QStringList displayKeys() const override;
    QString localizedDataTypeName() const override;
};
