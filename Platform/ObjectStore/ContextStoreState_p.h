#pragma once

// A context's side of its store: the connection, its prepared statements and
// the registry of objects by (store, root entity, primary key).

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteStatement.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace platform {

class EntityDescription;
class ManagedObject;
class PersistentStore;
class StoreIdentity;

namespace detail {

struct ContextStoreKey {
    const StoreIdentity* store = nullptr;
    const EntityDescription* root = nullptr;
    std::uint64_t key = 0;

    bool operator==(const ContextStoreKey& other) const
    {
        return key == other.key && root == other.root && store == other.store;
    }
};

struct ContextStoreKeyHash {
    std::size_t operator()(const ContextStoreKey& k) const
    {
        std::size_t h = std::hash<std::uint64_t>()(k.key);
        h ^= std::hash<const void*>()(k.root) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<const void*>()(k.store) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

struct ContextStoreState {
    // The store the connection is open on (the coordinator's may change by migration).
    std::shared_ptr<PersistentStore> store;
    std::unique_ptr<SqliteDatabase> database;
    QHash<QString, std::shared_ptr<SqliteStatement>> statements;
    std::unordered_map<ContextStoreKey, ManagedObject*, ContextStoreKeyHash> registry;
};

} // namespace detail

} // namespace platform
