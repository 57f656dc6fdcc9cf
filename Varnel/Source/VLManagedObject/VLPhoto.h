#pragma once

#include "VLPhotoBase.h"

// A photo or movie of the library.
class VLPhoto : public VLPhotoBase
{
    PLATFORM_ENTITY(VLPhoto, VLPhotoBase)
};
