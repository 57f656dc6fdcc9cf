#include "VLBadgeDrawing.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vlbadgedrawing {

constexpr qreal Inset = 17;
constexpr qreal BoxMargin = 12;
constexpr qreal CornerRadius = 12;
constexpr int FontSize = 36;
// Qt's y axis points down: a shadow cast 3 points below the shape.
constexpr QPointF ShadowOffset(0, 3);
constexpr qreal ShadowBlurRadius = 3;
const QColor ShadowColor = QColor::fromRgbF(0, 0, 0, 0.4f);
const QColor BoxColor = QColor::fromRgbF(0, 0, 0, 0.6f);

QFont badgeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(FontSize);
    return font;
}

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// One pass of a running average over each row (horizontal) or column.
void boxBlur(std::vector<float>& alpha, int width, int height, int radius, bool horizontal)
{
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return horizontal ? alpha[static_cast<std::size_t>(l * width + i)]
                              : alpha[static_cast<std::size_t>(i * width + l)];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < length)
                sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < length; ++i) {
            at(i) = sum / static_cast<float>(2 * radius + 1);
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= line[static_cast<std::size_t>(out)];
            if (in < length)
                sum += line[static_cast<std::size_t>(in)];
        }
    }
}

// Draws what `draw` paints, first as its shadow (its shape in the shadow
// colour, blurred, offset), then itself. `bounds` holds everything it paints.
void drawWithShadow(QPainter& painter, const QRectF& bounds, const std::function<void(QPainter&)>& draw)
{
    const int margin = static_cast<int>(std::ceil(ShadowBlurRadius)) * 2 + 2;
    const QRect area = bounds.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (area.isEmpty())
        return;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage shape(area.size() * scale, QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(scale);
    shape.fill(Qt::transparent);
    {
        QPainter shapePainter(&shape);
        shapePainter.setRenderHints(painter.renderHints());
        shapePainter.translate(-area.topLeft());
        draw(shapePainter);
    }
    // Three box passes each way come close to a Gaussian of the radius.
    const int width = shape.width();
    const int height = shape.height();
    std::vector<float> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t>(y * width + x)] = static_cast<float>(qAlpha(row[x])) / 255.0f;
    }
    const int radius = std::max(1, static_cast<int>(std::lround(ShadowBlurRadius * scale / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, radius, true);
        boxBlur(alpha, width, height, radius, false);
    }
    QImage shadow(shape.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(scale);
    const float shadowAlpha = static_cast<float>(ShadowColor.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = std::clamp(
                static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y * width + x)] * shadowAlpha * 255.0f)),
                0, 255);
            row[x] = qRgba(0, 0, 0, a);  // black, premultiplied
        }
    }
    painter.drawImage(QPointF(area.topLeft()) + ShadowOffset, shadow);
    draw(painter);
}

} // namespace vlbadgedrawing

QRectF VLBadgeTextRect(const QString& text, const QRectF& rect)
{
    using namespace vlbadgedrawing;
    const QRectF r = rect.adjusted(Inset, Inset, -Inset, -Inset);
    const QFontMetricsF metrics(badgeFont());
    const QSizeF size = text.isEmpty()
        ? QSizeF()
        : metrics.boundingRect(QRectF(0, 0, std::max<qreal>(r.width(), 0), 1.0e6), TextFlags, text).size();
    return QRectF(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2, size.width(),
                  size.height());
}

QRectF VLBadgeBoxRect(const QString& text, const QRectF& rect)
{
    using namespace vlbadgedrawing;
    return VLBadgeTextRect(text, rect).adjusted(-BoxMargin, -BoxMargin, BoxMargin, BoxMargin);
}

void VLDrawBadgeString(const QString& text, QPainter* port, const QRectF& rect)
{
    using namespace vlbadgedrawing;
    if (text.isNull() || !port)
        return;
    QPainter& painter = *port;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    const QRectF textRect = VLBadgeTextRect(text, rect);
    const QRectF boxRect = textRect.adjusted(-BoxMargin, -BoxMargin, BoxMargin, BoxMargin);
    QPainterPath box;
    box.addRoundedRect(boxRect, CornerRadius, CornerRadius);
    drawWithShadow(painter, boxRect, [&](QPainter& p) { p.fillPath(box, BoxColor); });

    const QFont font = badgeFont();
    drawWithShadow(painter, textRect, [&](QPainter& p) {
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(textRect, TextFlags, text);
    });
    painter.restore();
}
