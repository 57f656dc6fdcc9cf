#pragma once

// What a class adopts to persist itself as an info dictionary: the name of
// its class beside a dictionary of its properties,
//
//     {"class": "VLSortCriterion", "properties": {"identifier": "fileSize", ...}}
//
// plus top-level keys of the class's own. The free functions of
// ZRObjectInfoDictionaryAdditions.h make objects from such dictionaries and
// write them back; for an object that adopts this interface they call its
// members, for any other object the root form.
//
// A class that persists real state overrides infoDictionary() (the
// inherited dictionary, its properties added to "properties", nested objects
// converted as further top-level keys) and initWithInfoDictionary() (the
// inherited reading, then its own top-level keys).
//
// Storable classes. convertFromInfoDictionary() makes objects only of classes
// that declare themselves storable, so that a stored dictionary cannot make an
// object of any class it likes. A class declares it once in its class table,
// and its subclasses inherit it:
//
//     .method(ZRInfoDictionaryCoding::storableSelector(), &ZRInfoDictionaryCoding::performInfoDictionary)
//
// The adopting class must also derive from platform::Object.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace platform {
class Class;
class Object;
} // namespace platform

class ZRInfoDictionaryCoding
{
public:
    virtual ~ZRInfoDictionaryCoding();

    // Reads the dictionary into an object that was just made by its class's
    // factory; false when it gives no object. By default
    // configureWithInfoDictionary() and true.
    virtual bool initWithInfoDictionary(const platform::ValueDictionary& info);
    // Applies "properties" by key-value coding, propertyOrder() first; a
    // property the object refuses is skipped.
    virtual void configureWithInfoDictionary(const platform::ValueDictionary& info);
    // The property names applied before all others; none by default.
    virtual QStringList propertyOrder() const;
    // By default the root form: {"class": class name, "properties": {}}.
    virtual platform::ValueDictionary infoDictionary() const;

    // The selector a storable class lists in its method table, and the
    // method to list with it (answers the receiver's info dictionary).
    // (A function, not a constant: class tables are built before main().)
    static QString storableSelector() { return QStringLiteral("infoDictionary"); }
    static platform::Value performInfoDictionary(platform::Object& receiver, const std::vector<platform::Value>& arguments);
    // Whether the class (or a superclass) declared itself storable.
    static bool isStorableClass(const platform::Class& cls);

protected:
    platform::Object& codedObject();
    const platform::Object& codedObject() const;
};
