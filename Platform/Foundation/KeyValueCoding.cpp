#include "Platform/Foundation/KeyValueCoding.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/MutableSetProxy.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/ValueConversion.h"

namespace platform {

const QString UnknownKeyException = QStringLiteral("NSUnknownKeyException");
const QString UnknownKeyUserInfoKey = QStringLiteral("NSUnknownUserInfoKey");

namespace {

const QString SelfKey = QStringLiteral("self");
const QString CountOperator = QStringLiteral("@count");

[[noreturn]] void throwUnknownKey(const QString& receiver, const char* selector, const QString& key)
{
    throw Exception(UnknownKeyException,
                    QStringLiteral("[<%1> %2]: this class is not key value coding-compliant for the key %3.")
                        .arg(receiver, QString::fromLatin1(selector), key),
                    {{UnknownKeyUserInfoKey, key}});
}

QString objectReceiver(const Object& object)
{
    return object.className() + QLatin1Char(' ') + addressString(&object);
}

// Splits "a.b.c" into "a" and "b.c".
std::pair<QString, QString> splitFirst(const QString& keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {keyPath, QString()};
    return {keyPath.left(dot), keyPath.mid(dot + 1)};
}

bool isCollection(const Value& value)
{
    return value.isArray() || value.isSet();
}

const ValueArray& elementsOf(const Value& value)
{
    return value.isSet() ? value.set().values() : value.array();
}

// The values at `keyPath` of each element, without None and null.
ValueArray operandValues(const Value& collection, const QString& keyPath)
{
    ValueArray values;
    for (const Value& element : elementsOf(collection)) {
        Value v = keyPath.isEmpty() ? element : valueForKeyPath(element, keyPath);
        if (v.hasValue() && !v.isNull())
            values.push_back(std::move(v));
    }
    return values;
}

Value sumOf(const ValueArray& values, std::size_t* counted)
{
    bool real = false;
    std::int64_t integerSum = 0;
    double realSum = 0.0;
    std::size_t n = 0;
    for (const Value& v : values) {
        if (!v.isNumber() && !v.isString())
            continue;
        ++n;
        if (v.isReal() || (v.isString() && v.string().contains(QLatin1Char('.'))))
            real = true;
        integerSum += v.toInt64();
        realSum += v.toDouble();
    }
    if (counted)
        *counted = n;
    return real ? Value(realSum) : Value::integer(integerSum);
}

Value extremeOf(const ValueArray& values, ComparisonResult wanted)
{
    Value best;
    for (const Value& v : values) {
        if (best.isNone() || compareValues(v, best) == wanted)
            best = v;
    }
    return best;
}

Value applyOperator(const Value& collection, const QString& keyPath)
{
    const auto [op, rest] = splitFirst(keyPath);
    if (collection.isNone() || collection.isNull())
        return Value();
    if (op == CountOperator) {
        if (isCollection(collection) || collection.isDictionary())
            return Value::integer(static_cast<std::int64_t>(collection.count()));
        throwUnknownKey(QString::fromLatin1(collection.kindName()), "valueForKeyPath:", op);
    }
    if (!isCollection(collection))
        throwUnknownKey(QString::fromLatin1(collection.kindName()), "valueForKeyPath:", op);

    const ValueArray values = operandValues(collection, rest);
    if (op == QLatin1String("@sum"))
        return sumOf(values, nullptr);
    if (op == QLatin1String("@avg")) {
        std::size_t n = 0;
        const double sum = sumOf(values, &n).toDouble();
        return Value(n ? sum / static_cast<double>(n) : 0.0);
    }
    if (op == QLatin1String("@max"))
        return extremeOf(values, ComparisonResult::OrderedDescending);
    if (op == QLatin1String("@min"))
        return extremeOf(values, ComparisonResult::OrderedAscending);
    if (op == QLatin1String("@unionOfObjects"))
        return collection.isSet() ? Value(ValueSet(values)) : Value(values);
    if (op == QLatin1String("@distinctUnionOfObjects")) {
        ValueSet distinct(values);
        return collection.isSet() ? Value(std::move(distinct)) : Value(distinct.values());
    }
    throwUnknownKey(QString::fromLatin1(collection.kindName()), "valueForKeyPath:", op);
}

} // namespace

[[noreturn]] void detail::throwConversionError(const Value& value, const char* expected)
{
    throw Exception(Exception::InvalidArgument, QStringLiteral("A %1 value cannot be used as %2")
                                                    .arg(QString::fromLatin1(value.kindName()),
                                                         QString::fromLatin1(expected)));
}

// ---- values

Value valueForKey(const Value& value, const QString& key)
{
    switch (value.kind()) {
    case Value::Kind::Object:
        return value.object()->valueForKey(key);
    case Value::Kind::Dictionary:
        if (key == CountOperator)
            return Value::integer(static_cast<std::int64_t>(value.count()));
        return value.value(key);
    case Value::Kind::Array: {
        if (key == CountOperator)
            return Value::integer(static_cast<std::int64_t>(value.count()));
        if (key == SelfKey)
            return value;
        ValueArray result;
        result.reserve(value.count());
        for (const Value& element : value.array()) {
            Value v = valueForKey(element, key);
            result.push_back(v.hasValue() ? std::move(v) : Value::null());
        }
        return Value(std::move(result));
    }
    case Value::Kind::Set: {
        if (key == CountOperator)
            return Value::integer(static_cast<std::int64_t>(value.count()));
        if (key == SelfKey)
            return value;
        ValueSet result;
        for (const Value& element : value.set()) {
            Value v = valueForKey(element, key);
            if (v.hasValue())
                result.insert(v);
        }
        return Value(std::move(result));
    }
    case Value::Kind::None:
    case Value::Kind::Null:
        return Value();
    default:
        if (key == SelfKey)
            return value;
        throwUnknownKey(QString::fromLatin1(value.kindName()), "valueForUndefinedKey:", key);
    }
}

Value valueForKeyPath(const Value& value, const QString& keyPath)
{
    if (keyPath.startsWith(QLatin1Char('@')) && !value.isObject())
        return applyOperator(value, keyPath);
    if (value.isObject())
        return value.object()->valueForKeyPath(keyPath);
    const auto [first, rest] = splitFirst(keyPath);
    const Value next = valueForKey(value, first);
    return rest.isNull() ? next : valueForKeyPath(next, rest);
}

void setValueForKeyPath(Value& target, const Value& value, const QString& keyPath)
{
    const auto [first, rest] = splitFirst(keyPath);
    switch (target.kind()) {
    case Value::Kind::Object:
        target.object()->setValueForKeyPath(value, keyPath);
        return;
    case Value::Kind::Dictionary: {
        ValueDictionary& dictionary = target.mutableDictionary();
        if (rest.isNull()) {
            if (value.hasValue())
                dictionary.insert_or_assign(first, value);
            else
                dictionary.erase(first);
            return;
        }
        const auto it = dictionary.find(first);
        if (it != dictionary.end())
            setValueForKeyPath(it->second, value, rest);
        return;
    }
    case Value::Kind::Array:
        for (Value& element : target.mutableArray())
            setValueForKeyPath(element, value, keyPath);
        return;
    case Value::Kind::Set:
        for (const Value& element : target.set()) {
            if (element.isObject())
                element.object()->setValueForKeyPath(value, keyPath);
        }
        return;
    case Value::Kind::None:
    case Value::Kind::Null:
        return;
    default:
        throwUnknownKey(QString::fromLatin1(target.kindName()), "setValue:forUndefinedKey:", first);
    }
}

// ---- objects

Value Object::valueForKey(const QString& key) const
{
    if (const Property* property = objectClass().propertyForKey(key)) {
        if (property->get)
            return property->get(*this, *property);
        if (property->count && property->objectAt) {
            const std::size_t count = property->count(*this, *property);
            ValueArray elements;
            elements.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                elements.push_back(property->objectAt(*this, *property, i));
            return Value(std::move(elements));
        }
    }
    if (key == SelfKey)
        return Value::fromObject(const_cast<Object*>(this));
    return valueForUndefinedKey(key);
}

namespace {

// A to-many key with accessors but no setter takes a whole new value
// element by element.
bool replacesThroughAccessors(const Property& property)
{
    return !property.set
           && ((property.kind == PropertyKind::ToManyOrdered && property.hasArrayAccessors())
               || (property.kind == PropertyKind::ToManyUnordered && property.hasSetAccessors()));
}

void replaceToMany(Object& object, const Property& property, const Value& value)
{
    if (property.kind == PropertyKind::ToManyUnordered) {
        MutableSetProxy(object, property.key).setSet(fromValue<ValueSet>(value));
        return;
    }
    const ValueArray elements = fromValue<ValueArray>(value);
    MutableArrayProxy proxy(object, property.key);
    proxy.removeAllObjects();
    std::vector<std::size_t> indexes(elements.size());
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = i;
    proxy.insertObjects(elements, indexes);
}

} // namespace

void Object::setValue(const Value& value, const QString& key)
{
    setValueWithProperty(value, key, objectClass().propertyForKey(key));
}

void Object::setValueWithProperty(const Value& value, const QString& key, const Property* property)
{
    if (property && replacesThroughAccessors(*property)) {
        // One setting for observers; the proxies' own notices nest inside it.
        if (!hasObservationInfo() || !objectClass().automaticallyNotifiesObserversForKey(key)) {
            replaceToMany(*this, *property, value);
            return;
        }
        detail::ChangeScope scope(*this, key, true);
        replaceToMany(*this, *property, value);
        return;
    }
    if (!property || !property->set) {
        setValueForUndefinedKey(value, key);
        return;
    }
    if (property->scalar && (value.isNone() || value.isNull())) {
        setNilValueForKey(key);
        return;
    }
    if (Q_LIKELY(!hasObservationInfo()) || !objectClass().automaticallyNotifiesObserversForKey(key)) {
        property->set(*this, *property, value);
        return;
    }
    detail::ChangeScope scope(*this, key, true);
    property->set(*this, *property, value);
}

Value Object::valueForKeyPath(const QString& keyPath) const
{
    const auto [first, rest] = splitFirst(keyPath);
    if (rest.isNull())
        return valueForKey(first);
    if (rest == CountOperator) {
        // Counting a to-many key need not build its array.
        const Property* property = objectClass().propertyForKey(first);
        if (property && property->count)
            return Value::integer(static_cast<std::int64_t>(property->count(*this, *property)));
    }
    return platform::valueForKeyPath(valueForKey(first), rest);
}

void Object::setValueForKeyPath(const Value& value, const QString& keyPath)
{
    const auto [first, rest] = splitFirst(keyPath);
    if (rest.isNull()) {
        setValue(value, first);
        return;
    }
    Value next = valueForKey(first);
    if (next.isDictionary()) {
        // Dictionaries are values: change a copy and set it back.
        platform::setValueForKeyPath(next, value, rest);
        setValue(next, first);
        return;
    }
    platform::setValueForKeyPath(next, value, rest);
}

MutableArrayProxy Object::mutableArrayValueForKey(const QString& key)
{
    return MutableArrayProxy(*this, key);
}

MutableSetProxy Object::mutableSetValueForKey(const QString& key)
{
    return MutableSetProxy(*this, key);
}

Value Object::valueForUndefinedKey(const QString& key) const
{
    throwUnknownKey(objectReceiver(*this), "valueForUndefinedKey:", key);
}

void Object::setValueForUndefinedKey(const Value&, const QString& key)
{
    throwUnknownKey(objectReceiver(*this), "setValue:forUndefinedKey:", key);
}

void Object::setNilValueForKey(const QString& key)
{
    throw Exception(Exception::InvalidArgument,
                    QStringLiteral("[<%1> setNilValueForKey]: could not set nil as the value for the key %2.")
                        .arg(objectReceiver(*this), key));
}

} // namespace platform
