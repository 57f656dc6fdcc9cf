#include "ZRAppKit/ZRGradientImageRep.h"

#include "ZRAppKit/ZRGeometry.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <cmath>
#include <numbers>

ZRGradientImageRep::ZRGradientImageRep() = default;

ZRGradientImageRep::ZRGradientImageRep(const QGradientStops& gradient)
    : m_gradient(gradient)
{
}

ZRGradientImageRep::ZRGradientImageRep(const QGradientStops& gradient, const QSizeF& size)
    : m_gradient(gradient), m_size(size)
{
}

ZRGradientImageRep::ZRGradientImageRep(const ZRGradientImageRep& other)
    : QIconEngine(other), m_gradient(other.gradient()), m_angle(other.m_angle), m_size(other.m_size)
{
}

ZRGradientImageRep::~ZRGradientImageRep() = default;

QGradientStops ZRGradientImageRep::gradient() const
{
    std::lock_guard lock(m_mutex);
    return m_gradient;
}

void ZRGradientImageRep::setGradient(const QGradientStops& gradient)
{
    std::lock_guard lock(m_mutex);
    m_gradient = gradient;
}

bool ZRGradientImageRep::draw(QPainter& painter) const
{
    return drawAtPoint(painter, QPointF(0, 0));
}

bool ZRGradientImageRep::drawAtPoint(QPainter& painter, const QPointF& point) const
{
    return drawInRect(painter, QRectF(point, m_size));
}

bool ZRGradientImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    const QGradientStops stops = gradient();
    if (!stops.isEmpty() && !rect.isEmpty())
        painter.fillRect(rect, linearGradient(stops, rect, m_angle));
    return true;
}

QLinearGradient ZRGradientImageRep::linearGradient(const QGradientStops& gradient, const QRectF& rect, double angle)
{
    // Worked out with y upwards: the line through the centre at the angle,
    // long enough that every corner of the rectangle lies between its ends.
    const double radians = angle * std::numbers::pi / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double half = (std::abs(rect.width() * c) + std::abs(rect.height() * s)) / 2;
    const QPointF centre = rect.center();
    const QPointF start(centre.x() - c * half, centre.y() - s * half);
    const QPointF end(centre.x() + c * half, centre.y() + s * half);
    QLinearGradient result(zr_flipped(start, rect), zr_flipped(end, rect));
    result.setStops(gradient);
    return result;
}

void ZRGradientImageRep::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    if (painter)
        drawInRect(*painter, rect);
}

QPixmap ZRGradientImageRep::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap result(size);
    if (result.isNull())
        return result;
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

QSize ZRGradientImageRep::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    return size;
}

QList<QSize> ZRGradientImageRep::availableSizes(QIcon::Mode, QIcon::State)
{
    if (m_size.isEmpty())
        return {};
    return {m_size.toSize()};
}

QIconEngine* ZRGradientImageRep::clone() const
{
    return new ZRGradientImageRep(*this);
}

QString ZRGradientImageRep::key() const
{
    return QStringLiteral("ZRGradientImageRep");
}

bool ZRGradientImageRep::isNull()
{
    return false;
}
