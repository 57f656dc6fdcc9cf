#pragma once

// How the store reaches the properties of an entity's objects: per property,
// the generated member that holds it (a PropertySlot of the entity's class)
// or a place in the object's generic storage. Made once per entity
// (EntityDescription::binding()); shared by the files of the object store.

#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityClass.h"
#include "Platform/ObjectStore/ManagedObjectSet.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
class PropertyDescription;

namespace detail {

struct PropertyAccess {
    const PropertyDescription* property = nullptr;
    const AttributeDescription* attribute = nullptr;        // for attributes
    const RelationshipDescription* relationship = nullptr;  // for relationships
    const PropertySlot* slot = nullptr;                     // null: generic storage
    std::uint32_t genericIndex = 0;
    // To-many relationships: the relationship's bit in ManagedObject's mask of
    // relationships still to be loaded.
    std::uint64_t toManyBit = 0;

    bool isToMany() const { return relationship && relationship->isToMany(); }
};

struct EntityBinding {
    const EntityClass* objectClass = nullptr;
    std::vector<PropertyAccess> properties;  // by property index
    std::uint32_t genericValues = 0;
    std::uint32_t genericToOnes = 0;
    std::uint32_t genericToManys = 0;
    // Every to-many relationship's bit (see PropertyAccess::toManyBit).
    std::uint64_t toManyMask = 0;
    // The size of the class's objects, learnt when the first one is made (0 before).
    mutable std::atomic<std::uint32_t> objectSize{0};

    bool hasGenericStorage() const { return genericValues || genericToOnes || genericToManys; }
};

// What an object keeps beside its members, made only when needed.
struct ObjectExtra {
    // Properties without a generated member, by generic index.
    std::vector<Value> values;
    std::vector<ManagedObject*> toOnes;
    std::vector<ManagedObjectSet> toManys;
    // The values as last saved, by property index (when the object has a snapshot).
    std::vector<Value> committed;
};

// The store's raw access to objects and the graph edits that keep inverse
// relationships in step. Friend of ManagedObject and ManagedObjectContext.
struct GraphEditor {
    // Makes an object of the entity's class for the context: entity and
    // context are in place before the class's constructors run.
    static ManagedObject* construct(ManagedObjectContext& context, const EntityDescription& entity,
                                    const EntityBinding& binding);

    static const PropertyAccess& access(const ManagedObject& object, std::uint32_t index);
    // Records that the object is about to change (see ManagedObject::willWrite).
    static void touch(ManagedObject& object);
    // Attributes as stored (None when absent); to-one relationships as an
    // object or None, to-many ones as a set.
    static Value storedValue(const ManagedObject& object, const PropertyAccess& access);
    static void storeAttribute(ManagedObject& object, const PropertyAccess& access, const Value& value);
    // A value the attribute's coerceValue() made already.
    static void storeCoercedAttribute(ManagedObject& object, const PropertyAccess& access, Value&& value);
    static ManagedObject*& toOne(ManagedObject& object, const PropertyAccess& access);
    static ManagedObjectSet& toMany(ManagedObject& object, const PropertyAccess& access);
    // The objects a relationship holds now (loading a to-many one first).
    static std::vector<ManagedObject*> related(ManagedObject& object, const PropertyAccess& access);
    // Loads a to-many relationship that the store has not loaded yet.
    static void loadToMany(ManagedObject& object, const PropertyAccess& access);
    // Still in its context: neither deleted and saved nor let go. Edits never
    // touch other objects.
    static bool isLive(const ManagedObject* object);

    // Edits with change tracking, notification and inverse upkeep. The
    // to-many edits tell observers of the source's own key only when
    // `notifyOwnKey` (a caller that tells them itself passes false).
    static void setToOne(ManagedObject& source, const PropertyAccess& access, ManagedObject* target);
    static void addToMany(ManagedObject& source, const PropertyAccess& access, ManagedObject* target,
                          bool notifyOwnKey);
    static void removeFromToMany(ManagedObject& source, const PropertyAccess& access, ManagedObject* target,
                                 bool notifyOwnKey);
    static void setToMany(ManagedObject& source, const PropertyAccess& access,
                          const std::vector<ManagedObject*>& targets);
    // Removes `target` from the relationship, whatever its kind.
    static void unlink(ManagedObject& source, const PropertyAccess& access, ManagedObject* target);
};

} // namespace detail

} // namespace platform
