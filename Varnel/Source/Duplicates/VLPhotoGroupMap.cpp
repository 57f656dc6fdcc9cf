#include "Varnel/Source/Duplicates/VLPhotoGroupMap.h"

#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"

const VLPhotoGroupMap::DenseTable* VLPhotoGroupMap::denseTable(const platform::ManagedObjectID& id) const
{
    const auto matches = [&](const DenseTable& table) {
        return table.entity == id.entity() && table.store == id.persistentStore();
    };
    if (m_lastDense < m_dense.size() && matches(m_dense[m_lastDense]))
        return &m_dense[m_lastDense];
    for (std::size_t i = 0; i < m_dense.size(); ++i) {
        if (matches(m_dense[i])) {
            m_lastDense = i;
            return &m_dense[i];
        }
    }
    return nullptr;
}

VLPhotoGroupMap::DenseTable& VLPhotoGroupMap::denseTableMaking(const platform::ManagedObjectID& id)
{
    if (const DenseTable* table = denseTable(id))
        return const_cast<DenseTable&>(*table);
    m_lastDense = m_dense.size();
    m_dense.push_back(DenseTable{id.entity(), id.persistentStore(), {}});
    return m_dense.back();
}

const std::shared_ptr<VLDuplicateGroup>* VLPhotoGroupMap::find(const platform::ManagedObjectID& id) const
{
    if (isDense(id)) {
        const DenseTable* table = denseTable(id);
        if (!table || id.key() >= table->groups.size())
            return nullptr;
        const std::shared_ptr<VLDuplicateGroup>& group = table->groups[id.key()];
        return group ? &group : nullptr;
    }
    if (id.isNull())
        return nullptr;
    const auto found = m_sparse.constFind(id);
    return found == m_sparse.constEnd() ? nullptr : &found.value();
}

void VLPhotoGroupMap::set(const platform::ManagedObjectID& id, const std::shared_ptr<VLDuplicateGroup>& group)
{
    if (!isDense(id)) {
        if (!id.isNull())
            m_sparse[id] = group;
        return;
    }
    DenseTable& table = denseTableMaking(id);
    const std::size_t key = static_cast<std::size_t>(id.key());
    if (key >= table.groups.size()) {
        // Grown by half again, so that keys met in ascending order cost few moves.
        table.groups.resize(std::max(key + 1, table.groups.size() + table.groups.size() / 2));
    }
    std::shared_ptr<VLDuplicateGroup>& entry = table.groups[key];
    if (entry != group)
        entry = group;
}

void VLPhotoGroupMap::eraseIfGroup(const platform::ManagedObjectID& id, const VLDuplicateGroup* group)
{
    if (isDense(id)) {
        const DenseTable* table = denseTable(id);
        if (!table || id.key() >= table->groups.size())
            return;
        std::shared_ptr<VLDuplicateGroup>& entry = const_cast<DenseTable*>(table)->groups[id.key()];
        if (entry.get() == group)
            entry.reset();
        return;
    }
    const auto entry = m_sparse.find(id);
    if (entry != m_sparse.end() && entry.value().get() == group)
        m_sparse.erase(entry);
}

void VLPhotoGroupMap::clear()
{
    m_dense.clear();
    m_lastDense = 0;
    m_sparse.clear();
}
