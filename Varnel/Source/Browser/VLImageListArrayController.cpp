#include "Varnel/Source/Browser/VLImageListArrayController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueCoding.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <numeric>

namespace vlimagelistarraycontroller {

Q_LOGGING_CATEGORY(lcListArrangement, "varnel.browser.list")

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
    // Each photo's value at each key path, taken once: a sort makes about
    // n log n comparisons, and key-value coding is the costly part of each.
    std::vector<std::vector<platform::Value>> keys(descriptors.size());
    for (std::size_t d = 0; d < descriptors.size(); ++d) {
        keys[d].reserve(count);
        for (const platform::Value& object : objects)
            keys[d].push_back(vlimagelistarraycontroller::valueOrNone(object, descriptors[d].key()));
    }
    const auto before = [&](std::size_t a, std::size_t b) {
        for (std::size_t d = 0; d < descriptors.size(); ++d) {
            const platform::ComparisonResult result = descriptors[d].compareKeyPathValues(keys[d][a], keys[d][b]);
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
        qCWarning(vlimagelistarraycontroller::lcListArrangement) << "The photo list keeps its order; sorting failed:"
                                                                  << e.what();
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
