#include "Varnel/Source/Transfer/Panes/VLTransferInterfaceStartUp.h"

#include "Varnel/Source/Transfer/Panes/VLPhotoTransferController.h"

void VLTransferInterfaceStartUp()
{
    VLPhotoTransferController::load();
    VLMergeViewController::load();
    VLRebuildViewController::load();
}
