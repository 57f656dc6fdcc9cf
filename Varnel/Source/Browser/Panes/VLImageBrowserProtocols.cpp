// Out-of-line members of the photo browser's data source and delegate.

#include "Varnel/Source/Browser/Panes/VLImageBrowserDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserDelegate.h"

VLImageBrowserDataSource::~VLImageBrowserDataSource() = default;

VLImageBrowserDelegate::~VLImageBrowserDelegate() = default;

bool VLImageBrowserDelegate::respondsToImageBrowserControllerRevealEventForPhoto() const
{
    return false;
}

void VLImageBrowserDelegate::imageBrowserController(VLImageBrowserViewController&, VLPhoto*)
{
}
