#pragma once

// A text cell that draws an image beside its text: at the left edge
// (position 0), right after the text (1) or at the right edge (2); other
// positions lay out as 0. The image is scaled to the cell's height; its
// area is 3 points wider than the scaled image. Editing, selection and the
// expansion frame keep to the text's part, and alwaysIndentText lays the
// text out beside a square image area even without an image, so that rows
// with and without images line up. Subclasses lay out their own parts with
// getTextFrame(). Main thread.

#include "ZRAppKit/ZRTextFieldCell.h"

#include <QtGui/QImage>

namespace platform {
class ImageCell;
}

class ZRImageTextCell : public ZRTextFieldCell
{
    PLATFORM_OBJECT(ZRImageTextCell, ZRTextFieldCell)

public:
    enum ImagePosition { ImageAtLeft = 0, ImageAfterText = 1, ImageAtRight = 2 };
    // Between the image's area and the text, and before the image.
    static constexpr float ImageMargin = 3.0f;

    ZRImageTextCell();
    ~ZRImageTextCell() override;

    // Shares the image, with an image cell of its own.
    std::shared_ptr<ZRImageTextCell> copy() const;

    // A null image is none.
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    // Draws the image; made when the first image is set (scaling
    // proportionally down), null before.
    const std::shared_ptr<platform::ImageCell>& imageCell() const { return m_imageCell; }

    int imagePosition() const { return m_imagePosition; }
    void setImagePosition(int position);
    bool alwaysIndentText() const { return m_alwaysIndentText; }
    void setAlwaysIndentText(bool indent);

    // The image's width scaled to the size's height; the height itself
    // without an image.
    float imageWidthForCellSize(const QSizeF& size) const;
    // The image at its own size, 3 points in and centred vertically; empty
    // without an image.
    QRectF imageFrameForCellFrame(const QRectF& frame) const;
    // Splits the cell's frame into the text's and the image's parts; either
    // out-frame may be null. Subclasses may move the parts; drawing follows.
    virtual void getTextFrame(QRectF* textFrame, QRectF* imageFrame, const QRectF& cellFrame) const;

    // Image and text; the text alone in the whole frame when there is no
    // image and no indent.
    void drawWithFrame(QPainter& painter, const QRectF& frame) const;
    // Where an editor goes: the text's part of the frame.
    QRectF editingFrameForCellFrame(const QRectF& frame) const;
    QRectF expansionFrameWithFrame(const QRectF& frame) const override;
    QSizeF cellSize() const override;

private:
    void copyImageSettingsTo(ZRImageTextCell& copy) const;

    QImage m_image;
    std::shared_ptr<platform::ImageCell> m_imageCell;
    int m_imagePosition = ImageAtLeft;
    bool m_alwaysIndentText = false;
};
