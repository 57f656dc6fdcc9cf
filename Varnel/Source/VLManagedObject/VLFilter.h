#pragma once

#include "VLFilterBase.h"

// One condition of a smart album.
class VLFilter : public VLFilterBase
{
    PLATFORM_ENTITY(VLFilter, VLFilterBase)
};
