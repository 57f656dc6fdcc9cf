#pragma once

#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "VLEventFilterBase.h"

// A condition on the photo's event. Operations 8 and 9 mean "in the last
// `arg1` events" and "not in them" (events by identifier, newest first; 0
// counts every event); the others compare as any condition does.
class VLEventFilter : public VLEventFilterBase
{
    PLATFORM_ENTITY(VLEventFilter, VLEventFilterBase)
public:
    void setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                  const platform::ValueDictionary& properties) override;
    using VLFilter::setupFilterFromCoderDict;
    // Null when the events cannot be fetched.
    platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context) override;
};
