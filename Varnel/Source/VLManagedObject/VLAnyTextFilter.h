#pragma once

#include "VLAnyTextFilterBase.h"

// A smart-album condition on any text of the photo, made of text sub-conditions.
class VLAnyTextFilter : public VLAnyTextFilterBase
{
    PLATFORM_ENTITY(VLAnyTextFilter, VLAnyTextFilterBase)
};
