#include "Platform/UI/ImageCell.h"

#include "Platform/Foundation/Class.h"

#include <QtGui/QPainter>

namespace platform {

const Class& ImageCell::staticClass()
{
    using C = ImageCell;
    static const Class cls(ClassBuilder<C>(QStringLiteral("ImageCell"))
                               .factory()
                               .attribute<&C::imageScaling, &C::setImageScaling>(QStringLiteral("imageScaling")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ImageCell);

ImageCell::ImageCell() = default;
ImageCell::~ImageCell() = default;

void ImageCell::setImageScaling(int scaling)
{
    assignObserved(m_imageScaling, scaling, QStringLiteral("imageScaling"));
}

void ImageCell::setImage(const QImage& image)
{
    m_image = image;
}

QRect ImageCell::imageRectForFrame(const QImage& image, const QRect& frame) const
{
    if (image.isNull() || frame.isEmpty())
        return {};
    QSize size = image.size();
    switch (m_imageScaling) {
    case ImageScaleAxesIndependently:
        return frame;
    case ImageScaleNone:
        break;
    case ImageScaleProportionallyUpOrDown:
        size.scale(frame.size(), Qt::KeepAspectRatio);
        break;
    default:
        if (size.width() > frame.width() || size.height() > frame.height())
            size.scale(frame.size(), Qt::KeepAspectRatio);
        break;
    }
    QRect rect(QPoint(), size);
    rect.moveCenter(frame.center());
    return rect;
}

void ImageCell::drawImage(QPainter& painter, const QImage& image, const QRect& frame) const
{
    const QRect target = imageRectForFrame(image, frame);
    if (target.isEmpty())
        return;
    painter.save();
    painter.setClipRect(frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace platform
