#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupCellView.h"

#include <QtGui/QPainter>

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
}

void VLDuplicateGroupCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_resizeHandler)
        m_resizeHandler();
}
