#include "ZRAppKit/ZRTransparentImageView.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>

ZRTransparentImageView::ZRTransparentImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

ZRTransparentImageView::~ZRTransparentImageView() = default;

void ZRTransparentImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect bounds = rect();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, Qt::transparent);
    if (m_image.isNull() || bounds.isEmpty())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole image, stretched to the bounds whatever its proportions.
    const QPixmap picture = m_image.pixmap(bounds.size());
    if (!picture.isNull())
        painter.drawPixmap(QRectF(bounds), picture, QRectF(picture.rect()));
}
