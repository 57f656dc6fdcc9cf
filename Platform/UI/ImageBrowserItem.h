#pragma once

// What an image browser shows: one item (a picture with a title and a
// subtitle) and one group of items (a run of indexes under a header).
//
// Items are values handed out by the browser's data source; a data source may
// hand out a subclass to carry its own object along (the cell painters of a
// subclassed browser find it again with dynamic_cast). An item's picture is
// known by its uid and version: the browser decodes it once per pair and
// decodes again when the version changes.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <memory>

class QPainter;
class QRectF;

namespace platform {

class ImageBrowserItem
{
public:
    enum class RepresentationType {
        Path,       // an image file's path
        MoviePath,  // a movie file's path: its first frame is shown
        Image,      // the picture in memory
    };

    virtual ~ImageBrowserItem();

    QString uid;
    std::uint64_t version = 0;
    RepresentationType representationType = RepresentationType::Path;
    QString path;  // Path and MoviePath
    // Path: the decoded picture turned clockwise by this many degrees (a
    // photo the photo application rotated without editing it).
    int rotation = 0;
    QImage image;  // Image
    QString title;
    QString subtitle;
    // Drawn instead of the subtitle when that does not fit the cell (a date
    // in its short form); empty for none.
    QString shortSubtitle;
};

// Paints a group's header in place of the browser's own; main thread, inside
// the browser's painting.
class ImageBrowserHeaderPainter
{
public:
    virtual ~ImageBrowserHeaderPainter();
    virtual void paintHeader(QPainter& painter, const QRectF& rect) = 0;
};

struct ImageBrowserGroup
{
    // Bezel groups cannot be collapsed; disclosure groups show a triangle
    // that collapses and expands them.
    enum class Style { Bezel = 0, Disclosure = 1 };

    std::size_t location = 0;
    std::size_t length = 0;
    QString title;
    Style style = Style::Disclosure;
    Value id;
    // Paints the header instead of the browser's title (may be null).
    std::shared_ptr<ImageBrowserHeaderPainter> headerPainter;
};

} // namespace platform
