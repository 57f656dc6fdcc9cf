#include "Platform/Foundation/MutableSetProxy.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Property.h"
#include "Platform/Foundation/ValueConversion.h"

namespace platform {

MutableSetProxy::MutableSetProxy(Object& object, QString key)
    : m_object(&object)
    , m_key(std::move(key))
    , m_property(object.objectClass().propertyForKey(m_key))
{
    if (m_property && m_property->kind == PropertyKind::ToManyOrdered) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("-[%1 mutableSetValueForKey:]: %2 is an ordered to-many key")
                            .arg(object.className(), m_key));
    }
}

std::size_t MutableSetProxy::count() const
{
    if (m_property && m_property->count)
        return m_property->count(*m_object, *m_property);
    return m_object->valueForKey(m_key).count();
}

ValueSet MutableSetProxy::set() const
{
    return fromValue<ValueSet>(m_object->valueForKey(m_key));
}

bool MutableSetProxy::containsObject(const Value& element) const
{
    return set().contains(element);
}

void MutableSetProxy::addObject(const Value& element)
{
    change(SetMutationKind::Union, ValueSet{element});
}

void MutableSetProxy::addObjects(const ValueSet& elements)
{
    change(SetMutationKind::Union, elements);
}

void MutableSetProxy::removeObject(const Value& element)
{
    change(SetMutationKind::Minus, ValueSet{element});
}

void MutableSetProxy::removeObjects(const ValueSet& elements)
{
    change(SetMutationKind::Minus, elements);
}

void MutableSetProxy::intersectSet(const ValueSet& elements)
{
    change(SetMutationKind::Intersect, elements);
}

void MutableSetProxy::removeAllObjects()
{
    change(SetMutationKind::Intersect, ValueSet());
}

void MutableSetProxy::setSet(const ValueSet& elements)
{
    change(SetMutationKind::Set, elements);
}

void MutableSetProxy::change(SetMutationKind mutation, const ValueSet& elements)
{
    if (!m_object->hasObservationInfo() || !m_object->objectClass().automaticallyNotifiesObserversForKey(m_key)) {
        apply(mutation, elements);
        return;
    }
    m_object->willChangeSlow(m_key, KeyValueChangeKind::Setting, nullptr, &elements, true, mutation);
    try {
        apply(mutation, elements);
    } catch (...) {
        m_object->abandonChange(m_key);
        throw;
    }
    m_object->didChangeSlow(m_key);
}

void MutableSetProxy::apply(SetMutationKind mutation, const ValueSet& elements)
{
    const ValueSet current = set();
    ValueSet toAdd;
    ValueSet toRemove;
    switch (mutation) {
    case SetMutationKind::Union:
        for (const Value& element : elements) {
            if (!current.contains(element))
                toAdd.insert(element);
        }
        break;
    case SetMutationKind::Minus:
        for (const Value& element : elements) {
            if (current.contains(element))
                toRemove.insert(element);
        }
        break;
    case SetMutationKind::Intersect:
        for (const Value& element : current) {
            if (!elements.contains(element))
                toRemove.insert(element);
        }
        break;
    case SetMutationKind::Set:
        for (const Value& element : current) {
            if (!elements.contains(element))
                toRemove.insert(element);
        }
        for (const Value& element : elements) {
            if (!current.contains(element))
                toAdd.insert(element);
        }
        break;
    }
    if (m_property && m_property->add && m_property->remove) {
        for (const Value& element : toRemove)
            m_property->remove(*m_object, *m_property, element);
        for (const Value& element : toAdd)
            m_property->add(*m_object, *m_property, element);
        return;
    }
    if (toAdd.empty() && toRemove.empty())
        return;
    ValueSet result;
    for (const Value& element : current) {
        if (!toRemove.contains(element))
            result.insert(element);
    }
    for (const Value& element : toAdd)
        result.insert(element);
    m_object->setValue(Value(std::move(result)), m_key);
}

} // namespace platform
