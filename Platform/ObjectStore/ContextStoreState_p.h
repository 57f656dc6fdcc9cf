#pragma once

// A context's side of its store: the connection, its prepared statements and
// the registry of objects by (store, root entity, primary key).

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/ObjectStore/StoreObjectRegistry_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace platform {

class EntityDescription;
class ManagedObject;
class PersistentStore;
class StoreIdentity;

namespace detail {

// The rows of a save written behind (ManagedObjectContextStore.cpp).
struct StoreGatheredRows;

struct ContextStoreState {
    // The store the connection is open on (the coordinator's may change by migration).
    std::shared_ptr<PersistentStore> store;
    std::unique_ptr<SqliteDatabase> database;
    QHash<QString, std::shared_ptr<SqliteStatement>> statements;
    // The connection's sync level as last set: SQLite's default (FULL) when
    // it opens.
    bool syncsEachSave = true;
    // Whether the connection keeps its rollback journal in memory (the
    // store is being filled); it opens with the journal in a file.
    bool journalInMemory = false;
    // Pages the connection's cache holds at most (0: not asked yet).
    std::int64_t cachePages = 0;
    // The rows of the last save written behind, once written: their room
    // serves the next such save (only while the store is being filled).
    std::shared_ptr<StoreGatheredRows> spareRows;
    StoreObjectRegistry registry;
    // The entity the last row read named, by its stored name: rows of one
    // table mostly name one entity, so most rows need no lookup.
    QByteArray rowEntityName;
    const EntityDescription* rowEntity = nullptr;
};

} // namespace detail

} // namespace platform
