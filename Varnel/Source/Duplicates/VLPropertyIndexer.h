#pragma once

// The indexer that matches photos on the values of named photo properties:
// a photo is filed under "name=value" per property, joined by "&", when every
// property has a value ("guid" alone; "baseFilename" and "date" for the
// file-name-and-date search). Strings go in as they are, dates as
// "yyyy-MM-dd HH:mm:ss +0000" in UTC to the whole second, so dates less than
// a second apart within one second give one key. Nothing is escaped.

#include "Varnel/Source/Duplicates/VLDuplicateIndexer.h"

#include <QtCore/QStringList>

class VLPropertyIndexer : public VLDuplicateIndexer
{
    PLATFORM_OBJECT(VLPropertyIndexer, VLDuplicateIndexer)

public:
    VLPropertyIndexer() = default;
    explicit VLPropertyIndexer(const QStringList& propertyKeyPaths);

    const QStringList& propertyKeyPaths() const { return m_propertyKeyPaths; }
    void setPropertyKeyPaths(const QStringList& keyPaths) { m_propertyKeyPaths = keyPaths; }

    // The photo's key; null when a property has no value.
    QString keyForPhoto(VLPhoto* photo) const;
    void indexPhoto(VLPhoto* photo) override;

    platform::ValueDictionary debugDictionary() const override;

private:
    QStringList m_propertyKeyPaths;
};
