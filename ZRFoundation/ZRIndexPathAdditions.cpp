#include "ZRFoundation/ZRIndexPathAdditions.h"

using platform::IndexPath;
using platform::Value;
using platform::ValueArray;

IndexPath indexPathWithIndexNumbers(const ValueArray& numbers)
{
    std::vector<std::size_t> indexes;
    indexes.reserve(numbers.size());
    for (const Value& number : numbers)
        indexes.push_back(static_cast<std::uint32_t>(number.toUInt64()));
    return IndexPath(std::move(indexes));
}

IndexPath indexPathByAppendingPath(const IndexPath& path, const IndexPath& other)
{
    std::vector<std::size_t> indexes = path.indexes();
    indexes.insert(indexes.end(), other.indexes().begin(), other.indexes().end());
    return IndexPath(std::move(indexes));
}

IndexPath indexPathByRemovingFirstIndex(const IndexPath& path)
{
    if (path.empty())
        return path;
    return IndexPath(std::vector<std::size_t>(path.indexes().begin() + 1, path.indexes().end()));
}

ValueArray indexNumbers(const IndexPath& path)
{
    ValueArray numbers;
    numbers.reserve(path.length());
    for (const std::size_t index : path.indexes())
        numbers.push_back(Value::unsignedInteger(index));
    return numbers;
}
