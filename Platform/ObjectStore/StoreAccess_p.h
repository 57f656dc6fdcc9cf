#pragma once

// What contexts reach of stores and coordinators beyond their public
// interface: the schema, key allocation, metadata awaiting a save, the write
// lock and the connection set-up. Shared by the files of the object store.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SqliteStoreSchema_p.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace platform::detail {

struct StoreAccess {
    static const SqliteStoreSchema& schema(const PersistentStore& store) { return *store.m_schema; }
    static std::uint64_t allocateKeys(PersistentStore& store, const EntityDescription& root, std::uint64_t count)
    {
        return store.allocateKeys(root, count);
    }
    static void keysFollow(PersistentStore& store, const EntityDescription& root, std::uint64_t key)
    {
        store.keysFollow(root, key);
    }
    // The metadata to write with the next save, when it changed; `generation`
    // is handed back to metadataWritten() once the save committed.
    static std::optional<ValueDictionary> pendingMetadata(PersistentStore& store, std::uint64_t* generation);
    static void metadataWritten(PersistentStore& store, std::uint64_t generation);

    // Whether the file holds the secondary indexes; under the write lock.
    static bool hasSecondaryIndexes(const PersistentStore& store) { return store.m_hasSecondaryIndexes.load(); }
    static void setHasSecondaryIndexes(PersistentStore& store, bool has) { store.m_hasSecondaryIndexes.store(has); }

    // Rows of a save that a worker writes (see PersistentStore::beginFilling).
    static void setWriteBehind(PersistentStore& store, std::shared_ptr<StoreWriteBehind> rows);
    // Waits until the store's rows written behind are in the file; false, with
    // the reason, when writing such rows ever failed.
    static bool finishWritesBehind(PersistentStore& store, ErrorPtr* error);

    static std::mutex& writeMutex(PersistentStoreCoordinator& coordinator) { return coordinator.m_writeMutex; }
    static SqliteTraceCallback traceCallback(const PersistentStoreCoordinator& coordinator);
    // The store contexts use (the first added); null when there is none.
    static std::shared_ptr<PersistentStore> primaryStore(const PersistentStoreCoordinator& coordinator);

    // Opens a connection to a store file for a context: read-write, DELETE
    // journal, busy time-out, the predicate functions and sorting collations.
    static bool openConnection(SqliteDatabase& database, ErrorPtr* error);
    // The most a connection's page cache holds, in bytes; while its store is
    // being filled.
    static std::int64_t connectionCacheBytes();
    static std::int64_t fillingCacheBytes();
    // Replaces the metadata rows (inside the caller's transaction).
    static bool writeMetadata(SqliteDatabase& database, const ValueDictionary& metadata, ErrorPtr* error);
    // An error of the store's domain with `underlying` attached.
    static ErrorPtr storeError(std::int64_t code, const QString& description, const ErrorPtr& underlying = nullptr,
                               const QString& path = QString());
};

} // namespace platform::detail
