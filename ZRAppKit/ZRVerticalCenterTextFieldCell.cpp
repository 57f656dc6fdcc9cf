#include "ZRAppKit/ZRVerticalCenterTextFieldCell.h"

#include "ZRAppKit/ZRTextFieldCell.h"

#include "Platform/Foundation/Class.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

const platform::Class& ZRVerticalCenterTextFieldCell::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRVerticalCenterTextFieldCell>(QStringLiteral("ZRVerticalCenterTextFieldCell"))
            .factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRVerticalCenterTextFieldCell);

ZRVerticalCenterTextFieldCell::ZRVerticalCenterTextFieldCell() = default;
ZRVerticalCenterTextFieldCell::~ZRVerticalCenterTextFieldCell() = default;

QSizeF ZRVerticalCenterTextFieldCell::cellSizeForText(const QString& text) const
{
    const QFontMetricsF metrics(font());
    return QSizeF(std::ceil(metrics.horizontalAdvance(text)) + 2 * ZRTextFieldCell::TextMargin,
                  std::ceil(metrics.height()));
}

QRectF ZRVerticalCenterTextFieldCell::titleRectForBounds(const QRectF& bounds) const
{
    const double height = cellSizeForText(QString()).height();
    return QRectF(bounds.x(), bounds.y() + (bounds.height() - height) / 2, bounds.width(), height);
}

void ZRVerticalCenterTextFieldCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                                          const QString& text) const
{
    const QRectF title = titleRectForBounds(frame).adjusted(ZRTextFieldCell::TextMargin, 0,
                                                            -ZRTextFieldCell::TextMargin, 0);
    const Qt::TextElideMode elide = ZRTextFieldCell::elideModeForLineBreakMode(lineBreakMode());
    const QString shown = QFontMetricsF(font()).elidedText(text, elide, std::max<qreal>(0, title.width()));
    painter.save();
    painter.setFont(font());
    painter.drawText(title, static_cast<int>(qtAlignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop |
                                Qt::TextSingleLine,
                     shown);
    painter.restore();
}
