#pragma once

#include "TestAlbumBase.h"

// Albums and folders; also the class of book albums, which have no class of
// their own.
class TestAlbum : public TestAlbumBase
{
    PLATFORM_ENTITY(TestAlbum, TestAlbumBase)
};
