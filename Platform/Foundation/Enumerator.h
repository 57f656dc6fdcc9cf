#pragma once

// A one-pass walk over values: what the design's enumerators are. Each call of
// nextObject() answers the next value, or nothing once the walk is over; a
// function that takes an Enumerator& consumes what it reads, so a caller can
// go on from where it stopped.
//
//     platform::Enumerator e = platform::Enumerator::over(photos);
//     while (auto photo = e.nextObject()) ...
//
// Walks over collections hold their own (shared, copy-on-write) copy, so the
// collection may change or go away meanwhile. Not synchronised.

#include "Platform/Foundation/Value.h"

#include <functional>
#include <optional>

namespace platform {

class Enumerator
{
public:
    using Source = std::function<std::optional<Value>()>;

    // Yields nothing.
    Enumerator() = default;
    // Yields what `source` answers until it answers nothing; it is not called again after that.
    explicit Enumerator(Source source);

    static Enumerator overArray(ValueArray values);
    static Enumerator overSet(ValueSet values);
    // A dictionary's values, in key order.
    static Enumerator overValues(ValueDictionary dictionary);
    // A dictionary's keys, in order, as string values.
    static Enumerator overKeys(ValueDictionary dictionary);
    // The elements of an array or set, or a dictionary's values; nothing for other values.
    static Enumerator over(const Value& collection);

    std::optional<Value> nextObject();
    // Every value not yet read, in order.
    ValueArray allObjects();

private:
    Source m_source;
};

} // namespace platform
