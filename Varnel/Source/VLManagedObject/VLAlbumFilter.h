#pragma once

#include "VLAlbumFilterBase.h"

// A smart-album condition on the albums that show the photo.
class VLAlbumFilter : public VLAlbumFilterBase
{
    PLATFORM_ENTITY(VLAlbumFilter, VLAlbumFilterBase)
};
