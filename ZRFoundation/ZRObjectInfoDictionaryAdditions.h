#pragma once

// The info-dictionary additions to every object (see ZRInfoDictionaryCoding.h
// for the form): making objects from info dictionaries, reading and writing
// them, and converting free-form property-list values (view states, search
// configurations) that may hold such objects.
//
// Making an object from a dictionary D for a default class C:
//   1. D not a dictionary (nil, or a value of another kind): no object.
//   2. D["class"] names a registered class that is C or a subclass of C: that
//      class; otherwise C. A name that is unknown or not a kind of C is
//      logged and C is used, so a stored value cannot choose an unrelated
//      class.
//   3. An instance made by the class's factory reads D (initWithInfoDictionary);
//      a class without factory, or a reading that fails, gives no object.
//
// Conversions never change their input and build new containers; elements
// that convert to nothing are left out of arrays, their keys out of
// dictionaries. Any thread, as far as the classes made allow it.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Class;
class Object;
} // namespace platform

// The class to make for the info dictionary: the one D["class"] names when
// it is `allowedBase` or below it, else `defaultClass` (step 2 above, where
// `allowedBase` is C). A refused name is logged.
const platform::Class& classForInfoDictionary(const platform::Class& defaultClass, const platform::Value& info,
                                              const platform::Class& allowedBase);

// The object made from the info dictionary with `defaultClass` as C; null
// when none is made.
std::shared_ptr<platform::Object> objectFromInfoDictionary(const platform::Class& defaultClass,
                                                           const platform::Value& info);
template <class T>
std::shared_ptr<T> objectFromInfoDictionary(const platform::Value& info)
{
    return std::dynamic_pointer_cast<T>(objectFromInfoDictionary(T::staticClass(), info));
}

// The objects made from each element of the array, in order, leaving out
// those that give none; empty for anything but an array.
std::vector<std::shared_ptr<platform::Object>> objectsFromInfoDictionaries(const platform::Class& defaultClass,
                                                                           const platform::Value& infos);
template <class T>
std::vector<std::shared_ptr<T>> objectsFromInfoDictionaries(const platform::Value& infos)
{
    std::vector<std::shared_ptr<T>> objects;
    for (const auto& object : objectsFromInfoDictionaries(T::staticClass(), infos)) {
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            objects.push_back(std::move(typed));
    }
    return objects;
}

// The general form on any object: the object's own members when it adopts
// ZRInfoDictionaryCoding, else a reading registered for its class, else the
// root form.
bool initWithInfoDictionary(platform::Object& object, const platform::ValueDictionary& info);

// A reading for objects of `cls` and the classes below it that cannot adopt
// ZRInfoDictionaryCoding: the interface layer registers its cells' this way,
// so that this headless library knows nothing of the interface. The reading
// of the nearest registered class of an object is used; registering a class
// again replaces its reading. Any thread.
using InfoDictionaryReader = std::function<bool(platform::Object&, const platform::ValueDictionary&)>;
void registerInfoDictionaryReader(const platform::Class& cls, InfoDictionaryReader reader);
void configureWithInfoDictionary(platform::Object& object, const platform::ValueDictionary& info);
QStringList propertyOrder(const platform::Object& object);
platform::ValueDictionary infoDictionary(const platform::Object& object);

// The root form's parts. Applies info["properties"]: the names of `order`
// first, in order, then the other keys in the dictionary's order; names
// without a value and assignments that throw are skipped.
void applyInfoDictionaryProperties(platform::Object& object, const platform::ValueDictionary& info,
                                   const QStringList& order);
// {"class": the object's class name, "properties": {}}.
platform::ValueDictionary rootInfoDictionary(const platform::Object& object);

// Strings, numbers, data and dates stay as they are; arrays and dictionaries
// are rebuilt with each element converted; an object gives its info
// dictionary; a set the root form of a set; none and null give none.
platform::Value convertToInfoDictionary(const platform::Value& value);
// Arrays are rebuilt with each element converted back; a dictionary whose
// "class" names a storable class (ZRInfoDictionaryCoding::isStorableClass)
// gives the object made from it, any other dictionary is rebuilt with each
// value converted back; everything else stays as it is.
platform::Value convertFromInfoDictionary(const platform::Value& value);
