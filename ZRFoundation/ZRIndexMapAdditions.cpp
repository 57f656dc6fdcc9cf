#include "ZRFoundation/ZRIndexMapAdditions.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyValueCoding.h"

#include <numeric>
#include <vector>

namespace zr_detail {

namespace {

using Compare = std::function<platform::ComparisonResult(std::uint64_t, std::uint64_t)>;

// Hoare partition of map[lo..hi] around the element at the middle. The scans
// are bounded, so that a comparison that contradicts itself (a before a)
// gives a wrong order instead of running off the range; for consistent
// comparisons the bounds are never reached.
std::uint64_t partition(std::vector<std::uint64_t>& map, std::uint64_t lo, std::uint64_t hi, const Compare& compare)
{
    const std::uint64_t pivot = map[lo + (hi - lo) / 2];
    std::uint64_t i = lo;
    std::uint64_t j = hi;
    bool first = true;
    for (;;) {
        if (!first)
            --j;
        while (j > lo && compare(map[j], pivot) == platform::ComparisonResult::OrderedDescending)
            --j;
        if (!first)
            ++i;
        while (i < hi && compare(map[i], pivot) == platform::ComparisonResult::OrderedAscending)
            ++i;
        first = false;
        if (i >= j)
            return j < hi ? j : hi - 1;
        std::swap(map[i], map[j]);
    }
}

} // namespace

std::shared_ptr<ZRIndexMap> sortMap(std::uint64_t count, const Compare& compare)
{
    std::vector<std::uint64_t> map(count);
    std::iota(map.begin(), map.end(), std::uint64_t(0));
    // Sort the smaller side first and loop on the larger, so that the stack
    // stays shallow whatever the input; the partitions are the same as by
    // plain recursion.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pending;
    if (count > 1)
        pending.emplace_back(0, count - 1);
    while (!pending.empty()) {
        auto [lo, hi] = pending.back();
        pending.pop_back();
        while (lo < hi) {
            const std::uint64_t p = partition(map, lo, hi, compare);
            if (p - lo < hi - p) {
                pending.emplace_back(p + 1, hi);
                hi = p;
            } else {
                pending.emplace_back(lo, p);
                lo = p + 1;
            }
        }
    }
    return std::make_shared<ZRIndexMap>(std::move(map));
}

void raiseIndexBeyondBounds(std::uint64_t index, std::uint64_t count)
{
    if (count == 0)
        platform::Exception::raise(platform::Exception::RangeError,
                                   platform::format(QStringLiteral("index %llu beyond bounds for empty array"), index));
    platform::Exception::raise(platform::Exception::RangeError,
                               platform::format(QStringLiteral("index %llu beyond bounds [0 .. %llu]"), index, count - 1));
}

void raiseMapTooShort(std::uint64_t mapCount, std::uint64_t arrayCount)
{
    platform::Exception::raise(
        platform::Exception::RangeError,
        platform::format(QStringLiteral("index map of %llu entries cannot reorder an array of %llu elements"), mapCount,
                         arrayCount));
}

} // namespace zr_detail

namespace {

platform::Comparator comparator(const QString& selector)
{
    platform::Comparator compare = platform::comparatorForSelector(selector);
    if (!compare)
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   platform::format(QStringLiteral("No comparison is registered as %@"), selector));
    return compare;
}

} // namespace

std::shared_ptr<ZRIndexMap> sortMapUsingSelector(const platform::ValueArray& array, const QString& selector)
{
    return sortMapUsingComparator(array, comparator(selector));
}

std::shared_ptr<ZRIndexMap> sortMapUsingKeyPath(const platform::ValueArray& array, const QString& keyPath)
{
    return sortMapUsingKeyPath(array, keyPath, QStringLiteral("compare:usingKeyPath:"));
}

std::shared_ptr<ZRIndexMap> sortMapUsingKeyPath(const platform::ValueArray& array, const QString& keyPath,
                                                const QString& selector)
{
    const QString suffix = QStringLiteral("usingKeyPath:");
    const platform::Comparator compare =
        comparator(selector.endsWith(suffix) ? selector.chopped(suffix.size()) : selector);
    // Each element's value once, rather than twice per comparison.
    platform::ValueArray values;
    values.reserve(array.size());
    for (const platform::Value& element : array)
        values.push_back(platform::valueForKeyPath(element, keyPath));
    return sortMapUsingComparator(values, [&compare](const platform::Value& a, const platform::Value& b) {
        if (a.isNone() || a.isNull())
            return platform::ComparisonResult::OrderedSame;
        return compare(a, b);
    });
}

std::shared_ptr<ZRIndexMap> mapFromSortingUsingSelector(platform::ValueArray& array, const QString& selector)
{
    return mapFromSortingUsingComparator(array, comparator(selector));
}

void sortUsingSelector(platform::ValueArray& array, const QString& selector)
{
    mapFromSortingUsingSelector(array, selector);
}

std::shared_ptr<ZRIndexMap> sortMapUsingSortDescriptors(const platform::ValueArray& array,
                                                        const platform::SortDescriptors& descriptors)
{
    return sortMapUsingComparator(array, [&descriptors](const platform::Value& a, const platform::Value& b) {
        return platform::compareWithSortDescriptors(a, b, descriptors);
    });
}
