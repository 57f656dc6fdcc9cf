#pragma once

// What an image browser tells the object that reacts to it (clicks, the
// selection, the space bar) and asks the object that takes drops on it. Every
// method has a default that does nothing. Main thread only.

#include "Platform/Desktop/Pasteboard.h"

#include <cstddef>

class QMouseEvent;

namespace platform {

class ImageBrowserView;

class ImageBrowserDelegate
{
public:
    virtual ~ImageBrowserDelegate();

    virtual void imageBrowserSelectionDidChange(ImageBrowserView& view);
    // A double-click on a cell, or Return with a cell focused: the item is opened.
    virtual void imageBrowserCellWasDoubleClickedAtIndex(ImageBrowserView& view, std::size_t index);
    virtual void imageBrowserCellWasRightClickedAtIndexWithEvent(ImageBrowserView& view, std::size_t index,
                                                                 const QMouseEvent& event);
    // False when the delegate does not take the space bar (the default).
    virtual bool gridViewDidReceiveSpaceKeyDown(ImageBrowserView& view);

    // Dropping onto the browser: entering asks as updating does.
    virtual DragOperation draggingEntered(ImageBrowserView& view, const DraggingInfo& info);
    virtual DragOperation draggingUpdated(ImageBrowserView& view, const DraggingInfo& info);
    virtual bool prepareForDragOperation(ImageBrowserView& view, const DraggingInfo& info);
    virtual bool performDragOperation(ImageBrowserView& view, const DraggingInfo& info);
};

} // namespace platform
