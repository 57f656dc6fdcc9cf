#pragma once

#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "VLPhotoAttributeFilterBase.h"

// A condition on one mark of the photo, chosen by the archived "intArg1":
// 0 edited, 1 hidden, 2 movie, 3 RAW, 4 flagged, 5 located. The condition
// compares that attribute with YES. An index outside the table matches nothing.
class VLPhotoAttributeFilter : public VLPhotoAttributeFilterBase
{
    PLATFORM_ENTITY(VLPhotoAttributeFilter, VLPhotoAttributeFilterBase)
public:
    void setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                  const platform::ValueDictionary& properties) override;
    using VLFilter::setupFilterFromCoderDict;
    // FALSEPREDICATE while no attribute is chosen.
    platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context) override;

    // The photo key path of an index of the table; empty outside 0-5.
    static QString attributeKeyPathForIndex(std::int32_t index);
};
