#pragma once

// Run-time class objects: a name, a superclass, creation by name, a method
// table of selector names and a property table for key-value coding. A class
// whose objects are created by name, asked "is kind of", observed or reached
// through key-value coding declares its class object once:
//
//     // Person.h
//     class Person : public platform::Object {
//         PLATFORM_OBJECT(Person, platform::Object)
//     public:
//         QString name() const;
//         void setName(const QString& name);   // assignObserved(m_name, name, QStringLiteral("name"))
//         ...
//     };
//
//     // Person.cpp
//     const platform::Class& Person::staticClass()
//     {
//         static const platform::Class cls(platform::ClassBuilder<Person>("Person")
//             .factory()
//             .attribute<&Person::name, &Person::setName>("name")
//             .dependentKey("displayName", {"name", "title"})
//             .method<&Person::validate_name>("validate_name:"));
//         return cls;
//     }
//     PLATFORM_REGISTER_CLASS(Person);
//
// PLATFORM_OBJECT (Object.h) declares staticClass() and overrides
// objectClass(); a subclass that leaves it out answers its nearest declared
// ancestor's class object (and its own C++ name from className()).
//
// The property table is declared once per class and inherited; a key declared
// again replaces the superclass's entry. Accessors are member functions or
// data members; generated code may give a Property of its own instead
// (property()), with one generic accessor for many keys through Property::data.
// Lookups by key are one hash probe.
//
// Class-side virtual members (called on a class chosen at run time) live in a
// subclass of platform::Class: declare the class with
// PLATFORM_OBJECT_WITH_CLASS(Reader8, Reader, Reader8Class) and construct a
// Reader8Class in staticClass(); Class::namedAs<ReaderClass>("Reader8") then
// answers it.
//
// Registration. Every class object is a function-local static reached through
// T::staticClass(), so it is built on first use whatever the order of static
// initialisation, after its superclass (which it names through
// Super::staticClass()). Building it registers it under its name for
// Class::named(). PLATFORM_REGISTER_CLASS(T) in T's .cpp builds it before
// main() runs, so that a class nobody has touched yet can be found by name.
//
// The rule that makes that work from a static library: the linker keeps an
// object file of a static library only when something references one of its
// symbols, and a registration alone is no reference. A class that is only
// ever created by name must therefore be referenced: each area lists such
// classes in one function of its own (say `void registerReaderClasses()`,
// calling Reader8::staticClass() for each) that the program calls at start-up,
// or the program links the library whole. Test executables link their test
// files as objects, so registrations in test files always run; a test that
// looks up a library's class by name references that class or calls the
// area's registration function first.
//
// Class objects are immutable once built and may be used from any thread.

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Property.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/ValueConversion.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform {

class Class;
class Decoder;
class Encoder;

// An entry of a method table: the receiver (of the class or a subclass) and
// the arguments, as many as the selector has colons.
using Method = std::function<Value(Object& receiver, const std::vector<Value>& arguments)>;

// What a class object is built from; filled in by ClassBuilder.
class ClassDescription
{
public:
    ClassDescription(QString name, const Class* superclass, const std::type_info& type);

protected:
    friend class Class;

    struct MethodEntry {
        QString selector;
        Method function;
        std::size_t arity = 0;
    };

    QString m_name;
    const Class* m_superclass;
    const std::type_info* m_type;
    std::function<std::shared_ptr<Object>()> m_factory;
    std::vector<Property> m_properties;
    std::vector<MethodEntry> m_methods;
    std::vector<std::pair<QString, QStringList>> m_dependentKeys;
    QStringList m_manuallyNotifiedKeys;
    QStringList m_protocols;
};

class Class
{
public:
    explicit Class(const ClassDescription& description);
    virtual ~Class();
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    const QString& name() const { return m_name; }
    // Null for the root class.
    const Class* superclass() const { return m_superclass; }
    // True for the class itself and for every class below `other`.
    bool isSubclassOf(const Class& other) const;
    // The C++ type the class object describes.
    const std::type_info& typeInfo() const { return *m_type; }

    // The registered class of that name, or null.
    static const Class* named(const QString& name);
    // The registered class of that name when its class object is a C (a
    // subclass of Class with class-side members), else null.
    template <class C>
    static const C* namedAs(const QString& name)
    {
        return dynamic_cast<const C*>(named(name));
    }
    static QStringList registeredClassNames();

    // Creation through the registered factory; null when the class has none.
    bool canCreateInstance() const { return static_cast<bool>(m_factory); }
    std::shared_ptr<Object> createInstance() const;

    // Method table (inherited; a subclass's entry replaces its superclass's).
    bool instancesRespondToSelector(const QString& selector) const;
    // Calls the method registered for `selector` on `receiver`, which must be
    // of this class. An unknown selector or a wrong number of arguments throws
    // an invalid-argument exception ("-[Person frob:]: unrecognized selector
    // sent to instance 0x...").
    Value performSelector(Object& receiver, const QString& selector, const std::vector<Value>& arguments = {}) const;

    // Property table (inherited; a subclass's entry replaces its superclass's).
    const Property* propertyForKey(const QString& key) const
    {
        const auto it = m_propertyIndex.constFind(key);
        return it == m_propertyIndex.constEnd() ? nullptr : it.value();
    }
    // In declaration order, the superclass's first.
    const std::vector<const Property*>& properties() const { return m_propertyList; }

    // Protocols (abstract classes) adopted by name, the superclass's included:
    // what a check for a required protocol asks, so that its failure can name
    // the protocol.
    bool conformsToProtocol(const QString& protocolName) const { return m_protocols.contains(protocolName); }

    // Class-side members of key-value observing; subclasses of Class may
    // override them. By default they answer what the table declares
    // (dependentKey(), manualNotification()), inherited from the superclass.
    //
    // The key paths whose changes change the value of `key`: an observer of
    // "fullName" is told when "firstName" changes.
    virtual QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const;
    // False for keys whose setters tell observers themselves, so that
    // setValue() and the mutable proxies do not tell them again.
    virtual bool automaticallyNotifiesObserversForKey(const QString& key) const;

    // Class-side members of archiving (Decoder.h, Encoder.h); CodedClass
    // overrides them for a class that archives itself. By default a class is
    // not archived: decoding or encoding one of its objects fails.
    virtual bool supportsCoding() const { return false; }
    // Makes an object from the decoder (the platform's initWithCoder:). A
    // failure is told to the decoder (Decoder::failWithReason) or thrown as a
    // platform::Exception; the answer is then None.
    virtual Value makeWithCoder(Decoder& decoder) const;
    // Writes the object's contents (encodeWithCoder:); `object` is of this class.
    virtual void encodeWithCoder(const Object& object, Encoder& encoder) const;

private:
    QString m_name;
    const Class* m_superclass;
    const std::type_info* m_type;
    std::function<std::shared_ptr<Object>()> m_factory;
    std::deque<Property> m_ownProperties;  // stable addresses
    QHash<QString, const Property*> m_propertyIndex;
    std::vector<const Property*> m_propertyList;
    struct MethodSlot {
        Method function;
        std::size_t arity;
    };
    QHash<QString, MethodSlot> m_methods;
    QHash<QString, QStringList> m_dependentKeys;
    QSet<QString> m_manuallyNotifiedKeys;
    QSet<QString> m_protocols;
};

namespace detail {

template <class F>
struct MemberFunctionTraits;

#define PLATFORM_MEMBER_FUNCTION_TRAITS(qualifiers)                            \
    template <class C, class R, class... A>                                    \
    struct MemberFunctionTraits<R (C::*)(A...) qualifiers> {                   \
        using ClassType = C;                                                   \
        using Result = R;                                                      \
        using Arguments = std::tuple<std::remove_cvref_t<A>...>;               \
        static constexpr std::size_t arity = sizeof...(A);                     \
    };
PLATFORM_MEMBER_FUNCTION_TRAITS()
PLATFORM_MEMBER_FUNCTION_TRAITS(const)
PLATFORM_MEMBER_FUNCTION_TRAITS(noexcept)
PLATFORM_MEMBER_FUNCTION_TRAITS(const noexcept)
#undef PLATFORM_MEMBER_FUNCTION_TRAITS

template <class F>
struct MemberDataTraits;

template <class C, class M>
struct MemberDataTraits<M C::*> {
    using ClassType = C;
    using Type = M;
};

template <class F, bool IsData = std::is_member_object_pointer_v<F>>
struct MemberOwner {
    using Type = typename MemberFunctionTraits<F>::ClassType;
};

template <class F>
struct MemberOwner<F, true> {
    using Type = typename MemberDataTraits<F>::ClassType;
};

// The class a member pointer belongs to.
template <auto F>
using MemberClass = typename MemberOwner<decltype(F)>::Type;

template <auto F, std::size_t I>
using ArgumentType = std::tuple_element_t<I, typename MemberFunctionTraits<decltype(F)>::Arguments>;

template <auto Getter>
Value getProperty(const Object& object, const Property&)
{
    using C = MemberClass<Getter>;
    if constexpr (std::is_member_object_pointer_v<decltype(Getter)>)
        return ::platform::toValue(static_cast<const C&>(object).*Getter);
    else
        return ::platform::toValue((static_cast<const C&>(object).*Getter)());
}

template <auto Setter>
void setProperty(Object& object, const Property&, const Value& value)
{
    using C = MemberClass<Setter>;
    if constexpr (std::is_member_object_pointer_v<decltype(Setter)>) {
        using M = typename MemberDataTraits<decltype(Setter)>::Type;
        static_cast<C&>(object).*Setter = ::platform::fromValue<M>(value);
    } else {
        static_assert(MemberFunctionTraits<decltype(Setter)>::arity == 1, "a setter takes one argument");
        (static_cast<C&>(object).*Setter)(::platform::fromValue<ArgumentType<Setter, 0>>(value));
    }
}

template <auto Setter>
constexpr bool setterIsScalar()
{
    if constexpr (std::is_member_object_pointer_v<decltype(Setter)>)
        return ValueConversion<std::remove_cvref_t<typename MemberDataTraits<decltype(Setter)>::Type>>::isScalar;
    else
        return ValueConversion<ArgumentType<Setter, 0>>::isScalar;
}

template <auto Count>
std::size_t countOf(const Object& object, const Property&)
{
    return static_cast<std::size_t>((static_cast<const MemberClass<Count>&>(object).*Count)());
}

template <auto ObjectAt>
Value objectAt(const Object& object, const Property&, std::size_t index)
{
    return ::platform::toValue((static_cast<const MemberClass<ObjectAt>&>(object).*ObjectAt)(index));
}

template <auto Insert>
void insertAt(Object& object, const Property&, const Value& element, std::size_t index)
{
    (static_cast<MemberClass<Insert>&>(object).*Insert)(::platform::fromValue<ArgumentType<Insert, 0>>(element), index);
}

template <auto RemoveAt>
void removeAt(Object& object, const Property&, std::size_t index)
{
    (static_cast<MemberClass<RemoveAt>&>(object).*RemoveAt)(index);
}

template <auto Replace>
void replaceAt(Object& object, const Property&, std::size_t index, const Value& element)
{
    (static_cast<MemberClass<Replace>&>(object).*Replace)(index, ::platform::fromValue<ArgumentType<Replace, 1>>(element));
}

template <auto Member>
void memberAccess(Object& object, const Property&, const Value& element)
{
    (static_cast<MemberClass<Member>&>(object).*Member)(::platform::fromValue<ArgumentType<Member, 0>>(element));
}

template <auto M, std::size_t... I>
Value invokeMethod(Object& object, const std::vector<Value>& arguments, std::index_sequence<I...>)
{
    using Traits = MemberFunctionTraits<decltype(M)>;
    auto& receiver = static_cast<MemberClass<M>&>(object);
    if constexpr (std::is_void_v<typename Traits::Result>) {
        (receiver.*M)(::platform::fromValue<ArgumentType<M, I>>(arguments[I])...);
        return Value();
    } else {
        return ::platform::toValue((receiver.*M)(::platform::fromValue<ArgumentType<M, I>>(arguments[I])...));
    }
}

template <auto M>
Value callMethod(Object& object, const std::vector<Value>& arguments)
{
    return invokeMethod<M>(object, arguments, std::make_index_sequence<MemberFunctionTraits<decltype(M)>::arity>{});
}

std::size_t selectorArity(const QString& selector);

} // namespace detail

// Fills a ClassDescription for T. Accessors are given as member pointers:
// member functions (getters `R f() const`, setters `void f(A)`) or data
// members, read and assigned directly.
template <class T>
class ClassBuilder : public ClassDescription
{
public:
    explicit ClassBuilder(QString name)
        : ClassDescription(std::move(name), superclassOf(), typeid(T))
    {
    }

    // Instances made with std::make_shared<T>().
    ClassBuilder& factory()
    {
        m_factory = [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); };
        return *this;
    }
    ClassBuilder& factory(std::function<std::shared_ptr<Object>()> make)
    {
        m_factory = std::move(make);
        return *this;
    }

    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& attribute(const QString& key)
    {
        return typed<Getter, Setter>(key, PropertyKind::Attribute);
    }
    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& toOne(const QString& key)
    {
        return typed<Getter, Setter>(key, PropertyKind::ToOne);
    }
    // The getter answers the whole collection (a std::vector, a ValueArray, ...);
    // it may be nullptr when arrayAccessors() follow.
    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& orderedToMany(const QString& key)
    {
        return typed<Getter, Setter>(key, PropertyKind::ToManyOrdered);
    }
    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& unorderedToMany(const QString& key)
    {
        return typed<Getter, Setter>(key, PropertyKind::ToManyUnordered);
    }

    // Indexed accessors of the ordered to-many key declared last:
    // count() const, objectAt(std::size_t) const, insert(E, std::size_t),
    // removeAt(std::size_t) and optionally replace(std::size_t, E).
    template <auto Count, auto ObjectAt, auto Insert, auto RemoveAt, auto Replace = nullptr>
    ClassBuilder& arrayAccessors()
    {
        Property& property = lastProperty();
        PLATFORM_ASSERT(property.kind == PropertyKind::ToManyOrdered);
        property.count = &detail::countOf<Count>;
        property.objectAt = &detail::objectAt<ObjectAt>;
        property.insert = &detail::insertAt<Insert>;
        property.removeAt = &detail::removeAt<RemoveAt>;
        if constexpr (!std::is_null_pointer_v<decltype(Replace)>)
            property.replace = &detail::replaceAt<Replace>;
        return *this;
    }

    // Member accessors of the unordered to-many key declared last: add(E) and
    // remove(E), each for one element; optionally count() const.
    template <auto Add, auto Remove, auto Count = nullptr>
    ClassBuilder& setAccessors()
    {
        Property& property = lastProperty();
        PLATFORM_ASSERT(property.kind == PropertyKind::ToManyUnordered);
        property.add = &detail::memberAccess<Add>;
        property.remove = &detail::memberAccess<Remove>;
        if constexpr (!std::is_null_pointer_v<decltype(Count)>)
            property.count = &detail::countOf<Count>;
        return *this;
    }

    // A property with accessors of one's own (generic storage, generated code).
    ClassBuilder& property(Property property)
    {
        m_properties.push_back(std::move(property));
        return *this;
    }

    // A method taking as many arguments as the selector has colons.
    template <auto M>
    ClassBuilder& method(const QString& selector)
    {
        constexpr std::size_t arity = detail::MemberFunctionTraits<decltype(M)>::arity;
        PLATFORM_ASSERT(detail::selectorArity(selector) == arity);
        m_methods.push_back({selector, &detail::callMethod<M>, arity});
        return *this;
    }
    ClassBuilder& method(const QString& selector, Method function)
    {
        m_methods.push_back({selector, std::move(function), detail::selectorArity(selector)});
        return *this;
    }

    // keyPathsForValuesAffectingValueForKey(key) answers these key paths.
    ClassBuilder& dependentKey(const QString& key, QStringList affectingKeyPaths)
    {
        m_dependentKeys.emplace_back(key, std::move(affectingKeyPaths));
        return *this;
    }
    // automaticallyNotifiesObserversForKey(key) answers false.
    ClassBuilder& manualNotification(const QString& key)
    {
        m_manuallyNotifiedKeys += key;
        return *this;
    }
    // The class adopts the protocol of that name (inherited by subclasses).
    ClassBuilder& adoptsProtocol(const QString& protocolName)
    {
        m_protocols += protocolName;
        return *this;
    }

private:
    static const Class* superclassOf()
    {
        if constexpr (std::is_same_v<T, Object>)
            return nullptr;
        else
            return &T::Super::staticClass();
    }

    Property& lastProperty()
    {
        PLATFORM_ASSERT(!m_properties.empty());
        return m_properties.back();
    }

    template <auto Getter, auto Setter>
    ClassBuilder& typed(const QString& key, PropertyKind kind)
    {
        Property property;
        property.key = key;
        property.kind = kind;
        if constexpr (!std::is_null_pointer_v<decltype(Getter)>)
            property.get = &detail::getProperty<Getter>;
        if constexpr (!std::is_null_pointer_v<decltype(Setter)>) {
            property.set = &detail::setProperty<Setter>;
            property.scalar = detail::setterIsScalar<Setter>();
        }
        m_properties.push_back(std::move(property));
        return *this;
    }
};

} // namespace platform

#define PLATFORM_CLASS_CONCAT_(a, b) a##b
#define PLATFORM_CLASS_CONCAT(a, b) PLATFORM_CLASS_CONCAT_(a, b)

// Builds and registers T's class object before main() when T's object file is
// linked (see the rule at the top of this file).
#define PLATFORM_REGISTER_CLASS(T)                                                             \
    [[maybe_unused]] static const ::platform::Class& PLATFORM_CLASS_CONCAT(                    \
        platformClassRegistration_, __COUNTER__) = T::staticClass()
