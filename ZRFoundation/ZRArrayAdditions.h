#pragma once

// Additions the foundation library makes to arrays (platform::ValueArray):
// deep copies, matching by key-path value, sorting, mapping and filtering by
// selectors and blocks, sorted insertion and binary search.
//
// Functions taking `const ValueArray&` leave it unchanged and answer new
// collections; those taking `ValueArray&` change it. Selectors are sent
// through platform::performSelector (PerformSelector.h); "equal" is Value's
// ==. Searches that find nothing answer None, or platform::NotFound for an
// index. An index beyond the array throws the platform's range exception.

#include "ZRFoundation/ZRCollectionBlocks.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {
class Enumerator;
class Predicate;
class SortDescriptor;
} // namespace platform

// ---- deep copies (see ZRObjectAdditions.h)

platform::ValueArray zr_deepCopy(const platform::ValueArray& array);
platform::ValueArray zr_copyMutableContainers(const platform::ValueArray& array);

// ---- matching by key-path value
//
// Selector test: an element matches when its value at the key path, as
// receiver, answers true to the selector (isEqual: in the forms without one)
// with the wanted value as argument; a None value at the key path never
// matches. Equality test: the element's value at the key path equals the
// wanted value, so None matches None.

// Index of the first element that passes the selector test; NotFound when
// none. Elements whose lookup throws the undefined-key exception are skipped.
std::size_t zr_indexOfObjectMatchingValue(const platform::ValueArray& array, const platform::Value& value,
                                          const QString& keyPath);
std::size_t zr_indexOfObjectMatchingValue(const platform::ValueArray& array, const platform::Value& value,
                                          const QString& keyPath, const QString& selector);
// The first element that passes the selector test; None when none. An
// undefined-key exception passes to the caller.
platform::Value zr_objectMatchingValue(const platform::ValueArray& array, const platform::Value& value,
                                       const QString& keyPath);
platform::Value zr_objectMatchingValueForKeyPathUsingSelector(const platform::ValueArray& array,
                                                              const platform::Value& value, const QString& keyPath,
                                                              const QString& selector);
// Every element that passes the equality test, in order.
platform::ValueArray zr_arrayByMatchingValue(const platform::ValueArray& array, const platform::Value& value,
                                             const QString& keyPath);
platform::ValueSet zr_setByMatchingValue(const platform::ValueArray& array, const platform::Value& value,
                                         const QString& keyPath);

// ---- sorting (stable; see SortDescriptor.h)

platform::ValueArray zr_sortedArrayUsingComparator(const platform::ValueArray& array,
                                                   const platform::Comparator& comparator);
// Ascending by the values at the key path, compared with "compare:".
platform::ValueArray zr_sortedArrayUsingKeyPath(const platform::ValueArray& array, const QString& keyPath);

// ---- new arrays

// The object `count` times; empty for a count of 0 or less.
platform::ValueArray arrayWithObject(const platform::Value& object, std::int32_t count);

// Each element sent the selector with the argument, in order; a None answer
// becomes the placeholder, or, without a placeholder (None), makes the whole
// answer nothing.
std::optional<platform::ValueArray> arrayByPerformingSelector(const platform::ValueArray& array,
                                                              const QString& selector);
std::optional<platform::ValueArray> arrayByPerformingSelectorObject(const platform::ValueArray& array,
                                                                    const QString& selector,
                                                                    const platform::Value& object);
std::optional<platform::ValueArray> arrayByPerformingSelector(const platform::ValueArray& array,
                                                              const QString& selector, const platform::Value& object,
                                                              const platform::Value& nilPlaceholder);

// The elements, in order, whose boolean answer to the selector with the
// argument equals `matching`.
platform::ValueArray arrayByFilteringWithSelector(const platform::ValueArray& array, const QString& selector,
                                                  const platform::Value& object = platform::Value(),
                                                  bool matching = true);

// The array itself (other values: ZRObjectAdditions.h).
platform::ValueArray objectAsArray(const platform::ValueArray& array);
// None when empty.
platform::Value firstObject(const platform::ValueArray& array);
platform::ValueArray reversedArray(const platform::ValueArray& array);
platform::ValueArray arrayByInsertingObject(const platform::ValueArray& array, const platform::Value& object,
                                            std::size_t index);
// Without every element equal to the object.
platform::ValueArray arrayByRemovingObject(const platform::ValueArray& array, const platform::Value& object);
// All but the last element; empty for fewer than two.
platform::ValueArray arrayByRemovingLastObject(const platform::ValueArray& array);
// Without every element equal to an element of `objects`.
platform::ValueArray arrayByRemovingObjectsInArray(const platform::ValueArray& array,
                                                   const platform::ValueArray& objects);
// Whether every value the enumerator yields equals an element. Stops just
// past the first that does not; an exhausted enumerator gives true.
bool containsObjectsFromEnumerator(const platform::ValueArray& array, platform::Enumerator& enumerator);
platform::ValueArray allObjects(const platform::ValueArray& array);

// ---- sorted arrays
//
// The array is taken to be sorted ascending by the comparison: the object
// sent the selector with an element (its integer answer), or
// compareWithObject() with the descriptors.

// Index of an element comparing the same as the object (any one of several);
// NotFound when there is none.
std::size_t indexOfObject(const platform::ValueArray& array, const platform::Value& object, const QString& selector);
// The first position whose element does not sort before the object, so that
// an object equal to elements goes in front of them; 0 for an empty array.
std::size_t insertionIndexForObjectSortedUsingSelector(const platform::ValueArray& array,
                                                       const platform::Value& object, const QString& selector);
std::size_t insertionIndexForObject(const platform::ValueArray& array, const platform::Value& object,
                                    const QString& keyPath, bool ascending);
std::size_t insertionIndexForObjectSortedUsingSortDescriptors(const platform::ValueArray& array,
                                                              const platform::Value& object,
                                                              const std::vector<platform::SortDescriptor>& descriptors);

// ---- blocks and predicates

// The first element the test passes; None when none (or when the test stops first).
platform::Value objectPassingTest(const platform::ValueArray& array, const ZRIndexedTestBlock& test);
// The elements the test passes, in order; stopping ends the walk after that element.
platform::ValueArray filteredArrayByPassingTest(const platform::ValueArray& array, const ZRIndexedTestBlock& test);
// The block's answers in order, None answers left out; stopping ends the walk
// after that element (its answer is kept).
platform::ValueArray zr_arrayByApplyingBlockToObjects(const platform::ValueArray& array,
                                                      const ZRIndexedMapBlock& block);
// The set of the block's answers, None answers left out; stopping as above.
platform::ValueSet setByApplyingBlockToObjects(const platform::ValueArray& array, const ZRMapBlock& block);
platform::Value objectMatchingPredicate(const platform::ValueArray& array, const platform::Predicate& predicate);

// ---- key-value coding

// Sets the value for the key on every element that is not null: objects
// through their key-value coding, dictionaries in place.
void setValueExcludingNulls(platform::ValueArray& array, const platform::Value& value, const QString& key);
// Each element's value at `keyPathForKeys` mapped to its value at
// `keyPathForValues` (null for None). Elements whose key is None or null are
// skipped; a later element with an equal key replaces an earlier one. Keys
// are strings, or numbers as their text; other keys throw an
// invalid-argument exception.
platform::ValueDictionary dictionaryWithKeyPathForKeys(const platform::ValueArray& array,
                                                       const QString& keyPathForKeys,
                                                       const QString& keyPathForValues);

// ---- changing arrays

void insertObjectSortedBySelector(platform::ValueArray& array, const platform::Value& object, const QString& selector);
void insertObjectSortedUsingKeyPathAscending(platform::ValueArray& array, const platform::Value& object,
                                             const QString& keyPath, bool ascending);
void insertObjectSortedUsingSortDescriptors(platform::ValueArray& array, const platform::Value& object,
                                            const std::vector<platform::SortDescriptor>& descriptors);
// The objects, in order, at consecutive indexes from `index`.
void insertObjects(platform::ValueArray& array, const platform::ValueArray& objects, std::uint32_t index);
void insertObjects(platform::ValueArray& array, const platform::ValueSet& objects, std::uint32_t index);
void reverseOrder(platform::ValueArray& array);
// Removes each element whose answer to the selector with the argument (None,
// false and zero count as false, any other answer as true) differs from `matching`.
void filterObjectsWithSelector(platform::ValueArray& array, const QString& selector,
                               const platform::Value& object = platform::Value(), bool matching = true);
void addObjectsFromEnumerator(platform::ValueArray& array, platform::Enumerator& enumerator);
// Sorts ascending by the values for the key, compared with "compare:".
void sortByKey(platform::ValueArray& array, const QString& key);
// Removes the elements at the indexes (numbers read as 32-bit integers), as
// positions before the removal. Indexes out of range throw the range
// exception and repeated ones an invalid-argument exception; either way
// nothing is removed.
void removeObjectsAtIndices(platform::ValueArray& array, const platform::ValueArray& indexes);
