#include "ZRFoundation/ZRWeakObjectReference.h"

#include "Platform/Foundation/Object.h"

#include <mutex>

namespace {

const char markerKey = 0;

// Made once per object; the mutex makes "find or attach" one step.
std::shared_ptr<void> marker(platform::Object& object)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::shared_ptr<void> existing = platform::associatedValue(object, &markerKey);
    if (existing)
        return existing;
    auto fresh = std::make_shared<char>(0);
    platform::setAssociatedValue(object, &markerKey, fresh);
    return fresh;
}

} // namespace

ZRWeakObjectReference::ZRWeakObjectReference(platform::Object& object) : m_object(&object)
{
    std::weak_ptr<platform::Object> owner = object.weak_from_this();
    const std::weak_ptr<platform::Object> none;
    // An object made by a shared_ptr has an owner even once it expired.
    m_shared = owner.owner_before(none) || none.owner_before(owner);
    if (m_shared)
        m_owner = std::move(owner);
    else
        m_marker = marker(object);
}

ZRWeakObjectReference::Strong ZRWeakObjectReference::lock() const
{
    Strong strong;
    if (!m_object)
        return strong;
    if (m_shared) {
        strong.owner = m_owner.lock();
        if (!strong.owner)
            return strong;
    } else if (m_marker.expired()) {
        return strong;
    }
    strong.object = m_object;
    return strong;
}

bool ZRWeakObjectReference::isAlive() const
{
    if (!m_object)
        return false;
    return m_shared ? !m_owner.expired() : !m_marker.expired();
}

bool ZRWeakObjectReference::refersTo(const platform::Object& object) const
{
    return m_object == &object && isAlive();
}

bool ZRWeakObjectReference::isSameObject(const ZRWeakObjectReference& other) const
{
    return m_object == other.m_object && isAlive() && other.isAlive();
}

void ZRWeakObjectReference::reset()
{
    *this = ZRWeakObjectReference();
}
