#include "ZRFoundation/ZRObjectAdditions.h"

#include "ZRFoundation/ZRArrayAdditions.h"

#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PerformSelector.h"
#include "Platform/Foundation/SortDescriptor.h"

using platform::ComparisonResult;
using platform::IndexPath;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

const QString CompareSelector = QStringLiteral("compare:");
const QString CaseInsensitiveCompareSelector = QStringLiteral("caseInsensitiveCompare:");

ComparisonResult comparisonFromInteger(std::int64_t c)
{
    return c < 0 ? ComparisonResult::OrderedAscending
                 : (c > 0 ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame);
}

ComparisonResult compareWithSelector(const Value& receiver, const Value& other, const QString& keyPath,
                                     const QString& selector)
{
    const Value mine = platform::valueForKeyPath(receiver, keyPath);
    if (mine.isNone())
        return ComparisonResult::OrderedSame;
    const Value theirs = platform::valueForKeyPath(other, keyPath);
    return comparisonFromInteger(platform::performSelector(mine, selector, {theirs}).toInt64());
}

Value nullForNone(Value value)
{
    return value.isNone() ? Value::null() : value;
}

ValueSet elementSet(const Value& value)
{
    return value.isArray() ? ValueSet(value.array()) : ValueSet();
}

ValueSet minus(const ValueSet& a, const ValueSet& b)
{
    ValueSet difference;
    for (const Value& v : a) {
        if (!b.contains(v))
            difference.insert(v);
    }
    return difference;
}

// A node's children as an ordered list; empty when it has none.
ValueArray childrenOf(const Value& node, const QString& childKey)
{
    const Value children = platform::valueForKey(node, childKey);
    if (children.isSet())
        return children.set().values();
    return children.array();
}

} // namespace

// ---- deep copies

Value zr_deepCopy(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Array: {
        ValueArray copy;
        copy.reserve(value.count());
        for (const Value& element : value.array())
            copy.push_back(zr_deepCopy(element));
        return Value(std::move(copy));
    }
    case Value::Kind::Dictionary: {
        ValueDictionary copy;
        for (const auto& [key, element] : value.dictionary())
            copy.emplace_hint(copy.end(), key, zr_deepCopy(element));
        return Value(std::move(copy));
    }
    default:
        return value;
    }
}

Value zr_copyMutableContainers(const Value& value)
{
    return zr_deepCopy(value);
}

// ---- comparisons

ComparisonResult compareUsingKeyPath(const Value& receiver, const Value& other, const QString& keyPath)
{
    return compareWithSelector(receiver, other, keyPath, CompareSelector);
}

ComparisonResult caseInsensitiveCompare(const Value& receiver, const Value& other, const QString& keyPath)
{
    return compareWithSelector(receiver, other, keyPath, CaseInsensitiveCompareSelector);
}

ComparisonResult compareUsingSortDescriptors(const Value& receiver, const Value& other,
                                             const std::vector<platform::SortDescriptor>& descriptors)
{
    return platform::compareWithSortDescriptors(receiver, other, descriptors);
}

ComparisonResult compareWithObject(const Value& receiver, const Value& other,
                                   const std::vector<platform::SortDescriptor>& descriptors)
{
    return platform::compareWithSortDescriptors(receiver, other, descriptors);
}

ValueArray objectAsArray(const Value& value)
{
    if (value.isArray())
        return value.array();
    if (value.isNone())
        return {};
    return {value};
}

// ---- typed sends

ValueArray arrayByPerformingSelectorWithObjectsInArray(const Value& receiver, const QString& selector,
                                                       const ValueArray& arguments)
{
    ValueArray results;
    results.reserve(arguments.size());
    for (const Value& argument : arguments)
        results.push_back(nullForNone(platform::performSelector(receiver, selector, {argument})));
    return results;
}

ValueSet setByPerformingSelectorWithObjectsFromEnumerator(const Value& receiver, const QString& selector,
                                                          platform::Enumerator& arguments)
{
    ValueSet results;
    while (const auto argument = arguments.nextObject())
        results.insert(nullForNone(platform::performSelector(receiver, selector, {*argument})));
    return results;
}

void performSelectorWithObjectsInArray(const Value& receiver, const QString& selector, const ValueArray& arguments)
{
    for (const Value& argument : arguments)
        platform::performSelector(receiver, selector, {argument});
}

void performSelectorWithObjectsFromEnumerator(const Value& receiver, const QString& selector,
                                              platform::Enumerator& arguments)
{
    while (const auto argument = arguments.nextObject())
        platform::performSelector(receiver, selector, {*argument});
}

bool performBoolSelector(const Value& receiver, const QString& selector, const Value& argument)
{
    return platform::performSelector(receiver, selector, {argument}).toBool();
}

std::int32_t performIntSelector(const Value& receiver, const QString& selector, const Value& argument)
{
    return static_cast<std::int32_t>(platform::performSelector(receiver, selector, {argument}).toInt64());
}

std::int64_t performIntegerSelector(const Value& receiver, const QString& selector, const Value& argument)
{
    return platform::performSelector(receiver, selector, {argument}).toInt64();
}

std::int64_t performIntegerSelector(const Value& receiver, const QString& selector, const Value& argument1,
                                    const Value& argument2)
{
    return platform::performSelector(receiver, selector, {argument1, argument2}).toInt64();
}

void dispatchKVOWithSelector(platform::Object& receiver, const QString& selector, const Value& object,
                             const QString& keyPath, const ValueDictionary& change)
{
    if (!receiver.respondsToSelector(selector)) {
        throw platform::Exception(platform::Exception::InternalInconsistency,
                                  platform::format("Can't dispatch KVO: selector %@ not implemented by %@", selector,
                                                   receiver.description()));
    }
    std::vector<Value> arguments{object, Value(keyPath), Value(change)};
    arguments.resize(std::min<std::size_t>(platform::selectorArgumentCount(selector), arguments.size()));
    receiver.performSelector(selector, arguments);
}

void getAddedObjects(ValueSet* addedObjects, ValueSet* removedObjects, const ValueDictionary& change)
{
    const auto entry = [&](const QString& key) {
        const auto it = change.find(key);
        return it == change.end() ? ValueSet() : elementSet(it->second);
    };
    const ValueSet newObjects = entry(platform::KeyValueChangeNewKey);
    const ValueSet oldObjects = entry(platform::KeyValueChangeOldKey);
    if (addedObjects)
        *addedObjects = minus(newObjects, oldObjects);
    if (removedObjects)
        *removedObjects = minus(oldObjects, newObjects);
}

void getAddedObjects(ValueSet* addedObjects, ValueSet* removedObjects, const platform::KeyValueChange& change)
{
    const ValueSet newObjects = elementSet(change.newValue);
    const ValueSet oldObjects = elementSet(change.oldValue);
    if (addedObjects)
        *addedObjects = minus(newObjects, oldObjects);
    if (removedObjects)
        *removedObjects = minus(oldObjects, newObjects);
}

// ---- the main thread

Value performSelectorOnMainThreadReturningValue(const Value& receiver, const QString& selector,
                                                const Value& argument1, const Value& argument2)
{
    Value result;
    platform::MainQueue::sync([&] { result = platform::performSelector(receiver, selector, {argument1, argument2}); });
    return result;
}

void setValueOnMainThread(platform::Object& receiver, const Value& value, const QString& key, bool waitUntilDone)
{
    if (waitUntilDone) {
        platform::MainQueue::sync([&] { receiver.setValue(value, key); });
        return;
    }
    platform::MainQueue::async([keepAlive = receiver.weak_from_this().lock(), target = &receiver, value, key] {
        target->setValue(value, key);
    });
}

// ---- key-value coding

ValueDictionary dictionaryWithValuesForKeysOmittingNulls(const Value& receiver, const QStringList& keys)
{
    ValueDictionary values;
    for (const QString& key : keys) {
        Value value = platform::valueForKey(receiver, key);
        if (value.hasValue() && !value.isNull())
            values[key] = std::move(value);
    }
    return values;
}

ValueDictionary dictionaryWithValuesForKeyPaths(const Value& receiver, const QStringList& keyPaths)
{
    ValueDictionary values;
    for (const QString& keyPath : keyPaths)
        values[keyPath] = nullForNone(platform::valueForKeyPath(receiver, keyPath));
    return values;
}

void setValuesForKeyPathsWithDictionary(Value& receiver, const ValueDictionary& values)
{
    for (const auto& [keyPath, value] : values)
        platform::setValueForKeyPath(receiver, value, keyPath);
}

void setValuesForKeyPathsWithDictionary(platform::Object& receiver, const ValueDictionary& values)
{
    for (const auto& [keyPath, value] : values)
        receiver.setValueForKeyPath(value, keyPath);
}

ValueArray arrayWithValuesForKeys(const Value& receiver, const QStringList& keys)
{
    ValueArray values;
    values.reserve(static_cast<std::size_t>(keys.size()));
    for (const QString& key : keys)
        values.push_back(nullForNone(platform::valueForKey(receiver, key)));
    return values;
}

// ---- trees of nodes

ValueArray valuePathForIndexPath(const Value& root, const IndexPath& indexPath, const QString& valueKeyPath,
                                 const QString& childKey)
{
    ValueArray path;
    Value node = root;
    for (const std::size_t index : indexPath.indexes()) {
        if (node.isNone())
            break;
        const ValueArray children = childrenOf(node, childKey);
        node = index < children.size() ? children[index] : Value();
        path.push_back(node.isNone() ? Value::null() : nullForNone(platform::valueForKeyPath(node, valueKeyPath)));
    }
    return path;
}

ValueArray valuePathsForIndexPaths(const Value& root, const std::vector<IndexPath>& indexPaths,
                                   const QString& valueKeyPath, const QString& childKey)
{
    ValueArray paths;
    paths.reserve(indexPaths.size());
    for (const IndexPath& indexPath : indexPaths)
        paths.emplace_back(valuePathForIndexPath(root, indexPath, valueKeyPath, childKey));
    return paths;
}

std::optional<IndexPath> indexPathForValues(const Value& root, const ValueArray& values, const QString& valueKeyPath,
                                            const QString& childKey)
{
    std::vector<std::size_t> indexes;
    indexes.reserve(values.size());
    Value node = root;
    for (const Value& value : values) {
        const ValueArray children = childrenOf(node, childKey);
        const std::size_t index = zr_indexOfObjectMatchingValue(children, value, valueKeyPath);
        if (index == platform::NotFound)
            return std::nullopt;
        indexes.push_back(index);
        node = children[index];
    }
    return IndexPath(std::move(indexes));
}

std::vector<IndexPath> indexPathsForValuePaths(const Value& root, const ValueArray& valuePaths,
                                               const QString& valueKeyPath, const QString& childKey)
{
    std::vector<IndexPath> indexPaths;
    for (const Value& valuePath : valuePaths) {
        if (auto indexPath = indexPathForValues(root, valuePath.array(), valueKeyPath, childKey))
            indexPaths.push_back(std::move(*indexPath));
    }
    return indexPaths;
}
