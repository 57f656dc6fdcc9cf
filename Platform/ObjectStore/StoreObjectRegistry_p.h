#pragma once

// A context's objects of its store by (store, root entity, primary key): an
// open-addressing table (linear probing, at most half full), so that making
// an object costs no allocation of its own and a lookup touches one line.
//
// A read of a large library grows the table to tens of megabytes, and each
// growth fills a new one: its memory comes zeroed from the system, on huge
// pages where the system gives them (one fault for 2 MiB instead of 512,
// which on some systems is most of the growth's cost).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

class EntityDescription;
class ManagedObject;
class StoreIdentity;

namespace detail {

struct ContextStoreKey {
    const StoreIdentity* store = nullptr;
    const EntityDescription* root = nullptr;  // never null in the table: null marks a free entry
    std::uint64_t key = 0;

    bool operator==(const ContextStoreKey& other) const
    {
        return key == other.key && root == other.root && store == other.store;
    }
};

// Zeroed memory for a table of `bytes`, huge-page backed where the system
// allows when it is large; null when there is none. Freed with
// freeRegistryTable() and the same size.
void* allocateRegistryTable(std::size_t bytes);
void freeRegistryTable(void* table, std::size_t bytes);

class StoreObjectRegistry
{
public:
    StoreObjectRegistry() = default;
    StoreObjectRegistry(const StoreObjectRegistry&) = delete;
    StoreObjectRegistry& operator=(const StoreObjectRegistry&) = delete;
    ~StoreObjectRegistry() { freeRegistryTable(m_entries, m_capacity * sizeof(Entry)); }

    std::size_t size() const { return m_size; }

    ManagedObject* find(const ContextStoreKey& key) const
    {
        const Entry* entry = entryFor(key);
        return entry ? entry->object : nullptr;
    }

    // Sets the object of a key that is in the table (never grows it).
    void replace(const ContextStoreKey& key, ManagedObject* object)
    {
        if (Entry* entry = const_cast<Entry*>(entryFor(key)))
            entry->object = object;
    }

    // The entry's object, a null one added when the key is new (`added`).
    // The reference is good until the next change of the table.
    ManagedObject*& slot(const ContextStoreKey& key, bool* added)
    {
        reserve(m_size + 1);
        std::size_t i = indexFor(key);
        for (;; i = (i + 1) & mask()) {
            Entry& entry = m_entries[i];
            if (!entry.key.root)
                break;
            if (entry.key == key) {
                *added = false;
                return entry.object;
            }
        }
        m_entries[i] = Entry{key, nullptr};
        ++m_size;
        *added = true;
        return m_entries[i].object;
    }

    void assign(const ContextStoreKey& key, ManagedObject* object)
    {
        bool added = false;
        slot(key, &added) = object;
    }

    // Backward-shift deletion: the entries after it move up, so no marker is left.
    bool erase(const ContextStoreKey& key)
    {
        if (m_size == 0)
            return false;
        std::size_t i = indexFor(key);
        for (;; i = (i + 1) & mask()) {
            if (!m_entries[i].key.root)
                return false;
            if (m_entries[i].key == key)
                break;
        }
        std::size_t hole = i;
        for (std::size_t j = (hole + 1) & mask(); m_entries[j].key.root; j = (j + 1) & mask()) {
            const std::size_t home = indexFor(m_entries[j].key);
            // The entry may fill the hole when its home is not within (hole, j].
            const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (!between) {
                m_entries[hole] = m_entries[j];
                hole = j;
            }
        }
        m_entries[hole] = Entry{};
        --m_size;
        return true;
    }

    void clear()
    {
        // The room stays, for the objects a context reads again after a reset.
        if (m_size > 0)
            std::memset(static_cast<void*>(m_entries), 0, m_capacity * sizeof(Entry));
        m_size = 0;
    }

    // Room for `count` entries without growing.
    void reserve(std::size_t count)
    {
        if (count * 2 <= m_capacity)
            return;
        std::size_t capacity = m_capacity == 0 ? 16 : m_capacity;
        while (capacity < count * 2)
            capacity *= 2;
        auto* table = static_cast<Entry*>(allocateRegistryTable(capacity * sizeof(Entry)));
        if (!table)
            throw std::bad_alloc();
        Entry* const old = std::exchange(m_entries, table);
        const std::size_t oldCapacity = std::exchange(m_capacity, capacity);
        for (std::size_t at = 0; at < oldCapacity; ++at) {
            const Entry& entry = old[at];
            if (!entry.key.root)
                continue;
            std::size_t i = indexFor(entry.key);
            while (m_entries[i].key.root)
                i = (i + 1) & mask();
            m_entries[i] = entry;
        }
        freeRegistryTable(old, oldCapacity * sizeof(Entry));
    }

private:
    // All bits zero is a free entry: the table's memory comes zeroed.
    struct Entry {
        ContextStoreKey key;
        ManagedObject* object;
    };
    static_assert(std::is_trivially_copyable_v<Entry>);

    std::size_t mask() const { return m_capacity - 1; }

    const Entry* entryFor(const ContextStoreKey& key) const
    {
        if (m_size == 0)
            return nullptr;
        for (std::size_t i = indexFor(key);; i = (i + 1) & mask()) {
            const Entry& entry = m_entries[i];
            if (!entry.key.root)
                return nullptr;
            if (entry.key == key)
                return &entry;
        }
    }

    std::size_t indexFor(const ContextStoreKey& key) const
    {
        std::uint64_t h = key.key * 0x9e3779b97f4a7c15ULL;
        h ^= reinterpret_cast<std::uintptr_t>(key.root) * 0xc2b2ae3d27d4eb4fULL;
        h ^= reinterpret_cast<std::uintptr_t>(key.store) * 0x165667b19e3779f9ULL;
        h ^= h >> 29;
        return std::size_t(h) & mask();
    }

    Entry* m_entries = nullptr;  // m_capacity entries: a power of two, or none
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

} // namespace detail

} // namespace platform
