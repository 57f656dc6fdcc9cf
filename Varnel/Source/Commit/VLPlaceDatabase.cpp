#include "Varnel/Source/Commit/VLPlaceDatabase.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLVersion8PlaceDatabase.h"
#include "Varnel/Source/Commit/VLVersion9PlaceDatabase.h"

#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

std::shared_ptr<VLPlaceDatabase> VLPlaceDatabaseClass::makeWithLibraryReadOnly(const std::shared_ptr<VLLibrary>&,
                                                                               bool) const
{
    return nullptr;
}

const VLPlaceDatabaseClass& VLPlaceDatabase::staticClass()
{
    static const VLPlaceDatabaseClass cls(platform::ClassBuilder<VLPlaceDatabase>(QStringLiteral("VLPlaceDatabase")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPlaceDatabase);

VLPlaceDatabase::VLPlaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly)
    : m_library(std::move(library))
    , m_readOnly(readOnly)
{
}

VLPlaceDatabase::~VLPlaceDatabase() = default;

std::shared_ptr<VLPlaceDatabase> VLPlaceDatabase::placeDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                          bool readOnly)
{
    // The concrete classes are only ever made by name: referring to them here
    // keeps them linked in (and registered) wherever this front is used.
    static const bool linked = [] {
        (void)VLVersion8PlaceDatabase::staticClass();
        (void)VLVersion9PlaceDatabase::staticClass();
        return true;
    }();
    (void)linked;
    if (!library)
        return nullptr;
    const auto version = library->versionNumber();
    const platform::Value className = VLVersionHelper::sharedVersionHelper()->infoValueForKey(
        QStringLiteral("placeDatabaseClass"), static_cast<std::int32_t>(library->libraryType()), version.get());
    if (!className.isString())
        return nullptr;
    const auto* cls = platform::Class::namedAs<VLPlaceDatabaseClass>(className.string());
    return cls ? cls->makeWithLibraryReadOnly(library, readOnly) : nullptr;
}

void VLPlaceDatabase::unimplemented(const char* selector) const
{
    platform::Exception::raise(platform::Exception::InternalInconsistency,
                               platform::format("Method %@ unimplemented by VLPlaceDatabase subclass %@",
                                                QString::fromLatin1(selector), objectClass().name()));
}

platform::ErrorPtr VLPlaceDatabase::openDatabase()
{
    unimplemented("openDatabase");
}

void VLPlaceDatabase::closeDatabase()
{
    unimplemented("closeDatabase");
}

platform::ErrorPtr VLPlaceDatabase::beginChanges()
{
    unimplemented("beginChanges");
}

platform::ErrorPtr VLPlaceDatabase::commitChanges()
{
    unimplemented("commitChanges");
}

platform::ErrorPtr VLPlaceDatabase::rollbackChanges()
{
    unimplemented("rollbackChanges");
}

platform::ErrorPtr VLPlaceDatabase::markSavepointWithName(const QString&)
{
    unimplemented("markSavepointWithName:");
}

platform::ErrorPtr VLPlaceDatabase::commitSavepointWithName(const QString&)
{
    unimplemented("commitSavepointWithName:");
}

platform::ErrorPtr VLPlaceDatabase::rollbackSavepointWithName(const QString&)
{
    unimplemented("rollbackSavepointWithName:");
}

std::int64_t VLPlaceDatabase::createPlace(VLPlace*, platform::ErrorPtr*)
{
    unimplemented("createPlace:error:");
}

void VLPlaceDatabase::setLogger(std::shared_ptr<ZRLogger> logger)
{
    m_logger = std::move(logger);
}

std::optional<std::int32_t> VLPlaceDatabase::insertedRowIdentifier(const platform::SqliteDatabase& database,
                                                                   platform::ErrorPtr* error)
{
    const std::int64_t row = database.lastInsertRowId();
    if (row > 0 && row <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(row);
    // A cut identifier would name another row.
    platform::setError(error, platform::makeSqliteError(SQLITE_RANGE,
                                                        platform::format("row identifier %lld does not fit 32 bits",
                                                                         static_cast<long long>(row))));
    return std::nullopt;
}
