#pragma once

// Marks the photo of a group that a task keeps (the photo transfer keeps the
// marked photo of each group); performing it changes nothing. Not registered:
// rules and editors never offer it.

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

class VLMarkPhotoDuplicateAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(VLMarkPhotoDuplicateAction, VLDuplicateAction)

public:
    // Badge "checkmark".
    VLMarkPhotoDuplicateAction();
    ~VLMarkPhotoDuplicateAction() override;

    platform::ErrorPtr performAction() override;
};
