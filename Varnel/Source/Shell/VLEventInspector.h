#pragma once

// The inspector of one event: ["id" with the default "showObjectIDs" at
// launch], title, visible photo count, their summed size, date, place (only
// when it has one) and comment; labels and formatters are VLEvent's own from
// the entity key table. Titled "Event Information". Registered for VLEvent.

#include "Varnel/Source/Shell/VLKeyValueInspector.h"


class VLEventInspector : public VLKeyValueInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLEventInspector, VLKeyValueInspector, VLInspectorClass)

public:
    using VLKeyValueInspector::VLKeyValueInspector;

    // Registers the class for VLEvent (from VLInterfaceStartUp()).
    static void load();

    QStringList displayKeys() const override;
    bool shouldDisplayNilValueForKey(const QString& keyPath) const override;
    QString localizedNameForKey(const QString& keyPath) const override;
    std::shared_ptr<platform::Formatter> formatterForKey(const QString& keyPath) const override;
    QString localizedDataTypeName() const override;
};
