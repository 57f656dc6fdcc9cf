#pragma once

#include "VLFaceFilterBase.h"

// A smart-album condition on the people in the photo.
class VLFaceFilter : public VLFaceFilterBase
{
    PLATFORM_ENTITY(VLFaceFilter, VLFaceFilterBase)
};
