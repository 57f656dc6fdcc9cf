#include "ZRAppKit/ZRBezierPathAdditions.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

void ZRAddRoundedRectToPath(QPainterPath& path, qreal rx, qreal ry, const QRectF& rect)
{
    const QRectF r = rect.normalized();
    rx = std::min(std::abs(rx), r.width() / 2);
    ry = std::min(std::abs(ry), r.height() / 2);
    if (rx == 0 || ry == 0) {
        path.addRect(r);
        return;
    }
    const qreal dx = 2 * rx;
    const qreal dy = 2 * ry;
    // Qt's angles run counter-clockwise from three o'clock with y down; the
    // corners follow one another clockwise on screen from the right edge.
    path.moveTo(r.right(), r.center().y());
    path.arcTo(QRectF(r.right() - dx, r.bottom() - dy, dx, dy), 0, -90);
    path.arcTo(QRectF(r.left(), r.bottom() - dy, dx, dy), -90, -90);
    path.arcTo(QRectF(r.left(), r.top(), dx, dy), 180, -90);
    path.arcTo(QRectF(r.right() - dx, r.top(), dx, dy), 90, -90);
    path.closeSubpath();
}

void ZRFillRoundedRect(QPainter& painter, qreal rx, qreal ry, const QRectF& rect)
{
    QPainterPath path;
    ZRAddRoundedRectToPath(path, rx, ry, rect);
    painter.fillPath(path, painter.brush());
}

void ZRStrokeRoundedRect(QPainter& painter, qreal rx, qreal ry, const QRectF& rect)
{
    QPainterPath path;
    ZRAddRoundedRectToPath(path, rx, ry, rect);
    painter.strokePath(path, painter.pen());
}
