#pragma once

// Places of iPhoto 8 libraries, in iPhotoMain.db: the user's own places are
// rows of SqUserPlace, every other place a row of SqPlace with one row of
// SqPlaceName per name and its defaultName pointing at its default name's
// row.
//
// SqUserPlace gets latitude and longitude (NULL where none), the default
// name's string as name (the column left out without one), the radius
// (maxLatitude - minLatitude) / 2 (NULL without both bounds), and in each of
// the eight place columns "ocean" ... "poi" the identifier of the nearest
// ancestor of the matching type, else 0. SqPlace gets recordLocator, type,
// subtype, latitude, longitude (NULL where none), version (the geoVersion,
// left out without one) and parent (the parent's identifier, 0 without one).
//
// See VLPlaceDatabase.h for the order of calls and what a failure leaves.

#include "Varnel/Source/Commit/VLPlaceDatabase.h"

#include <memory>

class ZRSqliteDatabase;

class VLVersion8PlaceDatabase : public VLPlaceDatabase
{
    PLATFORM_OBJECT_WITH_CLASS(VLVersion8PlaceDatabase, VLPlaceDatabase, VLPlaceDatabaseClass)

public:
    VLVersion8PlaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly);
    ~VLVersion8PlaceDatabase() override;

    void setLogger(std::shared_ptr<ZRLogger> logger) override;
    platform::ErrorPtr openDatabase() override;
    void closeDatabase() override;
    platform::ErrorPtr beginChanges() override;
    platform::ErrorPtr commitChanges() override;
    platform::ErrorPtr rollbackChanges() override;
    platform::ErrorPtr markSavepointWithName(const QString& name) override;
    platform::ErrorPtr commitSavepointWithName(const QString& name) override;
    platform::ErrorPtr rollbackSavepointWithName(const QString& name) override;

    // The SqUserPlace row of a user-defined place. An ancestor still without
    // its library identifier (negative) is an internal inconsistency: parents
    // are created first.
    std::int64_t createUserPlace(VLPlace* place, platform::ErrorPtr* error);
    // The SqPlace row and SqPlaceName rows of any other place; its names get
    // their new identifiers.
    std::int64_t createNonUserPlace(VLPlace* place, platform::ErrorPtr* error);
    // One of the two, by the place's userDefined.
    std::int64_t createPlace(VLPlace* place, platform::ErrorPtr* error) override;

    const std::shared_ptr<ZRSqliteDatabase>& mainDatabase() const { return m_mainDatabase; }

private:
    std::shared_ptr<ZRSqliteDatabase> m_mainDatabase;
};
