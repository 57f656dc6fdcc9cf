#include "Platform/UI/ImageBrowserDelegate.h"

namespace platform {

ImageBrowserDelegate::~ImageBrowserDelegate() = default;
void ImageBrowserDelegate::imageBrowserSelectionDidChange(ImageBrowserView&) {}
void ImageBrowserDelegate::imageBrowserCellWasDoubleClickedAtIndex(ImageBrowserView&, std::size_t) {}
void ImageBrowserDelegate::imageBrowserCellWasRightClickedAtIndexWithEvent(ImageBrowserView&, std::size_t,
                                                                           const QMouseEvent&)
{
}
bool ImageBrowserDelegate::gridViewDidReceiveSpaceKeyDown(ImageBrowserView&) { return false; }
DragOperation ImageBrowserDelegate::draggingEntered(ImageBrowserView& view, const DraggingInfo& info)
{
    return draggingUpdated(view, info);
}
DragOperation ImageBrowserDelegate::draggingUpdated(ImageBrowserView&, const DraggingInfo&)
{
    return DragOperation::None;
}
bool ImageBrowserDelegate::prepareForDragOperation(ImageBrowserView&, const DraggingInfo&) { return true; }
bool ImageBrowserDelegate::performDragOperation(ImageBrowserView&, const DraggingInfo&) { return false; }

} // namespace platform
