#include "Platform/ObjectStore/ManagedObjectSet.h"

#include "Platform/ObjectStore/ManagedObject.h"

#include <cstring>
#include <new>

namespace platform {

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
}

ManagedObjectSet& ManagedObjectSet::operator=(ManagedObjectSet&& other) noexcept
{
    if (this != &other) {
        release(m_block);
        m_block = other.m_block;
        other.m_block = nullptr;
#ifndef NDEBUG
        ++m_mutations;
#endif
    }
    return *this;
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
    data(m_block)[at] = last;
    --m_block->size;
    if (m_block->index) {
        m_block->index->erase(object);
        if (last != object)
            (*m_block->index)[last] = at;
    }
    if (m_block->size == 0)
        clear();
    return true;
}

void ManagedObjectSet::clear()
{
#ifndef NDEBUG
    if (m_block)
        ++m_mutations;
#endif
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
