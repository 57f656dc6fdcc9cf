#include "Platform/UI/ImageBrowserDataSource.h"

#include "Platform/UI/ImageBrowserItem.h"

namespace platform {

ImageBrowserDataSource::~ImageBrowserDataSource() = default;
std::size_t ImageBrowserDataSource::numberOfGroupsInImageBrowser(ImageBrowserView&) { return 0; }
ImageBrowserGroup ImageBrowserDataSource::imageBrowserGroupAtIndex(ImageBrowserView&, std::size_t) { return {}; }
std::size_t ImageBrowserDataSource::imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView&, const IndexSet&,
                                                                                QMimeData&)
{
    return 0;
}

} // namespace platform
