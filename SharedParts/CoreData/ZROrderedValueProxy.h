#pragma once

// An editable array view of an ordered to-many relationship of a
// ZROrderedManagedObject. It keeps no copy of the elements, so it always
// shows the container's current state; every edit goes through the
// container's primitive edits.

#include <QtCore/QString>

#include <cstddef>
#include <vector>

namespace platform {
class ManagedObject;
}
class ZROrderedManagedObject;

class ZROrderedValueProxy
{
public:
    ZROrderedValueProxy(ZROrderedManagedObject* container, const QString& key);
    static ZROrderedValueProxy orderedValueProxyWithContainer(ZROrderedManagedObject* container, const QString& key)
    {
        return ZROrderedValueProxy(container, key);
    }

    ZROrderedManagedObject* container() const { return m_container; }
    const QString& key() const { return m_key; }

    std::size_t count() const;
    platform::ManagedObject* objectAtIndex(std::size_t index) const;
    void addObject(platform::ManagedObject* object);
    void insertObject(platform::ManagedObject* object, std::size_t index);
    void removeLastObject();
    void removeObjectAtIndex(std::size_t index);
    void replaceObjectAtIndex(std::size_t index, platform::ManagedObject* object);
    // Removes the object wherever it stands; nothing when it is not there.
    void removeObject(platform::ManagedObject* object);

    // Every element, in order.
    std::vector<platform::ManagedObject*> toVector() const;

private:
    ZROrderedManagedObject* m_container;
    QString m_key;
};
