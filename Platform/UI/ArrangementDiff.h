#pragma once

// How one arrangement of objects became another, in the steps an item model
// can announce without a reset: removals, then a reordering of what is left,
// then insertions.
//
// Objects are matched by equality (identity for plain objects); an object
// present k times in both arrays matches its k-th occurrence to the k-th,
// so repeated entries (null entries included) keep their rows.

#include "Platform/Foundation/Value.h"

#include <cstddef>
#include <vector>

namespace platform {

struct ArrangementDiff
{
    // Indexes into the old array, ascending.
    std::vector<std::size_t> removed;
    // For each old object that stays, in old order: its row once removals
    // and reordering are done (before insertions).
    std::vector<std::size_t> keptRows;
    // Whether keptRows is anything but 0, 1, 2, ...
    bool reordered = false;
    // Indexes into the new array, ascending.
    std::vector<std::size_t> inserted;

    bool isEmpty() const { return removed.empty() && inserted.empty() && !reordered; }
    // Only insertions, or only removals: what key-value observing can tell
    // with indexes.
    bool isInsertionOnly() const { return removed.empty() && !reordered && !inserted.empty(); }
    bool isRemovalOnly() const { return inserted.empty() && !reordered && !removed.empty(); }

    static ArrangementDiff between(const ValueArray& oldObjects, const ValueArray& newObjects);
};

// Ascending indexes grouped into runs of consecutive indexes: {first, last}.
std::vector<std::pair<std::size_t, std::size_t>> consecutiveRuns(const std::vector<std::size_t>& indexes);

} // namespace platform
