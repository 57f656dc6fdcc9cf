#pragma once

// The class object of managed-object classes: a platform::Class that can make
// objects for a context and that tells the store where a generated base keeps
// each property (PropertySlot).
//
// Generated bases (tools/generate_entities.py) build their EntityClass with a
// slot per attribute and relationship; a hand-written entity class declares
// itself with PLATFORM_ENTITY and defines its class object with
// PLATFORM_DEFINE_ENTITY_CLASS (or builds an EntityClass itself to add
// properties and methods):
//
//     // VLPhoto.h
//     class VLPhoto : public VLPhotoBase {
//         PLATFORM_ENTITY(VLPhoto, VLPhotoBase)
//     public:
//         bool isTaggedWithGPS() const;
//     };
//
//     // VLPhoto.cpp
//     PLATFORM_DEFINE_ENTITY_CLASS(VLPhoto);
//
// A context makes the objects of an entity with the factory of the class
// registered under the entity's class name, so that class must be linked and
// registered before the first insertion (see the registration rule in
// Foundation/Class.h; the generator writes a registration function per model).

#include "Platform/Foundation/Class.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/ManagedObjectSet.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

class ManagedObject;

// Where a generated base keeps one property of its entity. Accessors are raw:
// no notification, no change tracking, no faulting.
struct PropertySlot {
    enum class Kind : std::uint8_t { Attribute, ToOne, ToMany };

    QString name;
    // The property's index in the entity's layout, as the generator computed it.
    std::uint32_t index = 0;
    Kind kind = Kind::Attribute;
    AttributeType attributeType = AttributeType::Undefined;
    QString destinationEntityName;
    // What the generated constructor stores (the model's default).
    Value defaultValue;

    // Attributes: the stored value (None when absent) and a store of one.
    Value (*value)(const ManagedObject& object) = nullptr;
    void (*setValue)(ManagedObject& object, const Value& value) = nullptr;
    // Relationships: the member holding them.
    ManagedObject** (*toOneStorage)(ManagedObject& object) = nullptr;
    ManagedObjectSet* (*toManyStorage)(ManagedObject& object) = nullptr;
};

class EntityClass : public Class
{
public:
    using Factory = ManagedObject* (*)();

    // `factory` is null for classes that are never instantiated themselves
    // (generated bases). Slots are inherited from an EntityClass superclass.
    EntityClass(const ClassDescription& description, Factory factory, std::vector<PropertySlot> ownSlots = {});
    ~EntityClass() override;

    bool canCreateManagedObject() const { return m_objectFactory != nullptr; }
    Factory managedObjectFactory() const { return m_objectFactory; }

    // Own and inherited, in declaration order.
    const std::vector<const PropertySlot*>& propertySlots() const { return m_slots; }
    const PropertySlot* propertySlotForName(const QString& name) const { return m_slotIndex.value(name); }

private:
    Factory m_objectFactory;
    std::deque<PropertySlot> m_ownSlots;  // stable addresses
    std::vector<const PropertySlot*> m_slots;
    QHash<QString, const PropertySlot*> m_slotIndex;
};

template <class T>
ManagedObject* makeManagedObject()
{
    return new T();
}

// ---- helpers for generated code

template <class B, auto Get, auto Set>
PropertySlot makeAttributeSlot(const QString& name, std::uint32_t index, AttributeType type, Value defaultValue)
{
    PropertySlot slot;
    slot.name = name;
    slot.index = index;
    slot.kind = PropertySlot::Kind::Attribute;
    slot.attributeType = type;
    slot.defaultValue = std::move(defaultValue);
    slot.value = [](const ManagedObject& object) -> Value {
        return ::platform::toValue((static_cast<const B&>(object).*Get)());
    };
    slot.setValue = [](ManagedObject& object, const Value& value) {
        using Argument = std::tuple_element_t<0, typename detail::MemberFunctionTraits<decltype(Set)>::Arguments>;
        (static_cast<B&>(object).*Set)(::platform::fromValue<Argument>(value));
    };
    return slot;
}

// A transformable attribute kept as a platform::Value member.
template <class B, auto Member>
PropertySlot makeValueSlot(const QString& name, std::uint32_t index, AttributeType type)
{
    PropertySlot slot;
    slot.name = name;
    slot.index = index;
    slot.kind = PropertySlot::Kind::Attribute;
    slot.attributeType = type;
    slot.value = [](const ManagedObject& object) -> Value { return static_cast<const B&>(object).*Member; };
    slot.setValue = [](ManagedObject& object, const Value& value) { static_cast<B&>(object).*Member = value; };
    return slot;
}

template <class B, auto Member>
PropertySlot makeToOneSlot(const QString& name, std::uint32_t index, const QString& destination)
{
    PropertySlot slot;
    slot.name = name;
    slot.index = index;
    slot.kind = PropertySlot::Kind::ToOne;
    slot.destinationEntityName = destination;
    slot.toOneStorage = [](ManagedObject& object) -> ManagedObject** { return &(static_cast<B&>(object).*Member); };
    return slot;
}

template <class B, auto Member>
PropertySlot makeToManySlot(const QString& name, std::uint32_t index, const QString& destination)
{
    PropertySlot slot;
    slot.name = name;
    slot.index = index;
    slot.kind = PropertySlot::Kind::ToMany;
    slot.destinationEntityName = destination;
    slot.toManyStorage = [](ManagedObject& object) -> ManagedObjectSet* { return &(static_cast<B&>(object).*Member); };
    return slot;
}

// The key-value coding entry of a to-many relationship: the whole set, and
// one object at a time for the mutable set proxy.
template <class B, class T, auto Get, auto Set, auto Add, auto Remove>
Property makeToManyProperty(const QString& key)
{
    Property property;
    property.key = key;
    property.kind = PropertyKind::ToManyUnordered;
    property.get = [](const Object& object, const Property&) -> Value {
        return ::platform::toValue((static_cast<const B&>(object).*Get)());
    };
    property.set = [](Object& object, const Property&, const Value& value) {
        (static_cast<B&>(object).*Set)(::platform::fromValue<std::vector<T*>>(value));
    };
    property.add = [](Object& object, const Property&, const Value& element) {
        (static_cast<B&>(object).*Add)(::platform::fromValue<T*>(element));
    };
    property.remove = [](Object& object, const Property&, const Value& element) {
        (static_cast<B&>(object).*Remove)(::platform::fromValue<T*>(element));
    };
    property.count = [](const Object& object, const Property&) -> std::size_t {
        return (static_cast<const B&>(object).*Get)().size();
    };
    return property;
}

} // namespace platform

// Declares an entity class's class object (an EntityClass); put it first in
// the class body, like PLATFORM_OBJECT.
#define PLATFORM_ENTITY(T, SuperT) PLATFORM_OBJECT_WITH_CLASS(T, SuperT, ::platform::EntityClass)

// Defines and registers the class object of an entity class that adds no
// properties or methods of its own.
#define PLATFORM_DEFINE_ENTITY_CLASS(T)                                                         \
    const ::platform::EntityClass& T::staticClass()                                             \
    {                                                                                           \
        static const ::platform::EntityClass cls(::platform::ClassBuilder<T>(QStringLiteral(#T)), \
                                                 &::platform::makeManagedObject<T>);            \
        return cls;                                                                             \
    }                                                                                           \
    PLATFORM_REGISTER_CLASS(T)
