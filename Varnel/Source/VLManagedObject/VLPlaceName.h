#pragma once

#include "VLPlaceNameBase.h"

// One localized name of a place.
class VLPlaceName : public VLPlaceNameBase
{
    PLATFORM_ENTITY(VLPlaceName, VLPlaceNameBase)
};
