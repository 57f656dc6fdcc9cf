#pragma once

#include "VLContainerBase.h"

// Common base of albums and events: a collection of photos kept as lists of photo identifiers (an abstract entity).
class VLContainer : public VLContainerBase
{
    PLATFORM_ENTITY(VLContainer, VLContainerBase)
};
