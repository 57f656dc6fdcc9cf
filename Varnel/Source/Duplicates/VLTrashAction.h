#pragma once

// Moves the photo to its snapshot's trash album (VLPhoto::moveToTrash()): a
// photo the trash already holds is left alone. Fails, changing nothing, when
// the snapshot has no trash album.

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

class VLTrashAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(VLTrashAction, VLDuplicateAction)

public:
    // Badge "move_to_trash".
    VLTrashAction();
    ~VLTrashAction() override;

    platform::ErrorPtr performAction() override;
};
