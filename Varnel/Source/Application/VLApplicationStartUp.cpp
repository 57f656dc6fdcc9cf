#include "Varnel/Source/Application/VLApplicationStartUp.h"

#include "Varnel/Source/Browser/Panes/VLBrowserStartUp.h"
#include "Varnel/Source/Compare/Panes/VLCompareInterfaceStartUp.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicatesInterfaceStartUp.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/Support/Panes/VLSupportStartUp.h"
#include "Varnel/Source/Transfer/Panes/VLTransferInterfaceStartUp.h"
#include "Varnel/Source/Transfer/VLPhotoTransferItemFactory.h"

void VLApplicationStartUp()
{
    static const bool started = [] {
        VLInterfaceStartUp();
        VLBrowserStartUp();
        VLCompareInterfaceStartUp();
        VLDuplicatesInterfaceStartUp();
        VLSupportStartUp();
        VLPhotoTransferStartUp();
        VLTransferInterfaceStartUp();
        return true;
    }();
    (void)started;
}
