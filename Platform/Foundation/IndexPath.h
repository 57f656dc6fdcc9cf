#pragma once

// A path into a tree: one child index per level, the first for the root's
// children. An immutable value type; any thread.

#include "Platform/Foundation/ComparisonResult.h"

#include <QtCore/QString>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace platform {

class IndexPath
{
public:
    IndexPath() = default;
    IndexPath(std::initializer_list<std::size_t> indexes);
    explicit IndexPath(std::vector<std::size_t> indexes);
    static IndexPath indexPathWithIndex(std::size_t index) { return IndexPath({index}); }

    std::size_t length() const { return m_indexes.size(); }
    bool empty() const { return m_indexes.empty(); }
    // NotFound beyond the last position.
    std::size_t indexAtPosition(std::size_t position) const;
    const std::vector<std::size_t>& indexes() const { return m_indexes; }

    IndexPath indexPathByAddingIndex(std::size_t index) const;
    // The path without its last index; an empty path stays empty.
    IndexPath indexPathByRemovingLastIndex() const;

    // Index by index; a path sorts before the longer paths it begins.
    ComparisonResult compare(const IndexPath& other) const;

    // "{length = 2, path = 0 - 1}".
    QString description() const;

    std::size_t hash() const;
    bool operator==(const IndexPath& other) const { return m_indexes == other.m_indexes; }
    bool operator!=(const IndexPath& other) const { return m_indexes != other.m_indexes; }
    bool operator<(const IndexPath& other) const { return compare(other) == ComparisonResult::OrderedAscending; }

private:
    std::vector<std::size_t> m_indexes;
};

inline std::size_t qHash(const IndexPath& path, std::size_t seed = 0) { return path.hash() ^ seed; }

struct IndexPathHash {
    std::size_t operator()(const IndexPath& path) const { return path.hash(); }
};

} // namespace platform
