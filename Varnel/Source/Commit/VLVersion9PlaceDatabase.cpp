#include "Varnel/Source/Commit/VLVersion9PlaceDatabase.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "SharedParts/HexUtils/ZRBase64.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRSqliteSavepoint.h"

#include "Platform/Foundation/SqliteDatabase.h"

#include <algorithm>
#include <utility>
#include <vector>

const VLPlaceDatabaseClass& VLVersion9PlaceDatabase::staticClass()
{
    static const VLPlaceDatabaseClassOf<VLVersion9PlaceDatabase> cls(
        platform::ClassBuilder<VLVersion9PlaceDatabase>(QStringLiteral("VLVersion9PlaceDatabase")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLVersion9PlaceDatabase);

VLVersion9PlaceDatabase::VLVersion9PlaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly)
    : VLPlaceDatabase(std::move(library), readOnly)
{
    const QString libraryPath = this->library() ? this->library()->currentIPhoto9LibraryDatabasePath() : QString();
    const QString propertiesPath =
        this->library() ? this->library()->currentIPhoto9PropertiesDatabasePath() : QString();
    m_libraryDatabase = std::make_shared<ZRSqliteDatabase>(libraryPath);
    m_propertiesDatabase = std::make_shared<ZRSqliteDatabase>(propertiesPath);
}

VLVersion9PlaceDatabase::~VLVersion9PlaceDatabase() = default;

void VLVersion9PlaceDatabase::setLogger(std::shared_ptr<ZRLogger> logger)
{
    m_libraryDatabase->setLogger(logger);
    m_propertiesDatabase->setLogger(logger);
    VLPlaceDatabase::setLogger(std::move(logger));
}

platform::ErrorPtr VLVersion9PlaceDatabase::openDatabase()
{
    const auto mode = readOnly() ? platform::SqliteDatabase::OpenMode::ReadOnly
                                 : platform::SqliteDatabase::OpenMode::ReadWrite;
    platform::ErrorPtr error;
    if (m_libraryDatabase->open(mode, &error))
        (void)m_propertiesDatabase->open(mode, &error);
    return error;
}

void VLVersion9PlaceDatabase::closeDatabase()
{
    m_libraryDatabase->close();
    m_propertiesDatabase->close();
}

platform::ErrorPtr VLVersion9PlaceDatabase::beginChanges()
{
    platform::ErrorPtr error;
    (void)m_propertiesDatabase->beginTransaction(platform::SqliteTransactionMode::Immediate, &error);
    return error;
}

platform::ErrorPtr VLVersion9PlaceDatabase::commitChanges()
{
    platform::ErrorPtr error;
    (void)m_propertiesDatabase->commitTransaction(&error);
    return error;
}

platform::ErrorPtr VLVersion9PlaceDatabase::rollbackChanges()
{
    platform::ErrorPtr error;
    (void)m_propertiesDatabase->rollbackTransaction(&error);
    return error;
}

platform::ErrorPtr VLVersion9PlaceDatabase::markSavepointWithName(const QString& name)
{
    platform::ErrorPtr error = ::markSavepointWithName(*m_libraryDatabase, name);
    return error ? error : ::markSavepointWithName(*m_propertiesDatabase, name);
}

platform::ErrorPtr VLVersion9PlaceDatabase::commitSavepointWithName(const QString& name)
{
    platform::ErrorPtr error = ::commitSavepointWithName(*m_libraryDatabase, name);
    return error ? error : ::commitSavepointWithName(*m_propertiesDatabase, name);
}

platform::ErrorPtr VLVersion9PlaceDatabase::rollbackSavepointWithName(const QString& name)
{
    platform::ErrorPtr error = ::rollbackSavepointWithName(*m_libraryDatabase, name);
    return error ? error : ::rollbackSavepointWithName(*m_propertiesDatabase, name);
}

QString VLVersion9PlaceDatabase::newPlaceUuid()
{
    return base64EncodedStringUsingLookupString(UUIDData(), identifierBase64LookupString());
}

std::int64_t VLVersion9PlaceDatabase::createPlace(VLPlace* place, platform::ErrorPtr* error)
{
    platform::SqliteDatabase& database = *m_propertiesDatabase;
    platform::ErrorPtr failure;
    ZRSqliteSavepoint savepoint(database, QStringLiteral("createPlace"), &failure);
    if (!savepoint.isActive()) {
        platform::setError(error, failure);
        return 0;
    }

    platform::ValueDictionary values{
        {QStringLiteral("type"), valueOrNull(place->type())},
        {QStringLiteral("geoVersion"), valueOrNull(place->geoVersion())},
        {QStringLiteral("minLatitude"), valueOrNull(place->minLatitude())},
        {QStringLiteral("minLongitude"), valueOrNull(place->minLongitude())},
        {QStringLiteral("maxLatitude"), valueOrNull(place->maxLatitude())},
        {QStringLiteral("maxLongitude"), valueOrNull(place->maxLongitude())},
        {QStringLiteral("createDate"), valueOrNull(place->createDate())},
        {QStringLiteral("modDate"), valueOrNull(place->modDate())},
        {QStringLiteral("boundaryData"),
         place->boundaryData().isNull() ? platform::Value::null() : platform::Value(place->boundaryData())},
        {QStringLiteral("userDefined"), valueOrNull(place->userDefined())},
        {QStringLiteral("isLowest"), platform::Value(0)},
        {QStringLiteral("uuid"), platform::Value(newPlaceUuid())},
    };
    if (const VLPlaceName* defaultName = place->defaultName(); defaultName && !defaultName->string().isNull())
        values[QStringLiteral("defaultName")] = platform::Value(defaultName->string());
    const auto latitude = place->latitude();
    const auto longitude = place->longitude();
    values[QStringLiteral("centroid")] =
        latitude && longitude ? platform::Value(QString::asprintf("%.6f,%.6f", double(*longitude), double(*latitude)))
                              : platform::Value::null();
    if (!insertIntoTable(database, QStringLiteral("RKPlace"), values, &failure)) {
        platform::setError(error, failure);
        return 0;
    }
    const auto identifier = insertedRowIdentifier(database, &failure);
    if (!identifier) {
        platform::setError(error, failure);
        return 0;
    }

    const platform::ValueDictionary bounds{
        {QStringLiteral("modelId"), platform::Value(*identifier)},
        {QStringLiteral("maxLatitude"), valueOrNull(place->maxLatitude())},
        {QStringLiteral("minLatitude"), valueOrNull(place->minLatitude())},
        {QStringLiteral("maxLongitude"), valueOrNull(place->maxLongitude())},
        {QStringLiteral("minLongitude"), valueOrNull(place->minLongitude())},
    };
    if (!insertIntoTable(database, QStringLiteral("RKPlace_RTree"), bounds, &failure)) {
        platform::setError(error, failure);
        return 0;
    }

    // In a fixed order, so that a run always writes the same rows.
    std::vector<VLPlaceName*> names = place->placeNames().toVector();
    std::sort(names.begin(), names.end(),
              [](const VLPlaceName* a, const VLPlaceName* b) { return a->idValue() > b->idValue(); });
    for (const VLPlaceName* name : names) {
        const platform::ValueDictionary row{
            {QStringLiteral("language"), name->language().isNull() ? platform::Value::null() : platform::Value(name->language())},
            {QStringLiteral("description"), name->string().isNull() ? platform::Value::null() : platform::Value(name->string())},
            {QStringLiteral("placeId"), platform::Value(*identifier)},
        };
        if (!insertIntoTable(database, QStringLiteral("RKPlaceName"), row, &failure)) {
            platform::setError(error, failure);
            return 0;
        }
    }

    if (!savepoint.release(&failure)) {
        platform::setError(error, failure);
        return 0;
    }
    return *identifier;
}
