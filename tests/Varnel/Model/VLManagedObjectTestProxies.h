#pragma once
// The proxy classes of the entity tests' scripting model. The album proxy
// numbers its objects as the photo application numbers albums (2^32 added
// below 2^32), so that tests see the class side's identifier at work.

#include "VLTestScriptAlbumBase.h"
#include "VLTestScriptApplicationBase.h"
#include "VLTestScriptKeywordBase.h"

class VLTestScriptAlbumClass : public VLScriptObjectClass
{
public:
    using VLScriptObjectClass::VLScriptObjectClass;
    platform::Value scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const override;
};

class VLTestScriptApplication : public VLTestScriptApplicationBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLTestScriptApplication, VLTestScriptApplicationBase, VLScriptObjectClass)
};

class VLTestScriptAlbum : public VLTestScriptAlbumBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLTestScriptAlbum, VLTestScriptAlbumBase, VLTestScriptAlbumClass)
};

class VLTestScriptKeyword : public VLTestScriptKeywordBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLTestScriptKeyword, VLTestScriptKeywordBase, VLScriptObjectClass)
};
