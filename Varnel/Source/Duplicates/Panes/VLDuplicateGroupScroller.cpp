#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupScroller.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

VLDuplicateGroupScroller::VLDuplicateGroupScroller(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent)
{
    setAttribute(Qt::WA_MacSmallSize);
}

int VLDuplicateGroupScroller::smallScrollerWidth()
{
    QScrollBar probe(Qt::Horizontal);
    probe.setAttribute(Qt::WA_MacSmallSize);
    return probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &probe);
}

QAbstractScrollArea* VLDuplicateGroupScroller::enclosingScrollArea(QWidget* widget)
{
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
            return area;
    }
    return nullptr;
}

QAbstractScrollArea* VLDuplicateGroupScroller::outerScrollArea(QWidget* widget)
{
    return enclosingScrollArea(enclosingScrollArea(widget));
}

void VLDuplicateGroupScroller::sendWheelEvent(QAbstractScrollArea* area, QWheelEvent* event)
{
    if (!area)
        return;
    // The area's viewport takes the wheel; its position is of no interest to a scroll bar.
    QWheelEvent copy(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                     event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(area->viewport(), &copy);
    event->setAccepted(copy.isAccepted());
}

void VLDuplicateGroupScroller::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() != 0 || event->pixelDelta().y() != 0) {
        sendWheelEvent(outerScrollArea(this), event);
        return;
    }
    QScrollBar::wheelEvent(event);
}
