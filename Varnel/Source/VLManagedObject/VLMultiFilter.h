#pragma once

#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "VLMultiFilterBase.h"

// A smart-album condition made of sub-conditions, all (matchAllSubfilters)
// or any of which must hold: a query with subqueries, one condition over
// several fields, or an archived type with sub-condition prototypes.
class VLMultiFilter : public VLMultiFilterBase
{
    PLATFORM_ENTITY(VLMultiFilter, VLMultiFilterBase)
public:
    void setupFilterFromQueryDict(const platform::ValueDictionary& queryDict,
                                  const platform::ValueDictionary* queryProperties) override;
    void setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                  const platform::ValueDictionary& properties,
                                  const platform::ValueArray& subfilters) override;
    using VLFilter::setupFilterFromCoderDict;
    // AND (all) or OR (any) of the sub-conditions' predicates; with none,
    // TRUEPREDICATE or FALSEPREDICATE.
    platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context) override;
    // The same, asking each sub-condition with the delegate.
    platform::PredicatePtr predicateWithDelegate(VLFilterPredicateDelegate* delegate) override;
};
