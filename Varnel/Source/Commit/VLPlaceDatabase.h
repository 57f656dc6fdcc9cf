#pragma once

// Creates, in a real library's databases, the places (countries, cities,
// points of interest and the user's own places) that a snapshot holds and
// the library lacks. VLPlaceDatabase is the abstract front; each library
// format has its own subclass, named by the version table's
// "placeDatabaseClass" (VLVersion8PlaceDatabase: iPhotoMain.db;
// VLVersion9PlaceDatabase: Properties.apdb).
//
// Order of calls:
//
//     auto places = VLPlaceDatabase::placeDatabaseForLibrary(library, false);
//     places->setLogger(logger);
//     places->openDatabase();
//     places->beginChanges();          // one transaction for the whole run
//     places->createPlace(place, &error);   // parents before children
//     ...
//     places->commitChanges();         // or rollbackChanges()
//     places->closeDatabase();         // discards what was not committed
//
// Each createPlace() writes all of the place's rows inside one savepoint:
// when any of them fails, the savepoint is rolled back and nothing of that
// place remains; the answer is then 0 with the error. On success the answer
// is the new row's identifier; snapshot objects get their new identifiers
// only once all of the place's rows are written (the caller sets the
// place's own). Row identifiers beyond 32 bits are refused, never cut.
//
// Writing is for a library that iPhoto does not have open: the caller holds
// the library write lock (VLLibraryWriteLock) for the whole run.
//
// One thread at a time, like the databases it holds; held as std::shared_ptr.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class SqliteDatabase;
}

class VLLibrary;
class VLPlace;
class VLPlaceDatabase;
class ZRLogger;

// The class object of place databases: makes one of its class by name.
class VLPlaceDatabaseClass : public platform::Class
{
public:
    using Class::Class;

    // A new, unopened database of this class for the library; null for the
    // abstract front.
    virtual std::shared_ptr<VLPlaceDatabase> makeWithLibraryReadOnly(const std::shared_ptr<VLLibrary>& library,
                                                                     bool readOnly) const;
};

// The class object of a concrete place database T.
template <class T>
class VLPlaceDatabaseClassOf : public VLPlaceDatabaseClass
{
public:
    using VLPlaceDatabaseClass::VLPlaceDatabaseClass;
    std::shared_ptr<VLPlaceDatabase> makeWithLibraryReadOnly(const std::shared_ptr<VLLibrary>& library,
                                                             bool readOnly) const override
    {
        return std::make_shared<T>(library, readOnly);
    }
};

class VLPlaceDatabase : public ZRObject
{
    PLATFORM_OBJECT_WITH_CLASS(VLPlaceDatabase, ZRObject, VLPlaceDatabaseClass)

public:
    VLPlaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly);
    ~VLPlaceDatabase() override;

    // The class the version table names under "placeDatabaseClass" for the
    // library's type and version, made for the library; null when the table
    // names none or no class of that name exists.
    static std::shared_ptr<VLPlaceDatabase> placeDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                    bool readOnly);

    // Opens the databases (read-only when readOnly()); the error or none.
    virtual platform::ErrorPtr openDatabase();
    // Closes every database; what was not committed is discarded.
    virtual void closeDatabase();
    // Begins one transaction (IMMEDIATE) on each database, in order.
    virtual platform::ErrorPtr beginChanges();
    // Commits the open transaction of each database.
    virtual platform::ErrorPtr commitChanges();
    // Rolls back the open transaction of each database.
    virtual platform::ErrorPtr rollbackChanges();
    // The savepoint statements on each database in turn; the first error stops.
    virtual platform::ErrorPtr markSavepointWithName(const QString& name);
    virtual platform::ErrorPtr commitSavepointWithName(const QString& name);
    virtual platform::ErrorPtr rollbackSavepointWithName(const QString& name);
    // Writes the place's rows (see above); its new identifier, or 0 with *error.
    virtual std::int64_t createPlace(VLPlace* place, platform::ErrorPtr* error);

    const std::shared_ptr<VLLibrary>& library() const { return m_library; }
    const std::shared_ptr<ZRLogger>& logger() const { return m_logger; }
    // Subclasses hand the logger on to their databases.
    virtual void setLogger(std::shared_ptr<ZRLogger> logger);
    bool readOnly() const { return m_readOnly; }

protected:
    // Raises the internal-inconsistency exception of the abstract front.
    [[noreturn]] void unimplemented(const char* selector) const;

    // The identifier of the row just inserted on `database`; none with
    // *error when it does not fit the 32 bits the snapshot and iPhoto keep.
    static std::optional<std::int32_t> insertedRowIdentifier(const platform::SqliteDatabase& database,
                                                             platform::ErrorPtr* error);
    // The value, or NULL when there is none.
    template <class T>
    static platform::Value valueOrNull(const std::optional<T>& value)
    {
        return value ? platform::Value(*value) : platform::Value::null();
    }

private:
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<ZRLogger> m_logger;
    bool m_readOnly;
};
