#pragma once

// The inspector of one album (smart, book and published albums included):
// ["id" with the default "showObjectIDs" at launch], name, visible photo
// count, their summed size and comment, every row shown; labels and
// formatters are VLAlbum's own from the entity key table. Titled "Album
// Information". Registered for VLAlbum.

#include "Varnel/Source/Shell/VLKeyValueInspector.h"


class VLAlbumInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLAlbumInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Registers the class for VLAlbum (from VLInterfaceStartUp()).
    static void load();

    QStringList displayKeys() const override;
    QString localizedNameForKey(const QString& keyPath) const override;
    std::shared_ptr<platform::Formatter> formatterForKey(const QString& keyPath) const override;
    QString localizedDataTypeName() const override;
};
