// Out-of-line members of the view mode's data source and delegate.

#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDelegate.h"

VLImageViewModeDataSource::~VLImageViewModeDataSource() = default;

std::optional<std::vector<std::shared_ptr<VLBadge>>>
VLImageViewModeDataSource::imageViewModeControllerBadgesForPhoto(VLImageViewModeController&, VLPhoto*)
{
    return std::nullopt;
}

VLImageViewModeDelegate::~VLImageViewModeDelegate() = default;

bool VLImageViewModeDelegate::respondsToRevealEventForPhoto() const
{
    return true;
}

void VLImageViewModeDelegate::imageViewModeControllerRevealEventForPhoto(VLImageViewModeController&, VLPhoto*)
{
}
