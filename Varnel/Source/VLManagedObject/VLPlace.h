#pragma once

#include "VLPlaceBase.h"

// A geographic place that photos and events lie in.
class VLPlace : public VLPlaceBase
{
    PLATFORM_ENTITY(VLPlace, VLPlaceBase)
};
