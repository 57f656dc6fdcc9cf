#pragma once

// Additions the foundation library makes to sets (platform::ValueSet):
// matching by key-path value, sorting, and building sets by selectors and
// blocks. Functions taking `const ValueSet&` leave it unchanged; those taking
// `ValueSet&` change it. Walks go in the set's own order.

#include "ZRFoundation/ZRCollectionBlocks.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

namespace platform {
class Enumerator;
}

// ---- matching by key-path value (tests as in ZRArrayAdditions.h)

platform::Value zr_objectMatchingValue(const platform::ValueSet& set, const platform::Value& value,
                                       const QString& keyPath);
platform::ValueArray zr_arrayByMatchingValue(const platform::ValueSet& set, const platform::Value& value,
                                             const QString& keyPath);
platform::ValueSet zr_setByMatchingValue(const platform::ValueSet& set, const platform::Value& value,
                                         const QString& keyPath);

// ---- sorting (stable; see SortDescriptor.h)

platform::ValueArray zr_sortedArrayUsingComparator(const platform::ValueSet& set,
                                                   const platform::Comparator& comparator);
platform::ValueArray zr_sortedArrayUsingKeyPath(const platform::ValueSet& set, const QString& keyPath);

// ---- new sets

// Whether every value the enumerator yields is a member. Stops just past the
// first that is not; an exhausted enumerator gives true.
bool containsObjectsFromEnumerator(const platform::ValueSet& set, platform::Enumerator& enumerator);
platform::ValueSet setByRemovingObject(const platform::ValueSet& set, const platform::Value& object);
// Each member's answer to the selector with the argument; None answers
// become null (held once).
platform::ValueSet setByPerformingSelectorWithObject(const platform::ValueSet& set, const QString& selector,
                                                     const platform::Value& argument);
// The members the test passes; stopping ends the walk after that member
// (its answer still counts).
platform::ValueSet zr_filteredSetByPassingTest(const platform::ValueSet& set, const ZRTestBlock& test);
// The block's answers, None answers left out; stopping as above.
platform::ValueSet setByApplyingBlockToObjects(const platform::ValueSet& set, const ZRMapBlock& block);

// ---- changing sets

// Walks a copy of the set and removes each member the test fails; stopping
// ends the walk after that member, and members not yet visited stay.
void filterByPassingTest(platform::ValueSet& set, const ZRTestBlock& test);
