#include "Varnel/Source/Shell/VLShellStartUp.h"

#include "Varnel/Source/Shell/VLSimpleOperationViewController.h"

void VLShellStartUp()
{
    // Content panes by list-item class.
    VLSimpleOperationViewController::load();
}
