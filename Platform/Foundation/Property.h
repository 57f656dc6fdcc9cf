#pragma once

// One key of a class's property table: how key-value coding reads and writes
// it. Tables are declared once per class (ClassDescription in Class.h) and
// inherited; the object-store generator emits them for entities.
//
// Accessors are plain function pointers so that a lookup costs one hash probe
// and one indirect call. Each receives the Property itself, so that one generic
// accessor can serve many keys through `data` (an attribute's index, say).
// Typed accessors are made from member functions by ClassDescription.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

namespace platform {

class Object;

enum class PropertyKind : std::uint8_t {
    Attribute,        // a value
    ToOne,            // a reference to one object
    ToManyOrdered,    // answers an array
    ToManyUnordered,  // answers a set
};

struct Property {
    using Getter = Value (*)(const Object& object, const Property& property);
    using Setter = void (*)(Object& object, const Property& property, const Value& value);
    // Ordered to-many accessors.
    using CountAccessor = std::size_t (*)(const Object& object, const Property& property);
    using ObjectAtAccessor = Value (*)(const Object& object, const Property& property, std::size_t index);
    using InsertAccessor = void (*)(Object& object, const Property& property, const Value& element, std::size_t index);
    using RemoveAtAccessor = void (*)(Object& object, const Property& property, std::size_t index);
    using ReplaceAccessor = void (*)(Object& object, const Property& property, std::size_t index, const Value& element);
    // Unordered to-many accessors.
    using MemberAccessor = void (*)(Object& object, const Property& property, const Value& element);

    QString key;
    PropertyKind kind = PropertyKind::Attribute;
    // The setter's type cannot hold None (numbers, booleans, dates): setting
    // None or null goes to setNilValueForKey() instead.
    bool scalar = false;
    // Free for generic accessors.
    std::uintptr_t data = 0;

    Getter get = nullptr;
    Setter set = nullptr;  // null: read-only

    // Optional; when absent, mutable proxies read the whole collection, change
    // it and set it back.
    CountAccessor count = nullptr;
    ObjectAtAccessor objectAt = nullptr;
    InsertAccessor insert = nullptr;
    RemoveAtAccessor removeAt = nullptr;
    ReplaceAccessor replace = nullptr;
    MemberAccessor add = nullptr;
    MemberAccessor remove = nullptr;

    bool isToMany() const { return kind == PropertyKind::ToManyOrdered || kind == PropertyKind::ToManyUnordered; }
    bool hasArrayAccessors() const { return insert && removeAt; }
    bool hasSetAccessors() const { return add && remove; }
};

} // namespace platform
