#pragma once

#include "VLDetectedFaceBase.h"

// One face found in one photo.
class VLDetectedFace : public VLDetectedFaceBase
{
    PLATFORM_ENTITY(VLDetectedFace, VLDetectedFaceBase)
};
