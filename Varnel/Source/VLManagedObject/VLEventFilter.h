#pragma once

#include "VLEventFilterBase.h"

// A smart-album condition on the photo's event.
class VLEventFilter : public VLEventFilterBase
{
    PLATFORM_ENTITY(VLEventFilter, VLEventFilterBase)
};
