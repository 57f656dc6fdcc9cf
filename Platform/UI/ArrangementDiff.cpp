#include "Platform/UI/ArrangementDiff.h"

#include <unordered_map>

namespace platform {

ArrangementDiff ArrangementDiff::between(const ValueArray& oldObjects, const ValueArray& newObjects)
{
    ArrangementDiff diff;
    // Positions of each object in the new array, first occurrence first.
    struct Positions {
        std::vector<std::size_t> at;
        std::size_t next = 0;
    };
    std::unordered_map<Value, Positions, ValueHash> positions;
    positions.reserve(newObjects.size());
    for (std::size_t i = 0; i < newObjects.size(); ++i)
        positions[newObjects[i]].at.push_back(i);

    std::vector<bool> matched(newObjects.size(), false);
    std::vector<std::size_t> keptNewPositions;
    keptNewPositions.reserve(oldObjects.size());
    for (std::size_t i = 0; i < oldObjects.size(); ++i) {
        const auto it = positions.find(oldObjects[i]);
        if (it == positions.end() || it->second.next == it->second.at.size()) {
            diff.removed.push_back(i);
            continue;
        }
        const std::size_t position = it->second.at[it->second.next++];
        matched[position] = true;
        keptNewPositions.push_back(position);
    }
    // A kept object's row before insertions: its new position less the
    // inserted objects in front of it.
    std::vector<std::size_t> insertedBefore(newObjects.size() + 1, 0);
    for (std::size_t i = 0; i < newObjects.size(); ++i) {
        insertedBefore[i + 1] = insertedBefore[i] + (matched[i] ? 0 : 1);
        if (!matched[i])
            diff.inserted.push_back(i);
    }
    diff.keptRows.reserve(keptNewPositions.size());
    for (std::size_t k = 0; k < keptNewPositions.size(); ++k) {
        const std::size_t row = keptNewPositions[k] - insertedBefore[keptNewPositions[k]];
        diff.reordered = diff.reordered || row != k;
        diff.keptRows.push_back(row);
    }
    return diff;
}

std::vector<std::pair<std::size_t, std::size_t>> consecutiveRuns(const std::vector<std::size_t>& indexes)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t index : indexes) {
        if (!runs.empty() && runs.back().second + 1 == index)
            runs.back().second = index;
        else
            runs.emplace_back(index, index);
    }
    return runs;
}

} // namespace platform
