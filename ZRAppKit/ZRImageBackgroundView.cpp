#include "ZRAppKit/ZRImageBackgroundView.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

ZRImageBackgroundView::ZRImageBackgroundView(QWidget* parent)
    : QWidget(parent)
{
}

ZRImageBackgroundView::~ZRImageBackgroundView() = default;

void ZRImageBackgroundView::setBackgroundImage(const QImage& image)
{
    m_backgroundColor = image.isNull() ? QBrush() : QBrush(image);
    update();
}

void ZRImageBackgroundView::paintEvent(QPaintEvent*)
{
    if (m_backgroundColor.style() == Qt::NoBrush)
        return;
    QPainter painter(this);
    // The pattern's phase is the view's frame origin: tiles start at the
    // superview's origin, whatever the view's place.
    painter.setBrushOrigin(-QPointF(pos()));
    painter.fillRect(rect(), m_backgroundColor);
}
