#include "Platform/Foundation/IndexPath.h"

#include "Platform/Foundation/Range.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace platform {

IndexPath::IndexPath(std::initializer_list<std::size_t> indexes)
    : m_indexes(indexes)
{
}

IndexPath::IndexPath(std::vector<std::size_t> indexes)
    : m_indexes(std::move(indexes))
{
}

std::size_t IndexPath::indexAtPosition(std::size_t position) const
{
    return position < m_indexes.size() ? m_indexes[position] : NotFound;
}

IndexPath IndexPath::indexPathByAddingIndex(std::size_t index) const
{
    std::vector<std::size_t> indexes(m_indexes);
    indexes.push_back(index);
    return IndexPath(std::move(indexes));
}

IndexPath IndexPath::indexPathByRemovingLastIndex() const
{
    if (m_indexes.empty())
        return *this;
    return IndexPath(std::vector<std::size_t>(m_indexes.begin(), m_indexes.end() - 1));
}

ComparisonResult IndexPath::compare(const IndexPath& other) const
{
    const auto [mine, theirs] = std::mismatch(m_indexes.begin(), m_indexes.end(), other.m_indexes.begin(),
                                              other.m_indexes.end());
    if (mine != m_indexes.end() && theirs != other.m_indexes.end())
        return *mine < *theirs ? ComparisonResult::OrderedAscending : ComparisonResult::OrderedDescending;
    if (m_indexes.size() == other.m_indexes.size())
        return ComparisonResult::OrderedSame;
    return m_indexes.size() < other.m_indexes.size() ? ComparisonResult::OrderedAscending
                                                     : ComparisonResult::OrderedDescending;
}

QString IndexPath::description() const
{
    QStringList parts;
    for (const std::size_t index : m_indexes)
        parts << QString::number(index);
    return QStringLiteral("{length = %1, path = %2}").arg(m_indexes.size()).arg(parts.join(QStringLiteral(" - ")));
}

std::size_t IndexPath::hash() const
{
    // FNV-1a over the indexes.
    std::size_t h = 14695981039346656037ULL;
    for (const std::size_t index : m_indexes) {
        h ^= index;
        h *= 1099511628211ULL;
    }
    return h ^ m_indexes.size();
}

} // namespace platform
