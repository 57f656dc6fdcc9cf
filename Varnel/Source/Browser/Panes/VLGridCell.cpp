#include "Varnel/Source/Browser/Panes/VLGridCell.h"

#include "Varnel/Source/Browser/Panes/VLGridBrowserItem.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"

#include <QtGui/QPainter>

VLGridCell::VLGridCell(VLGridView* gridView, const platform::ImageBrowserItem& item,
                       const platform::ImageBrowserView::CellFrames& frames)
    : m_gridView(gridView), m_item(item), m_frames(frames)
{
}

QRectF VLGridCell::badgeArea() const
{
    const QRectF& cell = m_frames.frame;
    return QRectF(cell.left(), cell.top(), cell.width(), m_frames.imageContainerFrame.bottom() - cell.top());
}

std::optional<std::vector<VLBadge::Placement>> VLGridCell::layerForType(LayerType type) const
{
    if (type != LayerType::Foreground)
        return std::nullopt;
    const auto* gridItem = dynamic_cast<const VLGridBrowserItem*>(&m_item);
    if (!gridItem || !gridItem->gridViewItem())
        return std::nullopt;
    const auto badges = gridItem->gridViewItem()->badges();
    if (badges.empty())
        return std::nullopt;
    const bool light = m_gridView && m_gridView->hasLightBackground();
    return VLBadge::layerWithBadges(badges, !light, badgeArea());
}

void VLGridCell::drawForeground(QPainter& painter) const
{
    const auto placements = layerForType(LayerType::Foreground);
    if (!placements)
        return;
    for (const VLBadge::Placement& placement : *placements)
        if (!placement.image.isNull())
            painter.drawImage(placement.rect, placement.image);
}
