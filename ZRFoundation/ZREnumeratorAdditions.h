#pragma once

// Additions the foundation library makes to enumerators
// (platform::Enumerator): matching by key-path value, sorting, and building
// collections from the values not yet read. Every function consumes what it
// reads: the matching of one value stops just past it, the others read to
// the end.

#include "ZRFoundation/ZRCollectionBlocks.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstdint>

namespace platform {
class Enumerator;
}

// ---- matching by key-path value (tests as in ZRArrayAdditions.h)

// The first value that passes the selector test; None, and the enumerator
// exhausted, when none does. An undefined-key exception passes to the caller.
platform::Value zr_objectMatchingValueForKeyPathSelector(platform::Enumerator& enumerator,
                                                         const platform::Value& value, const QString& keyPath,
                                                         const QString& selector);
platform::Value zr_objectMatchingValue(platform::Enumerator& enumerator, const platform::Value& value,
                                       const QString& keyPath);
platform::ValueArray zr_arrayByMatchingValue(platform::Enumerator& enumerator, const platform::Value& value,
                                             const QString& keyPath);
platform::ValueSet zr_setByMatchingValue(platform::Enumerator& enumerator, const platform::Value& value,
                                         const QString& keyPath);

// ---- sorting (stable; see SortDescriptor.h)

platform::ValueArray zr_sortedArrayUsingComparator(platform::Enumerator& enumerator,
                                                   const platform::Comparator& comparator);
platform::ValueArray zr_sortedArrayUsingKeyPath(platform::Enumerator& enumerator, const QString& keyPath);

// ---- collections from the rest

// Each value mapped from its value at the key path (a string, or a number as
// its text); a later value with an equal key replaces an earlier one. A value
// whose key is None or null, or of another kind, throws an invalid-argument
// exception.
platform::ValueDictionary dictionaryIndexedByKeyPath(platform::Enumerator& enumerator, const QString& keyPath);
// The number of values not yet read, counted by reading them.
std::int64_t numRemainingObjects(platform::Enumerator& enumerator);
// The block's answers, None answers left out; stopping ends the walk after
// that value (its answer is kept).
platform::ValueSet setByApplyingBlockToObjects(platform::Enumerator& enumerator, const ZRMapBlock& block);
