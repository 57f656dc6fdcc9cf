#include "Varnel/Source/Browser/Panes/VLGridBrowserItem.h"

#include "Varnel/Source/Browser/VLGridViewItem.h"

VLGridBrowserItem::VLGridBrowserItem(std::shared_ptr<VLGridViewItem> gridViewItem)
    : m_gridViewItem(std::move(gridViewItem))
{
    if (!m_gridViewItem || !m_gridViewItem->photo())
        return;  // nothing to show but its badges
    uid = m_gridViewItem->imageUID();
    version = m_gridViewItem->imageVersion();
    switch (m_gridViewItem->imageRepresentationType()) {
    case VLGridViewItem::RepresentationType::Path:
        representationType = RepresentationType::Path;
        path = m_gridViewItem->imageRepresentationPath();
        break;
    case VLGridViewItem::RepresentationType::MoviePath:
        representationType = RepresentationType::MoviePath;
        path = m_gridViewItem->imageRepresentationPath();
        break;
    case VLGridViewItem::RepresentationType::RotatedPath:
        representationType = RepresentationType::Path;
        path = m_gridViewItem->imageRepresentationPath();
        rotation = m_gridViewItem->imageRotation();
        break;
    }
    title = m_gridViewItem->imageTitle();
    subtitle = m_gridViewItem->imageSubtitle();
    shortSubtitle = m_gridViewItem->imageShortSubtitle();
}

VLGridBrowserItem::~VLGridBrowserItem() = default;
