#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PredicateSqlTranslator_p.h"
#include "Platform/ObjectStore/StoreAccess_p.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// The page cache of a store connection, at most; while its store is being
// filled (measured on a read of 100,000 photos: 8 MB more at its peak with
// the larger cache, and no slower with this one).
constexpr int coordinatorStoreCacheKibibytes = 8 * 1024;
constexpr int coordinatorFillingCacheKibibytes = 512;

QString coordinatorJournalPath(const QString& path)
{
    return path + QStringLiteral("-journal");
}

// Reads the metadata rows of an open store file.
std::optional<ValueDictionary> coordinatorReadMetadata(SqliteDatabase& database, ErrorPtr* error)
{
    auto rows = database.executeQuery(QStringLiteral("SELECT \"key\", \"value\" FROM %1")
                                          .arg(SqliteDatabase::quoteIdentifier(detail::SqliteStoreSchema::MetadataTable)),
                                      {}, error);
    if (!rows)
        return std::nullopt;
    ValueDictionary metadata;
    ErrorPtr stepError;
    while (rows->next(&stepError)) {
        ErrorPtr plistError;
        Value value = propertyListFromData(rows->data(1), nullptr, &plistError);
        if (plistError) {
            setError(error, detail::StoreAccess::storeError(
                                ObjectStoreErrorCode::PersistentStoreInvalidType,
                                QStringLiteral("The metadata \"%1\" of the store cannot be read").arg(rows->string(0)),
                                plistError, database.path()));
            return std::nullopt;
        }
        metadata.insert_or_assign(rows->string(0), std::move(value));
    }
    if (stepError) {
        setError(error, stepError);
        return std::nullopt;
    }
    return metadata;
}

// Opens a store file to read it: read-write when possible, so that a journal
// left by a save that was cut short is rolled back first.
bool coordinatorOpenExisting(SqliteDatabase& database, ErrorPtr* error)
{
    if (!QFileInfo::exists(database.path())) {
        setError(error, detail::StoreAccess::storeError(CocoaError::FileReadNoSuchFile,
                                                        QStringLiteral("There is no store file at %1")
                                                            .arg(database.path()),
                                                        nullptr, database.path()));
        return false;
    }
    ErrorPtr openError;
    if (database.open(SqliteDatabase::OpenMode::ReadWrite, &openError))
        return true;
    if (database.open(SqliteDatabase::OpenMode::ReadOnly, nullptr))
        return true;
    setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreOpen,
                                                    QStringLiteral("The store file %1 cannot be opened")
                                                        .arg(database.path()),
                                                    openError, database.path()));
    return false;
}

// Checks the format version of an open file; 0 for an empty file.
std::optional<int> coordinatorFormatVersion(SqliteDatabase& database, ErrorPtr* error)
{
    const std::optional<int> version = database.userVersion(error);
    if (!version)
        return std::nullopt;
    if (*version > detail::SqliteStoreSchema::FormatVersion) {
        setError(error, detail::StoreAccess::storeError(
                            ObjectStoreErrorCode::PersistentStoreIncompatibleSchema,
                            QStringLiteral("The store %1 was written in a newer format (%2) than this program reads (%3)")
                                .arg(database.path())
                                .arg(*version)
                                .arg(detail::SqliteStoreSchema::FormatVersion),
                            nullptr, database.path()));
        return std::nullopt;
    }
    if (*version == detail::SqliteStoreSchema::FormatVersion
        && !database.tableExists(detail::SqliteStoreSchema::MetadataTable)) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreInvalidType,
                                                        QStringLiteral("The file %1 is no store").arg(database.path()),
                                                        nullptr, database.path()));
        return std::nullopt;
    }
    return version;
}

// Builds the secondary indexes the file lacks in one transaction; false
// when they are still missing.
bool coordinatorBuildMissingIndexes(SqliteDatabase& database, const detail::SqliteStoreSchema& schema)
{
    QSet<QString> present;
    {
        auto rows = database.executeQuery(QStringLiteral("SELECT \"name\" FROM \"sqlite_master\" WHERE \"type\" = 'index'"),
                                          {}, nullptr);
        if (!rows)
            return false;
        while (rows->next(nullptr))
            present.insert(rows->string(0));
    }
    QStringList missing;
    for (const detail::SqliteStoreSchema::SecondaryIndex& index : schema.secondaryIndexes()) {
        if (!present.contains(index.name))
            missing += index.createStatement();
    }
    if (missing.isEmpty())
        return true;
    SqliteTransaction transaction(database, SqliteTransactionMode::Immediate, nullptr);
    if (!transaction.isActive())
        return false;
    for (const QString& statement : missing) {
        if (!database.executeUpdate(statement, {}, nullptr))
            return false;
    }
    return transaction.commit(nullptr);
}

} // namespace

namespace detail {

ErrorPtr StoreAccess::storeError(std::int64_t code, const QString& description, const ErrorPtr& underlying,
                                 const QString& path)
{
    ValueDictionary info{{LocalizedDescriptionKey, description}};
    if (underlying)
        info.emplace(UnderlyingErrorKey, Error::valueFromError(underlying));
    if (!path.isEmpty())
        info.emplace(FilePathErrorKey, path);
    return Error::create(CocoaErrorDomain, code, std::move(info));
}

SqliteTraceCallback StoreAccess::traceCallback(const PersistentStoreCoordinator& coordinator)
{
    std::lock_guard lock(coordinator.m_mutex);
    return coordinator.m_trace;
}

std::shared_ptr<PersistentStore> StoreAccess::primaryStore(const PersistentStoreCoordinator& coordinator)
{
    std::lock_guard lock(coordinator.m_mutex);
    return coordinator.m_stores.empty() ? nullptr : coordinator.m_stores.front();
}

std::int64_t StoreAccess::connectionCacheBytes()
{
    return std::int64_t(coordinatorStoreCacheKibibytes) * 1024;
}

std::int64_t StoreAccess::fillingCacheBytes()
{
    return std::int64_t(coordinatorFillingCacheKibibytes) * 1024;
}

bool StoreAccess::openConnection(SqliteDatabase& database, ErrorPtr* error)
{
    if (!database.open(SqliteDatabase::OpenMode::ReadWrite, error))
        return false;
    // A save of a thousand photos touches pages all over the tables and
    // their indexes: with SQLite's default 2 MB cache it spills dirty pages
    // (journal writes and a sync each time) before it commits, and reads
    // back pages it let go. The pages are allocated only as they are used.
    return database.setJournalMode(SqliteDatabase::JournalMode::Delete, error)
           && database.executeUpdate(QStringLiteral("PRAGMA cache_size = -%1").arg(coordinatorStoreCacheKibibytes), {}, error)
           && registerPredicateSqlFunctions(database, error);
}

bool StoreAccess::writeMetadata(SqliteDatabase& database, const ValueDictionary& metadata, ErrorPtr* error)
{
    const QString table = SqliteDatabase::quoteIdentifier(SqliteStoreSchema::MetadataTable);
    if (!database.executeUpdate(QStringLiteral("DELETE FROM %1").arg(table), {}, error))
        return false;
    auto insert = database.prepare(QStringLiteral("INSERT INTO %1 (\"key\", \"value\") VALUES (?, ?)").arg(table), error);
    if (!insert)
        return false;
    for (const auto& [key, value] : metadata) {
        ErrorPtr plistError;
        const QByteArray data = dataFromPropertyList(value, PropertyListFormat::Binary, &plistError);
        if (plistError) {
            setError(error, storeError(ObjectStoreErrorCode::PersistentStoreSave,
                                       QStringLiteral("The metadata \"%1\" is no property-list value").arg(key),
                                       plistError, database.path()));
            return false;
        }
        if (!insert->bind({Value(key), Value(data)}, error) || !insert->executeUpdate(error))
            return false;
    }
    return true;
}

} // namespace detail

std::shared_ptr<PersistentStoreCoordinator> PersistentStoreCoordinator::create(
    std::shared_ptr<const ManagedObjectModel> model)
{
    return std::make_shared<PersistentStoreCoordinator>(Passkey(), std::move(model));
}

PersistentStoreCoordinator::PersistentStoreCoordinator(Passkey, std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
{
    PLATFORM_ASSERT(m_model);
    m_schema = std::make_shared<detail::SqliteStoreSchema>(*m_model);
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

std::shared_ptr<PersistentStore> PersistentStoreCoordinator::addPersistentStore(const QString& path, ErrorPtr* error)
{
    setError(error, nullptr);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (persistentStoreForPath(absolute)) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreOperation,
                                                        QStringLiteral("The store %1 is already added").arg(absolute),
                                                        nullptr, absolute));
        return nullptr;
    }

    SqliteDatabase database(absolute);
    ErrorPtr openError;
    if (!database.open(SqliteDatabase::OpenMode::ReadWriteCreate, &openError)
        || !database.setJournalMode(SqliteDatabase::JournalMode::Delete, &openError)) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreOpen,
                                                        QStringLiteral("The store file %1 cannot be opened").arg(absolute),
                                                        openError, absolute));
        return nullptr;
    }
    std::optional<int> version = coordinatorFormatVersion(database, error);
    if (!version)
        return nullptr;

    auto store = std::make_shared<PersistentStore>(PersistentStore::Passkey(), absolute, m_model, m_schema);
    if (*version == 0) {
        // A new store: made whole in one transaction, or not at all.
        SqliteTransaction transaction(database, SqliteTransactionMode::Immediate, error);
        if (!transaction.isActive())
            return nullptr;
        version = coordinatorFormatVersion(database, error);
        if (!version)
            return nullptr;
        if (*version == 0) {
            auto tables = database.executeQuery(QStringLiteral("SELECT count(*) FROM \"sqlite_master\""), {}, error);
            if (!tables || !tables->next(error))
                return nullptr;
            if (tables->int64(0) != 0) {
                setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreInvalidType,
                                                                QStringLiteral("The file %1 is a database but no store")
                                                                    .arg(absolute),
                                                                nullptr, absolute));
                return nullptr;
            }
            tables.reset();
            for (const QString& statement : m_schema->createStatements()) {
                if (!database.executeUpdate(statement, {}, error))
                    return nullptr;
            }
            store->m_madeHere = true;
            store->m_identity = StoreIdentity::forIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            store->setMetadata({}, false);
            if (!detail::StoreAccess::writeMetadata(database, store->metadata(), error)
                || !database.setUserVersion(detail::SqliteStoreSchema::FormatVersion, error)
                || !transaction.commit(error)) {
                return nullptr;
            }
        }
    }
    if (!store->m_identity) {
        std::optional<ValueDictionary> metadata = coordinatorReadMetadata(database, error);
        if (!metadata)
            return nullptr;
        const auto uuid = metadata->find(StoreUUIDKey);
        if (uuid == metadata->end() || !uuid->second.isString() || uuid->second.string().isEmpty()) {
            setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreInvalidType,
                                                            QStringLiteral("The store %1 has no UUID").arg(absolute),
                                                            nullptr, absolute));
            return nullptr;
        }
        ValueDictionary expected;
        for (const auto& [name, hash] : m_model->entityVersionHashesByName())
            expected.emplace(name, Value(hash));
        const auto hashes = metadata->find(StoreModelVersionHashesKey);
        if (hashes == metadata->end() || hashes->second != Value(expected)) {
            setError(error, detail::StoreAccess::storeError(
                                ObjectStoreErrorCode::PersistentStoreIncompatibleVersionHash,
                                QStringLiteral("The model used to open the store %1 is incompatible with the one "
                                               "used to create it")
                                    .arg(absolute),
                                nullptr, absolute));
            return nullptr;
        }
        store->m_identity = StoreIdentity::forIdentifier(uuid->second.string());
        store->setMetadata(std::move(*metadata), false);
        // A filling that ended without a save (an error) left the file
        // without its secondary indexes: build them now, or leave them to
        // the next save when the file cannot take them yet (busy, read-only).
        if (!coordinatorBuildMissingIndexes(database, *m_schema))
            store->m_hasSecondaryIndexes.store(false);
    }

    // Keys continue after the highest one in each table.
    for (const auto& table : m_schema->tables()) {
        auto rows = database.executeQuery(QStringLiteral("SELECT max(\"_pk\") FROM %1")
                                              .arg(SqliteDatabase::quoteIdentifier(table->name)),
                                          {}, error);
        if (!rows || !rows->next(error))
            return nullptr;
        store->m_lastKeys[table->root] = std::uint64_t(std::max<std::int64_t>(0, rows->int64(0)));
    }
    database.close();

    std::lock_guard lock(m_mutex);
    m_stores.push_back(store);
    return store;
}

bool PersistentStoreCoordinator::removePersistentStore(const std::shared_ptr<PersistentStore>& store, ErrorPtr* error)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_stores.begin(), m_stores.end(), store);
    if (it == m_stores.end()) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreOperation,
                                                        QStringLiteral("The store is not one of the coordinator's")));
        return false;
    }
    m_stores.erase(it);
    return true;
}

std::shared_ptr<PersistentStore> PersistentStoreCoordinator::migratePersistentStore(
    const std::shared_ptr<PersistentStore>& store, const QString& path, ErrorPtr* error)
{
    setError(error, nullptr);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_stores.begin(), m_stores.end(), store) == m_stores.end()) {
            setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::Migration,
                                                            QStringLiteral("The store is not one of the coordinator's")));
            return nullptr;
        }
    }
    // The copy takes every row a save handed to a worker.
    if (ErrorPtr unwritten; !detail::StoreAccess::finishWritesBehind(*store, &unwritten)) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::Migration,
                                                        QStringLiteral("The store lacks rows of an earlier save"),
                                                        unwritten));
        return nullptr;
    }
    if (QFileInfo::exists(absolute)) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::Migration,
                                                        QStringLiteral("A file is in the way at %1").arg(absolute),
                                                        nullptr, absolute));
        return nullptr;
    }
    // A journal without its database would be taken for the new file's.
    QFile::remove(coordinatorJournalPath(absolute));

    std::shared_ptr<PersistentStore> migrated;
    {
        std::lock_guard writing(m_writeMutex);
        SqliteDatabase source(store->path());
        ErrorPtr copyError;
        if (!detail::StoreAccess::openConnection(source, &copyError)
            || !source.executeUpdate(QStringLiteral("VACUUM INTO ?"), {Value(absolute)}, &copyError)) {
            source.close();
            QFile::remove(absolute);
            setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::Migration,
                                                            QStringLiteral("The store cannot be copied to %1").arg(absolute),
                                                            copyError, absolute));
            return nullptr;
        }
        source.close();

        SqliteDatabase target(absolute);
        ErrorPtr openError;
        std::optional<ValueDictionary> metadata;
        if (detail::StoreAccess::openConnection(target, &openError))
            metadata = coordinatorReadMetadata(target, &openError);
        target.close();
        if (!metadata) {
            QFile::remove(absolute);
            setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::Migration,
                                                            QStringLiteral("The copy at %1 cannot be read").arg(absolute),
                                                            openError, absolute));
            return nullptr;
        }
        migrated = std::make_shared<PersistentStore>(PersistentStore::Passkey(), absolute, m_model, m_schema);
        migrated->m_identity = &store->identity();
        std::uint64_t generation = 0;
        const std::optional<ValueDictionary> unsaved = detail::StoreAccess::pendingMetadata(*store, &generation);
        migrated->setMetadata(unsaved ? *unsaved : *metadata, unsaved.has_value());
        std::lock_guard keys(store->m_mutex);
        migrated->m_lastKeys = store->m_lastKeys;
    }

    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_stores.begin(), m_stores.end(), store);
    if (it == m_stores.end())
        m_stores.push_back(migrated);
    else
        *it = migrated;
    return migrated;
}

std::vector<std::shared_ptr<PersistentStore>> PersistentStoreCoordinator::persistentStores() const
{
    std::lock_guard lock(m_mutex);
    return m_stores;
}

std::shared_ptr<PersistentStore> PersistentStoreCoordinator::persistentStoreForPath(const QString& path) const
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(m_mutex);
    for (const auto& store : m_stores) {
        if (store->path() == absolute)
            return store;
    }
    return nullptr;
}

ValueDictionary PersistentStoreCoordinator::metadataForPersistentStore(const std::shared_ptr<PersistentStore>& store) const
{
    return store ? store->metadata() : ValueDictionary();
}

void PersistentStoreCoordinator::setMetadata(const ValueDictionary& metadata,
                                             const std::shared_ptr<PersistentStore>& store)
{
    PLATFORM_ASSERT(store);
    store->setMetadata(metadata, true);
}

std::optional<ValueDictionary> PersistentStoreCoordinator::metadataForPersistentStoreAtPath(const QString& path,
                                                                                          ErrorPtr* error)
{
    setError(error, nullptr);
    SqliteDatabase database(QFileInfo(path).absoluteFilePath());
    if (!coordinatorOpenExisting(database, error))
        return std::nullopt;
    const std::optional<int> version = coordinatorFormatVersion(database, error);
    if (!version)
        return std::nullopt;
    if (*version == 0) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreInvalidType,
                                                        QStringLiteral("The file %1 is no store").arg(database.path()),
                                                        nullptr, database.path()));
        return std::nullopt;
    }
    return coordinatorReadMetadata(database, error);
}

bool PersistentStoreCoordinator::destroyPersistentStoreAtPath(const QString& path, ErrorPtr* error)
{
    bool removed = true;
    for (const QString& file : {path, coordinatorJournalPath(path)}) {
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            removed = false;
            setError(error, detail::StoreAccess::storeError(CocoaError::FileWriteNoPermission,
                                                            QStringLiteral("The file %1 cannot be removed").arg(file),
                                                            nullptr, file));
        }
    }
    return removed;
}

void PersistentStoreCoordinator::setTraceCallback(SqliteTraceCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_trace = std::move(callback);
}

void PersistentStoreCoordinator::setAssociatedValue(const void* key, std::shared_ptr<void> value)
{
    std::shared_ptr<void> replaced;  // released outside the lock
    std::lock_guard lock(m_mutex);
    auto& slot = m_associatedValues[key];
    replaced = std::exchange(slot, std::move(value));
    if (!slot)
        m_associatedValues.erase(key);
}

std::shared_ptr<void> PersistentStoreCoordinator::associatedValue(const void* key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_associatedValues.find(key);
    return found == m_associatedValues.end() ? nullptr : found->second;
}

} // namespace platform
