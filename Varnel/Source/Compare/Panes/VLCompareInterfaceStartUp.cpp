#include "Varnel/Source/Compare/Panes/VLCompareInterfaceStartUp.h"

#include "Varnel/Source/Compare/Panes/VLCompareLibrariesViewController.h"

void VLCompareInterfaceStartUp()
{
    VLCompareLibrariesViewController::load();
}
