#pragma once

#include "VLImageAdjustmentBase.h"

// One adjustment of an edited photo, as the photo application stores it.
class VLImageAdjustment : public VLImageAdjustmentBase
{
    PLATFORM_ENTITY(VLImageAdjustment, VLImageAdjustmentBase)
};
