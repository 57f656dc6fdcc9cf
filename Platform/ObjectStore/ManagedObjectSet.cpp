#include "Platform/ObjectStore/ManagedObjectSet.h"

#include "Platform/ObjectStore/ManagedObject.h"

#include <cstring>
#include <new>

namespace platform {

// Net changes since the journal began: an object is in at most one of the two.
struct ManagedObjectSet::Journal {
    ManagedObjectSet added;
    ManagedObjectSet removed;
};

ManagedObjectSet::Block* ManagedObjectSet::allocate(std::uint32_t capacity)
{
    const std::size_t bytes = sizeof(Block) + std::size_t(capacity) * sizeof(ManagedObject*);
    auto* block = static_cast<Block*>(::operator new(bytes));
    block->size = 0;
    block->capacity = capacity;
    block->index = nullptr;
    return block;
}

void ManagedObjectSet::release(Block* block)
{
    if (!block)
        return;
    delete block->index;
    ::operator delete(block);
}

ManagedObjectSet::~ManagedObjectSet()
{
    release(m_block);
    delete m_journal;
}

ManagedObjectSet& ManagedObjectSet::operator=(ManagedObjectSet&& other) noexcept
{
    if (this != &other) {
        // The set's contents are replaced; a journal running here sees the
        // change as removals and insertions, the other set's journal goes.
        if (m_journal) {
            for (ManagedObject* object : *this) {
                if (!other.contains(object))
                    noteRemoved(object);
            }
            for (ManagedObject* object : other) {
                if (!contains(object))
                    noteInserted(object);
            }
        }
        release(m_block);
        m_block = other.m_block;
        other.m_block = nullptr;
        delete other.m_journal;
        other.m_journal = nullptr;
#ifndef NDEBUG
        ++m_mutations;
#endif
    }
    return *this;
}

void ManagedObjectSet::beginJournal()
{
    if (m_journal) {
        m_journal->added.clear();
        m_journal->removed.clear();
    } else {
        m_journal = new Journal;
    }
}

void ManagedObjectSet::endJournal()
{
    delete m_journal;
    m_journal = nullptr;
}

void ManagedObjectSet::noteInserted(ManagedObject* object)
{
    if (!m_journal->removed.remove(object))
        m_journal->added.insertNew(object);
}

void ManagedObjectSet::noteRemoved(ManagedObject* object)
{
    if (!m_journal->added.remove(object))
        m_journal->removed.insertNew(object);
}

std::vector<ManagedObject*> ManagedObjectSet::addedSinceJournal() const
{
    return m_journal ? m_journal->added.objects() : std::vector<ManagedObject*>();
}

std::vector<ManagedObject*> ManagedObjectSet::removedSinceJournal() const
{
    return m_journal ? m_journal->removed.objects() : std::vector<ManagedObject*>();
}

const ManagedObjectSet* ManagedObjectSet::addedSetSinceJournal() const
{
    return m_journal ? &m_journal->added : nullptr;
}

const ManagedObjectSet* ManagedObjectSet::removedSetSinceJournal() const
{
    return m_journal ? &m_journal->removed : nullptr;
}

ValueSet ManagedObjectSet::toValueSetAtJournalStart() const
{
    if (!m_journal)
        return toValueSet();
    ValueArray values;
    values.reserve(size() - m_journal->added.size() + m_journal->removed.size());
    for (ManagedObject* object : *this) {
        if (!m_journal->added.contains(object))
            values.push_back(Value::fromObject(object));
    }
    for (ManagedObject* object : m_journal->removed)
        values.push_back(Value::fromObject(object));
    return ValueSet::fromDistinctValues(std::move(values));
}

std::ptrdiff_t ManagedObjectSet::find(const ManagedObject* object) const
{
    if (!m_block)
        return -1;
    if (m_block->index) {
        const auto it = m_block->index->find(object);
        return it == m_block->index->end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
    for (std::uint32_t i = 0; i < m_block->size; ++i) {
        if (data(m_block)[i] == object)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

void ManagedObjectSet::grow()
{
    const std::uint32_t capacity = m_block ? m_block->capacity * 2 : 4;
    Block* block = allocate(capacity);
    if (m_block) {
        std::memcpy(data(block), data(m_block), m_block->size * sizeof(ManagedObject*));
        block->size = m_block->size;
        block->index = m_block->index;
        m_block->index = nullptr;
        release(m_block);
    }
    m_block = block;
}

bool ManagedObjectSet::insert(ManagedObject* object)
{
    if (contains(object))
        return false;
    insertNew(object);
    return true;
}

void ManagedObjectSet::insertNew(ManagedObject* object)
{
#ifndef NDEBUG
    ++m_mutations;
#endif
    if (m_journal)
        noteInserted(object);
    if (!m_block || m_block->size == m_block->capacity)
        grow();
    const std::uint32_t at = m_block->size;
    data(m_block)[at] = object;
    ++m_block->size;
    if (m_block->index) {
        m_block->index->emplace(object, at);
    } else if (m_block->size > IndexThreshold) {
        auto index = std::make_unique<Index>();
        index->reserve(m_block->size * 2);
        for (std::uint32_t i = 0; i < m_block->size; ++i)
            index->emplace(data(m_block)[i], i);
        m_block->index = index.release();
    }
}

bool ManagedObjectSet::remove(const ManagedObject* object)
{
    const std::ptrdiff_t found = find(object);
    if (found < 0)
        return false;
#ifndef NDEBUG
    ++m_mutations;
#endif
    const auto at = static_cast<std::uint32_t>(found);
    ManagedObject* last = data(m_block)[m_block->size - 1];
    if (m_journal)
        noteRemoved(data(m_block)[at]);
    data(m_block)[at] = last;
    --m_block->size;
    if (m_block->index) {
        m_block->index->erase(object);
        if (last != object)
            (*m_block->index)[last] = at;
    }
    if (m_block->size == 0) {
        release(m_block);
        m_block = nullptr;
    }
    return true;
}

void ManagedObjectSet::clear()
{
#ifndef NDEBUG
    if (m_block)
        ++m_mutations;
#endif
    if (m_journal) {
        for (ManagedObject* object : *this)
            noteRemoved(object);
    }
    release(m_block);
    m_block = nullptr;
}

ValueSet ManagedObjectSet::toValueSet() const
{
    ValueArray values;
    values.reserve(size());
    for (ManagedObject* object : *this)
        values.push_back(Value::fromObject(object));
    return ValueSet::fromDistinctValues(std::move(values));
}

} // namespace platform
