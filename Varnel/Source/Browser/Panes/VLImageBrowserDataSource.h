#pragma once

// Where the photo browser (VLImageBrowserViewController) takes its photos and
// groups from, and where drops on its photos go. The library browser and the
// multi-library search pane answer it.
//
// The browser asks browserPhotos() and browserGroups() only when it reloads
// and keeps copies; it does not watch its source. A source whose answers
// change (another album selection, a reloaded snapshot, new search results)
// calls reloadData() on the browser. Photos are snapshot objects read on the
// main thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Desktop/Pasteboard.h"

#include <memory>
#include <optional>
#include <vector>

class VLGridViewGroup;
class VLPhoto;
class ZRViewController;

class VLImageBrowserDataSource
{
public:
    virtual ~VLImageBrowserDataSource();

    // Every photo to browse, in the source's own order: the order that the
    // manual sort key shows.
    virtual std::vector<VLPhoto*> browserPhotos() = 0;
    // The groups of the grid's grouped display (events, the selected albums,
    // one group per library); none when the photos have no groups.
    virtual std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() = 0;

    // Asked while something is dragged over the photos; `pane` is the view
    // mode (grid or list) under the pointer. None refuses.
    virtual platform::DragOperation viewControllerValidateDrop(ZRViewController& pane,
                                                               const platform::DraggingInfo& info) = 0;
    // Performs the drop on `pane`; false with *error set when it fails.
    virtual bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo& info,
                                          platform::ErrorPtr* error) = 0;
};
