#pragma once

#include "VLMultiFilterBase.h"

// A smart-album condition made of sub-conditions, all or any of which must hold.
class VLMultiFilter : public VLMultiFilterBase
{
    PLATFORM_ENTITY(VLMultiFilter, VLMultiFilterBase)
};
