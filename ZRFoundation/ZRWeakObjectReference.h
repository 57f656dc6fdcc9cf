#pragma once

// Refers to a platform::Object without keeping it alive, and tells whether it
// is still there: for shared objects through their weak pointer, for objects
// owned otherwise (managed objects, members) through a marker kept with the
// object and released when it goes. The observation additions hold observed
// objects and managers' targets this way, so that a registration whose object
// has gone ends quietly instead of dangling.
//
// Any thread; an object that is not shared belongs to one thread at a time,
// and lock() does not keep it from going on another.

#include <memory>

namespace platform {
class Object;
}

class ZRWeakObjectReference
{
public:
    ZRWeakObjectReference() = default;
    explicit ZRWeakObjectReference(platform::Object& object);

    // The object while it is there; `owner` keeps a shared one alive as long
    // as the Strong lives.
    struct Strong {
        platform::Object* object = nullptr;
        std::shared_ptr<platform::Object> owner;
        explicit operator bool() const { return object != nullptr; }
    };
    Strong lock() const;

    bool isAlive() const;
    // Whether this refers to `object` and it is still there (a new object at
    // the address of one that went is another object).
    bool refersTo(const platform::Object& object) const;
    // Both still there and the same object.
    bool isSameObject(const ZRWeakObjectReference& other) const;
    // Where the object was, for descriptions; null for an empty reference.
    const void* address() const { return m_object; }

    void reset();

private:
    platform::Object* m_object = nullptr;
    bool m_shared = false;
    std::weak_ptr<platform::Object> m_owner;  // shared objects
    std::weak_ptr<void> m_marker;             // the others
};
