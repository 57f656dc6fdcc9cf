#pragma once

// A view-mode data source that shows a fixed list of photos, ungrouped, and
// takes no drops: what the grid and list benchmarks show.

#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"

#include <memory>
#include <optional>
#include <vector>

namespace benchphotos {

class PhotoListSource : public VLImageViewModeDataSource
{
public:
    std::vector<VLPhoto*> browserPhotos() override { return photos; }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return std::nullopt; }
    platform::DragOperation viewControllerValidateDrop(VLImageViewModeController&, const platform::DraggingInfo&) override
    {
        return platform::DragOperation::None;
    }
    bool viewControllerAcceptDrop(VLImageViewModeController&, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        return false;
    }

    std::vector<VLPhoto*> photos;
};

} // namespace benchphotos
