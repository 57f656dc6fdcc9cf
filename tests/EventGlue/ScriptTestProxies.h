#pragma once
// The proxy classes of EventGlue's scripting model as a program declares them:
// each derives from its generated base and has a class object with a factory
// (defined in CUScriptObjectTest.cpp).

#include "VLScriptApplicationBase.h"
#include "VLScriptAlbumBase.h"
#include "VLScriptPhotoBase.h"

class VLScriptApplication : public VLScriptApplicationBase
{
    PLATFORM_OBJECT(VLScriptApplication, VLScriptApplicationBase)
};

class VLScriptAlbum : public VLScriptAlbumBase
{
    PLATFORM_OBJECT(VLScriptAlbum, VLScriptAlbumBase)
};

class VLScriptPhoto : public VLScriptPhotoBase
{
    PLATFORM_OBJECT(VLScriptPhoto, VLScriptPhotoBase)
};
