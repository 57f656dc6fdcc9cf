#pragma once

// The duplicate analysis's map from a photo's object ID to its group, asked
// several times per photo by every indexer. A snapshot's photos carry small
// primary keys of their store, so the groups of one entity in one store are
// kept in a plain array indexed by that key: a lookup is an array read, and
// the photos of a search, visited in key order, stand next to each other in
// memory. Temporary IDs and keys from kDenseKeyLimit on go to a hash table.
// Whether an ID is kept densely depends on the ID alone, so it is always
// found where it was put.

#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QtCore/QHash>

#include <cstdint>
#include <memory>
#include <vector>

class VLDuplicateGroup;

class VLPhotoGroupMap
{
public:
    // Keys below this are kept in arrays: at most 16 MB per store and
    // entity, and only as far as the largest key met.
    static constexpr std::uint64_t kDenseKeyLimit = std::uint64_t(1) << 20;

    // The group mapped for the ID; null when none is (or for the null ID).
    const std::shared_ptr<VLDuplicateGroup>* find(const platform::ManagedObjectID& id) const;
    // Maps the ID (not null) to the group.
    void set(const platform::ManagedObjectID& id, const std::shared_ptr<VLDuplicateGroup>& group);
    // Drops the ID's entry when it names that very group.
    void eraseIfGroup(const platform::ManagedObjectID& id, const VLDuplicateGroup* group);
    void clear();

private:
    struct DenseTable {
        const platform::EntityDescription* entity = nullptr;
        const platform::StoreIdentity* store = nullptr;
        std::vector<std::shared_ptr<VLDuplicateGroup>> groups;
    };

    static bool isDense(const platform::ManagedObjectID& id)
    {
        return !id.isNull() && !id.isTemporaryID() && id.key() < kDenseKeyLimit;
    }
    // The table of the ID's entity and store; null when there is none yet.
    const DenseTable* denseTable(const platform::ManagedObjectID& id) const;
    DenseTable& denseTableMaking(const platform::ManagedObjectID& id);

    // A search spans a handful of stores: a short list, the last one used first.
    std::vector<DenseTable> m_dense;
    mutable std::size_t m_lastDense = 0;
    QHash<platform::ManagedObjectID, std::shared_ptr<VLDuplicateGroup>> m_sparse;
};
