#include "ZRFoundation/ZREnumeratorAdditions.h"

#include "ZRFoundation/ZRArrayAdditions.h"
#include "ZRFoundation/ZRCollectionSupport_p.h"

#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

// ---- matching

Value zr_objectMatchingValueForKeyPathSelector(platform::Enumerator& enumerator, const Value& value,
                                               const QString& keyPath, const QString& selector)
{
    while (auto next = enumerator.nextObject()) {
        if (zrcollections::matchesWithSelector(*next, value, keyPath, selector))
            return std::move(*next);
    }
    return Value();
}

Value zr_objectMatchingValue(platform::Enumerator& enumerator, const Value& value, const QString& keyPath)
{
    return zr_objectMatchingValueForKeyPathSelector(enumerator, value, keyPath, zrcollections::IsEqualSelector);
}

ValueArray zr_arrayByMatchingValue(platform::Enumerator& enumerator, const Value& value, const QString& keyPath)
{
    ValueArray matching;
    while (auto next = enumerator.nextObject()) {
        if (zrcollections::matchesWithEquality(*next, value, keyPath))
            matching.push_back(std::move(*next));
    }
    return matching;
}

ValueSet zr_setByMatchingValue(platform::Enumerator& enumerator, const Value& value, const QString& keyPath)
{
    ValueSet matching;
    while (const auto next = enumerator.nextObject()) {
        if (zrcollections::matchesWithEquality(*next, value, keyPath))
            matching.insert(*next);
    }
    return matching;
}

// ---- sorting

ValueArray zr_sortedArrayUsingComparator(platform::Enumerator& enumerator, const platform::Comparator& comparator)
{
    return zr_sortedArrayUsingComparator(enumerator.allObjects(), comparator);
}

ValueArray zr_sortedArrayUsingKeyPath(platform::Enumerator& enumerator, const QString& keyPath)
{
    return zr_sortedArrayUsingKeyPath(enumerator.allObjects(), keyPath);
}

// ---- collections from the rest

ValueDictionary dictionaryIndexedByKeyPath(platform::Enumerator& enumerator, const QString& keyPath)
{
    ValueDictionary indexed;
    while (auto next = enumerator.nextObject()) {
        const Value key = platform::valueForKeyPath(*next, keyPath);
        if (key.isNone() || key.isNull()) {
            throw platform::Exception(platform::Exception::InvalidArgument,
                                      QStringLiteral("dictionaryIndexedByKeyPath: %1 has no value at %2")
                                          .arg(next->description(), keyPath));
        }
        indexed[zrcollections::dictionaryKeyForValue(key, "dictionaryIndexedByKeyPath")] = std::move(*next);
    }
    return indexed;
}

std::int64_t numRemainingObjects(platform::Enumerator& enumerator)
{
    std::int64_t count = 0;
    while (enumerator.nextObject())
        ++count;
    return count;
}

ValueSet setByApplyingBlockToObjects(platform::Enumerator& enumerator, const ZRMapBlock& block)
{
    ValueSet results;
    bool stop = false;
    while (!stop) {
        const auto next = enumerator.nextObject();
        if (!next)
            break;
        Value result = block(*next, stop);
        if (result.hasValue())
            results.insert(result);
    }
    return results;
}
