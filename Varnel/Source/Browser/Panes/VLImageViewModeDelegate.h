#pragma once

// The photo browser's side of a view mode: showing the event of a photo.

#include <optional>

class VLImageViewModeController;
class VLPhoto;

class VLImageViewModeDelegate
{
public:
    virtual ~VLImageViewModeDelegate();

    // Whether the delegate shows events at all; the view mode's "Show Event"
    // is disabled when it does not. True by default.
    virtual bool respondsToRevealEventForPhoto() const;
    // Shows the event that holds the photo.
    virtual void imageViewModeControllerRevealEventForPhoto(VLImageViewModeController& controller, VLPhoto* photo);
};
