#pragma once

// Key-value coding on platform::Value: the same keys and key paths that
// Object::valueForKey()/valueForKeyPath() take, reaching into whatever a value
// holds.
//
// - An object answers through its own key-value coding.
// - A dictionary answers its entry (None when absent); "@count" its size.
// - An array answers the array of each element's value for the key (null for
//   elements that have none); a set the set of the values, without None.
//   "@count" answers the number of elements.
// - None and null answer None.
// - "self" answers the value itself.
//
// Collection operators, applied to the array or set before them, to the
// values at the key path after them (the elements themselves when there is
// none); None and null values are skipped:
//   @count                      number of elements
//   @sum.x, @avg.x              sum and mean of the numbers (integers stay
//                               integers in a sum; the mean is a double; 0
//                               for no values)
//   @max.x, @min.x              by compare: (Comparator.h); None for no values
//   @unionOfObjects.x           the values (an array, or a set for a set)
//   @distinctUnionOfObjects.x   the values without repeats, first seen first
//
// Unknown keys on other values and unknown operators throw
// UnknownKeyException.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

namespace platform {

// "NSUnknownKeyException"; the user info holds the key under UnknownKeyUserInfoKey.
extern const QString UnknownKeyException;
extern const QString UnknownKeyUserInfoKey;  // "NSUnknownUserInfoKey"

Value valueForKey(const Value& value, const QString& key);
Value valueForKeyPath(const Value& value, const QString& keyPath);

// Sets in place: an entry of a dictionary (None removes it), through an
// object's key-value coding, or on every element of an array or set. Nothing
// happens on None or null.
void setValueForKeyPath(Value& target, const Value& value, const QString& keyPath);

} // namespace platform
