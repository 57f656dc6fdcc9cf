#pragma once

// Lets a caller supply the predicate of single smart-album conditions itself
// (the newer libraries' reader and transfer answer for any-text conditions,
// whose text they search in the library's databases).

#include "Platform/Foundation/Predicate.h"

class VLFilter;

class VLFilterPredicateDelegate
{
public:
    virtual ~VLFilterPredicateDelegate() = default;

    // The predicate to use for `filter`, or null to let it build its own.
    virtual platform::PredicatePtr customPredicateForFilter(VLFilter* filter) = 0;
};
