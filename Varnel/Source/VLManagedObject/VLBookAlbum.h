#pragma once

#include "VLBookAlbumBase.h"

// A book, calendar or card album.
class VLBookAlbum : public VLBookAlbumBase
{
    PLATFORM_ENTITY(VLBookAlbum, VLBookAlbumBase)
};
