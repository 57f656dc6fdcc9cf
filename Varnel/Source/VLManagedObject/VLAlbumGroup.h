#pragma once

#include "VLAlbumGroupBase.h"

// One of the ten top-level sections of the album list.
class VLAlbumGroup : public VLAlbumGroupBase
{
    PLATFORM_ENTITY(VLAlbumGroup, VLAlbumGroupBase)
};
