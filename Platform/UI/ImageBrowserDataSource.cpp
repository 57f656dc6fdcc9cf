#include "Platform/UI/ImageBrowserDataSource.h"

#include "Platform/UI/ImageBrowserItem.h"
#include "Platform/UI/ImageBrowserView.h"

namespace platform {

ImageBrowserDataSource::~ImageBrowserDataSource() = default;
QString ImageBrowserDataSource::imageBrowserTitleAtIndex(ImageBrowserView& view, std::size_t index)
{
    const auto item = view.itemAtIndex(index);
    return item ? item->title : QString();
}
std::size_t ImageBrowserDataSource::numberOfGroupsInImageBrowser(ImageBrowserView&) { return 0; }
ImageBrowserGroup ImageBrowserDataSource::imageBrowserGroupAtIndex(ImageBrowserView&, std::size_t) { return {}; }
std::size_t ImageBrowserDataSource::imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView&, const IndexSet&,
                                                                                QMimeData&)
{
    return 0;
}

} // namespace platform
