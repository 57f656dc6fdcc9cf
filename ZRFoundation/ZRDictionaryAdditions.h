#pragma once

// Additions the foundation library makes to dictionaries
// (platform::ValueDictionary, string keys): deep copies, matching by
// key-path value, sorting of the values, typed reads, and reading and writing
// dictionaries as property-list files with errors that say what went wrong.
//
// Functions taking `const ValueDictionary&` leave it unchanged; those taking
// `ValueDictionary&` change it. Walks over the values go in key order. Where a
// value has to become a key, a string is used as it is and a number as its
// text; any other value throws an invalid-argument exception.

#include "ZRFoundation/ZRCollectionBlocks.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QUrl;

// ---- building dictionaries

// A key and a value; a None value stands for no entry.
struct ZRKeyValuePair {
    QString key;
    platform::Value value;

    static ZRKeyValuePair pairWithKey(const QString& key, const platform::Value& value) { return {key, value}; }
};

// The pairs whose value is not None. The keys of those pairs must be
// distinct: a repeated key throws an invalid-argument exception.
platform::ValueDictionary ZRDictionaryFromKeyValuePairs(const ZRKeyValuePair* pairs, std::size_t count);
platform::ValueDictionary ZRDictionaryFromKeyValuePairs(std::initializer_list<ZRKeyValuePair> pairs);
// The same: Values have no immutable containers.
platform::ValueDictionary ZRMutableDictionaryFromKeyValuePairs(const ZRKeyValuePair* pairs, std::size_t count);
platform::ValueDictionary ZRMutableDictionaryFromKeyValuePairs(std::initializer_list<ZRKeyValuePair> pairs);

// ---- deep copies (see ZRObjectAdditions.h)

platform::ValueDictionary zr_deepCopy(const platform::ValueDictionary& dictionary);
platform::ValueDictionary zr_copyMutableContainers(const platform::ValueDictionary& dictionary);

// ---- matching by key-path value (tests as in ZRArrayAdditions.h), over the values

platform::Value zr_objectMatchingValue(const platform::ValueDictionary& dictionary, const platform::Value& value,
                                       const QString& keyPath);
platform::Value zr_objectMatchingValueForKeyPathUsingSelector(const platform::ValueDictionary& dictionary,
                                                              const platform::Value& value, const QString& keyPath,
                                                              const QString& selector);
platform::ValueArray zr_arrayByMatchingValue(const platform::ValueDictionary& dictionary,
                                             const platform::Value& value, const QString& keyPath);
platform::ValueSet zr_setByMatchingValue(const platform::ValueDictionary& dictionary, const platform::Value& value,
                                         const QString& keyPath);
// The key of the first entry whose value passes the selector test; a null
// string when none. Entries whose lookup throws the undefined-key exception
// are skipped.
QString zr_keyOfObjectMatchingValue(const platform::ValueDictionary& dictionary, const platform::Value& value,
                                    const QString& keyPath, const QString& selector);
// The entries whose value passes the equality test, under their own keys.
platform::ValueDictionary zr_dictionaryByMatchingValue(const platform::ValueDictionary& dictionary,
                                                       const platform::Value& value, const QString& keyPath);

// ---- sorting the values (stable; see SortDescriptor.h)

platform::ValueArray zr_sortedArrayUsingComparator(const platform::ValueDictionary& dictionary,
                                                   const platform::Comparator& comparator);
platform::ValueArray zr_sortedArrayUsingKeyPath(const platform::ValueDictionary& dictionary, const QString& keyPath);

// ---- property-list files

// The dictionary stored in a property-list file (XML or binary); nothing,
// with *error set, when the file cannot be read (the platform's file-reading
// error), cannot be parsed (an error with the parser's text), or holds
// something other than a dictionary ("The contents of the file at %@ are not
// an NSDictionary"). On success *error is set to none. The reading options
// are the platform's bits and change nothing here. Values have no immutable
// containers, so the mutable-class form is the same.
std::optional<platform::ValueDictionary> dictionaryWithContentsOfFile(const QString& path, std::uint32_t readOptions,
                                                                      platform::ErrorPtr* error);
// The same for a file URL's path.
std::optional<platform::ValueDictionary> dictionaryWithContentsOfURL(const QUrl& url, std::uint32_t readOptions,
                                                                     platform::ErrorPtr* error);
// Writes the dictionary as an XML property list, through a temporary file
// when `atomically`, else in place. A dictionary with no property-list form
// writes nothing ("Could not create XML for dictionary: %@"); a failed write
// gives the platform's file-writing error.
bool writeToFile(const platform::ValueDictionary& dictionary, const QString& path, bool atomically,
                 platform::ErrorPtr* error);

// ---- reading

// Each value mapped to its key; when several keys share a value, one of them wins.
platform::ValueDictionary inverseDictionary(const platform::ValueDictionary& dictionary);
// Whether some value equals the object.
bool containsObject(const platform::ValueDictionary& dictionary, const platform::Value& object);
// The values in key order.
platform::ValueArray allObjects(const platform::ValueDictionary& dictionary);
// The entry read as a number (Value's lenient conversions); false or zero when missing.
bool boolForKey(const platform::ValueDictionary& dictionary, const QString& key);
std::int32_t integerForKey(const platform::ValueDictionary& dictionary, const QString& key);
double doubleForKey(const platform::ValueDictionary& dictionary, const QString& key);
std::int64_t longForKey(const platform::ValueDictionary& dictionary, const QString& key);
std::uint32_t unsignedIntForKey(const platform::ValueDictionary& dictionary, const QString& key);
// A copy with each object stored under the key that follows it in
// `objectsAndKeys` (object, key, object, key, ...); later pairs replace
// earlier entries. The list ends at the first None object or None (or
// missing) key; that key's object is then not stored.
platform::ValueDictionary dictionaryByAddingObjectsAndKeys(const platform::ValueDictionary& dictionary,
                                                           const std::vector<platform::Value>& objectsAndKeys);

// ---- changing dictionaries

// For each key of `other` that the dictionary also holds, its value is sent
// the selector with other's value: an answer replaces the value, None removes
// the key. Keys only `other` holds are not added.
void mergeWithDictionary(platform::ValueDictionary& dictionary, const platform::ValueDictionary& other,
                         const QString& selector);
// Removes every entry whose value equals the object.
void removeObject(platform::ValueDictionary& dictionary, const platform::Value& object);
void setInteger(platform::ValueDictionary& dictionary, std::int32_t value, const QString& key);
// The value for the key. A missing key calls the block (when given) once; an
// answer other than None is stored and answered. None otherwise.
platform::Value objectForKey(platform::ValueDictionary& dictionary, const QString& key,
                             const std::function<platform::Value()>& creationBlock);
