#pragma once

// One cell of the photo grid while it is drawn: it puts the item's badges
// (VLGridViewItem::badges()) over the thumbnail area, from the cell's top
// down to the bottom of the picture's square, above the titles. Badges take
// their dark-background images unless the grid's background is light.
// Made by the grid for each cell it draws; main thread only.

#include "Varnel/Source/Browser/VLBadge.h"

#include "Platform/UI/ImageBrowserView.h"

#include <optional>
#include <vector>

class VLGridView;

class VLGridCell
{
public:
    // The layers the view draws a cell in, bottom to top.
    enum class LayerType { Background, Placeholder, Selection, Foreground };

    VLGridCell(VLGridView* gridView, const platform::ImageBrowserItem& item,
               const platform::ImageBrowserView::CellFrames& frames);

    VLGridView* gridView() const { return m_gridView; }
    // The area the badges are laid out in.
    QRectF badgeArea() const;
    // For the foreground of an item with badges, their places; none for the
    // other layers and for items without badges (the view draws its own).
    std::optional<std::vector<VLBadge::Placement>> layerForType(LayerType type) const;
    void drawForeground(QPainter& painter) const;

private:
    VLGridView* m_gridView;
    const platform::ImageBrowserItem& m_item;
    platform::ImageBrowserView::CellFrames m_frames;
};
