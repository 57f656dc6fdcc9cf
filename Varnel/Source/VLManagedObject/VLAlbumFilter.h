#pragma once

#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "VLAlbumFilterBase.h"

// A condition on the albums that hold the photo. The value 0 stands for any
// album: "is" any album holds for photos in some plain album ('albm'), "is
// not" for the others; any other value compares as any condition does.
class VLAlbumFilter : public VLAlbumFilterBase
{
    PLATFORM_ENTITY(VLAlbumFilter, VLAlbumFilterBase)
public:
    platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context) override;
};
