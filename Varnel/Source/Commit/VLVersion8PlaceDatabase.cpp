#include "Varnel/Source/Commit/VLVersion8PlaceDatabase.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRSqliteSavepoint.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteDatabase.h"

#include <QtCore/QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vlversion8placedatabase {

platform::Value textOrNull(const QString& text)
{
    return text.isNull() ? platform::Value::null() : platform::Value(text);
}

} // namespace vlversion8placedatabase

const VLPlaceDatabaseClass& VLVersion8PlaceDatabase::staticClass()
{
    static const VLPlaceDatabaseClassOf<VLVersion8PlaceDatabase> cls(
        platform::ClassBuilder<VLVersion8PlaceDatabase>(QStringLiteral("VLVersion8PlaceDatabase")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLVersion8PlaceDatabase);

VLVersion8PlaceDatabase::VLVersion8PlaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly)
    : VLPlaceDatabase(std::move(library), readOnly)
    , m_mainDatabase(std::make_shared<ZRSqliteDatabase>(this->library() ? this->library()->mainDatabasePath()
                                                                        : QString()))
{
}

VLVersion8PlaceDatabase::~VLVersion8PlaceDatabase() = default;

void VLVersion8PlaceDatabase::setLogger(std::shared_ptr<ZRLogger> logger)
{
    m_mainDatabase->setLogger(logger);
    VLPlaceDatabase::setLogger(std::move(logger));
}

platform::ErrorPtr VLVersion8PlaceDatabase::openDatabase()
{
    platform::ErrorPtr error;
    (void)m_mainDatabase->open(readOnly() ? platform::SqliteDatabase::OpenMode::ReadOnly
                                          : platform::SqliteDatabase::OpenMode::ReadWrite,
                               &error);
    return error;
}

void VLVersion8PlaceDatabase::closeDatabase()
{
    m_mainDatabase->close();
}

platform::ErrorPtr VLVersion8PlaceDatabase::beginChanges()
{
    platform::ErrorPtr error;
    (void)m_mainDatabase->beginTransaction(platform::SqliteTransactionMode::Immediate, &error);
    return error;
}

platform::ErrorPtr VLVersion8PlaceDatabase::commitChanges()
{
    platform::ErrorPtr error;
    (void)m_mainDatabase->commitTransaction(&error);
    return error;
}

platform::ErrorPtr VLVersion8PlaceDatabase::rollbackChanges()
{
    platform::ErrorPtr error;
    (void)m_mainDatabase->rollbackTransaction(&error);
    return error;
}

platform::ErrorPtr VLVersion8PlaceDatabase::markSavepointWithName(const QString& name)
{
    return ::markSavepointWithName(*m_mainDatabase, name);
}

platform::ErrorPtr VLVersion8PlaceDatabase::commitSavepointWithName(const QString& name)
{
    return ::commitSavepointWithName(*m_mainDatabase, name);
}

platform::ErrorPtr VLVersion8PlaceDatabase::rollbackSavepointWithName(const QString& name)
{
    return ::rollbackSavepointWithName(*m_mainDatabase, name);
}

std::int64_t VLVersion8PlaceDatabase::createPlace(VLPlace* place, platform::ErrorPtr* error)
{
    return place->userDefinedValue() ? createUserPlace(place, error) : createNonUserPlace(place, error);
}

std::int64_t VLVersion8PlaceDatabase::createUserPlace(VLPlace* place, platform::ErrorPtr* error)
{
    platform::ValueDictionary values{
        {QStringLiteral("latitude"), valueOrNull(place->latitude())},
        {QStringLiteral("longitude"), valueOrNull(place->longitude())},
    };
    if (const VLPlaceName* defaultName = place->defaultName(); defaultName && !defaultName->string().isNull())
        values[QStringLiteral("name")] = platform::Value(defaultName->string());
    const auto maxLatitude = place->maxLatitude();
    const auto minLatitude = place->minLatitude();
    // The difference in single precision, halved as a double.
    values[QStringLiteral("radius")] =
        maxLatitude && minLatitude ? platform::Value(double(*maxLatitude - *minLatitude) / 2) : platform::Value::null();
    for (const QString& key : VLPlace::allUserPlaceKeys())
        values[key] = platform::Value(std::int64_t{0});
    // Each column takes the nearest ancestor of its type: a city's own
    // province, never a farther one of the same column.
    QSet<QString> taken;
    for (const VLPlace* ancestor = place->parent(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor->idValue() < 0) {
            platform::Exception::raise(
                platform::Exception::InternalInconsistency,
                platform::format("Tried to copy user place %d before copying its parent place %d",
                                 static_cast<int>(place->idValue()), static_cast<int>(ancestor->idValue())));
        }
        const QString key = VLPlace::userPlaceKeyForType(ancestor->typeValue());
        if (key.isNull() || taken.contains(key))
            continue;
        taken.insert(key);
        values[key] = platform::Value(ancestor->idValue());
    }

    platform::SqliteDatabase& database = *m_mainDatabase;
    platform::ErrorPtr failure;
    ZRSqliteSavepoint savepoint(database, QStringLiteral("createUserPlace"), &failure);
    std::optional<std::int32_t> identifier;
    if (savepoint.isActive() && insertIntoTable(database, QStringLiteral("SqUserPlace"), values, &failure))
        identifier = insertedRowIdentifier(database, &failure);
    if (!identifier || !savepoint.release(&failure)) {
        platform::setError(error, failure);
        return 0;
    }
    place->setIdValue(*identifier);
    return *identifier;
}

std::int64_t VLVersion8PlaceDatabase::createNonUserPlace(VLPlace* place, platform::ErrorPtr* error)
{
    using vlversion8placedatabase::textOrNull;
    platform::ValueDictionary values{
        {QStringLiteral("recordLocator"), valueOrNull(place->recordLocator())},
        {QStringLiteral("type"), valueOrNull(place->type())},
        {QStringLiteral("subtype"), valueOrNull(place->subtype())},
        {QStringLiteral("latitude"), valueOrNull(place->latitude())},
        {QStringLiteral("longitude"), valueOrNull(place->longitude())},
        {QStringLiteral("parent"), platform::Value(place->parent() ? place->parent()->idValue() : std::int64_t{0})},
    };
    if (const auto version = place->geoVersion())
        values[QStringLiteral("version")] = platform::Value(*version);

    platform::SqliteDatabase& database = *m_mainDatabase;
    platform::ErrorPtr failure;
    ZRSqliteSavepoint savepoint(database, QStringLiteral("createNonUserPlace"), &failure);
    const auto fail = [&] {
        platform::setError(error, failure);
        return std::int64_t{0};
    };
    if (!savepoint.isActive() || !insertIntoTable(database, QStringLiteral("SqPlace"), values, &failure))
        return fail();
    const auto identifier = insertedRowIdentifier(database, &failure);
    if (!identifier)
        return fail();

    // The names' new identifiers are given only once every row is written.
    std::vector<VLPlaceName*> names = place->placeNames().toVector();
    std::sort(names.begin(), names.end(),
              [](const VLPlaceName* a, const VLPlaceName* b) { return a->idValue() > b->idValue(); });
    std::vector<std::pair<VLPlaceName*, std::int32_t>> nameIdentifiers;
    for (VLPlaceName* name : names) {
        const platform::ValueDictionary row{
            {QStringLiteral("language"), textOrNull(name->language())},
            {QStringLiteral("string"), textOrNull(name->string())},
            {QStringLiteral("place"), platform::Value(*identifier)},
        };
        if (!insertIntoTable(database, QStringLiteral("SqPlaceName"), row, &failure))
            return fail();
        const auto nameIdentifier = insertedRowIdentifier(database, &failure);
        if (!nameIdentifier)
            return fail();
        nameIdentifiers.emplace_back(name, *nameIdentifier);
        if (name == place->defaultName()
            && !executeUpdateAndReturnErrorStatementArgs(database, &failure,
                                                         QStringLiteral("UPDATE SqPlace SET defaultName=? WHERE primaryKey=?"),
                                                         *nameIdentifier, *identifier))
            return fail();
    }
    if (!savepoint.release(&failure))
        return fail();
    place->setIdValue(*identifier);
    for (const auto& [name, nameIdentifier] : nameIdentifiers)
        name->setIdValue(nameIdentifier);
    return *identifier;
}
