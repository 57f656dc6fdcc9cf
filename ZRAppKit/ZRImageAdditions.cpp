#include "ZRAppKit/ZRImageAdditions.h"

#include "ZRAppKit/ZRGradientImageRep.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>

QIcon imageWithGradient(const QGradientStops& gradient, const QSizeF& size)
{
    return QIcon(new ZRGradientImageRep(gradient, size));
}

QImage imageByApplyingColorToTemplate(const QImage& image, const QColor& color)
{
    if (image.isNull())
        return QImage();
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(QPointF(0, 0), result.size()), color);
    return result;
}
