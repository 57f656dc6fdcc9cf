#include "SharedParts/CoreData/ZROrderedValueProxy.h"

#include "Platform/Foundation/Exception.h"
#include "SharedParts/CoreData/ZROrderedManagedObject.h"

ZROrderedValueProxy::ZROrderedValueProxy(ZROrderedManagedObject* container, const QString& key)
    : m_container(container)
    , m_key(key)
{
    PLATFORM_ASSERT(container);
}

std::size_t ZROrderedValueProxy::count() const
{
    return m_container->countOfOrderedValueForKey(m_key);
}

platform::ManagedObject* ZROrderedValueProxy::objectAtIndex(std::size_t index) const
{
    return m_container->objectInOrderedValueForKeyAtIndex(m_key, index);
}

void ZROrderedValueProxy::addObject(platform::ManagedObject* object)
{
    insertObject(object, count());
}

void ZROrderedValueProxy::insertObject(platform::ManagedObject* object, std::size_t index)
{
    m_container->insertObjectInOrderedValueForKeyAtIndex(object, m_key, index);
}

void ZROrderedValueProxy::removeLastObject()
{
    const std::size_t n = count();
    if (n == 0)
        platform::Exception::raise(platform::Exception::RangeError, QStringLiteral("removeLastObject of an empty array"));
    removeObjectAtIndex(n - 1);
}

void ZROrderedValueProxy::removeObjectAtIndex(std::size_t index)
{
    m_container->removeObjectFromOrderedValueForKey(m_key, index);
}

void ZROrderedValueProxy::replaceObjectAtIndex(std::size_t index, platform::ManagedObject* object)
{
    m_container->replaceObjectInOrderedValueForKey(m_key, index, object);
}

void ZROrderedValueProxy::removeObject(platform::ManagedObject* object)
{
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        if (objectAtIndex(i) == object) {
            removeObjectAtIndex(i);
            return;
        }
    }
}

std::vector<platform::ManagedObject*> ZROrderedValueProxy::toVector() const
{
    std::vector<platform::ManagedObject*> objects;
    const std::size_t n = count();
    objects.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        objects.push_back(objectAtIndex(i));
    return objects;
}
