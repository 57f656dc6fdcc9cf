#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupCellView.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolTip>

VLDuplicateGroupCellView::VLDuplicateGroupCellView(QWidget* parent)
    : QWidget(parent)
{
}

void VLDuplicateGroupCellView::setLayerBackgroundColor(const QColor& color)
{
    m_layerBackgroundColor = color;
    update();
}

void VLDuplicateGroupCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_layerBackgroundColor);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_borderColor, 0));
    // Qt's rows run downwards: the top edge is row 0, the bottom one the last.
    const int right = width() - 1, bottom = height() - 1;
    if (m_borderMask & Top)
        painter.drawLine(0, 0, right, 0);
    if (m_borderMask & Left)
        painter.drawLine(0, 0, 0, bottom);
    if (m_borderMask & Bottom)
        painter.drawLine(0, bottom, right, bottom);
    if (m_borderMask & Right)
        painter.drawLine(right, 0, right, bottom);
    if (!notice().isEmpty())
        painter.fillRect(QRect(2, 2, 5, std::max(0, height() - 4)), QColor(0xe8, 0x8a, 0x00));
}

bool VLDuplicateGroupCellView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString text = notice();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void VLDuplicateGroupCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_resizeHandler)
        m_resizeHandler();
}
