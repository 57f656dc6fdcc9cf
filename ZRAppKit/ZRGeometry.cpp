#include "ZRAppKit/ZRGeometry.h"

#include <QtCore/QRegularExpression>

namespace zrgeometry {

QString numberString(qreal value)
{
    // %g: six significant digits, no trailing zeros; -0 prints as 0.
    return QString::number(value == 0 ? 0.0 : value, 'g', 6);
}

} // namespace zrgeometry

QString zr_stringFromRect(const QRectF& rect)
{
    using zrgeometry::numberString;
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberString(rect.x()), numberString(rect.y()), numberString(rect.width()), numberString(rect.height()));
}

QRectF zr_rectFromString(const QString& string)
{
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    qreal values[4] = {0, 0, 0, 0};
    int found = 0;
    for (auto it = number.globalMatch(string); it.hasNext() && found < 4;)
        values[found++] = it.next().captured().toDouble();
    return QRectF(values[0], values[1], values[2], values[3]);
}

QPointF zr_flipped(const QPointF& point, const QRectF& frame)
{
    return QPointF(point.x(), frame.top() + frame.bottom() - point.y());
}

QRectF zr_flipped(const QRectF& rect, const QRectF& frame)
{
    return QRectF(rect.x(), frame.top() + frame.bottom() - rect.bottom(), rect.width(), rect.height());
}
