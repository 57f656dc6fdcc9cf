#pragma once

// What the collection additions share: the two tests of the matching
// operations, dictionary keys made from values, and truth of an answer.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

namespace zrcollections {

extern const QString IsEqualSelector;  // "isEqual:"

// The selector test: the element's value at the key path, as receiver,
// answers true to the selector with `wanted` as argument. A None value at the
// key path never matches.
bool matchesWithSelector(const platform::Value& element, const platform::Value& wanted, const QString& keyPath,
                         const QString& selector);
// The same, answering false for an element whose lookup throws the
// undefined-key exception (other exceptions pass).
bool matchesWithSelectorSkippingUndefinedKeys(const platform::Value& element, const platform::Value& wanted,
                                              const QString& keyPath, const QString& selector);
// The equality test: the element's value at the key path equals `wanted`
// (so None matches None).
bool matchesWithEquality(const platform::Value& element, const platform::Value& wanted, const QString& keyPath);

// The dictionary key a value stands for: a string as it is, a number as its
// text; any other value throws an invalid-argument exception naming `operation`.
QString dictionaryKeyForValue(const platform::Value& key, const char* operation);

// Whether an object-returning answer counts as true: None, false and zero do not.
bool isTrue(const platform::Value& answer);

platform::ValueArray valuesOf(const platform::ValueDictionary& dictionary);

} // namespace zrcollections
