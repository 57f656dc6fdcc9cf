#pragma once

// Flags the photo: its id joins the snapshot's flagged album (both id lists)
// unless that album lists it already, and the photo's flagged attribute
// becomes true. Without a flagged album only the attribute changes.

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

class VLFlagAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(VLFlagAction, VLDuplicateAction)

public:
    // Badge "flag".
    VLFlagAction();
    ~VLFlagAction() override;

    platform::ErrorPtr performAction() override;
};
