#include "ZRAppKit/ZRSpinningProgressIndicator.h"

#include <QtCore/QTimerEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace zrspinningprogressindicator {

constexpr int SpokeCount = 12;
constexpr int StepInterval = 80;  // milliseconds

} // namespace zrspinningprogressindicator

ZRSpinningProgressIndicator::ZRSpinningProgressIndicator(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ZRSpinningProgressIndicator::~ZRSpinningProgressIndicator() = default;

void ZRSpinningProgressIndicator::startAnimation()
{
    if (!m_timer.isActive())
        m_timer.start(zrspinningprogressindicator::StepInterval, this);
}

void ZRSpinningProgressIndicator::stopAnimation()
{
    m_timer.stop();
}

QSize ZRSpinningProgressIndicator::sizeHint() const
{
    return {32, 32};
}

void ZRSpinningProgressIndicator::paintEvent(QPaintEvent*)
{
    using namespace zrspinningprogressindicator;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::WindowText);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(side / 12.0);
    for (int spoke = 0; spoke < SpokeCount; ++spoke) {
        // The current step is the darkest; the others fade behind it.
        const int behind = (m_step - spoke + SpokeCount) % SpokeCount;
        QColor color = base;
        color.setAlphaF(1.0 - 0.75 * behind / (SpokeCount - 1));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 360.0 / SpokeCount);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

void ZRSpinningProgressIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_step = (m_step + 1) % zrspinningprogressindicator::SpokeCount;
    update();
}
