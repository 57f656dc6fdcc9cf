#pragma once

// An image representation that draws a gradient: an icon engine, so that a
// QIcon made from it (imageWithGradient(), ZRImageAdditions.h) draws the
// gradient afresh at whatever size it is painted, never from a cached
// bitmap.
//
// The gradient runs across the rectangle it fills at `angle` degrees,
// counted counter-clockwise from the positive x axis with y growing upwards:
// at 0 the first stop is at the left edge, at 90 (the default) at the
// bottom edge. The gradient is shared by copies and may be read and set from
// any thread; painting follows the painter's rules.
//
//     QIcon title = imageWithGradient({{0, QColor(145, 145, 145)}, {1, QColor(232, 232, 232)}}, size);
//     title.paint(&painter, rect);   // dark grey at the bottom, light at the top

#include <QtCore/QSizeF>
#include <QtGui/QGradient>
#include <QtGui/QIconEngine>

#include <mutex>

class QLinearGradient;
class QPainter;

class ZRGradientImageRep : public QIconEngine
{
public:
    // Without a gradient nothing is drawn.
    ZRGradientImageRep();
    // Of zero size.
    explicit ZRGradientImageRep(const QGradientStops& gradient);
    ZRGradientImageRep(const QGradientStops& gradient, const QSizeF& size);
    ZRGradientImageRep(const ZRGradientImageRep& other);
    ZRGradientImageRep& operator=(const ZRGradientImageRep&) = delete;
    ~ZRGradientImageRep() override;

    QGradientStops gradient() const;
    void setGradient(const QGradientStops& gradient);
    double angle() const { return m_angle; }
    void setAngle(double angle) { m_angle = angle; }
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size) { m_size = size; }

    // The representation's size at the origin, or at `point`.
    bool draw(QPainter& painter) const;
    bool drawAtPoint(QPainter& painter, const QPointF& point) const;
    // Fills `rect` with the gradient at the angle; answers true.
    bool drawInRect(QPainter& painter, const QRectF& rect) const;

    // The gradient filling `rect` at `angle` degrees (see above), in Qt's
    // coordinates. Shared with the gradient view.
    static QLinearGradient linearGradient(const QGradientStops& gradient, const QRectF& rect, double angle);

    // Icon engine: draws at any size asked for.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    mutable std::mutex m_mutex;
    QGradientStops m_gradient;
    double m_angle = 90;
    QSizeF m_size;
};
