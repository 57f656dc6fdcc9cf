#pragma once

#include "VLPhotoAttributeFilterBase.h"

// A smart-album condition on a mark of the photo (edited, hidden, flagged, ...).
class VLPhotoAttributeFilter : public VLPhotoAttributeFilterBase
{
    PLATFORM_ENTITY(VLPhotoAttributeFilter, VLPhotoAttributeFilterBase)
};
