#pragma once

#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "VLFaceFilterBase.h"

// A condition on the faces of the photo. "Is" and "is not" (1 and 0) with no
// value, an empty key list or row id 0 test for an unnamed face; with a key
// list or row-id list they test for the named person with that key. Other
// operations compare as any condition does.
class VLFaceFilter : public VLFaceFilterBase
{
    PLATFORM_ENTITY(VLFaceFilter, VLFaceFilterBase)
public:
    platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context) override;
};
