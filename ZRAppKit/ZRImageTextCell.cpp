#include "ZRAppKit/ZRImageTextCell.h"

#include "Platform/UI/ImageCell.h"

#include "Platform/Foundation/Class.h"

#include <QtGui/QPainter>

const platform::Class& ZRImageTextCell::staticClass()
{
    using C = ZRImageTextCell;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("ZRImageTextCell"))
            .factory()
            .attribute<&C::imagePosition, &C::setImagePosition>(QStringLiteral("imagePosition"))
            .attribute<&C::alwaysIndentText, &C::setAlwaysIndentText>(QStringLiteral("alwaysIndentText")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRImageTextCell);

ZRImageTextCell::ZRImageTextCell() = default;
ZRImageTextCell::~ZRImageTextCell() = default;

void ZRImageTextCell::copyImageSettingsTo(ZRImageTextCell& copy) const
{
    copySettingsTo(copy);
    copy.m_image = m_image;
    if (m_imageCell) {
        copy.m_imageCell = std::make_shared<platform::ImageCell>();
        copy.m_imageCell->setImageScaling(m_imageCell->imageScaling());
        copy.m_imageCell->setImage(m_imageCell->image());
    }
    copy.m_imagePosition = m_imagePosition;
    copy.m_alwaysIndentText = m_alwaysIndentText;
}

std::shared_ptr<ZRImageTextCell> ZRImageTextCell::copy() const
{
    auto copy = std::make_shared<ZRImageTextCell>();
    copyImageSettingsTo(*copy);
    return copy;
}

void ZRImageTextCell::setImage(const QImage& image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    if (!m_imageCell) {
        m_imageCell = std::make_shared<platform::ImageCell>();
        m_imageCell->setImageScaling(platform::ImageCell::ImageScaleProportionallyDown);
    }
    m_imageCell->setImage(image);
}

void ZRImageTextCell::setImagePosition(int position)
{
    assignObserved(m_imagePosition, position, QStringLiteral("imagePosition"));
}

void ZRImageTextCell::setAlwaysIndentText(bool indent)
{
    assignObserved(m_alwaysIndentText, indent, QStringLiteral("alwaysIndentText"));
}

float ZRImageTextCell::imageWidthForCellSize(const QSizeF& size) const
{
    if (m_image.isNull() || m_image.height() <= 0)
        return static_cast<float>(size.height());
    const double scale = size.height() / static_cast<double>(m_image.height());
    return static_cast<float>(m_image.width() * scale);
}

QRectF ZRImageTextCell::imageFrameForCellFrame(const QRectF& frame) const
{
    if (m_image.isNull())
        return {};
    const double height = m_image.height();
    return QRectF(frame.x() + ImageMargin, frame.y() + std::ceil((frame.height() - height) / 2), m_image.width(),
                  height);
}

void ZRImageTextCell::getTextFrame(QRectF* textFrame, QRectF* imageFrame, const QRectF& cellFrame) const
{
    const float amount = ImageMargin + imageWidthForCellSize(cellFrame.size());
    const double width = std::min<double>(amount, std::max<qreal>(0, cellFrame.width()));
    QRectF text;
    QRectF image;
    if (m_imagePosition == ImageAfterText || m_imagePosition == ImageAtRight) {
        image = QRectF(cellFrame.right() - width, cellFrame.y(), width, cellFrame.height());
        text = QRectF(cellFrame.x(), cellFrame.y(), cellFrame.width() - width, cellFrame.height());
        if (m_imagePosition == ImageAfterText) {
            const double natural = ZRTextFieldCell::cellSize().width();
            if (text.width() > natural)
                image.translate(-(text.width() - natural), 0);
        }
    } else {
        image = QRectF(cellFrame.x(), cellFrame.y(), width, cellFrame.height());
        text = QRectF(cellFrame.x() + width, cellFrame.y(), cellFrame.width() - width, cellFrame.height());
    }
    if (textFrame)
        *textFrame = text;
    if (imageFrame)
        *imageFrame = image;
}

void ZRImageTextCell::drawWithFrame(QPainter& painter, const QRectF& frame) const
{
    QRectF textFrame = frame;
    if (!m_image.isNull() || m_alwaysIndentText) {
        QRectF imageFrame;
        getTextFrame(&textFrame, &imageFrame, frame);
        if (m_imageCell) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The image sits past the margin, scaled to the height.
            const QRectF area = imageFrame.adjusted(ImageMargin, 0, 0, 0);
            m_imageCell->drawImage(painter, m_imageCell->image(), area.toAlignedRect());
            painter.restore();
        }
    }
    drawInteriorWithFrame(painter, textFrame);
}

QRectF ZRImageTextCell::editingFrameForCellFrame(const QRectF& frame) const
{
    if (m_image.isNull() && !m_alwaysIndentText)
        return frame;
    QRectF textFrame;
    getTextFrame(&textFrame, nullptr, frame);
    return textFrame;
}

QRectF ZRImageTextCell::expansionFrameWithFrame(const QRectF& frame) const
{
    QRectF expansion = ZRTextFieldCell::expansionFrameWithFrame(frame);
    if (expansion.isEmpty())
        return expansion;
    const double moved = frame.width() - editingFrameForCellFrame(frame).width();
    expansion.translate(moved, 0);
    expansion.setWidth(expansion.width() - moved);
    return expansion;
}

QSizeF ZRImageTextCell::cellSize() const
{
    QSizeF size = ZRTextFieldCell::cellSize();
    const float imageWidth = m_image.isNull() ? 0.0f : imageWidthForCellSize(size);
    size.setWidth(static_cast<float>(size.width()) + imageWidth + ImageMargin);
    return size;
}
