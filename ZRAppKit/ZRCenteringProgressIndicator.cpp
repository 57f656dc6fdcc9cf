#include "ZRAppKit/ZRCenteringProgressIndicator.h"

#include <QtGui/QResizeEvent>

#include <cmath>

ZRCenteringProgressIndicator::ZRCenteringProgressIndicator(QWidget* parent)
    : QProgressBar(parent)
{
    watchParent();
}

ZRCenteringProgressIndicator::~ZRCenteringProgressIndicator() = default;

void ZRCenteringProgressIndicator::resizeWithOldSuperviewSize(const QSize&)
{
    const QWidget* superview = parentWidget();
    if (!superview)
        return;
    const QRect bounds = superview->rect();
    const QSize own = size();
    const int x = bounds.x() + static_cast<int>(std::floor((bounds.width() - own.width()) / 2.0));
    const int y = bounds.y() + static_cast<int>(std::floor((bounds.height() - own.height()) / 2.0));
    setGeometry(QRect(QPoint(x, y), own));
}

bool ZRCenteringProgressIndicator::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchParent();
    return QProgressBar::event(event);
}

bool ZRCenteringProgressIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        resizeWithOldSuperviewSize(static_cast<QResizeEvent*>(event)->oldSize());
    return QProgressBar::eventFilter(watched, event);
}

void ZRCenteringProgressIndicator::watchParent()
{
    if (m_watched == parentWidget())
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched)
        m_watched->installEventFilter(this);
}
