#include "SharedParts/CoreData/ZROrderedManagedObject.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MutableSetProxy.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "SharedParts/CoreData/ZROrderedValueProxy.h"

#include <QtCore/QUrl>

#include <algorithm>

using platform::Exception;
using platform::ManagedObject;
using platform::Value;
using platform::ValueArray;

namespace zrorderedmanagedobject {

[[noreturn]] void raiseRange(std::size_t index, std::size_t count)
{
    Exception::raise(Exception::RangeError, QStringLiteral("index %1 beyond bounds [0 .. %2]")
                                                .arg(index)
                                                .arg(count == 0 ? QStringLiteral("-1") : QString::number(count - 1)));
}

std::ptrdiff_t indexOfIdentifier(const ValueArray& ordering, const Value& identifier)
{
    const auto it = std::find(ordering.begin(), ordering.end(), identifier);
    return it == ordering.end() ? -1 : it - ordering.begin();
}

QString uriStringOf(const ManagedObject* object)
{
    return object->objectID().URIRepresentation().toString();
}

} // namespace zrorderedmanagedobject

PLATFORM_DEFINE_ENTITY_CLASS(ZROrderedManagedObject);

void ZROrderedManagedObject::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    observeOrderedRelationships();
}

void ZROrderedManagedObject::awakeFromFetch()
{
    ManagedObject::awakeFromFetch();
    observeOrderedRelationships();
}

void ZROrderedManagedObject::observeOrderedRelationships() {}

QString ZROrderedManagedObject::orderingKeyForRelationshipKey(const QString& key) const
{
    return key + QStringLiteral("Ordering");
}

QStringList ZROrderedManagedObject::orderedKeys() const
{
    QStringList keys;
    for (const auto& [name, relationship] : entity()->relationshipsByName()) {
        if (entity()->propertyForName(orderingKeyForRelationshipKey(name)))
            keys.append(name);
    }
    return keys;
}

Value ZROrderedManagedObject::orderingForKey(const QString& key) const
{
    const QString orderingKey = orderingKeyForRelationshipKey(key);
    if (!entity()->propertyForName(orderingKey))
        return Value();
    Value ordering = valueForKey(orderingKey);
    return ordering.isArray() ? ordering : Value(ValueArray());
}

void ZROrderedManagedObject::setOrdering(const ValueArray& ordering, const QString& key)
{
    setValue(Value(ordering), requiredOrderingKey(key));
}

QString ZROrderedManagedObject::requiredOrderingKey(const QString& key) const
{
    const QString orderingKey = orderingKeyForRelationshipKey(key);
    if (!entity()->propertyForName(orderingKey)) {
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("No ordering available for key \"%1\". You must declare the key \"%2\" in "
                                        "your object model")
                             .arg(key, orderingKey));
    }
    return orderingKey;
}

ValueArray ZROrderedManagedObject::orderingArray(const QString& key) const
{
    return orderingForKey(key).array();
}

const platform::RelationshipDescription& ZROrderedManagedObject::orderedRelationship(const QString& key) const
{
    const platform::RelationshipDescription* relationship = entity()->relationshipForName(key);
    if (!relationship || !relationship->isToMany()) {
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("%1 has no to-many relationship \"%2\"").arg(entity()->name(), key));
    }
    return *relationship;
}

ZROrderedValueProxy ZROrderedManagedObject::orderedValueForKey(const QString& key)
{
    return ZROrderedValueProxy::orderedValueProxyWithContainer(this, key);
}

ZROrderedValueProxy ZROrderedManagedObject::mutableOrderedValueForKey(const QString& key)
{
    return ZROrderedValueProxy::orderedValueProxyWithContainer(this, key);
}

std::uint32_t ZROrderedManagedObject::countOfOrderedValueForKey(const QString& key) const
{
    // Read through key-value coding, which loads a relationship the store
    // has not loaded yet (the primitive value would read as empty then).
    return static_cast<std::uint32_t>(valueForKey(key).count());
}

ManagedObject* ZROrderedManagedObject::objectInOrderedValueForKeyAtIndex(const QString& key, std::size_t index) const
{
    const ValueArray ordering = orderingArray(key);
    if (index >= ordering.size())
        zrorderedmanagedobject::raiseRange(index, ordering.size());
    ManagedObject* object = objectInOrderedValueForKeyWithIdentifier(key, ordering[index]);
    if (!object) {
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("Ordered relationship %1 returned nil object for index %2 for parent %3")
                             .arg(key)
                             .arg(index)
                             .arg(description()));
    }
    return object;
}

Value ZROrderedManagedObject::identiferForObject(ManagedObject* object, const QString&)
{
    PLATFORM_ASSERT(object);
    platform::ManagedObjectContext* context = object->managedObjectContext();
    if (context && context->persistentStoreCoordinator() && object->objectID().isTemporaryID()
        && !object->isDeleted()) {
        platform::ErrorPtr error;
        if (!context->obtainPermanentIDsForObjects({object}, &error)) {
            Exception::raise(Exception::InternalInconsistency,
                             QStringLiteral("Could not obtain a permanent ID for %1 in an ordered relationship: %2")
                                 .arg(object->shortDescription(),
                                      error ? error->localizedDescription() : QString()));
        }
    }
    return Value(zrorderedmanagedobject::uriStringOf(object));
}

ManagedObject* ZROrderedManagedObject::objectInOrderedValueForKeyWithIdentifier(const QString&,
                                                                                const Value& identifier) const
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context || !identifier.isString())
        return nullptr;
    const platform::ManagedObjectID objectID =
        context->managedObjectIDForURIRepresentation(QUrl(identifier.string()));
    return objectID.isNull() ? nullptr : context->objectRegisteredForID(objectID);
}

ManagedObject* ZROrderedManagedObject::objectInOrderedValueForKey(const QString&, const Value& identifier,
                                                                  const std::vector<ManagedObject*>& objects) const
{
    if (!identifier.isString())
        return nullptr;
    for (ManagedObject* object : objects) {
        if (object && zrorderedmanagedobject::uriStringOf(object) == identifier.string())
            return object;
    }
    return nullptr;
}

void ZROrderedManagedObject::insertObjectInOrderedValueForKeyAtIndex(ManagedObject* object, const QString& key,
                                                                     std::size_t index)
{
    PLATFORM_ASSERT(object);
    orderedRelationship(key);
    ValueArray ordering = orderingArray(key);
    if (index > ordering.size())
        zrorderedmanagedobject::raiseRange(index, ordering.size());
    ordering.insert(ordering.begin() + static_cast<std::ptrdiff_t>(index), identiferForObject(object, key));
    setOrdering(ordering, key);
    mutableSetValueForKey(key).addObject(Value::fromObject(object));
}

void ZROrderedManagedObject::removeObjectFromOrderedValueForKey(const QString& key, std::size_t index)
{
    orderedRelationship(key);
    ValueArray ordering = orderingArray(key);
    if (index >= ordering.size())
        zrorderedmanagedobject::raiseRange(index, ordering.size());
    ManagedObject* object = objectInOrderedValueForKeyWithIdentifier(key, ordering[index]);
    ordering.erase(ordering.begin() + static_cast<std::ptrdiff_t>(index));
    setOrdering(ordering, key);
    if (object)
        mutableSetValueForKey(key).removeObject(Value::fromObject(object));
}

void ZROrderedManagedObject::replaceObjectInOrderedValueForKey(const QString& key, std::size_t index,
                                                               ManagedObject* object)
{
    PLATFORM_ASSERT(object);
    orderedRelationship(key);
    ValueArray ordering = orderingArray(key);
    if (index >= ordering.size())
        zrorderedmanagedobject::raiseRange(index, ordering.size());
    ManagedObject* old = objectInOrderedValueForKeyWithIdentifier(key, ordering[index]);
    if (old == object)
        return;
    ordering[index] = identiferForObject(object, key);
    setOrdering(ordering, key);
    platform::MutableSetProxy set = mutableSetValueForKey(key);
    if (old)
        set.removeObject(Value::fromObject(old));
    set.addObject(Value::fromObject(object));
}

void ZROrderedManagedObject::setOrderedValue(const std::vector<ManagedObject*>& objects, const QString& key)
{
    orderedRelationship(key);
    // Checked before the set changes, so that nothing is stored when it fails.
    requiredOrderingKey(key);
    platform::ValueSet members;
    for (ManagedObject* object : objects) {
        PLATFORM_ASSERT(object);
        if (!members.insert(Value::fromObject(object))) {
            Exception::raise(Exception::InternalInconsistency,
                             QStringLiteral("The ordered value for key %1 of %2 cannot hold %3 twice")
                                 .arg(key, shortDescription(), object->shortDescription()));
        }
    }
    setValue(Value(members), key);
    ValueArray ordering;
    ordering.reserve(objects.size());
    for (ManagedObject* object : objects)
        ordering.push_back(identiferForObject(object, key));
    setOrdering(ordering, key);
}

void ZROrderedManagedObject::moveObjectsInOrderedValueForKey(const QString& key, const platform::IndexSet& indexes,
                                                             std::uint32_t toIndex)
{
    const ValueArray ordering = orderingArray(key);
    const std::size_t count = ordering.size();
    if (toIndex > count)
        zrorderedmanagedobject::raiseRange(toIndex, count);
    if (!indexes.empty() && indexes.lastIndex() >= count)
        zrorderedmanagedobject::raiseRange(indexes.lastIndex(), count);
    const std::vector<std::size_t> moved = indexes.toVector();
    ValueArray result;
    result.reserve(count);
    for (std::size_t position = 0; position <= count; ++position) {
        if (position == toIndex) {
            for (std::size_t index : moved)
                result.push_back(ordering[index]);
        }
        if (position < count && !indexes.contains(position))
            result.push_back(ordering[position]);
    }
    setOrdering(result, key);
}

std::vector<ManagedObject*> ZROrderedManagedObject::committedOrderedValueForKey(const QString& key) const
{
    const QString orderingKey = orderingKeyForRelationshipKey(key);
    const platform::ValueDictionary committed = committedValuesForKeys({key, orderingKey});
    const auto orderingIt = committed.find(orderingKey);
    std::vector<ManagedObject*> result;
    if (orderingIt == committed.end() || !orderingIt->second.isArray())
        return result;
    std::vector<ManagedObject*> objects;
    if (const auto it = committed.find(key); it != committed.end()) {
        for (const Value& member : it->second.set())
            objects.push_back(dynamic_cast<ManagedObject*>(member.object().get()));
    }
    for (const Value& identifier : orderingIt->second.array()) {
        ManagedObject* object = objectInOrderedValueForKey(key, identifier, objects);
        if (!object) {
            Exception::raise(Exception::InternalInconsistency,
                             QStringLiteral("Could not find committed object for key %1 with identifier %2")
                                 .arg(key, identifier.description()));
        }
        result.push_back(object);
    }
    return result;
}

void ZROrderedManagedObject::toManyRelationshipDidChange(const platform::RelationshipDescription& relationship,
                                                         ManagedObject* member, bool added)
{
    ManagedObject::toManyRelationshipDidChange(relationship, member, added);
    const QString& key = relationship.name();
    if (isDeleted() || !member || !entity()->propertyForName(orderingKeyForRelationshipKey(key)))
        return;
    ValueArray ordering = orderingArray(key);
    const Value identifier = identiferForObject(member, key);
    const std::ptrdiff_t at = zrorderedmanagedobject::indexOfIdentifier(ordering, identifier);
    if (added && at < 0) {
        ordering.push_back(identifier);
        setOrdering(ordering, key);
    } else if (!added && at >= 0) {
        ordering.erase(ordering.begin() + at);
        setOrdering(ordering, key);
    }
}

QSet<QString> ZROrderedManagedObject::attributeKeysToBeCopied() const
{
    return zr_attributeKeysToBeCopied(*this);
}

QSet<QString> ZROrderedManagedObject::relationshipKeysToBeCopied() const
{
    return {};
}

ManagedObject* ZROrderedManagedObject::createCopyInManagedObjectContext(platform::ManagedObjectContext* context)
{
    return zr_createCopyInManagedObjectContext(*this, context, attributeKeysToBeCopied(),
                                               relationshipKeysToBeCopied());
}
