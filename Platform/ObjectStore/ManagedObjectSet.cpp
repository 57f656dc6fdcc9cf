#include "Platform/ObjectStore/ManagedObjectSet.h"

#include "Platform/ObjectStore/ManagedObject.h"

namespace platform {

ManagedObjectSet::~ManagedObjectSet() = default;

ManagedObjectSet::ManagedObjectSet(ManagedObjectSet&& other) noexcept
    : m_objects(std::move(other.m_objects))
    , m_index(std::move(other.m_index))
{
    other.m_objects.clear();
}

ManagedObjectSet& ManagedObjectSet::operator=(ManagedObjectSet&& other) noexcept
{
    m_objects = std::move(other.m_objects);
    m_index = std::move(other.m_index);
    other.m_objects.clear();
    return *this;
}

std::ptrdiff_t ManagedObjectSet::find(const ManagedObject* object) const
{
    if (m_index) {
        const auto it = m_index->find(object);
        return it == m_index->end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i] == object)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

bool ManagedObjectSet::contains(const ManagedObject* object) const
{
    return find(object) >= 0;
}

void ManagedObjectSet::buildIndex()
{
    m_index = std::make_unique<std::unordered_map<const ManagedObject*, std::size_t>>();
    m_index->reserve(m_objects.size() * 2);
    for (std::size_t i = 0; i < m_objects.size(); ++i)
        m_index->emplace(m_objects[i], i);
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
    if (m_objects.empty())
        m_objects.reserve(4);
    m_objects.push_back(object);
    if (m_index)
        m_index->emplace(object, m_objects.size() - 1);
    else if (m_objects.size() > IndexThreshold)
        buildIndex();
}

bool ManagedObjectSet::remove(const ManagedObject* object)
{
    const std::ptrdiff_t i = find(object);
    if (i < 0)
        return false;
    const auto at = static_cast<std::size_t>(i);
    ManagedObject* last = m_objects.back();
    m_objects[at] = last;
    m_objects.pop_back();
    if (m_index) {
        m_index->erase(object);
        if (last != object)
            (*m_index)[last] = at;
    }
    return true;
}

void ManagedObjectSet::clear()
{
    m_objects.clear();
    m_objects.shrink_to_fit();
    m_index.reset();
}

ValueSet ManagedObjectSet::toValueSet() const
{
    ValueArray values;
    values.reserve(m_objects.size());
    for (ManagedObject* object : m_objects)
        values.push_back(Value::fromObject(object));
    return ValueSet::fromDistinctValues(std::move(values));
}

} // namespace platform
