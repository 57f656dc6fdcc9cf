#pragma once

// A context's objects of its store by (store, root entity, primary key): an
// open-addressing table (linear probing, at most half full), so that making
// an object costs no allocation of its own and a lookup touches one line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

class StoreObjectRegistry
{
public:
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
        std::fill(m_entries.begin(), m_entries.end(), Entry{});
        m_size = 0;
    }

    // Room for `count` entries without growing.
    void reserve(std::size_t count)
    {
        if (count * 2 <= m_entries.size())
            return;
        std::size_t capacity = m_entries.empty() ? 16 : m_entries.size();
        while (capacity < count * 2)
            capacity *= 2;
        std::vector<Entry> old(capacity);
        old.swap(m_entries);
        for (const Entry& entry : old) {
            if (!entry.key.root)
                continue;
            std::size_t i = indexFor(entry.key);
            while (m_entries[i].key.root)
                i = (i + 1) & mask();
            m_entries[i] = entry;
        }
    }

private:
    struct Entry {
        ContextStoreKey key;
        ManagedObject* object = nullptr;
    };

    std::size_t mask() const { return m_entries.size() - 1; }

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

    std::vector<Entry> m_entries;  // a power of two entries, or none
    std::size_t m_size = 0;
};

} // namespace detail

} // namespace platform
