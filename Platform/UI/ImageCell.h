#pragma once

// A cell that shows an image (none until one is set), scaled as
// "imageScaling" says: 0 proportionally down (only ever smaller), 1 to fit
// the cell's frame, 2 not at all, 3 proportionally up or down. Main thread.

#include "Platform/UI/Cell.h"

#include <QtGui/QImage>

class QPainter;
class QRect;

namespace platform {

class ImageCell : public Cell
{
    PLATFORM_OBJECT(ImageCell, Cell)

public:
    enum ImageScaling {
        ImageScaleProportionallyDown = 0,
        ImageScaleAxesIndependently = 1,
        ImageScaleNone = 2,
        ImageScaleProportionallyUpOrDown = 3,
    };

    ImageCell();
    ~ImageCell() override;

    int imageScaling() const { return m_imageScaling; }
    void setImageScaling(int scaling);

    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);

    // Where `image` lands in `frame`, centred, after scaling.
    QRect imageRectForFrame(const QImage& image, const QRect& frame) const;
    void drawImage(QPainter& painter, const QImage& image, const QRect& frame) const;

private:
    int m_imageScaling = ImageScaleProportionallyDown;
    QImage m_image;
};

} // namespace platform
