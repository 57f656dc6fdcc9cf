#include "Platform/Foundation/SortDescriptor.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Object.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace platform {

namespace {

ComparisonResult fromInteger(std::int64_t c)
{
    return c < 0 ? ComparisonResult::OrderedAscending
                 : (c > 0 ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame);
}

ComparisonResult reversed(ComparisonResult result)
{
    return static_cast<ComparisonResult>(-static_cast<int>(result));
}

bool isEmpty(const Value& v)
{
    return v.isNone() || v.isNull();
}

Value valueAtKeyPath(const Value& value, const QString& keyPath)
{
    return keyPath.isEmpty() ? value : valueForKeyPath(value, keyPath);
}

// A bottom-up merge sort of positions: std::sort and std::stable_sort may
// read outside the range when a comparator is not a strict weak order, and
// sorting positions leaves the values untouched until every comparison has
// been made. `before(i, j)` says whether element i goes strictly before j.
template <class Before>
void sortPositions(ValueArray& values, Before before)
{
    const std::size_t n = values.size();
    if (n < 2)
        return;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::vector<std::size_t> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            std::merge(order.begin() + static_cast<std::ptrdiff_t>(low), order.begin() + static_cast<std::ptrdiff_t>(middle),
                       order.begin() + static_cast<std::ptrdiff_t>(middle), order.begin() + static_cast<std::ptrdiff_t>(high),
                       buffer.begin() + static_cast<std::ptrdiff_t>(low), before);
        }
        order.swap(buffer);
    }
    ValueArray sorted;
    sorted.reserve(n);
    for (const std::size_t i : order)
        sorted.push_back(std::move(values[i]));
    values = std::move(sorted);
}

} // namespace

SortDescriptor::SortDescriptor(QString keyPath, bool ascending, QString selector)
    : m_key(std::move(keyPath))
    , m_selector(std::move(selector))
    , m_comparator(comparatorForSelector(m_selector))
    , m_ascending(ascending)
{
}

SortDescriptor SortDescriptor::reversedSortDescriptor() const
{
    SortDescriptor reversedDescriptor(*this);
    reversedDescriptor.m_ascending = !m_ascending;
    return reversedDescriptor;
}

ComparisonResult SortDescriptor::compareObject(const Value& a, const Value& b) const
{
    return compareKeyPathValues(valueAtKeyPath(a, m_key), valueAtKeyPath(b, m_key));
}

ComparisonResult SortDescriptor::compareKeyPathValues(const Value& a, const Value& b) const
{
    ComparisonResult result;
    if (isEmpty(a) || isEmpty(b)) {
        result = fromInteger(static_cast<int>(!isEmpty(a)) - static_cast<int>(!isEmpty(b)));
    } else if (a.isObject() && a.object()->respondsToSelector(m_selector)) {
        result = fromInteger(a.object()->performSelector(m_selector, {b}).toInt64());
    } else if (m_comparator) {
        result = m_comparator(a, b);
    } else {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("Sort descriptor %1: no comparison %2 for a %3 value")
                            .arg(description(), m_selector, QString::fromLatin1(a.kindName())));
    }
    return m_ascending ? result : reversed(result);
}

QString SortDescriptor::description() const
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(m_key, m_ascending ? QStringLiteral("ascending") : QStringLiteral("descending"), m_selector);
}

bool SortDescriptor::operator==(const SortDescriptor& other) const
{
    return m_ascending == other.m_ascending && m_key == other.m_key && m_selector == other.m_selector;
}

ComparisonResult compareWithSortDescriptors(const Value& a, const Value& b, const SortDescriptors& descriptors)
{
    for (const SortDescriptor& descriptor : descriptors) {
        const ComparisonResult result = descriptor.compareObject(a, b);
        if (result != ComparisonResult::OrderedSame)
            return result;
    }
    return ComparisonResult::OrderedSame;
}

void sortValues(ValueArray& values, const SortDescriptors& descriptors)
{
    if (values.size() < 2 || descriptors.empty())
        return;
    // Each element's value at each key path, taken once.
    std::vector<ValueArray> keys(descriptors.size());
    for (std::size_t d = 0; d < descriptors.size(); ++d) {
        keys[d].reserve(values.size());
        for (const Value& value : values)
            keys[d].push_back(valueAtKeyPath(value, descriptors[d].key()));
    }
    sortPositions(values, [&](std::size_t i, std::size_t j) {
        for (std::size_t d = 0; d < descriptors.size(); ++d) {
            const ComparisonResult result = descriptors[d].compareKeyPathValues(keys[d][i], keys[d][j]);
            if (result != ComparisonResult::OrderedSame)
                return result == ComparisonResult::OrderedAscending;
        }
        return false;
    });
}

void sortValues(ValueArray& values, const Comparator& comparator)
{
    sortPositions(values, [&](std::size_t i, std::size_t j) {
        return comparator(values[i], values[j]) == ComparisonResult::OrderedAscending;
    });
}

} // namespace platform
