#pragma once

// The inspector of one photo: the library it came from first (only when it
// has an original library), ["id" with the default "showObjectIDs" at
// launch], name, rating, date, kind, keywords, faces, comment, place, file
// size, event, path and original path; keywords, faces, comment, place and
// original path only when the photo has them. Labels and formatters are
// VLPhoto's own from the entity key table (the rating's stars once the
// browser's classes are registered). Titled "Photo Information".
// Registered for VLPhoto.

#include "Varnel/Source/Shell/VLKeyValueInspector.h"


class VLPhotoInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLPhotoInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Registers the class for VLPhoto (from VLInterfaceStartUp()).
    static void load();

    QStringList displayKeys() const override;
    bool shouldDisplayNilValueForKey(const QString& keyPath) const override;
    QString localizedNameForKey(const QString& keyPath) const override;
    std::shared_ptr<platform::Formatter> formatterForKey(const QString& keyPath) const override;
    QString localizedDataTypeName() const override;
};
