#pragma once

#include "TestSmartAlbumBase.h"

class TestSmartAlbum : public TestSmartAlbumBase
{
    PLATFORM_ENTITY(TestSmartAlbum, TestSmartAlbumBase)
};
