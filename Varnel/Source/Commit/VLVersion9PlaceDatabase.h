#pragma once

// Places of iPhoto 9 (and Aperture 3) libraries: a place is a row of
// RKPlace, its bounds a row of the R*Tree RKPlace_RTree, and each of its
// names a row of RKPlaceName, all in Properties.apdb. Library.apdb is opened
// beside it (first) but never written. The snapshot's hierarchy of places is
// not stored: RKPlace has no parent column.
//
// RKPlace gets the place's type, geoVersion, bounds, dates, boundary data and
// userDefined (NULL where the place has none), isLowest 0, the default
// name's string (the column left out without one), a new 24-character uuid
// and the centroid "<longitude>,<latitude>" ("%.6f,%.6f"; NULL without a
// position). The run's transaction covers Properties.apdb only, the one file
// written, so that no lock is held on Library.apdb meanwhile.
//
// See VLPlaceDatabase.h for the order of calls and what a failure leaves.

#include "Varnel/Source/Commit/VLPlaceDatabase.h"

#include <QtCore/QString>

#include <memory>

class ZRSqliteDatabase;

class VLVersion9PlaceDatabase : public VLPlaceDatabase
{
    PLATFORM_OBJECT_WITH_CLASS(VLVersion9PlaceDatabase, VLPlaceDatabase, VLPlaceDatabaseClass)

public:
    VLVersion9PlaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly);
    ~VLVersion9PlaceDatabase() override;

    void setLogger(std::shared_ptr<ZRLogger> logger) override;
    // The library database, then (when that opened) the properties database.
    platform::ErrorPtr openDatabase() override;
    void closeDatabase() override;
    platform::ErrorPtr beginChanges() override;
    platform::ErrorPtr commitChanges() override;
    platform::ErrorPtr rollbackChanges() override;
    platform::ErrorPtr markSavepointWithName(const QString& name) override;
    platform::ErrorPtr commitSavepointWithName(const QString& name) override;
    platform::ErrorPtr rollbackSavepointWithName(const QString& name) override;
    std::int64_t createPlace(VLPlace* place, platform::ErrorPtr* error) override;

    const std::shared_ptr<ZRSqliteDatabase>& libraryDatabase() const { return m_libraryDatabase; }
    const std::shared_ptr<ZRSqliteDatabase>& propertiesDatabase() const { return m_propertiesDatabase; }

    // A new RKPlace uuid: the 16 bytes of a new UUID in the identifier
    // alphabet, 24 characters with their "==" (not cut to 22).
    static QString newPlaceUuid();

private:
    std::shared_ptr<ZRSqliteDatabase> m_libraryDatabase;
    std::shared_ptr<ZRSqliteDatabase> m_propertiesDatabase;
};
