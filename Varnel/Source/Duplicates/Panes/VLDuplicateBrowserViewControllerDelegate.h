#pragma once

// What the duplicate browser asks of the pane that hosts it: whether the user
// may give a photo an action of a class by hand. The find-duplicates chooser
// allows the registered action classes; the transfer chooser may refuse a
// mark with an error, which the browser shows.

#include "Platform/Foundation/Error.h"

#include <memory>

namespace platform {
class Class;
} // namespace platform

class VLDuplicateBrowserViewController;
class VLDuplicateGroup;
class VLPhoto;

class VLDuplicateBrowserViewControllerDelegate
{
public:
    virtual ~VLDuplicateBrowserViewControllerDelegate();
    // duplicateBrowserViewController:shouldAllowManualActionOfClass:forPhoto:inDuplicateGroup:error:
    virtual bool duplicateBrowserViewController(VLDuplicateBrowserViewController& browser,
                                                const platform::Class& actionClass, VLPhoto* photo,
                                                const std::shared_ptr<VLDuplicateGroup>& group,
                                                platform::ErrorPtr* error) = 0;
};
