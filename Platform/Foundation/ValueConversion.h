#pragma once

// How a typed value travels as a platform::Value and back: what property
// tables and method tables use to call typed getters, setters and methods.
//
//     ValueConversion<T>::toValue(const T&) -> Value
//     ValueConversion<T>::fromValue(const Value&) -> T
//     ValueConversion<T>::isScalar: T cannot hold "no value"; setting None (or
//         null) on such a property goes to the object's setNilValueForKey().
//
// Numbers, booleans and strings convert leniently, as Value's own conversions
// do. A value of a kind that cannot become T (an array for a string, a string
// for an object pointer) is a programming error: an invalid-argument exception.
// Object pointers are references that do not own (Value::fromObject); shared
// pointers own. Null strings and null data answer None.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace platform {

namespace detail {
// Throws the invalid-argument exception for a value that cannot become `expected`.
[[noreturn]] void throwConversionError(const Value& value, const char* expected);
} // namespace detail

template <class T, class Enable = void>
struct ValueConversion;  // no conversion for T: declare one, or use Value

template <>
struct ValueConversion<Value> {
    static constexpr bool isScalar = false;
    static Value toValue(const Value& v) { return v; }
    static Value fromValue(const Value& v) { return v; }
};

template <>
struct ValueConversion<bool> {
    static constexpr bool isScalar = true;
    static Value toValue(bool v) { return Value(v); }
    static bool fromValue(const Value& v) { return v.toBool(); }
};

template <class T>
struct ValueConversion<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool isScalar = true;
    static Value toValue(T v) { return Value(v); }
    static T fromValue(const Value& v)
    {
        if constexpr (std::is_signed_v<T>)
            return static_cast<T>(v.toInt64());
        else
            return static_cast<T>(v.toUInt64());
    }
};

template <class T>
struct ValueConversion<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool isScalar = true;
    static Value toValue(T v) { return Value(v); }
    static T fromValue(const Value& v) { return static_cast<T>(v.toDouble()); }
};

// Enumerations travel as their underlying integer.
template <class T>
struct ValueConversion<T, std::enable_if_t<std::is_enum_v<T>>> {
    using Underlying = std::underlying_type_t<T>;
    static constexpr bool isScalar = true;
    static Value toValue(T v) { return ValueConversion<Underlying>::toValue(static_cast<Underlying>(v)); }
    static T fromValue(const Value& v) { return static_cast<T>(ValueConversion<Underlying>::fromValue(v)); }
};

template <>
struct ValueConversion<QString> {
    static constexpr bool isScalar = false;
    static Value toValue(const QString& v) { return v.isNull() ? Value() : Value(v); }
    static QString fromValue(const Value& v)
    {
        if (v.isString())
            return v.string();
        if (v.isNumber())
            return v.toString();
        if (v.isNone() || v.isNull())
            return QString();
        detail::throwConversionError(v, "string");
    }
};

template <>
struct ValueConversion<QByteArray> {
    static constexpr bool isScalar = false;
    static Value toValue(const QByteArray& v) { return v.isNull() ? Value() : Value(v); }
    static QByteArray fromValue(const Value& v)
    {
        if (v.isData())
            return v.toData();
        if (v.isNone() || v.isNull())
            return QByteArray();
        detail::throwConversionError(v, "data");
    }
};

// A date has no empty state: use std::optional<Date> for one that may be absent.
template <>
struct ValueConversion<Date> {
    static constexpr bool isScalar = true;
    static Value toValue(Date v) { return Value(v); }
    static Date fromValue(const Value& v)
    {
        if (!v.isDate())
            detail::throwConversionError(v, "date");
        return v.toDate();
    }
};

template <>
struct ValueConversion<ValueArray> {
    static constexpr bool isScalar = false;
    static Value toValue(const ValueArray& v) { return Value(v); }
    static ValueArray fromValue(const Value& v)
    {
        if (v.isArray())
            return v.array();
        if (v.isSet())
            return v.set().values();
        if (v.isNone() || v.isNull())
            return {};
        detail::throwConversionError(v, "array");
    }
};

template <>
struct ValueConversion<ValueDictionary> {
    static constexpr bool isScalar = false;
    static Value toValue(const ValueDictionary& v) { return Value(v); }
    static ValueDictionary fromValue(const Value& v)
    {
        if (v.isDictionary())
            return v.dictionary();
        if (v.isNone() || v.isNull())
            return {};
        detail::throwConversionError(v, "dictionary");
    }
};

template <>
struct ValueConversion<ValueSet> {
    static constexpr bool isScalar = false;
    static Value toValue(const ValueSet& v) { return Value(v); }
    static ValueSet fromValue(const Value& v)
    {
        if (v.isSet())
            return v.set();
        if (v.isArray())
            return ValueSet(v.array());
        if (v.isNone() || v.isNull())
            return {};
        detail::throwConversionError(v, "set");
    }
};

template <>
struct ValueConversion<QStringList> {
    static constexpr bool isScalar = false;
    static Value toValue(const QStringList& v)
    {
        ValueArray array;
        array.reserve(static_cast<std::size_t>(v.size()));
        for (const QString& s : v)
            array.emplace_back(s);
        return Value(std::move(array));
    }
    static QStringList fromValue(const Value& v)
    {
        QStringList list;
        for (const Value& element : ValueConversion<ValueArray>::fromValue(v))
            list += ValueConversion<QString>::fromValue(element);
        return list;
    }
};

// A plain pointer: a reference that does not own (objects owned by their context).
template <class T>
struct ValueConversion<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr bool isScalar = false;
    static Value toValue(const T* v)
    {
        return Value::fromObject(const_cast<Object*>(static_cast<const Object*>(v)));
    }
    static T* fromValue(const Value& v)
    {
        if (v.isNone() || v.isNull())
            return nullptr;
        if (v.isObject()) {
            if (auto* object = dynamic_cast<T*>(v.object().get()))
                return object;
        }
        detail::throwConversionError(v, "object of the property's class");
    }
};

template <class T>
struct ValueConversion<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr bool isScalar = false;
    static Value toValue(const std::shared_ptr<T>& v)
    {
        return Value(std::const_pointer_cast<std::remove_const_t<T>>(v));
    }
    static std::shared_ptr<T> fromValue(const Value& v)
    {
        if (v.isNone() || v.isNull())
            return nullptr;
        if (v.isObject()) {
            if (auto object = std::dynamic_pointer_cast<T>(v.object()))
                return object;
        }
        detail::throwConversionError(v, "object of the property's class");
    }
};

template <class T>
struct ValueConversion<std::optional<T>> {
    static constexpr bool isScalar = false;
    static Value toValue(const std::optional<T>& v) { return v ? ValueConversion<T>::toValue(*v) : Value(); }
    static std::optional<T> fromValue(const Value& v)
    {
        if (v.isNone() || v.isNull())
            return std::nullopt;
        return ValueConversion<T>::fromValue(v);
    }
};

template <class T>
struct ValueConversion<std::vector<T>, std::enable_if_t<!std::is_same_v<T, Value>>> {
    static constexpr bool isScalar = false;
    static Value toValue(const std::vector<T>& v)
    {
        ValueArray array;
        array.reserve(v.size());
        for (const T& element : v)
            array.push_back(ValueConversion<T>::toValue(element));
        return Value(std::move(array));
    }
    static std::vector<T> fromValue(const Value& v)
    {
        std::vector<T> result;
        const ValueArray array = ValueConversion<ValueArray>::fromValue(v);
        result.reserve(array.size());
        for (const Value& element : array)
            result.push_back(ValueConversion<T>::fromValue(element));
        return result;
    }
};

// Shorthands that strip references and const from the declared type.
template <class T>
Value toValue(const T& v)
{
    return ValueConversion<std::remove_cvref_t<T>>::toValue(v);
}

template <class T>
std::remove_cvref_t<T> fromValue(const Value& v)
{
    return ValueConversion<std::remove_cvref_t<T>>::fromValue(v);
}

} // namespace platform
