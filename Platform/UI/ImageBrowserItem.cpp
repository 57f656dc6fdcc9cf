#include "Platform/UI/ImageBrowserItem.h"

namespace platform {

ImageBrowserItem::~ImageBrowserItem() = default;
ImageBrowserHeaderPainter::~ImageBrowserHeaderPainter() = default;

} // namespace platform
