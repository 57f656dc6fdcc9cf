#pragma once

#include "VLDateFilterBase.h"

// A smart-album condition on the photo's date.
class VLDateFilter : public VLDateFilterBase
{
    PLATFORM_ENTITY(VLDateFilter, VLDateFilterBase)
};
