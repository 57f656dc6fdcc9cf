#include "Varnel/Source/Model/VLBitVector.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <climits>

std::int64_t VLBitVector::lowestIndex() const
{
    if (m_negativeVector.empty())
        return 0;
    return -(static_cast<std::int64_t>(m_negativeVector.size()) - 1);
}

std::int64_t VLBitVector::highestIndex() const
{
    return static_cast<std::int64_t>(m_positiveVector.size()) - 1;
}

int VLBitVector::bitAtIndex(std::int64_t index) const
{
    const std::vector<bool>& vector = index >= 0 ? m_positiveVector : m_negativeVector;
    if (index == INT64_MIN)
        return 0;
    const auto magnitude = static_cast<std::uint64_t>(index >= 0 ? index : -index);
    return magnitude < vector.size() && vector[magnitude] ? 1 : 0;
}

void VLBitVector::setBit(int bit, std::int64_t index)
{
    PLATFORM_ASSERT(index != INT64_MIN);
    std::vector<bool>& vector = index >= 0 ? m_positiveVector : m_negativeVector;
    const auto magnitude = static_cast<std::uint64_t>(index >= 0 ? index : -index);
    if (vector.size() <= magnitude) {
        // Doubling keeps appends in rising order amortised constant.
        if (vector.capacity() <= magnitude)
            vector.reserve(std::max<std::uint64_t>(magnitude + 1, vector.capacity() * 2));
        vector.resize(magnitude + 1, false);
    }
    vector[magnitude] = bit != 0;
}
