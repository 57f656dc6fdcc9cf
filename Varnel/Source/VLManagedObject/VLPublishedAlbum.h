#pragma once

#include "VLPublishedAlbumBase.h"

// An album published to, or subscribed from, a web service.
class VLPublishedAlbum : public VLPublishedAlbumBase
{
    PLATFORM_ENTITY(VLPublishedAlbum, VLPublishedAlbumBase)
};
