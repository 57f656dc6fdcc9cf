#pragma once

// What an image browser asks of the object whose items it shows. The browser
// asks for counts only when it reloads and for items and groups only within
// those counts, so a data source whose contents change tells the browser to
// reload. Main thread only.

#include <QtCore/QString>

#include <cstddef>
#include <memory>

class QMimeData;

namespace platform {

class ImageBrowserItem;
class ImageBrowserView;
class IndexSet;
struct ImageBrowserGroup;

class ImageBrowserDataSource
{
public:
    virtual ~ImageBrowserDataSource();

    virtual std::size_t numberOfItemsInImageBrowser(ImageBrowserView& view) = 0;
    // Null draws an empty cell.
    virtual std::shared_ptr<const ImageBrowserItem> imageBrowserItemAtIndex(ImageBrowserView& view,
                                                                           std::size_t index) = 0;
    // The item's title, for typing to select: by default the item's. A data
    // source whose items are costly to make answers it without making one.
    virtual QString imageBrowserTitleAtIndex(ImageBrowserView& view, std::size_t index);
    // No groups by default.
    virtual std::size_t numberOfGroupsInImageBrowser(ImageBrowserView& view);
    virtual ImageBrowserGroup imageBrowserGroupAtIndex(ImageBrowserView& view, std::size_t index);
    // Writes the items being dragged out; answers how many were written (0:
    // no drag starts).
    virtual std::size_t imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView& view,
                                                                    const IndexSet& indexes, QMimeData& pasteboard);
};

} // namespace platform
