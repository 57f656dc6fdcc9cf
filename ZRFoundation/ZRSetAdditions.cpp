#include "ZRFoundation/ZRSetAdditions.h"

#include "ZRFoundation/ZRArrayAdditions.h"
#include "ZRFoundation/ZRCollectionSupport_p.h"

#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/PerformSelector.h"

using platform::Value;
using platform::ValueArray;
using platform::ValueSet;

// ---- matching

Value zr_objectMatchingValue(const ValueSet& set, const Value& value, const QString& keyPath)
{
    return zr_objectMatchingValue(set.values(), value, keyPath);
}

ValueArray zr_arrayByMatchingValue(const ValueSet& set, const Value& value, const QString& keyPath)
{
    return zr_arrayByMatchingValue(set.values(), value, keyPath);
}

ValueSet zr_setByMatchingValue(const ValueSet& set, const Value& value, const QString& keyPath)
{
    return zr_setByMatchingValue(set.values(), value, keyPath);
}

// ---- sorting

ValueArray zr_sortedArrayUsingComparator(const ValueSet& set, const platform::Comparator& comparator)
{
    return zr_sortedArrayUsingComparator(set.values(), comparator);
}

ValueArray zr_sortedArrayUsingKeyPath(const ValueSet& set, const QString& keyPath)
{
    return zr_sortedArrayUsingKeyPath(set.values(), keyPath);
}

// ---- new sets

bool containsObjectsFromEnumerator(const ValueSet& set, platform::Enumerator& enumerator)
{
    while (const auto next = enumerator.nextObject()) {
        if (!set.contains(*next))
            return false;
    }
    return true;
}

ValueSet setByRemovingObject(const ValueSet& set, const Value& object)
{
    ValueSet copy = set;
    copy.remove(object);
    return copy;
}

ValueSet setByPerformingSelectorWithObject(const ValueSet& set, const QString& selector, const Value& argument)
{
    ValueSet results;
    for (const Value& member : set) {
        const Value result = platform::performSelector(member, selector, {argument});
        results.insert(result.isNone() ? Value::null() : result);
    }
    return results;
}

ValueSet zr_filteredSetByPassingTest(const ValueSet& set, const ZRTestBlock& test)
{
    ValueSet passed;
    bool stop = false;
    for (auto it = set.begin(); it != set.end() && !stop; ++it) {
        if (test(*it, stop))
            passed.insert(*it);
    }
    return passed;
}

ValueSet setByApplyingBlockToObjects(const ValueSet& set, const ZRMapBlock& block)
{
    return setByApplyingBlockToObjects(set.values(), block);
}

// ---- changing sets

void filterByPassingTest(ValueSet& set, const ZRTestBlock& test)
{
    const ValueSet members = set;
    bool stop = false;
    for (auto it = members.begin(); it != members.end() && !stop; ++it) {
        if (!test(*it, stop))
            set.remove(*it);
    }
}
