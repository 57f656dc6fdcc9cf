#include "Varnel/Source/Duplicates/Panes/VLDuplicatesInterfaceStartUp.h"

#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesViewController.h"

void VLDuplicatesInterfaceStartUp()
{
    VLFindDuplicatesViewController::load();
}
