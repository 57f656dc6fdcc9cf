#pragma once

#include "VLChangeBase.h"

// One recorded change of an image adjustment.
class VLChange : public VLChangeBase
{
    PLATFORM_ENTITY(VLChange, VLChangeBase)
};
