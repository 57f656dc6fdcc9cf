#pragma once

// A set of unsigned indexes kept as sorted, disjoint, non-adjacent ranges, so
// that large runs (rows 0..99,999 of a table) cost one entry. A value type;
// not synchronised.

#include "Platform/Foundation/Range.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace platform {

class IndexSet
{
public:
    // What searches answer when there is no such index.
    static constexpr std::size_t NotFound = platform::NotFound;

    IndexSet() = default;
    explicit IndexSet(std::size_t index);
    IndexSet(std::initializer_list<std::size_t> indexes);
    static IndexSet withRange(std::size_t location, std::size_t length);
    static IndexSet fromVector(const std::vector<std::size_t>& indexes);

    void add(std::size_t index) { addRange(index, 1); }
    void addRange(std::size_t location, std::size_t length);
    void add(const IndexSet& other);
    void remove(std::size_t index) { removeRange(index, 1); }
    void removeRange(std::size_t location, std::size_t length);
    void remove(const IndexSet& other);
    void clear() { m_ranges.clear(); }

    bool contains(std::size_t index) const;
    bool containsRange(std::size_t location, std::size_t length) const;
    bool contains(const IndexSet& other) const;
    std::size_t count() const;
    std::size_t countInRange(std::size_t location, std::size_t length) const;
    bool empty() const { return m_ranges.empty(); }

    // NotFound when there is none.
    std::size_t firstIndex() const;
    std::size_t lastIndex() const;
    std::size_t indexGreaterThan(std::size_t index) const;
    std::size_t indexLessThan(std::size_t index) const;

    // Moves every index at or above `index` by `delta` (negative: down). Moving
    // down removes the indexes in [index + delta, index) first, as the platform did;
    // that gap ends at zero, and indexes move down by the gap's length.
    void shiftIndexesStartingAtIndex(std::size_t index, std::ptrdiff_t delta);

    // Ascending; return false from the function to stop.
    void forEach(const std::function<bool(std::size_t)>& fn) const;
    void forEachReverse(const std::function<bool(std::size_t)>& fn) const;
    std::vector<std::size_t> toVector() const;

    struct Range {
        std::size_t location;
        std::size_t length;
        bool operator==(const Range&) const = default;
    };
    const std::vector<Range>& ranges() const { return m_ranges; }

    bool operator==(const IndexSet& other) const { return m_ranges == other.m_ranges; }

    // "(no indexes)", "(3)", "(1-4 7 9-10)".
    QString description() const;

private:
    std::vector<Range> m_ranges;  // sorted, disjoint, not touching
};

} // namespace platform
