#pragma once

#include "VLContainerBase.h"

#include "Platform/Foundation/FourCharCode.h"

// Common base of albums and events: a collection of photos kept as lists of photo identifiers (an abstract entity).
class VLContainer : public VLContainerBase
{
    PLATFORM_ENTITY(VLContainer, VLContainerBase)
public:
    // The entity that holds containers of `type`: "VLBookAlbum", "VLSmartAlbum",
    // "VLPublishedAlbum", "VLEvent", or "VLAlbum" for every other type.
    static QString entityNameForAlbumType(platform::FourCharCode type);
};
