#pragma once

#include "VLAlbumBase.h"

// An album of any kind: plain album, folder, the library album, the trash and the other special albums.
class VLAlbum : public VLAlbumBase
{
    PLATFORM_ENTITY(VLAlbum, VLAlbumBase)
};
