#pragma once

// The panes a drop passes on its way to the library that acts on it: the
// album outline or a photo view, the photo browser, the library browser,
// the library pane and the library itself. The pane in which the drag
// arrived asks the next link with itself as `pane`; every further link asks
// its own next link with the same arguments and answers what it was
// answered. The library pane answers by asking the library.
//
// Main thread.

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Foundation/Error.h"

class ZRViewController;

class VLDragDestination
{
public:
    virtual ~VLDragDestination();

    // Asked while something is dragged over `pane`; None refuses the drop.
    virtual platform::DragOperation viewControllerValidateDrop(ZRViewController& pane,
                                                               const platform::DraggingInfo& info) = 0;
    // Performs the drop on `pane`; false with *error set when it fails.
    virtual bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo& info,
                                          platform::ErrorPtr* error) = 0;
};
