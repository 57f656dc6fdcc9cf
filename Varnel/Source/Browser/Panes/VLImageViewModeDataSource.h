#pragma once

// What a photo view mode (VLImageViewModeController) shows and where drops on
// it go: the photo browser answers it for its grid and list tabs.

#include "Platform/Foundation/Error.h"
#include "Platform/Desktop/Pasteboard.h"

#include <memory>
#include <optional>
#include <vector>

class VLBadge;
class VLGridViewGroup;
class VLImageViewModeController;
class VLPhoto;

class VLImageViewModeDataSource
{
public:
    virtual ~VLImageViewModeDataSource();

    // The photos to show, in the source's own order (the one the manual sort
    // key keeps).
    virtual std::vector<VLPhoto*> browserPhotos() = 0;
    // The groups to show when grouping is on; none when there are none.
    virtual std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() = 0;
    // Extra badges for one photo's thumbnail, asked by the grid; none when the
    // source does not give any (the default).
    virtual std::optional<std::vector<std::shared_ptr<VLBadge>>>
    imageViewModeControllerBadgesForPhoto(VLImageViewModeController& controller, VLPhoto* photo);

    // Whether a drop on the view may happen, and how (None refuses).
    virtual platform::DragOperation viewControllerValidateDrop(VLImageViewModeController& controller,
                                                               const platform::DraggingInfo& info) = 0;
    // Performs the drop; false with *error set when it fails.
    virtual bool viewControllerAcceptDrop(VLImageViewModeController& controller, const platform::DraggingInfo& info,
                                          platform::ErrorPtr* error) = 0;
};
