#include "ZRFoundation/ZRArrayAdditions.h"

#include "ZRFoundation/ZRCollectionSupport_p.h"
#include "ZRFoundation/ZRObjectAdditions.h"

#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/PerformSelector.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <algorithm>
#include <functional>

using platform::ComparisonResult;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

[[noreturn]] void throwRange(const char* operation, std::int64_t index, std::size_t count)
{
    throw platform::Exception(platform::Exception::RangeError,
                              QStringLiteral("%1: index %2 beyond bounds [0 .. %3]")
                                  .arg(QLatin1String(operation))
                                  .arg(index)
                                  .arg(count == 0 ? QStringLiteral("-1") : QString::number(count - 1)));
}

// The insertion index of a sorted array; `descends(i)` says whether the new
// object compares as descending against element i.
std::size_t insertionIndex(std::size_t count, const std::function<bool(std::size_t)>& descends)
{
    std::ptrdiff_t low = -1;
    auto high = static_cast<std::ptrdiff_t>(count);
    while (high - low > 1) {
        const std::ptrdiff_t middle = (low + high) / 2;
        if (descends(static_cast<std::size_t>(middle)))
            low = middle;
        else
            high = middle;
    }
    const auto index = static_cast<std::size_t>(high);
    if (index == count)
        return index;
    return descends(index) ? index + 1 : index;
}

bool isIdentical(const Value& a, const Value& b)
{
    return a.isObject() && b.isObject() && a.object() == b.object();
}

} // namespace

// ---- deep copies

ValueArray zr_deepCopy(const ValueArray& array)
{
    ValueArray copy;
    copy.reserve(array.size());
    for (const Value& element : array)
        copy.push_back(zr_deepCopy(element));
    return copy;
}

ValueArray zr_copyMutableContainers(const ValueArray& array)
{
    return zr_deepCopy(array);
}

// ---- matching

std::size_t zr_indexOfObjectMatchingValue(const ValueArray& array, const Value& value, const QString& keyPath)
{
    return zr_indexOfObjectMatchingValue(array, value, keyPath, zrcollections::IsEqualSelector);
}

std::size_t zr_indexOfObjectMatchingValue(const ValueArray& array, const Value& value, const QString& keyPath,
                                          const QString& selector)
{
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (zrcollections::matchesWithSelectorSkippingUndefinedKeys(array[i], value, keyPath, selector))
            return i;
    }
    return platform::NotFound;
}

Value zr_objectMatchingValue(const ValueArray& array, const Value& value, const QString& keyPath)
{
    return zr_objectMatchingValueForKeyPathUsingSelector(array, value, keyPath, zrcollections::IsEqualSelector);
}

Value zr_objectMatchingValueForKeyPathUsingSelector(const ValueArray& array, const Value& value,
                                                    const QString& keyPath, const QString& selector)
{
    for (const Value& element : array) {
        if (zrcollections::matchesWithSelector(element, value, keyPath, selector))
            return element;
    }
    return Value();
}

ValueArray zr_arrayByMatchingValue(const ValueArray& array, const Value& value, const QString& keyPath)
{
    ValueArray matching;
    for (const Value& element : array) {
        if (zrcollections::matchesWithEquality(element, value, keyPath))
            matching.push_back(element);
    }
    return matching;
}

ValueSet zr_setByMatchingValue(const ValueArray& array, const Value& value, const QString& keyPath)
{
    ValueSet matching;
    for (const Value& element : array) {
        if (zrcollections::matchesWithEquality(element, value, keyPath))
            matching.insert(element);
    }
    return matching;
}

// ---- sorting

ValueArray zr_sortedArrayUsingComparator(const ValueArray& array, const platform::Comparator& comparator)
{
    ValueArray sorted = array;
    platform::sortValues(sorted, comparator);
    return sorted;
}

ValueArray zr_sortedArrayUsingKeyPath(const ValueArray& array, const QString& keyPath)
{
    ValueArray sorted = array;
    platform::sortValues(sorted, {platform::SortDescriptor(keyPath)});
    return sorted;
}

// ---- new arrays

ValueArray arrayWithObject(const Value& object, std::int32_t count)
{
    return count > 0 ? ValueArray(static_cast<std::size_t>(count), object) : ValueArray();
}

std::optional<ValueArray> arrayByPerformingSelector(const ValueArray& array, const QString& selector)
{
    return arrayByPerformingSelector(array, selector, Value(), Value());
}

std::optional<ValueArray> arrayByPerformingSelectorObject(const ValueArray& array, const QString& selector,
                                                          const Value& object)
{
    return arrayByPerformingSelector(array, selector, object, Value());
}

std::optional<ValueArray> arrayByPerformingSelector(const ValueArray& array, const QString& selector,
                                                    const Value& object, const Value& nilPlaceholder)
{
    ValueArray results;
    results.reserve(array.size());
    for (const Value& element : array) {
        Value result = platform::performSelector(element, selector, {object});
        if (result.isNone()) {
            if (nilPlaceholder.isNone())
                return std::nullopt;
            result = nilPlaceholder;
        }
        results.push_back(std::move(result));
    }
    return results;
}

ValueArray arrayByFilteringWithSelector(const ValueArray& array, const QString& selector, const Value& object,
                                        bool matching)
{
    ValueArray filtered;
    for (const Value& element : array) {
        if (performBoolSelector(element, selector, object) == matching)
            filtered.push_back(element);
    }
    return filtered;
}

ValueArray objectAsArray(const ValueArray& array)
{
    return array;
}

Value firstObject(const ValueArray& array)
{
    return array.empty() ? Value() : array.front();
}

ValueArray reversedArray(const ValueArray& array)
{
    return ValueArray(array.rbegin(), array.rend());
}

ValueArray arrayByInsertingObject(const ValueArray& array, const Value& object, std::size_t index)
{
    if (index > array.size())
        throwRange("arrayByInsertingObject", static_cast<std::int64_t>(index), array.size());
    ValueArray copy;
    copy.reserve(array.size() + 1);
    copy.insert(copy.end(), array.begin(), array.begin() + static_cast<std::ptrdiff_t>(index));
    copy.push_back(object);
    copy.insert(copy.end(), array.begin() + static_cast<std::ptrdiff_t>(index), array.end());
    return copy;
}

ValueArray arrayByRemovingObject(const ValueArray& array, const Value& object)
{
    ValueArray copy;
    copy.reserve(array.size());
    std::copy_if(array.begin(), array.end(), std::back_inserter(copy),
                 [&](const Value& element) { return !(element == object); });
    return copy;
}

ValueArray arrayByRemovingLastObject(const ValueArray& array)
{
    if (array.size() < 2)
        return {};
    return ValueArray(array.begin(), array.end() - 1);
}

ValueArray arrayByRemovingObjectsInArray(const ValueArray& array, const ValueArray& objects)
{
    const ValueSet unwanted(objects);
    ValueArray copy;
    copy.reserve(array.size());
    std::copy_if(array.begin(), array.end(), std::back_inserter(copy),
                 [&](const Value& element) { return !unwanted.contains(element); });
    return copy;
}

bool containsObjectsFromEnumerator(const ValueArray& array, platform::Enumerator& enumerator)
{
    std::optional<ValueSet> members;  // built at the first value, for lookups by hash
    while (const auto next = enumerator.nextObject()) {
        if (!members)
            members.emplace(array);
        if (!members->contains(*next))
            return false;
    }
    return true;
}

ValueArray allObjects(const ValueArray& array)
{
    return array;
}

// ---- sorted arrays

std::size_t indexOfObject(const ValueArray& array, const Value& object, const QString& selector)
{
    // Binary search by powers of two: probes base + step for each step, largest first.
    const std::size_t count = array.size();
    std::size_t step = 1;
    while (step <= count)
        step *= 2;
    std::size_t base = 0;
    while (step != 0) {
        step /= 2;
        const std::size_t probe = base + step;
        if (probe >= count)
            continue;
        if (isIdentical(array[probe], object))
            return probe;
        const std::int64_t order = performIntegerSelector(object, selector, array[probe]);
        if (order > 0)
            base = probe + 1;
        else if (order == 0)
            return probe;
    }
    return platform::NotFound;
}

std::size_t insertionIndexForObjectSortedUsingSelector(const ValueArray& array, const Value& object,
                                                       const QString& selector)
{
    return insertionIndex(array.size(), [&](std::size_t i) {
        return performIntSelector(object, selector, array[i]) == static_cast<int>(ComparisonResult::OrderedDescending);
    });
}

std::size_t insertionIndexForObject(const ValueArray& array, const Value& object, const QString& keyPath,
                                    bool ascending)
{
    return insertionIndexForObjectSortedUsingSortDescriptors(array, object,
                                                             {platform::SortDescriptor(keyPath, ascending)});
}

std::size_t insertionIndexForObjectSortedUsingSortDescriptors(const ValueArray& array, const Value& object,
                                                              const std::vector<platform::SortDescriptor>& descriptors)
{
    return insertionIndex(array.size(), [&](std::size_t i) {
        return compareWithObject(object, array[i], descriptors) == ComparisonResult::OrderedDescending;
    });
}

// ---- blocks and predicates

Value objectPassingTest(const ValueArray& array, const ZRIndexedTestBlock& test)
{
    bool stop = false;
    for (std::size_t i = 0; i < array.size() && !stop; ++i) {
        if (test(array[i], i, stop))
            return array[i];
    }
    return Value();
}

ValueArray filteredArrayByPassingTest(const ValueArray& array, const ZRIndexedTestBlock& test)
{
    ValueArray passed;
    bool stop = false;
    for (std::size_t i = 0; i < array.size() && !stop; ++i) {
        if (test(array[i], i, stop))
            passed.push_back(array[i]);
    }
    return passed;
}

ValueArray zr_arrayByApplyingBlockToObjects(const ValueArray& array, const ZRIndexedMapBlock& block)
{
    ValueArray results;
    bool stop = false;
    for (std::size_t i = 0; i < array.size() && !stop; ++i) {
        Value result = block(array[i], i, stop);
        if (result.hasValue())
            results.push_back(std::move(result));
    }
    return results;
}

ValueSet setByApplyingBlockToObjects(const ValueArray& array, const ZRMapBlock& block)
{
    ValueSet results;
    bool stop = false;
    for (std::size_t i = 0; i < array.size() && !stop; ++i) {
        Value result = block(array[i], stop);
        if (result.hasValue())
            results.insert(result);
    }
    return results;
}

Value objectMatchingPredicate(const ValueArray& array, const platform::Predicate& predicate)
{
    for (const Value& element : array) {
        if (predicate.evaluateWithObject(element))
            return element;
    }
    return Value();
}

// ---- key-value coding

void setValueExcludingNulls(ValueArray& array, const Value& value, const QString& key)
{
    for (Value& element : array) {
        if (!element.isNull())
            platform::setValueForKeyPath(element, value, key);
    }
}

ValueDictionary dictionaryWithKeyPathForKeys(const ValueArray& array, const QString& keyPathForKeys,
                                             const QString& keyPathForValues)
{
    ValueDictionary dictionary;
    for (const Value& element : array) {
        const Value key = platform::valueForKeyPath(element, keyPathForKeys);
        if (key.isNone() || key.isNull())
            continue;
        Value value = platform::valueForKeyPath(element, keyPathForValues);
        dictionary[zrcollections::dictionaryKeyForValue(key, "dictionaryWithKeyPathForKeys")] =
            value.isNone() ? Value::null() : std::move(value);
    }
    return dictionary;
}

// ---- changing arrays

void insertObjectSortedBySelector(ValueArray& array, const Value& object, const QString& selector)
{
    const std::size_t index = insertionIndexForObjectSortedUsingSelector(array, object, selector);
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), object);
}

void insertObjectSortedUsingKeyPathAscending(ValueArray& array, const Value& object, const QString& keyPath,
                                             bool ascending)
{
    const std::size_t index = insertionIndexForObject(array, object, keyPath, ascending);
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), object);
}

void insertObjectSortedUsingSortDescriptors(ValueArray& array, const Value& object,
                                            const std::vector<platform::SortDescriptor>& descriptors)
{
    const std::size_t index = insertionIndexForObjectSortedUsingSortDescriptors(array, object, descriptors);
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), object);
}

void insertObjects(ValueArray& array, const ValueArray& objects, std::uint32_t index)
{
    if (index > array.size())
        throwRange("insertObjects", index, array.size());
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), objects.begin(), objects.end());
}

void insertObjects(ValueArray& array, const ValueSet& objects, std::uint32_t index)
{
    insertObjects(array, objects.values(), index);
}

void reverseOrder(ValueArray& array)
{
    std::reverse(array.begin(), array.end());
}

void filterObjectsWithSelector(ValueArray& array, const QString& selector, const Value& object, bool matching)
{
    // Every answer is asked for before anything is removed, so a throwing
    // selector leaves the array as it was.
    std::vector<bool> keep;
    keep.reserve(array.size());
    for (const Value& element : array)
        keep.push_back(zrcollections::isTrue(platform::performSelector(element, selector, {object})) == matching);
    std::size_t i = 0;
    std::erase_if(array, [&](const Value&) { return !keep[i++]; });
}

void addObjectsFromEnumerator(ValueArray& array, platform::Enumerator& enumerator)
{
    while (auto next = enumerator.nextObject())
        array.push_back(std::move(*next));
}

void sortByKey(ValueArray& array, const QString& key)
{
    platform::sortValues(array, {platform::SortDescriptor(key)});
}

void removeObjectsAtIndices(ValueArray& array, const ValueArray& indexes)
{
    std::vector<std::size_t> positions;
    positions.reserve(indexes.size());
    for (const Value& number : indexes) {
        const auto index = static_cast<std::int32_t>(number.toInt64());
        if (index < 0 || static_cast<std::size_t>(index) >= array.size())
            throwRange("removeObjectsAtIndices", index, array.size());
        positions.push_back(static_cast<std::size_t>(index));
    }
    std::sort(positions.begin(), positions.end(), std::greater<>());
    if (std::adjacent_find(positions.begin(), positions.end()) != positions.end()) {
        throw platform::Exception(platform::Exception::InvalidArgument,
                                  QStringLiteral("removeObjectsAtIndices: an index is given more than once"));
    }
    // Highest first, so that each index still names the element it named before.
    for (const std::size_t position : positions)
        array.erase(array.begin() + static_cast<std::ptrdiff_t>(position));
}
