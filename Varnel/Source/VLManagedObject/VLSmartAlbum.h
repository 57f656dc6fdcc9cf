#pragma once

#include "VLSmartAlbumBase.h"

// An album whose photos are those that match its conditions.
class VLSmartAlbum : public VLSmartAlbumBase
{
    PLATFORM_ENTITY(VLSmartAlbum, VLSmartAlbumBase)
};
