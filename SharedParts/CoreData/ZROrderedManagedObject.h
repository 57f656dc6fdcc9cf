#pragma once

// A managed object whose chosen to-many relationships keep a lasting order.
// A relationship R is ordered when the entity declares an attribute named
// orderingKeyForRelationshipKey(R) (R + "Ordering"); that attribute holds an
// array of the related objects' identifiers, in order. The relationship is
// offered as an editable array (ZROrderedValueProxy) whose count comes from
// the set and whose elements come from the ordering.
//
// The ordering follows every change of the set, whichever side makes it: an
// object added from elsewhere (the plain set accessors, the inverse side)
// goes to the end, and one removed leaves the ordering.
//
// Failures are internal-inconsistency exceptions, except indexes beyond the
// ordering, which raise the range error; in both cases nothing is stored.

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/ManagedObject.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class ManagedObjectContext;
class RelationshipDescription;
} // namespace platform

class ZROrderedValueProxy;

class ZROrderedManagedObject : public platform::ManagedObject
{
    PLATFORM_ENTITY(ZROrderedManagedObject, platform::ManagedObject)
public:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    // Called at the end of awakeFromInsert() and awakeFromFetch(); does nothing.
    virtual void observeOrderedRelationships();

    // ---- ordered relationships (`key` is the relationship's name)

    // Hook: the name of the attribute that orders `key` (key + "Ordering").
    virtual QString orderingKeyForRelationshipKey(const QString& key) const;
    // The entity's relationships that have an ordering attribute, by name.
    QStringList orderedKeys() const;
    // None when the entity has no ordering attribute for the key; else its
    // value, an empty array when it holds none.
    platform::Value orderingForKey(const QString& key) const;
    void setOrdering(const platform::ValueArray& ordering, const QString& key);

    ZROrderedValueProxy orderedValueForKey(const QString& key);
    ZROrderedValueProxy mutableOrderedValueForKey(const QString& key);
    std::uint32_t countOfOrderedValueForKey(const QString& key) const;
    platform::ManagedObject* objectInOrderedValueForKeyAtIndex(const QString& key, std::size_t index) const;

    // Hooks. An override must give, for every related object o:
    // objectInOrderedValueForKeyWithIdentifier(key, identiferForObject(o, key)) == o,
    // and objectInOrderedValueForKey(key, that identifier, objects) == o when
    // o is among the objects.
    //
    // Default: the URI form of the object's ID, as a string; with a store, an
    // inserted object is given its permanent ID first (a temporary one
    // changes at save, and the ordering would name nothing afterwards).
    virtual platform::Value identiferForObject(platform::ManagedObject* object, const QString& key);
    // Default: the object registered in this object's context under the ID
    // the identifier names; null when none.
    virtual platform::ManagedObject* objectInOrderedValueForKeyWithIdentifier(const QString& key,
                                                                              const platform::Value& identifier) const;
    // Default: the first of `objects` whose ID's URI form equals the identifier.
    virtual platform::ManagedObject* objectInOrderedValueForKey(const QString& key, const platform::Value& identifier,
                                                                const std::vector<platform::ManagedObject*>& objects) const;

    // The primitive edits; the proxy sends every edit through them.
    virtual void insertObjectInOrderedValueForKeyAtIndex(platform::ManagedObject* object, const QString& key,
                                                         std::size_t index);
    virtual void removeObjectFromOrderedValueForKey(const QString& key, std::size_t index);
    virtual void replaceObjectInOrderedValueForKey(const QString& key, std::size_t index,
                                                   platform::ManagedObject* object);

    // Sets the relationship to the objects, in their order. An array that
    // holds an object twice is refused.
    void setOrderedValue(const std::vector<platform::ManagedObject*>& objects, const QString& key);
    // Moves the objects at `indexes` to stand before the one at `toIndex`
    // (at the end when it equals the count); the set is not touched. A
    // target or an index beyond the count is refused with the range error.
    void moveObjectsInOrderedValueForKey(const QString& key, const platform::IndexSet& indexes, std::uint32_t toIndex);
    // The objects in the order of the last save; empty for an object never saved.
    std::vector<platform::ManagedObject*> committedOrderedValueForKey(const QString& key) const;

    // ---- copying into another context

    // Hooks: what createCopyInManagedObjectContext() copies. Defaults: every
    // attribute of the entity; no relationship.
    virtual QSet<QString> attributeKeysToBeCopied() const;
    virtual QSet<QString> relationshipKeysToBeCopied() const;
    // Hook: a copy with the two key sets above.
    virtual platform::ManagedObject* createCopyInManagedObjectContext(platform::ManagedObjectContext* context);

    void toManyRelationshipDidChange(const platform::RelationshipDescription& relationship,
                                     platform::ManagedObject* member, bool added) override;

    // Made by a context (through the class registry), as every managed object.
    ZROrderedManagedObject() = default;

private:
    const platform::RelationshipDescription& orderedRelationship(const QString& key) const;
    platform::ValueArray orderingArray(const QString& key) const;
    // The ordering attribute's name; raises when the entity has none.
    QString requiredOrderingKey(const QString& key) const;
};
