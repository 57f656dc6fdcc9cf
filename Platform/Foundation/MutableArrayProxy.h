#pragma once

// A changeable view of an object's ordered to-many key
// (Object::mutableArrayValueForKey). Changes go through the key's indexed
// accessors when the property table has them, else the proxy reads the whole
// array, changes it and sets it back; either way observers of the key hear one
// insertion, removal or replacement with its indexes. A setter that notifies
// by itself inside such a change is not heard twice.
//
// The proxy refers to the object without owning it. Same threading rules as
// the object's own accessors.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <vector>

namespace platform {

struct Property;

class MutableArrayProxy
{
public:
    MutableArrayProxy(Object& object, QString key);

    Object& object() const { return *m_object; }
    const QString& key() const { return m_key; }

    std::size_t count() const;
    // Out of range throws a range exception.
    Value objectAtIndex(std::size_t index) const;
    ValueArray array() const;

    void addObject(const Value& element);
    void insertObject(const Value& element, std::size_t index);
    // The elements land at `indexes` (ascending) of the resulting array.
    void insertObjects(const ValueArray& elements, const std::vector<std::size_t>& indexes);
    void removeObjectAtIndex(std::size_t index);
    // `indexes` ascending, each below count().
    void removeObjectsAtIndexes(const std::vector<std::size_t>& indexes);
    void removeLastObject();
    // Removes every element equal to `element`; nothing when there is none.
    void removeObject(const Value& element);
    void removeAllObjects();
    void replaceObjectAtIndex(std::size_t index, const Value& element);

private:
    template <class Apply>
    void change(KeyValueChangeKind kind, const std::vector<std::size_t>& indexes, Apply apply);
    void checkIndexes(const std::vector<std::size_t>& indexes, std::size_t limit, const char* selector) const;

    Object* m_object;
    QString m_key;
    const Property* m_property;
};

} // namespace platform
