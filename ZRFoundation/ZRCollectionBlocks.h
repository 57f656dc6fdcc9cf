#pragma once

// The block shapes the collection additions take. A block may set `stop` to
// end the walk after the element it was given.

#include <cstddef>
#include <functional>

namespace platform {
class Value;
}

// An element and its index; answers whether the element passes.
using ZRIndexedTestBlock = std::function<bool(const platform::Value& element, std::size_t index, bool& stop)>;
// A member (or element); answers whether it passes.
using ZRTestBlock = std::function<bool(const platform::Value& element, bool& stop)>;
// An element and its index; answers a new value, or None for none.
using ZRIndexedMapBlock = std::function<platform::Value(const platform::Value& element, std::size_t index, bool& stop)>;
// A member (or element); answers a new value, or None for none.
using ZRMapBlock = std::function<platform::Value(const platform::Value& element, bool& stop)>;
