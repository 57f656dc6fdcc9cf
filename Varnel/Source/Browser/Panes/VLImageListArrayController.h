#pragma once

// The array controller of the photo list: it arranges the list's photos by
// the filter and the sort descriptors, with two rules of its own.
//
//   - The manual key ("VLContentManualSortKey") first means the data
//     source's own order: the photos that pass the filter keep the order they
//     were given in, reversed when that descriptor is descending. The filter
//     applies in this order as in every other, so the list shows exactly
//     what a search found and the status text counts what is shown.
//   - The manual key anywhere but first means nothing (the order of the
//     source cannot break ties): setSortDescriptors() drops it.
//
// Otherwise the photos that pass the filter are sorted stably by the
// descriptors. A photo that lacks a key (the key path goes through a missing
// object, or its class has no such key) has no value there and sorts before
// those that have one; a predicate that cannot be evaluated on a photo does
// not match it.
//
// Main thread only, as its base.

#include "Platform/UI/ArrayController.h"

class VLImageListArrayController : public platform::ArrayController
{
    PLATFORM_OBJECT(VLImageListArrayController, platform::ArrayController)

public:
    VLImageListArrayController();
    ~VLImageListArrayController() override;

    platform::ValueArray arrangeObjects(const platform::ValueArray& objects) const override;
    void setSortDescriptors(const platform::SortDescriptors& descriptors) override;
    // Nothing to check: a key a photo lacks sorts first and a comparison
    // that cannot be made keeps the order, so the descriptors never fail.
    void checkSortDescriptors(const platform::SortDescriptors& descriptors) const override;

    // The photos that pass `predicate` (all of them without one), in order.
    static platform::ValueArray filteredObjects(const platform::ValueArray& objects,
                                                const platform::PredicatePtr& predicate);
    // `objects` sorted stably by `descriptors`, a missing value sorting first.
    static platform::ValueArray sortedObjects(const platform::ValueArray& objects,
                                              const platform::SortDescriptors& descriptors);
};
