#include "ZRAppKit/ZRGradientView.h"

#include "ZRAppKit/ZRGradientImageRep.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

ZRGradientView::ZRGradientView(QWidget* parent)
    : QWidget(parent)
{
}

ZRGradientView::~ZRGradientView() = default;

void ZRGradientView::paintEvent(QPaintEvent*)
{
    if (m_gradient.isEmpty())
        return;
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, ZRGradientImageRep::linearGradient(m_gradient, bounds, m_angle));
}
