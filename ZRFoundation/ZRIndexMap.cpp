#include "ZRFoundation/ZRIndexMap.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/IndexSet.h"

#include <QtCore/QHashFunctions>

#include <algorithm>
#include <numeric>

ZRIndexMap::ZRIndexMap(std::vector<std::uint64_t>&& indices) : m_indices(std::move(indices)) {}

ZRIndexMap::ZRIndexMap(const std::uint64_t* indices, std::uint64_t count) : m_indices(indices, indices + count) {}

ZRIndexMap::ZRIndexMap(const platform::ValueArray& numbers)
{
    m_indices.reserve(numbers.size());
    for (const platform::Value& number : numbers)
        m_indices.push_back(number.toUInt64());
}

ZRIndexMap::ZRIndexMap(const platform::IndexSet& indexes)
{
    m_indices.reserve(indexes.count());
    for (const platform::IndexSet::Range& range : indexes.ranges()) {
        for (std::size_t index = range.location; index < range.location + range.length; ++index)
            m_indices.push_back(index);
    }
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::mapWithIndices(const std::uint64_t* indices, std::uint64_t count)
{
    return std::make_shared<ZRIndexMap>(indices, count);
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::mapWithIndices(std::vector<std::uint64_t> indices)
{
    return std::make_shared<ZRIndexMap>(std::move(indices));
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::mapWithIndexArray(const platform::ValueArray& numbers)
{
    return std::make_shared<ZRIndexMap>(numbers);
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::mapWithIndexSet(const platform::IndexSet& indexes)
{
    return std::make_shared<ZRIndexMap>(indexes);
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::identityMapWithCount(std::uint64_t count)
{
    std::vector<std::uint64_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::uint64_t(0));
    return std::make_shared<ZRIndexMap>(std::move(indices));
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::mapToMoveIndexes(const platform::IndexSet& indexes, std::uint64_t toIndex,
                                                         std::uint64_t count)
{
    PLATFORM_ASSERT(toIndex <= count);
    PLATFORM_ASSERT(indexes.empty() || indexes.lastIndex() < count);
    std::vector<bool> moved(count, false);
    for (const platform::IndexSet::Range& range : indexes.ranges())
        std::fill_n(moved.begin() + static_cast<std::ptrdiff_t>(range.location), range.length, true);

    std::vector<std::uint64_t> result;
    result.reserve(count);
    for (std::uint64_t i = 0; i < toIndex; ++i) {
        if (!moved[i])
            result.push_back(i);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (moved[i])
            result.push_back(i);
    }
    for (std::uint64_t i = toIndex; i < count; ++i) {
        if (!moved[i])
            result.push_back(i);
    }
    return std::make_shared<ZRIndexMap>(std::move(result));
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::mapToMoveIndices(const platform::ValueArray& indexes, std::uint64_t toIndex,
                                                         std::uint64_t count)
{
    platform::IndexSet set;
    for (const platform::Value& number : indexes) {
        const std::int32_t index = static_cast<std::int32_t>(number.toInt64());
        // A negative index is no index of the array: let the assertion say so.
        set.add(index < 0 ? static_cast<std::size_t>(count) : static_cast<std::size_t>(index));
    }
    return mapToMoveIndexes(set, toIndex, count);
}

QString ZRIndexMap::description() const
{
    QString text = shortDescription();
    for (std::uint64_t index : m_indices) {
        text += QString::number(index);
        text += QLatin1Char(' ');
    }
    return text;
}

bool ZRIndexMap::isEqual(const platform::Object& other) const
{
    const auto* map = dynamic_cast<const ZRIndexMap*>(&other);
    return map && map->m_indices == m_indices;
}

std::size_t ZRIndexMap::hash() const
{
    return qHashRange(m_indices.begin(), m_indices.end());
}

void ZRIndexMap::getIndices(std::uint64_t* buffer) const
{
    std::copy(m_indices.begin(), m_indices.end(), buffer);
}

std::uint64_t ZRIndexMap::indexForIndex(std::uint64_t index) const
{
    if (index >= m_indices.size())
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("ZRIndexMap tried to retrieve value at index %ld, beyond count %ld"),
                             index, static_cast<std::uint64_t>(m_indices.size())));
    return m_indices[index];
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::inverseMap() const
{
    // Checked: an entry out of range would write outside the result, and a
    // repeated one would leave a position unset.
    constexpr std::uint64_t unset = UINT64_MAX;
    std::vector<std::uint64_t> inverse(m_indices.size(), unset);
    for (std::uint64_t i = 0; i < m_indices.size(); ++i) {
        const std::uint64_t entry = m_indices[i];
        if (entry >= inverse.size() || inverse[entry] != unset)
            platform::Exception::raise(platform::Exception::InvalidArgument,
                                       platform::format(QStringLiteral("%@ is not a permutation and has no inverse"),
                                                        this));
        inverse[entry] = i;
    }
    return std::make_shared<ZRIndexMap>(std::move(inverse));
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::reverseMap() const
{
    return std::make_shared<ZRIndexMap>(std::vector<std::uint64_t>(m_indices.rbegin(), m_indices.rend()));
}

platform::ValueArray ZRIndexMap::translateIndices(const platform::ValueArray& numbers) const
{
    platform::ValueArray translated;
    for (const platform::Value& number : numbers) {
        const auto index = static_cast<std::uint32_t>(number.toUInt64());
        if (index < m_indices.size())
            translated.push_back(platform::Value(static_cast<std::uint32_t>(m_indices[index])));
    }
    return translated;
}

std::shared_ptr<ZRIndexMap> ZRIndexMap::mapByApplyingMap(const ZRIndexMap& other) const
{
    std::vector<std::uint64_t> composed;
    composed.reserve(other.m_indices.size());
    for (std::uint64_t index : other.m_indices) {
        if (index >= m_indices.size())
            platform::Exception::raise(platform::Exception::RangeError,
                                       platform::format(QStringLiteral("index %llu beyond bounds of %@"), index, this));
        composed.push_back(m_indices[index]);
    }
    return std::make_shared<ZRIndexMap>(std::move(composed));
}
