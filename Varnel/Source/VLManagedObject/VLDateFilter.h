#pragma once

#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "VLDateFilterBase.h"

#include <functional>

// A condition on the photo's date. Operations 8 and 9 mean "within the last
// span" and "not within it", the span being `arg1` × `arg2` days before now;
// the others compare as any condition does.
class VLDateFilter : public VLDateFilterBase
{
    PLATFORM_ENTITY(VLDateFilter, VLDateFilterBase)
public:
    void setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                  const platform::ValueDictionary& properties) override;
    using VLFilter::setupFilterFromCoderDict;
    platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context) override;

    // Where "now" comes from; an empty function restores the clock. For tests.
    using Clock = std::function<platform::Date()>;
    static void setClock(Clock clock);
    static platform::Date currentDate();
};
