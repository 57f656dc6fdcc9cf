#include "Platform/Foundation/IndexSet.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

constexpr std::size_t maxIndex = IndexSet::NotFound - 1;

std::size_t endOf(const IndexSet::Range& r)
{
    return r.location + r.length;
}

} // namespace

IndexSet::IndexSet(std::size_t index)
{
    add(index);
}

IndexSet::IndexSet(std::initializer_list<std::size_t> indexes)
{
    for (const std::size_t i : indexes)
        add(i);
}

IndexSet IndexSet::withRange(std::size_t location, std::size_t length)
{
    IndexSet set;
    set.addRange(location, length);
    return set;
}

IndexSet IndexSet::fromVector(const std::vector<std::size_t>& indexes)
{
    IndexSet set;
    for (const std::size_t i : indexes)
        set.add(i);
    return set;
}

void IndexSet::addRange(std::size_t location, std::size_t length)
{
    if (length == 0 || location > maxIndex)
        return;
    length = std::min(length, maxIndex - location + 1);
    std::size_t start = location;
    std::size_t end = location + length;
    // First range that ends at or after `start` (touching ranges merge too).
    auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), start,
                                  [](const Range& r, std::size_t value) { return endOf(r) < value; });
    auto last = first;
    while (last != m_ranges.end() && last->location <= end) {
        start = std::min(start, last->location);
        end = std::max(end, endOf(*last));
        ++last;
    }
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, Range{start, end - start});
}

void IndexSet::add(const IndexSet& other)
{
    for (const Range& r : other.m_ranges)
        addRange(r.location, r.length);
}

void IndexSet::removeRange(std::size_t location, std::size_t length)
{
    if (length == 0 || m_ranges.empty())
        return;
    const std::size_t end = length > std::numeric_limits<std::size_t>::max() - location
        ? std::numeric_limits<std::size_t>::max()
        : location + length;
    std::vector<Range> kept;
    kept.reserve(m_ranges.size() + 1);
    for (const Range& r : m_ranges) {
        if (endOf(r) <= location || r.location >= end) {
            kept.push_back(r);
            continue;
        }
        if (r.location < location)
            kept.push_back(Range{r.location, location - r.location});
        if (endOf(r) > end)
            kept.push_back(Range{end, endOf(r) - end});
    }
    m_ranges = std::move(kept);
}

void IndexSet::remove(const IndexSet& other)
{
    for (const Range& r : other.m_ranges)
        removeRange(r.location, r.length);
}

bool IndexSet::contains(std::size_t index) const
{
    return containsRange(index, 1);
}

bool IndexSet::containsRange(std::size_t location, std::size_t length) const
{
    if (length == 0)
        return false;
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), location,
                                     [](std::size_t value, const Range& r) { return value < r.location; });
    if (it == m_ranges.begin())
        return false;
    const Range& r = *std::prev(it);
    // The range must reach past `location` before the lengths are compared.
    return location >= r.location && location < endOf(r) && length <= endOf(r) - location;
}

bool IndexSet::contains(const IndexSet& other) const
{
    return std::all_of(other.m_ranges.begin(), other.m_ranges.end(),
                       [this](const Range& r) { return containsRange(r.location, r.length); });
}

std::size_t IndexSet::count() const
{
    std::size_t total = 0;
    for (const Range& r : m_ranges)
        total += r.length;
    return total;
}

std::size_t IndexSet::countInRange(std::size_t location, std::size_t length) const
{
    const std::size_t end = location + length;
    std::size_t total = 0;
    for (const Range& r : m_ranges) {
        const std::size_t a = std::max(location, r.location);
        const std::size_t b = std::min(end, endOf(r));
        if (a < b)
            total += b - a;
    }
    return total;
}

std::size_t IndexSet::firstIndex() const
{
    return m_ranges.empty() ? NotFound : m_ranges.front().location;
}

std::size_t IndexSet::lastIndex() const
{
    return m_ranges.empty() ? NotFound : endOf(m_ranges.back()) - 1;
}

std::size_t IndexSet::indexGreaterThan(std::size_t index) const
{
    if (index >= maxIndex)
        return NotFound;
    for (const Range& r : m_ranges) {
        if (endOf(r) > index + 1)
            return std::max(r.location, index + 1);
    }
    return NotFound;
}

std::size_t IndexSet::indexLessThan(std::size_t index) const
{
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        if (it->location < index)
            return std::min(endOf(*it) - 1, index - 1);
    }
    return NotFound;
}

void IndexSet::shiftIndexesStartingAtIndex(std::size_t index, std::ptrdiff_t delta)
{
    if (delta == 0 || m_ranges.empty())
        return;
    if (delta < 0) {
        const std::size_t down = static_cast<std::size_t>(-delta);
        const std::size_t from = down > index ? 0 : index - down;
        removeRange(from, index - from);
        IndexSet shifted;
        for (const Range& r : m_ranges) {
            if (endOf(r) <= index) {
                shifted.addRange(r.location, r.length);
            } else if (r.location >= index) {
                shifted.addRange(r.location - (index - from), r.length);
            } else {
                shifted.addRange(r.location, index - r.location);
                shifted.addRange(from, endOf(r) - index);
            }
        }
        *this = std::move(shifted);
        return;
    }
    const std::size_t up = static_cast<std::size_t>(delta);
    IndexSet shifted;
    for (const Range& r : m_ranges) {
        if (endOf(r) <= index) {
            shifted.addRange(r.location, r.length);
        } else if (r.location >= index) {
            if (r.location <= maxIndex - up)
                shifted.addRange(r.location + up, r.length);
        } else {
            shifted.addRange(r.location, index - r.location);
            if (index <= maxIndex - up)
                shifted.addRange(index + up, endOf(r) - index);
        }
    }
    *this = std::move(shifted);
}

void IndexSet::forEach(const std::function<bool(std::size_t)>& fn) const
{
    for (const Range& r : m_ranges) {
        for (std::size_t i = r.location; i < endOf(r); ++i) {
            if (!fn(i))
                return;
        }
    }
}

void IndexSet::forEachReverse(const std::function<bool(std::size_t)>& fn) const
{
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        for (std::size_t i = endOf(*it); i-- > it->location;) {
            if (!fn(i))
                return;
        }
    }
}

std::vector<std::size_t> IndexSet::toVector() const
{
    std::vector<std::size_t> out;
    out.reserve(count());
    forEach([&out](std::size_t i) {
        out.push_back(i);
        return true;
    });
    return out;
}

QString IndexSet::description() const
{
    if (m_ranges.empty())
        return QStringLiteral("(no indexes)");
    QStringList parts;
    for (const Range& r : m_ranges) {
        if (r.length == 1)
            parts.append(QString::number(r.location));
        else
            parts.append(QStringLiteral("%1-%2").arg(r.location).arg(endOf(r) - 1));
    }
    return QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace platform
