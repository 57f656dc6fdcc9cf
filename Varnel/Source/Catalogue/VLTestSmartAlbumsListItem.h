#pragma once

// The task item of the smart-album self test (VLTestSmartAlbumsOperation):
// its completion message counts the failed albums. Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"

class VLTestSmartAlbumsListItem : public VLListItem
{
    PLATFORM_OBJECT(VLTestSmartAlbumsListItem, VLListItem)

public:
    VLTestSmartAlbumsListItem();
    ~VLTestSmartAlbumsListItem() override;

    // "%d smart albums failed (%@)" with the count and the names joined by
    // ", " when the test found failures, else "All smart albums passed!".
    QString localizedCompletionMessage() const override;
};
