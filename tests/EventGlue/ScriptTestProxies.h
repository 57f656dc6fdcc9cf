#pragma once
// The proxy classes of EventGlue's scripting model as a program declares them:
// each derives from its generated base and has a class object with a factory
// (defined in CUScriptObjectTest.cpp). The abstract VLScriptObject comes
// first: the other bases derive from it.

#include "VLScriptObjectBase.h"

class VLScriptObject : public VLScriptObjectBase
{
    PLATFORM_OBJECT(VLScriptObject, VLScriptObjectBase)
};

#include "VLScriptAlbumBase.h"
#include "VLScriptApplicationBase.h"
#include "VLScriptEventBase.h"
#include "VLScriptKeywordBase.h"
#include "VLScriptPhotoBase.h"

class VLScriptApplication : public VLScriptApplicationBase
{
    PLATFORM_OBJECT(VLScriptApplication, VLScriptApplicationBase)
};

class VLScriptAlbum : public VLScriptAlbumBase
{
    PLATFORM_OBJECT(VLScriptAlbum, VLScriptAlbumBase)
};

class VLScriptEvent : public VLScriptEventBase
{
    PLATFORM_OBJECT(VLScriptEvent, VLScriptEventBase)
};

class VLScriptKeyword : public VLScriptKeywordBase
{
    PLATFORM_OBJECT(VLScriptKeyword, VLScriptKeywordBase)
};

class VLScriptPhoto : public VLScriptPhotoBase
{
    PLATFORM_OBJECT(VLScriptPhoto, VLScriptPhotoBase)
};
