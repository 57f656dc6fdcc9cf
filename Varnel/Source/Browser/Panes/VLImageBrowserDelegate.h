#pragma once

// The photo browser's delegate (VLImageBrowserViewController): shows the
// event that holds a photo. The library browser selects that event in its
// album outline. Optional: a delegate that does not show events answers
// false from respondsToImageBrowserControllerRevealEventForPhoto() (the
// default), and the browser then drops such requests.

class VLImageBrowserViewController;
class VLPhoto;

class VLImageBrowserDelegate
{
public:
    virtual ~VLImageBrowserDelegate();

    // Whether the delegate shows events; false by default.
    virtual bool respondsToImageBrowserControllerRevealEventForPhoto() const;
    // Shows the event that holds `photo`. Nothing by default.
    virtual void imageBrowserController(VLImageBrowserViewController& browser, VLPhoto* photo);
};
