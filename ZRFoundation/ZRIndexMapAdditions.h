#pragma once

// Index maps applied to arrays: reordering parallel arrays the same way,
// sort maps, moving elements, and sorting in place through a map.
//
//     auto map = sortMapUsingSelector(names, "localizedStandardCompare:");
//     names = arrayByApplyingMap(names, *map);
//     reorderUsingMap(photos, *map);          // photos follow their names
//
// The generic forms take any random-access array with size(), operator[] and
// push_back() (std::vector, QList, platform::ValueArray); comparisons answer a
// platform::ComparisonResult for two elements. The selector forms take the
// name of a registered comparison (Comparator.h) and compare Values.
//
// Sorting is a quicksort with Hoare partitioning around the middle element,
// so that the maps are the same wherever they are computed: not stable
// (elements that compare the same may end up in any order), and only
// OrderedAscending and OrderedDescending count as an order.
//
// Not synchronised: arrays and maps belong to the caller.

#include "ZRFoundation/ZRIndexMap.h"

#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace zr_detail {

template <class A>
concept IndexMapArray = requires(A a, const A ca, std::size_t i) {
    { ca.size() } -> std::convertible_to<std::size_t>;
    ca[i];
    a.push_back(ca[i]);
    a.reserve(i);
};

// The map that sorts `count` elements ascending by compare(a, b), where a and
// b are indexes of the elements in the source array.
std::shared_ptr<ZRIndexMap> sortMap(std::uint64_t count,
                                    const std::function<platform::ComparisonResult(std::uint64_t, std::uint64_t)>& compare);

[[noreturn]] void raiseIndexBeyondBounds(std::uint64_t index, std::uint64_t count);
[[noreturn]] void raiseMapTooShort(std::uint64_t mapCount, std::uint64_t arrayCount);

} // namespace zr_detail

// R with R[i] = array[map[i]]. An entry that is not an index of the array is
// a range exception.
template <zr_detail::IndexMapArray Array>
Array arrayByApplyingMap(const Array& array, const ZRIndexMap& map)
{
    Array result;
    result.reserve(static_cast<decltype(array.size())>(map.count()));
    const std::uint64_t size = static_cast<std::uint64_t>(array.size());
    for (std::uint64_t index : map.indices()) {
        if (index >= size)
            zr_detail::raiseIndexBeyondBounds(index, size);
        result.push_back(array[static_cast<decltype(array.size())>(index)]);
    }
    return result;
}

// The same; the program's arrays are all mutable.
template <zr_detail::IndexMapArray Array>
Array mutableArrayByApplyingMap(const Array& array, const ZRIndexMap& map)
{
    return arrayByApplyingMap(array, map);
}

// The map that sorts `array` ascending by compare(a, b) on its elements; the
// array is unchanged.
template <zr_detail::IndexMapArray Array, class Compare>
std::shared_ptr<ZRIndexMap> sortMapUsingComparator(const Array& array, Compare&& compare)
{
    return zr_detail::sortMap(static_cast<std::uint64_t>(array.size()), [&](std::uint64_t a, std::uint64_t b) {
        using Size = decltype(array.size());
        return static_cast<platform::ComparisonResult>(compare(array[static_cast<Size>(a)], array[static_cast<Size>(b)]));
    });
}

// The map that sorts by the comparison registered under `selector`
// ("compare:", "localizedStandardCompare:"); an unknown selector is an
// invalid-argument exception.
std::shared_ptr<ZRIndexMap> sortMapUsingSelector(const platform::ValueArray& array, const QString& selector);
// Sorts by each element's value at `keyPath`, compared with the selector's
// comparison ("compare:usingKeyPath:" compares with "compare:",
// "caseInsensitiveCompare:usingKeyPath:" with "caseInsensitiveCompare:"); an
// element whose value is none or null compares the same as any other.
std::shared_ptr<ZRIndexMap> sortMapUsingKeyPath(const platform::ValueArray& array, const QString& keyPath);
std::shared_ptr<ZRIndexMap> sortMapUsingKeyPath(const platform::ValueArray& array, const QString& keyPath,
                                                const QString& selector);
// Sorts by the descriptors, in order (compareWithSortDescriptors).
std::shared_ptr<ZRIndexMap> sortMapUsingSortDescriptors(const platform::ValueArray& array,
                                                        const platform::SortDescriptors& descriptors);

// Puts the element at map[i] into position i, for every position of the array.
// The map must have at least as many entries as the array, each an index of
// it (normally a permutation of them); otherwise a range exception, with the
// array unchanged.
template <zr_detail::IndexMapArray Array>
void reorderUsingMap(Array& array, const ZRIndexMap& map)
{
    const std::uint64_t size = static_cast<std::uint64_t>(array.size());
    if (map.count() < size)
        zr_detail::raiseMapTooShort(map.count(), size);
    const auto entries = map.indices().first(static_cast<std::size_t>(size));
    for (std::uint64_t index : entries) {
        if (index >= size)
            zr_detail::raiseIndexBeyondBounds(index, size);
    }
    const Array old = std::move(array);
    array = Array();
    array.reserve(old.size());
    for (std::uint64_t index : entries)
        array.push_back(old[static_cast<decltype(old.size())>(index)]);
}

// Moves the elements at `indexes`, in their order, to `toIndex` (a position
// before the move; see ZRIndexMap::mapToMoveIndexes).
template <zr_detail::IndexMapArray Array>
void moveObjectsAtIndexes(Array& array, const platform::IndexSet& indexes, std::uint64_t toIndex)
{
    reorderUsingMap(array, *ZRIndexMap::mapToMoveIndexes(indexes, toIndex, static_cast<std::uint64_t>(array.size())));
}

// Sorts in place through a sort map and returns the map, so that parallel
// arrays can be reordered the same way.
template <zr_detail::IndexMapArray Array, class Compare>
std::shared_ptr<ZRIndexMap> mapFromSortingUsingComparator(Array& array, Compare&& compare)
{
    auto map = sortMapUsingComparator(array, std::forward<Compare>(compare));
    reorderUsingMap(array, *map);
    return map;
}

template <zr_detail::IndexMapArray Array, class Compare>
void sortUsingComparator(Array& array, Compare&& compare)
{
    mapFromSortingUsingComparator(array, std::forward<Compare>(compare));
}

std::shared_ptr<ZRIndexMap> mapFromSortingUsingSelector(platform::ValueArray& array, const QString& selector);
void sortUsingSelector(platform::ValueArray& array, const QString& selector);
