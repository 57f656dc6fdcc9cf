#pragma once

// The storage of a to-many relationship: distinct object pointers in a
// vector, with a hash index once the set grows past a few dozen objects so
// that membership stays cheap for a keyword of 50,000 photos. Order is
// unspecified (removal moves the last object into the gap); relationships
// that need an order keep it in a companion attribute.
//
// A set can keep a journal of its changes (beginJournal()): what it gained
// and lost since, so that the set as it was then can be had back without
// copying it when the journal starts. Objects keep their values as last
// saved this way, which for a keyword of 50,000 photos matters on every save.
//
// ManagedObjectSetView<T> is what generated getters answer: a typed,
// read-only view of the live set. It shows later changes; iterating it
// while changing the relationship is an error (debug builds fail an
// assertion at the next step): copy it (toVector()) first.

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/ValueConversion.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class ManagedObject;

class ManagedObjectSet
{
public:
    ManagedObjectSet() = default;
    ~ManagedObjectSet();
    ManagedObjectSet(ManagedObjectSet&& other) noexcept
        : m_block(other.m_block)
        , m_journal(other.m_journal)
    {
        other.m_block = nullptr;
        other.m_journal = nullptr;
    }

    // Changes so far (debug builds; 0 otherwise): iterators of views check
    // that it stays put while they run.
    std::uint32_t mutationCount() const
    {
#ifndef NDEBUG
        return m_mutations;
#else
        return 0;
#endif
    }
    ManagedObjectSet& operator=(ManagedObjectSet&& other) noexcept;
    ManagedObjectSet(const ManagedObjectSet&) = delete;
    ManagedObjectSet& operator=(const ManagedObjectSet&) = delete;

    std::size_t size() const { return m_block ? m_block->size : 0; }
    bool empty() const { return size() == 0; }
    bool contains(const ManagedObject* object) const { return find(object) >= 0; }

    // False when the object was there already.
    bool insert(ManagedObject* object);
    // For callers that know the object is not there (the inverse of a to-one
    // relationship that did not point here).
    void insertNew(ManagedObject* object);
    // False when the object was not there.
    bool remove(const ManagedObject* object);
    void clear();

    ManagedObject* const* begin() const { return m_block ? data(m_block) : nullptr; }
    ManagedObject* const* end() const { return m_block ? data(m_block) + m_block->size : nullptr; }
    std::vector<ManagedObject*> objects() const { return std::vector<ManagedObject*>(begin(), end()); }

    // The objects as non-owning references.
    ValueSet toValueSet() const;

    // ---- the journal of changes

    // From now on, records what the set gains and loses (net: an object
    // added and removed again leaves no trace). Starts afresh when one runs.
    void beginJournal();
    void endJournal();
    bool isJournaling() const { return m_journal != nullptr; }
    // Since beginJournal(), in the order of the changes (empty without a journal).
    std::vector<ManagedObject*> addedSinceJournal() const;
    std::vector<ManagedObject*> removedSinceJournal() const;
    // The same as sets of the journal's own, without a copy (null without a journal).
    const ManagedObjectSet* addedSetSinceJournal() const;
    const ManagedObjectSet* removedSetSinceJournal() const;
    // The set as it was at beginJournal() (the set as it is without a journal).
    ValueSet toValueSetAtJournalStart() const;

private:
    // Sets this large get a hash index; below, a scan is faster and smaller.
    static constexpr std::uint32_t IndexThreshold = 64;
    using Index = std::unordered_map<const ManagedObject*, std::uint32_t>;

    // One allocation: this header, then `capacity` object pointers. An empty
    // set has none, so a relationship costs one pointer until it holds something.
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
        Index* index;
    };
    static ManagedObject** data(Block* block) { return reinterpret_cast<ManagedObject**>(block + 1); }

    struct Journal;

    std::ptrdiff_t find(const ManagedObject* object) const;
    void noteInserted(ManagedObject* object);
    void noteRemoved(ManagedObject* object);
    void grow();
    static Block* allocate(std::uint32_t capacity);
    static void release(Block* block);

    Block* m_block = nullptr;
    Journal* m_journal = nullptr;
#ifndef NDEBUG
    std::uint32_t m_mutations = 0;
#endif
};

template <class T>
class ManagedObjectSetView
{
public:
    class iterator
    {
    public:
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(ManagedObject* const* p, const ManagedObjectSet* set)
            : m_p(p)
            , m_set(set)
            , m_mutations(set->mutationCount())
        {
        }
        T* operator*() const
        {
            checkUnchanged();
            return static_cast<T*>(*m_p);
        }
        iterator& operator++()
        {
            checkUnchanged();
            ++m_p;
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return m_p == other.m_p; }
        bool operator!=(const iterator& other) const { return m_p != other.m_p; }

    private:
        // The relationship changed under the loop: its storage may have moved.
        void checkUnchanged() const
        {
#ifndef NDEBUG
            PLATFORM_ASSERT(m_set->mutationCount() == m_mutations
                            && "a relationship changed while its set view was iterated; iterate toVector()");
#endif
        }

        ManagedObject* const* m_p = nullptr;
        const ManagedObjectSet* m_set = nullptr;
        std::uint32_t m_mutations = 0;
    };

    explicit ManagedObjectSetView(const ManagedObjectSet& set) : m_set(&set) {}

    std::size_t size() const { return m_set->size(); }
    bool empty() const { return m_set->empty(); }
    bool contains(const T* object) const { return m_set->contains(object); }
    iterator begin() const { return iterator(m_set->begin(), m_set); }
    iterator end() const { return iterator(m_set->end(), m_set); }
    std::vector<T*> toVector() const
    {
        std::vector<T*> result;
        result.reserve(m_set->size());
        for (ManagedObject* object : *m_set)
            result.push_back(static_cast<T*>(object));
        return result;
    }
    const ManagedObjectSet& objectSet() const { return *m_set; }

private:
    const ManagedObjectSet* m_set;
};

// Key-value coding answers a view as a set of references.
template <class T>
struct ValueConversion<ManagedObjectSetView<T>> {
    static constexpr bool isScalar = false;
    static Value toValue(const ManagedObjectSetView<T>& view) { return Value(view.objectSet().toValueSet()); }
};

} // namespace platform
