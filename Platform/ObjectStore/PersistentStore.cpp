#include "Platform/ObjectStore/PersistentStore.h"

#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/StoreAccess_p.h"
#include "Platform/ObjectStore/StoreWriteBehind_p.h"

#include <algorithm>

namespace platform {

const QString SQLiteStoreType = QStringLiteral("SQLite");
const QString StoreUUIDKey = QStringLiteral("storeUUID");
const QString StoreTypeKey = QStringLiteral("storeType");
const QString StoreModelVersionIdentifiersKey = QStringLiteral("modelVersionIdentifiers");
const QString StoreModelVersionHashesKey = QStringLiteral("entityVersionHashes");

PersistentStore::PersistentStore(Passkey, QString path, std::shared_ptr<const ManagedObjectModel> model,
                                 std::shared_ptr<const detail::SqliteStoreSchema> schema)
    : m_path(std::move(path))
    , m_model(std::move(model))
    , m_schema(std::move(schema))
{
}

PersistentStore::~PersistentStore() = default;

void detail::StoreAccess::setWriteBehind(PersistentStore& store, std::shared_ptr<StoreWriteBehind> rows)
{
    std::lock_guard lock(store.m_mutex);
    store.m_writeBehind = std::move(rows);
}

bool detail::StoreAccess::finishWritesBehind(PersistentStore& store, ErrorPtr* error)
{
    std::shared_ptr<StoreWriteBehind> rows;
    {
        std::lock_guard lock(store.m_mutex);
        rows = store.m_writeBehind;
    }
    ErrorPtr failure = rows ? rows->finish() : nullptr;
    std::lock_guard lock(store.m_mutex);
    if (rows && store.m_writeBehind == rows)
        store.m_writeBehind.reset();
    if (failure && !store.m_writeBehindFailure) {
        store.m_writeBehindFailure =
            storeError(ObjectStoreErrorCode::PersistentStoreSave,
                       QStringLiteral("An earlier save could not write its rows, so the store lacks them"), failure,
                       store.m_path);
    }
    if (!store.m_writeBehindFailure)
        return true;
    if (error)
        *error = store.m_writeBehindFailure;
    return false;
}

QString PersistentStore::identifier() const
{
    return m_identity ? m_identity->identifier() : QString();
}

bool PersistentStore::beginFilling()
{
    if (!m_madeHere)
        return false;
    m_beingFilled.store(true, std::memory_order_relaxed);
    return true;
}

void PersistentStore::finishFilling()
{
    m_beingFilled.store(false, std::memory_order_relaxed);
    // Whoever takes the file as it stands now finds every row saved so far.
    (void)detail::StoreAccess::finishWritesBehind(*this, nullptr);
}

ValueDictionary PersistentStore::metadata() const
{
    std::lock_guard lock(m_mutex);
    return m_metadata;
}

void PersistentStore::setMetadata(ValueDictionary metadata, bool dirty)
{
    // The store's own keys always describe the store and its model.
    metadata.insert_or_assign(StoreUUIDKey, Value(identifier()));
    metadata.insert_or_assign(StoreTypeKey, Value(SQLiteStoreType));
    ValueArray identifiers;
    for (const QString& identifier : m_model->versionIdentifiers())
        identifiers.push_back(Value(identifier));
    metadata.insert_or_assign(StoreModelVersionIdentifiersKey, Value(std::move(identifiers)));
    ValueDictionary hashes;
    for (const auto& [name, hash] : m_model->entityVersionHashesByName())
        hashes.emplace(name, Value(hash));
    metadata.insert_or_assign(StoreModelVersionHashesKey, Value(std::move(hashes)));

    std::lock_guard lock(m_mutex);
    m_metadata = std::move(metadata);
    if (dirty) {
        m_metadataDirty = true;
        ++m_metadataGeneration;
    }
}

std::uint64_t PersistentStore::allocateKeys(const EntityDescription& root, std::uint64_t count)
{
    std::lock_guard lock(m_mutex);
    std::uint64_t& last = m_lastKeys[&root];
    const std::uint64_t first = last + 1;
    last += count;
    return first;
}

void PersistentStore::keysFollow(const EntityDescription& root, std::uint64_t key)
{
    std::lock_guard lock(m_mutex);
    std::uint64_t& last = m_lastKeys[&root];
    last = std::max(last, key);
}

namespace detail {

std::optional<ValueDictionary> StoreAccess::pendingMetadata(PersistentStore& store, std::uint64_t* generation)
{
    std::lock_guard lock(store.m_mutex);
    if (!store.m_metadataDirty)
        return std::nullopt;
    *generation = store.m_metadataGeneration;
    return store.m_metadata;
}

void StoreAccess::metadataWritten(PersistentStore& store, std::uint64_t generation)
{
    std::lock_guard lock(store.m_mutex);
    // A change made while the save ran stays to be written.
    if (store.m_metadataGeneration == generation)
        store.m_metadataDirty = false;
}

} // namespace detail

} // namespace platform
