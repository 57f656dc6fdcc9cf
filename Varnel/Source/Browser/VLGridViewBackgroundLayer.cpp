#include "Varnel/Source/Browser/VLGridViewBackgroundLayer.h"

#include "Varnel/Source/Catalogue/VLBadgeDrawing.h"

#include <QtGui/QPainter>

VLGridViewBackgroundLayer::VLGridViewBackgroundLayer() : m_backgroundColor(Qt::white) {}

void VLGridViewBackgroundLayer::drawInContext(QPainter& painter, const QRectF& bounds) const
{
    painter.fillRect(bounds, m_backgroundColor);
    if (!m_message.isNull())
        VLDrawBadgeString(m_message, &painter, bounds);
}
