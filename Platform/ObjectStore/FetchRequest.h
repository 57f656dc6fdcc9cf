#pragma once

// What to fetch: the objects of an entity (and, unless told otherwise, of its
// subentities) that pass a filter, in an order, with a limit and an offset.
//
// The predicate and sort descriptors are turned into SQL where the store can
// (PredicateSqlTranslator_p.h) and evaluated in memory otherwise, with the
// same results. The filter and comparator are functions, run in memory only:
// the filter after the predicate, the comparator instead of the sort
// descriptors. Requests are values.
//
// Relationship key paths to prefetch ("keywords", "albums.photos") are loaded
// for all fetched objects at once, a few statements per path instead of one
// per object.

#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <functional>

namespace platform {

class EntityDescription;
class ManagedObject;

class FetchRequest
{
public:
    using Filter = std::function<bool(const ManagedObject& object)>;
    // Strict weak order: true when `a` comes before `b`.
    using Comparator = std::function<bool(const ManagedObject& a, const ManagedObject& b)>;

    FetchRequest() = default;
    explicit FetchRequest(QString entityName);
    explicit FetchRequest(const EntityDescription* entity);
    static FetchRequest fetchRequestWithEntityName(const QString& entityName) { return FetchRequest(entityName); }

    // The entity, when the request was made with one; else the name is looked
    // up in the context's model.
    const EntityDescription* entity() const { return m_entity; }
    const QString& entityName() const { return m_entityName; }
    void setEntity(const EntityDescription* entity);
    void setEntityName(const QString& entityName);

    bool includesSubentities() const { return m_includesSubentities; }
    void setIncludesSubentities(bool includes) { m_includesSubentities = includes; }

    // Null: every object.
    const PredicatePtr& predicate() const { return m_predicate; }
    void setPredicate(PredicatePtr predicate) { m_predicate = std::move(predicate); }

    // Empty: no particular order (unless a comparator is set, which wins).
    const SortDescriptors& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(SortDescriptors descriptors) { m_sortDescriptors = std::move(descriptors); }

    // Null: every object.
    const Filter& filter() const { return m_filter; }
    void setFilter(Filter filter) { m_filter = std::move(filter); }

    // Null: no particular order.
    const Comparator& sortComparator() const { return m_comparator; }
    void setSortComparator(Comparator comparator) { m_comparator = std::move(comparator); }

    // 0: no limit. The offset skips that many objects of the sorted result.
    std::size_t fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(std::size_t limit) { m_fetchLimit = limit; }
    std::size_t fetchOffset() const { return m_fetchOffset; }
    void setFetchOffset(std::size_t offset) { m_fetchOffset = offset; }

    const QStringList& relationshipKeyPathsForPrefetching() const { return m_prefetchKeyPaths; }
    void setRelationshipKeyPathsForPrefetching(QStringList keyPaths) { m_prefetchKeyPaths = std::move(keyPaths); }

private:
    const EntityDescription* m_entity = nullptr;
    QString m_entityName;
    bool m_includesSubentities = true;
    PredicatePtr m_predicate;
    SortDescriptors m_sortDescriptors;
    Filter m_filter;
    Comparator m_comparator;
    std::size_t m_fetchLimit = 0;
    std::size_t m_fetchOffset = 0;
    QStringList m_prefetchKeyPaths;
};

} // namespace platform
