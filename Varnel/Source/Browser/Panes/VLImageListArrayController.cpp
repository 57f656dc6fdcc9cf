#include "Varnel/Source/Browser/Panes/VLImageListArrayController.h"

#include "Varnel/Source/Browser/VLBrowserLogging.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueCoding.h"

#include <algorithm>
#include <numeric>

namespace vlimagelistarraycontroller {

const QString ManualSortKey = QStringLiteral("VLContentManualSortKey");

// The value at the key path; none where the photo lacks the key.
platform::Value valueOrNone(const platform::Value& object, const QString& keyPath)
{
    try {
        return platform::valueForKeyPath(object, keyPath);
    } catch (const std::exception&) {
        return platform::Value();
    }
}

// One key's values for a sort. Taken at once for every photo (`eager`) or
// as comparisons reach them. Once all are taken, a key of only integers or
// only dates (and missing values) is compared as numbers, which orders them
// as "compare:" and "varnStandardCompare:" do.
class SortColumn
{
public:
    SortColumn(const platform::ValueArray& objects, const platform::SortDescriptor& descriptor, bool eager)
        : m_objects(objects), m_descriptor(descriptor), m_values(objects.size()), m_taken(objects.size(), 0)
    {
        if (!eager)
            return;
        for (std::size_t i = 0; i < objects.size(); ++i)
            value(i);
        classify();
    }

    platform::ComparisonResult compare(std::size_t a, std::size_t b)
    {
        if (m_kind == Kind::Generic)
            return m_descriptor.compareKeyPathValues(value(a), value(b));
        const bool aEmpty = m_empty[a] != 0;
        const bool bEmpty = m_empty[b] != 0;
        int result;
        if (aEmpty || bEmpty)
            result = int(!aEmpty) - int(!bEmpty);
        else if (m_kind == Kind::Integer)
            result = m_integers[a] < m_integers[b] ? -1 : (m_integers[b] < m_integers[a] ? 1 : 0);
        else
            result = m_reals[a] < m_reals[b] ? -1 : (m_reals[b] < m_reals[a] ? 1 : 0);
        if (!m_descriptor.ascending())
            result = -result;
        return result < 0 ? platform::ComparisonResult::OrderedAscending
                          : (result > 0 ? platform::ComparisonResult::OrderedDescending
                                        : platform::ComparisonResult::OrderedSame);
    }

private:
    enum class Kind { Generic, Integer, Date };

    const platform::Value& value(std::size_t i)
    {
        if (!m_taken[i]) {
            m_values[i] = valueOrNone(m_objects[i], m_descriptor.key());
            m_taken[i] = 1;
        }
        return m_values[i];
    }

    void classify()
    {
        const QString& selector = m_descriptor.selector();
        if (selector != QLatin1String("compare:") && selector != QLatin1String("varnStandardCompare:"))
            return;
        bool integers = true;
        bool dates = true;
        for (const platform::Value& v : m_values) {
            if (v.isNone() || v.isNull())
                continue;
            const bool integer = (v.kind() == platform::Value::Kind::Integer
                                  || v.kind() == platform::Value::Kind::Boolean)
                                 && v.integerKind() != platform::IntegerKind::UInt64;
            integers = integers && integer;
            dates = dates && v.isDate();
            if (!integers && !dates)
                return;
        }
        const std::size_t n = m_values.size();
        m_empty.resize(n);
        if (integers)
            m_integers.resize(n);
        else
            m_reals.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const platform::Value& v = m_values[i];
            m_empty[i] = (v.isNone() || v.isNull()) ? 1 : 0;
            if (m_empty[i])
                continue;
            if (integers)
                m_integers[i] = v.toInt64();
            else
                m_reals[i] = v.toDate().timeIntervalSinceReferenceDate();
        }
        m_kind = integers ? Kind::Integer : Kind::Date;
    }

    const platform::ValueArray& m_objects;
    const platform::SortDescriptor& m_descriptor;
    std::vector<platform::Value> m_values;
    std::vector<char> m_taken;
    Kind m_kind = Kind::Generic;
    std::vector<char> m_empty;
    std::vector<std::int64_t> m_integers;
    std::vector<double> m_reals;
};

} // namespace vlimagelistarraycontroller

const platform::Class& VLImageListArrayController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLImageListArrayController>(QStringLiteral("VLImageListArrayController")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLImageListArrayController);

VLImageListArrayController::VLImageListArrayController() = default;
VLImageListArrayController::~VLImageListArrayController() = default;

platform::ValueArray VLImageListArrayController::filteredObjects(const platform::ValueArray& objects,
                                                                 const platform::PredicatePtr& predicate)
{
    if (!predicate)
        return objects;
    platform::ValueArray matches;
    for (const platform::Value& object : objects) {
        try {
            if (predicate->evaluateWithObject(object))
                matches.push_back(object);
        } catch (const std::exception&) {
            // A key the photo lacks: no match.
        }
    }
    return matches;
}

platform::ValueArray VLImageListArrayController::sortedObjects(const platform::ValueArray& objects,
                                                               const platform::SortDescriptors& descriptors)
{
    const std::size_t count = objects.size();
    if (count < 2 || descriptors.empty())
        return objects;
    // A sort makes about n log n comparisons, and key-value coding is the
    // costly part of each: each photo's value at each key path is taken once,
    // those of the first two keys for every photo, the tie-breaks' only for
    // the photos that reach them. Keys whose values are all integers or all
    // dates (ids, ratings, sizes, dates) compare as plain numbers.
    std::vector<vlimagelistarraycontroller::SortColumn> columns;
    columns.reserve(descriptors.size());
    for (std::size_t d = 0; d < descriptors.size(); ++d)
        columns.emplace_back(objects, descriptors[d], d < 2);
    const auto before = [&](std::size_t a, std::size_t b) {
        for (vlimagelistarraycontroller::SortColumn& column : columns) {
            const platform::ComparisonResult result = column.compare(a, b);
            if (result != platform::ComparisonResult::OrderedSame)
                return result == platform::ComparisonResult::OrderedAscending;
        }
        return false;
    };
    // A bottom-up merge sort of positions: stable, and bounded by its
    // ranges whatever the comparisons answer.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    try {
        std::vector<std::size_t> buffer(count);
        for (std::size_t width = 1; width < count; width *= 2) {
            for (std::size_t low = 0; low < count; low += 2 * width) {
                const std::size_t middle = std::min(low + width, count);
                const std::size_t high = std::min(low + 2 * width, count);
                std::merge(order.begin() + std::ptrdiff_t(low), order.begin() + std::ptrdiff_t(middle),
                           order.begin() + std::ptrdiff_t(middle), order.begin() + std::ptrdiff_t(high),
                           buffer.begin() + std::ptrdiff_t(low), before);
            }
            order.swap(buffer);
        }
    } catch (const std::exception& e) {
        // A comparison that cannot be made (no comparator for a value):
        // the list keeps its given order rather than showing a partial one.
        qCWarning(lcVLList) << "The photo list keeps its order; sorting failed:" << e.what();
        return objects;
    }
    platform::ValueArray sorted;
    sorted.reserve(count);
    for (const std::size_t i : order)
        sorted.push_back(objects[i]);
    return sorted;
}

platform::ValueArray VLImageListArrayController::arrangeObjects(const platform::ValueArray& objects) const
{
    platform::ValueArray shown = filteredObjects(objects, filterPredicate());
    const platform::SortDescriptors& descriptors = sortDescriptors();
    if (descriptors.empty())
        return shown;
    if (descriptors.front().key() == vlimagelistarraycontroller::ManualSortKey) {
        if (!descriptors.front().ascending())
            std::reverse(shown.begin(), shown.end());
        return shown;
    }
    return sortedObjects(shown, descriptors);
}

void VLImageListArrayController::checkSortDescriptors(const platform::SortDescriptors&) const
{
}

void VLImageListArrayController::setSortDescriptors(const platform::SortDescriptors& descriptors)
{
    platform::SortDescriptors kept;
    kept.reserve(descriptors.size());
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (i > 0 && descriptors[i].key() == vlimagelistarraycontroller::ManualSortKey)
            continue;
        kept.push_back(descriptors[i]);
    }
    platform::ArrayController::setSortDescriptors(kept);
}
