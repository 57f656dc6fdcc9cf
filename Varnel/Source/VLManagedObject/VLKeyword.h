#pragma once

#include "VLKeywordBase.h"

// A keyword of the library.
class VLKeyword : public VLKeywordBase
{
    PLATFORM_ENTITY(VLKeyword, VLKeywordBase)
};
