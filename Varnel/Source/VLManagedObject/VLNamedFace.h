#pragma once

#include "VLNamedFaceBase.h"

// A person known to the face recognition.
class VLNamedFace : public VLNamedFaceBase
{
    PLATFORM_ENTITY(VLNamedFace, VLNamedFaceBase)
};
