#include "Varnel/Source/Browser/Panes/VLBrowserStartUp.h"

#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Browser/VLBrowserClasses.h"

void VLBrowserStartUp()
{
    VLRegisterBrowserClasses();
    VLLibraryViewController::load();
}
