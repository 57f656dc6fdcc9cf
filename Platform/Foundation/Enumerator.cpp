#include "Platform/Foundation/Enumerator.h"

#include <memory>

namespace platform {

namespace {

// Walks the elements of `holder`'s array (or set) from a shared copy; the
// Value keeps the container alive and unchanged (copy-on-write).
Enumerator overElements(Value holder)
{
    return Enumerator([holder = std::move(holder), next = std::size_t(0)]() mutable -> std::optional<Value> {
        const ValueArray& elements = holder.isSet() ? holder.set().values() : holder.array();
        if (next >= elements.size())
            return std::nullopt;
        return elements[next++];
    });
}

template <class Projection>
Enumerator overDictionary(ValueDictionary dictionary, Projection project)
{
    auto shared = std::make_shared<const ValueDictionary>(std::move(dictionary));
    const auto first = shared->begin();
    return Enumerator([shared, it = first, project]() mutable -> std::optional<Value> {
        if (it == shared->end())
            return std::nullopt;
        return project(*it++);
    });
}

} // namespace

Enumerator::Enumerator(Source source)
    : m_source(std::move(source))
{
}

Enumerator Enumerator::overArray(ValueArray values)
{
    return overElements(Value(std::move(values)));
}

Enumerator Enumerator::overSet(ValueSet values)
{
    return overElements(Value(std::move(values)));
}

Enumerator Enumerator::overValues(ValueDictionary dictionary)
{
    return overDictionary(std::move(dictionary), [](const auto& entry) { return entry.second; });
}

Enumerator Enumerator::overKeys(ValueDictionary dictionary)
{
    return overDictionary(std::move(dictionary), [](const auto& entry) { return Value(entry.first); });
}

Enumerator Enumerator::over(const Value& collection)
{
    if (collection.isArray() || collection.isSet())
        return overElements(collection);
    if (collection.isDictionary())
        return overValues(collection.dictionary());
    return Enumerator();
}

std::optional<Value> Enumerator::nextObject()
{
    if (!m_source)
        return std::nullopt;
    std::optional<Value> next = m_source();
    if (!next)
        m_source = nullptr;
    return next;
}

ValueArray Enumerator::allObjects()
{
    ValueArray rest;
    while (auto next = nextObject())
        rest.push_back(std::move(*next));
    return rest;
}

} // namespace platform
