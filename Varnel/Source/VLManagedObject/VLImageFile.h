#pragma once

#include "VLImageFileBase.h"

// One file of a photo on disk: its current image, original or thumbnail.
class VLImageFile : public VLImageFileBase
{
    PLATFORM_ENTITY(VLImageFile, VLImageFileBase)
};
