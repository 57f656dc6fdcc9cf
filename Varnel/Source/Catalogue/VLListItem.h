#pragma once

// Base of every row of the main window's source list: the catalogued
// libraries and the task items. A row has a display name and may own the
// library snapshot shown for it.
//
// Observable keys: "name", "displayArchive" (the catalogue observes the key
// path "displayArchive.isLoaded" of each library). Main thread.

#include "ZRFoundation/ZRObject.h"

#include <QtCore/QString>

#include <memory>

class VLArchive;

class VLListItem : public ZRObject
{
    PLATFORM_OBJECT(VLListItem, ZRObject)

public:
    VLListItem();
    ~VLListItem() override;

    // The base entries plus "name".
    platform::ValueDictionary debugDictionary() const override;

    QString name() const { return m_name; }
    void setName(const QString& name);

    // The snapshot shown for the row; owned by the row.
    std::shared_ptr<VLArchive> displayArchive() const { return m_displayArchive; }
    void setDisplayArchive(std::shared_ptr<VLArchive> archive);

private:
    QString m_name;
    std::shared_ptr<VLArchive> m_displayArchive;
};
