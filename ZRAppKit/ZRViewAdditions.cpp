#include "ZRAppKit/ZRViewAdditions.h"

#include "ZRAppKit/ZRGeometry.h"
#include "ZRAppKit/ZRTransparentImageView.h"

#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace zrviewadditions {

constexpr int ZoomDuration = 200;
constexpr int SlowZoomDuration = 2000;
constexpr qreal ZoomOpacity = 0.2;

// The scroll area that shows `view`'s content: the view itself when it is
// one, else the QScrollArea whose widget it is.
QAbstractScrollArea* scrollerOf(QWidget& view)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&view))
        return area;
    QWidget* viewport = view.parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->widget() == &view ? area : nullptr;
}

QSizeF visibleSize(QWidget& view)
{
    const QAbstractScrollArea* area = scrollerOf(view);
    return area ? QSizeF(area->viewport()->size()) : QSizeF(view.size());
}

void scrollTo(QWidget& view, const QPointF& origin)
{
    QAbstractScrollArea* area = scrollerOf(view);
    if (!area)
        return;
    area->horizontalScrollBar()->setValue(qRound(origin.x()));
    area->verticalScrollBar()->setValue(qRound(origin.y()));
}

} // namespace zrviewadditions

void scrollPointToTopLeft(QWidget& view, const QPointF& point)
{
    zrviewadditions::scrollTo(view, point);
}

void scrollCenteredOnPoint(QWidget& view, const QPointF& point)
{
    const QSizeF visible = zrviewadditions::visibleSize(view);
    zrviewadditions::scrollTo(view, QPointF(point.x() - visible.width() / 2, point.y() - visible.height() / 2));
}

void scrollCenteredOnRect(QWidget& view, const QRectF& rect)
{
    scrollCenteredOnPoint(view, rect.center());
}

QPointer<QAbstractAnimation> performZoomAnimationFromRect(QWidget& view, const QRectF& rect, const QIcon& image,
                                                          const QSizeF& endSize)
{
    const QRectF start(QPointF(view.mapToGlobal(rect.topLeft())), rect.size());
    const qreal dx = (start.width() - endSize.width()) / 2;
    const qreal dy = (start.height() - endSize.height()) / 2;
    const QRectF end = start.adjusted(dx, dy, -dx, -dy);

    auto* window = new ZRTransparentImageView;
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setImage(image);
    window->setGeometry(start.toRect());
    window->setWindowOpacity(zrviewadditions::ZoomOpacity);

    const bool slow = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    const int duration = slow ? zrviewadditions::SlowZoomDuration : zrviewadditions::ZoomDuration;
    auto* group = new QParallelAnimationGroup(window);
    auto* move = new QPropertyAnimation(window, "geometry", group);
    move->setStartValue(start.toRect());
    move->setEndValue(end.toRect());
    move->setDuration(duration);
    auto* fade = new QPropertyAnimation(window, "windowOpacity", group);
    fade->setStartValue(zrviewadditions::ZoomOpacity);
    fade->setEndValue(0.0);
    fade->setDuration(duration);
    QObject::connect(group, &QAbstractAnimation::finished, window, &QWidget::close);

    window->show();
    window->raise();
    group->start();
    return group;
}

float frameWidth(const QWidget& view)
{
    return static_cast<float>(view.width());
}

QString frameString(const QWidget& view)
{
    return zr_stringFromRect(view.geometry());
}

void setFrameString(QWidget& view, const QString& string)
{
    view.setGeometry(zr_rectFromString(string).toRect());
}
