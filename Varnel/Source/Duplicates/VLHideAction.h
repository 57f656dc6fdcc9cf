#pragma once

// Hides the photo: its hidden attribute becomes true.

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

class VLHideAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(VLHideAction, VLDuplicateAction)

public:
    // Badge "hidden".
    VLHideAction();
    ~VLHideAction() override;

    platform::ErrorPtr performAction() override;
};
