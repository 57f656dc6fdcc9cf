#pragma once

// Joins a model to the SQLite store that holds its objects. Contexts are made
// on a coordinator (ManagedObjectContext::create(coordinator)); each opens
// its own connection to the store file, so contexts on different threads read
// at once, while the coordinator lets one save write at a time.
//
//     auto coordinator = platform::PersistentStoreCoordinator::create(model);
//     auto store = coordinator->addPersistentStore(path, &error);   // made when missing
//     auto context = platform::ManagedObjectContext::create(coordinator);
//
// One store per coordinator is what contexts use (the first added).
// Store files run with journal_mode=DELETE: at rest a store is the one file,
// and while a save runs its "-journal" beside it belongs to it; code that
// moves or deletes a store file takes the journal along
// (destroyPersistentStoreAtPath, migratePersistentStore).
//
// Threads: any thread; the store list is guarded.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class ManagedObjectModel;
class PersistentStore;

namespace detail {
class SqliteStoreSchema;
struct StoreAccess;
} // namespace detail

class PersistentStoreCoordinator : public std::enable_shared_from_this<PersistentStoreCoordinator>
{
    struct Passkey {
    };

public:
    static std::shared_ptr<PersistentStoreCoordinator> create(std::shared_ptr<const ManagedObjectModel> model);
    PersistentStoreCoordinator(Passkey, std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return m_model; }

    // Opens the store file at `path`, making a new store when there is no
    // file. Fails (null and the error) for a file that is no store of this
    // format, one of a newer format, or one written for a model whose entity
    // version hashes differ from this model's.
    std::shared_ptr<PersistentStore> addPersistentStore(const QString& path, ErrorPtr* error = nullptr);
    // Takes the store off the coordinator; its file stays.
    bool removePersistentStore(const std::shared_ptr<PersistentStore>& store, ErrorPtr* error = nullptr);
    // Copies the store, as last saved, to a new file at `path` (which must
    // not exist; a stale "-journal" there is removed first), then puts the
    // new store in place of the old one, which leaves the coordinator. The new
    // store keeps the UUID and the metadata (unsaved metadata included), so
    // object IDs and objects of existing contexts stay valid.
    std::shared_ptr<PersistentStore> migratePersistentStore(const std::shared_ptr<PersistentStore>& store,
                                                            const QString& path, ErrorPtr* error = nullptr);

    std::vector<std::shared_ptr<PersistentStore>> persistentStores() const;
    // The store at that path, or null.
    std::shared_ptr<PersistentStore> persistentStoreForPath(const QString& path) const;

    // The store's metadata (see PersistentStore); setting it takes effect in
    // memory at once and reaches the file with the next save.
    ValueDictionary metadataForPersistentStore(const std::shared_ptr<PersistentStore>& store) const;
    void setMetadata(const ValueDictionary& metadata, const std::shared_ptr<PersistentStore>& store);

    // The metadata of the store file at `path`, read without adding it as a
    // store (and without any model): nothing when the file cannot be read or
    // is no store.
    static std::optional<ValueDictionary> metadataForPersistentStoreAtPath(const QString& path,
                                                                           ErrorPtr* error = nullptr);
    // Deletes a store file and its "-journal". True when neither is left.
    static bool destroyPersistentStoreAtPath(const QString& path, ErrorPtr* error = nullptr);

    // Told of every statement that contexts of this coordinator run on their
    // connections (for debugging and tests); set it before making contexts.
    void setTraceCallback(SqliteTraceCallback callback);

    // Values kept with the coordinator on behalf of code that needs state per
    // coordinator (a snapshot's back reference). `key` is an address of the
    // caller's own (of a static); a null value removes the entry. The values
    // are released with the coordinator.
    void setAssociatedValue(const void* key, std::shared_ptr<void> value);
    std::shared_ptr<void> associatedValue(const void* key) const;

private:
    friend struct detail::StoreAccess;

    std::shared_ptr<const ManagedObjectModel> m_model;
    std::shared_ptr<const detail::SqliteStoreSchema> m_schema;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<PersistentStore>> m_stores;
    SqliteTraceCallback m_trace;
    std::map<const void*, std::shared_ptr<void>> m_associatedValues;
    // Held by a save from its transaction's start to its end.
    std::mutex m_writeMutex;
};

} // namespace platform
