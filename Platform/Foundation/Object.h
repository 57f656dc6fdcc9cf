#pragma once

// Root of the program's reference-typed classes: what a platform::Value can
// refer to, what describes itself in logs, and what can be observed.
//
// - Run-time class (Class.h): objectClass(), isKindOfClass(), the method table
//   through respondsToSelector()/performSelector().
// - Key-value coding (KeyValueCoding.h): valueForKey()/setValue() through the
//   class's property table, key paths with collection operators, mutable
//   to-many proxies.
// - Key-value observing (KeyValueObserving.h): platform::observe(), and the
//   change notices that setters send with assignObserved() or
//   willChangeValueForKey()/didChangeValueForKey(). An object nobody has
//   observed pays one test of a null pointer per notice.
//
// Objects are shared (std::shared_ptr) or owned by a container of their own
// (managed objects by their context) and used through plain pointers; both
// kinds can be observed, and observations end quietly when the object goes.

#include <QtCore/QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

class QLocale;

namespace platform {

class Class;
struct Property;
class Value;
class ValueSet;
class KeyValueChangeScope;
class MutableArrayProxy;
class MutableSetProxy;

// What happened to an observed value (the platform's numbering).
enum class KeyValueChangeKind : std::uint8_t { Setting = 1, Insertion = 2, Removal = 3, Replacement = 4 };

// How an unordered to-many value changes: add objects, remove objects, keep
// only the given objects, or replace the whole set.
enum class SetMutationKind : std::uint8_t { Union = 1, Minus = 2, Intersect = 3, Set = 4 };

namespace detail {
class ObservationCore;
class ChangeScope;
struct ObjectAccess;
} // namespace detail

class Object : public std::enable_shared_from_this<Object>
{
public:
    using Super = void;

    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // ---- run-time class

    // The root class, "Object".
    static const Class& staticClass();
    // The class object of the most derived class that declares one
    // (PLATFORM_OBJECT); the root class when none does.
    virtual const Class& objectClass() const;
    bool isKindOfClass(const Class& cls) const;
    bool isMemberOfClass(const Class& cls) const;
    // Whether the class's method table has the selector ("validate_name:").
    bool respondsToSelector(const QString& selector) const;
    // Calls the method registered for the selector; see Class::performSelector.
    // (Two overloads rather than a defaulted argument: Value is incomplete here.)
    Value performSelector(const QString& selector);
    Value performSelector(const QString& selector, const std::vector<Value>& arguments);

    // The class name as the program spells it ("ZRError", "VLPhoto"); the
    // platform's own classes drop their namespace ("Error"). The class
    // object's name when the object's own class declares one, else the C++
    // type's name.
    virtual QString className() const;

    // "<ClassName: 0x7f...>": class name and address.
    QString shortDescription() const;
    virtual QString description() const;
    // The description at nesting level `indent`, for classes that lay out
    // nested descriptions themselves (describesItselfWithIndent() true). Inside
    // a container, other objects appear as their quoted plain description.
    virtual QString descriptionWithLocale(const QLocale* locale, unsigned indent) const;
    virtual bool describesItselfWithIndent() const { return false; }

    // Identity unless a class defines value equality; hash agrees with isEqual.
    virtual bool isEqual(const Object& other) const;
    virtual std::size_t hash() const;

    // ---- key-value coding (KeyValueCoding.cpp)

    // The property's value; to-many keys answer arrays (ordered) or sets.
    // Keys without a property go to valueForUndefinedKey().
    virtual Value valueForKey(const QString& key) const;
    // Sets through the property's setter, telling observers unless the class
    // notifies for that key itself. None or null on a scalar property goes to
    // setNilValueForKey(); keys without a setter to setValueForUndefinedKey().
    virtual void setValue(const Value& value, const QString& key);
    // What Object's own setValue() does, with the key's property looked up
    // already: `property` is what objectClass().propertyForKey(key) answers
    // (null when it answers none). For setting one key on many objects of a
    // class without a lookup each time.
    void setValueWithProperty(const Value& value, const QString& key, const Property* property);
    // "owner.name", "photos.@count", "photos.@sum.size": each component is
    // taken from the value before it (objects, dictionaries, and element by
    // element in arrays and sets); collection operators apply to the
    // collection before them.
    Value valueForKeyPath(const QString& keyPath) const;
    // Sets the last component on the object the rest leads to (on each object,
    // when it leads to an array or set); a dictionary on the way is changed
    // and set back. Nothing happens when the path runs into no value.
    void setValueForKeyPath(const Value& value, const QString& keyPath);
    // Proxies whose changes go through the key's to-many accessors (or the
    // whole value when there are none) and tell observers with kind and indexes.
    MutableArrayProxy mutableArrayValueForKey(const QString& key);
    MutableSetProxy mutableSetValueForKey(const QString& key);

    // Hooks; the defaults throw "NSUnknownKeyException" ("[<Person 0x...>
    // valueForUndefinedKey:]: this class is not key value coding-compliant for
    // the key name.") and an invalid-argument exception for setNilValueForKey.
    virtual Value valueForUndefinedKey(const QString& key) const;
    virtual void setValueForUndefinedKey(const Value& value, const QString& key);
    virtual void setNilValueForKey(const QString& key);

    // ---- key-value observing (KeyValueObserving.cpp)

    // True once the object has been observed. A hint: observers may come and
    // go on other threads at any time.
    bool hasObservationInfo() const { return m_observation.load(std::memory_order_acquire) != nullptr; }

    // Manual notification around a change of the value of `key`; pairs nest.
    void willChangeValueForKey(const QString& key)
    {
        if (hasObservationInfo())
            willChangeSlow(key, KeyValueChangeKind::Setting, nullptr, nullptr, false);
    }
    void didChangeValueForKey(const QString& key)
    {
        if (hasObservationInfo())
            didChangeSlow(key);
    }
    // Around a change of an ordered to-many value: insertion, removal or
    // replacement at `indexes` (ascending; insertion indexes are positions in
    // the new array).
    void willChange(KeyValueChangeKind kind, const std::vector<std::size_t>& indexes, const QString& key)
    {
        if (hasObservationInfo())
            willChangeSlow(key, kind, &indexes, nullptr, false);
    }
    void didChange(KeyValueChangeKind, const std::vector<std::size_t>&, const QString& key)
    {
        if (hasObservationInfo())
            didChangeSlow(key);
    }
    // Around a change of an unordered to-many value.
    void willChangeValueForKey(const QString& key, SetMutationKind mutation, const ValueSet& objects);
    void didChangeValueForKey(const QString& key, SetMutationKind, const ValueSet&)
    {
        if (hasObservationInfo())
            didChangeSlow(key);
    }

protected:
    // For setters: assigns and tells observers of `key`, costing one test of a
    // null pointer when the object has never been observed (a will/did pair
    // costs two):
    //     void setName(const QString& v) { assignObserved(m_name, v, QStringLiteral("name")); }
    // When the assignment throws, observers hear nothing after the prior notice.
    template <class Member, class V>
    void assignObserved(Member& member, V&& value, const QString& key);

    // Ends every observation of this object at once, as its destruction does.
    // A class whose destructor changes other observed objects calls it first,
    // so that no observer reaches this object while it is half destroyed.
    void endObservations();

private:
    friend struct detail::ObjectAccess;
    friend class detail::ChangeScope;
    friend class MutableArrayProxy;
    friend class MutableSetProxy;

    void willChangeSlow(const QString& key, KeyValueChangeKind kind, const std::vector<std::size_t>* indexes,
                        const ValueSet* setObjects, bool automatic, SetMutationKind mutation = SetMutationKind::Set);
    void didChangeSlow(const QString& key);
    // Drops the pending notice of `key` without telling anyone (the change threw).
    void abandonChange(const QString& key);

    // Null until the object is first observed.
    std::atomic<detail::ObservationCore*> m_observation{nullptr};
};

// The address in the platform's "%p" form: "0x" and lower-case hexadecimal.
QString addressString(const void* pointer);

// The demangled name of a dynamic type with any "platform::" prefix removed.
QString demangledClassName(const std::type_info& type);

// Values kept with an object on behalf of code that needs state per object
// (an observation table, tokens an owner keeps alive). `key` is an address of
// the caller's own (of a static). The values are released when the object
// goes, right after its observations end, or when replaced; a null value
// removes the entry. Setting creates the object's observation record (as
// observing does); reading never does. Any thread, while the object lives.
void setAssociatedValue(Object& object, const void* key, std::shared_ptr<void> value);
std::shared_ptr<void> associatedValue(const Object& object, const void* key);

namespace detail {

// A pending change notice that ends with the scope: told to observers when the
// scope ends normally, dropped when it ends by an exception.
class ChangeScope
{
public:
    ChangeScope(Object& object, QString key, bool automatic)
        : m_object(object)
        , m_key(std::move(key))
        , m_exceptions(std::uncaught_exceptions())
    {
        m_object.willChangeSlow(m_key, KeyValueChangeKind::Setting, nullptr, nullptr, automatic);
    }
    ~ChangeScope()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_object.abandonChange(m_key);
        else
            m_object.didChangeSlow(m_key);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    Object& m_object;
    QString m_key;
    int m_exceptions;
};

} // namespace detail

// For setters that do more than one assignment: tells observers of `key`
// around the scope, testing once whether the object is observed.
//     void setAlbum(Album* a) { KeyValueChangeScope change(*this, QStringLiteral("album")); m_album = a; m_albumID = a->id(); }
class KeyValueChangeScope
{
public:
    KeyValueChangeScope(Object& object, const QString& key)
    {
        if (Q_UNLIKELY(object.hasObservationInfo()))
            m_scope = new (m_storage) detail::ChangeScope(object, key, false);
    }
    ~KeyValueChangeScope()
    {
        if (Q_UNLIKELY(m_scope != nullptr))
            m_scope->~ChangeScope();
    }
    KeyValueChangeScope(const KeyValueChangeScope&) = delete;
    KeyValueChangeScope& operator=(const KeyValueChangeScope&) = delete;

private:
    // Built only when the object is observed, so that the unobserved case
    // costs one test here and one on a local in the destructor.
    detail::ChangeScope* m_scope = nullptr;
    alignas(detail::ChangeScope) unsigned char m_storage[sizeof(detail::ChangeScope)];
};

template <class Member, class V>
void Object::assignObserved(Member& member, V&& value, const QString& key)
{
    if (Q_LIKELY(!hasObservationInfo())) {
        member = std::forward<V>(value);
        return;
    }
    detail::ChangeScope scope(*this, key, false);
    member = std::forward<V>(value);
}

} // namespace platform

// Declares a class's class object; put it first in the class body (it leaves
// the access private).
#define PLATFORM_OBJECT(T, SuperT)                                                             \
public:                                                                                        \
    using Super = SuperT;                                                                      \
    static const ::platform::Class& staticClass();                                             \
    const ::platform::Class& objectClass() const override { return T::staticClass(); }        \
                                                                                               \
private:

// The same for a class whose class object is a ClassT (class-side virtual members).
#define PLATFORM_OBJECT_WITH_CLASS(T, SuperT, ClassT)                                          \
public:                                                                                        \
    using Super = SuperT;                                                                      \
    static const ClassT& staticClass();                                                        \
    const ::platform::Class& objectClass() const override { return T::staticClass(); }        \
                                                                                               \
private:
