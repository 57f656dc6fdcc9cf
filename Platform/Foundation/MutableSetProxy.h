#pragma once

// A changeable view of an object's unordered to-many key
// (Object::mutableSetValueForKey). Changes go through the key's add/remove
// accessors when the property table has them, else the proxy reads the whole
// set, changes it and sets it back; either way observers of the key hear one
// insertion (the objects added) or removal (the objects removed), without
// indexes; setSet() is a setting. A setter that notifies by itself inside such
// a change is not heard twice.
//
// The proxy refers to the object without owning it. Same threading rules as
// the object's own accessors.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>

namespace platform {

struct Property;

class MutableSetProxy
{
public:
    MutableSetProxy(Object& object, QString key);

    Object& object() const { return *m_object; }
    const QString& key() const { return m_key; }

    std::size_t count() const;
    ValueSet set() const;
    bool containsObject(const Value& element) const;

    void addObject(const Value& element);
    void addObjects(const ValueSet& elements);
    void removeObject(const Value& element);
    void removeObjects(const ValueSet& elements);
    // Keeps only the elements that are also in `elements`.
    void intersectSet(const ValueSet& elements);
    void removeAllObjects();
    void setSet(const ValueSet& elements);

private:
    void change(SetMutationKind mutation, const ValueSet& elements);
    void apply(SetMutationKind mutation, const ValueSet& elements);

    Object* m_object;
    QString m_key;
    const Property* m_property;
};

} // namespace platform
