#pragma once

#include "VLEventBase.h"

// An event of the photo application (container type 'roll').
class VLEvent : public VLEventBase
{
    PLATFORM_ENTITY(VLEvent, VLEventBase)
};
