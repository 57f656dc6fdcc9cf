#pragma once

// One SQLite store file of a coordinator: where it lives, its identity (the
// UUID that permanent object IDs carry) and its metadata.
//
// A store is made by PersistentStoreCoordinator::addPersistentStore() and
// belongs to that coordinator until removed. Its metadata is kept in memory
// and written with the next save of any context on the coordinator; the
// store sets its own keys (UUID, store type, model version identifiers and
// entity version hashes) and keeps every other key as the caller gave it.
// Values must be property-list values.
//
// Threads: any thread; the metadata is guarded.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

class EntityDescription;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class StoreIdentity;

namespace detail {
class SqliteStoreSchema;
class StoreWriteBehind;
struct StoreAccess;
} // namespace detail

// The type of every store here.
extern const QString SQLiteStoreType;  // "SQLite"

// Metadata keys the store keeps itself.
extern const QString StoreUUIDKey;                     // "storeUUID": string
extern const QString StoreTypeKey;                     // "storeType": string
extern const QString StoreModelVersionIdentifiersKey;  // "modelVersionIdentifiers": array of strings
extern const QString StoreModelVersionHashesKey;       // "entityVersionHashes": entity name to data

class PersistentStore
{
    struct Passkey {
    };

public:
    PersistentStore(Passkey, QString path, std::shared_ptr<const ManagedObjectModel> model,
                    std::shared_ptr<const detail::SqliteStoreSchema> schema);
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    const QString& path() const { return m_path; }
    QUrl URL() const { return QUrl::fromLocalFile(m_path); }
    QString type() const { return SQLiteStoreType; }
    // The store's UUID, the host of its objects' permanent URIs.
    QString identifier() const;
    const StoreIdentity& identity() const { return *m_identity; }

    ValueDictionary metadata() const;

    // Whether each save waits until its pages are on the disk (on, the
    // default). A store being filled from nothing may turn it off: its saves
    // still reach the file in order and a crash of the program loses none of
    // them; only a crash of the machine can leave the file damaged. Turn it
    // back on before the save that makes the file count as complete: that
    // save's wait then covers every page written before it, and until it
    // commits the file does not count.
    void setSyncsEachSave(bool syncs) { m_syncsEachSave.store(syncs, std::memory_order_relaxed); }
    bool syncsEachSave() const { return m_syncsEachSave.load(std::memory_order_relaxed); }

    // A store that this coordinator made and that is now filled from nothing,
    // for a caller whose file counts for nothing until the save that
    // completes it (its own mark, such as a metadata key only that save
    // writes). Until finishFilling(), saves neither wait for the disk nor
    // keep their rollback journal in a file, and the secondary indexes are
    // left out: a save that fails still rolls back whole, but a program
    // killed in a save can leave a damaged file, so a file that a killed
    // filler left must never be opened again; its owner deletes it like
    // any incomplete store. Measured on a read of 100,000 photos: the
    // writes fall from 750 to 268 MB and the saves' processor time by 40 %.
    // A save that only adds and changes rows also returns once it has
    // gathered them, and a worker writes them while the caller goes on: any
    // use of the store by any context waits for them first, and when writing
    // them fails, every later use of the store fails with that error (the
    // file lacks rows its contexts count as saved).
    // False, and nothing changes, for a store opened from an existing file.
    bool beginFilling();
    // The next save journals in a file again, waits for the disk (when the
    // store syncs) and builds the secondary indexes before its own rows.
    // Returns once the rows of every save before are in the file (a failure
    // to write them is the error of the store's next use).
    void finishFilling();
    bool isBeingFilled() const { return m_beingFilled.load(std::memory_order_relaxed); }

private:
    friend class PersistentStoreCoordinator;
    friend struct detail::StoreAccess;

    void setMetadata(ValueDictionary metadata, bool dirty);
    // The first key of `count` new ones for the root entity's table.
    std::uint64_t allocateKeys(const EntityDescription& root, std::uint64_t count);
    // Keys from now on come after `key` (the highest in the file).
    void keysFollow(const EntityDescription& root, std::uint64_t key);

    QString m_path;
    std::shared_ptr<const ManagedObjectModel> m_model;
    std::shared_ptr<const detail::SqliteStoreSchema> m_schema;
    const StoreIdentity* m_identity = nullptr;

    mutable std::mutex m_mutex;
    ValueDictionary m_metadata;
    bool m_metadataDirty = false;
    std::uint64_t m_metadataGeneration = 0;
    std::map<const EntityDescription*, std::uint64_t> m_lastKeys;  // by root entity
    std::atomic<bool> m_syncsEachSave{true};
    std::atomic<bool> m_beingFilled{false};
    // Made by this coordinator from no file (so filling it may begin).
    bool m_madeHere = false;
    // Whether the file holds every secondary index: changed only by a save,
    // under the coordinator's write lock.
    std::atomic<bool> m_hasSecondaryIndexes{true};
    // The last save whose rows a worker may still be writing, and why
    // writing such rows failed (for good); both under m_mutex.
    std::shared_ptr<detail::StoreWriteBehind> m_writeBehind;
    ErrorPtr m_writeBehindFailure;
};

} // namespace platform
