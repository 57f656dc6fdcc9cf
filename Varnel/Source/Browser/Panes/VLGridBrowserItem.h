#pragma once

// A grid item as the image browser takes it: the picture, title and subtitle
// of a VLGridViewItem read once, with the item kept so that the grid's cells
// find its badges again. Main thread only.

#include "Platform/UI/ImageBrowserItem.h"

#include <memory>

class VLGridViewItem;

class VLGridBrowserItem : public platform::ImageBrowserItem
{
public:
    explicit VLGridBrowserItem(std::shared_ptr<VLGridViewItem> gridViewItem);
    ~VLGridBrowserItem() override;

    const std::shared_ptr<VLGridViewItem>& gridViewItem() const { return m_gridViewItem; }

private:
    std::shared_ptr<VLGridViewItem> m_gridViewItem;
};
