#pragma once

// What the duplicate browser asks of its controller, beyond the collection
// view's cell size, reusable controllers and configuration.

#include "Platform/UI/CollectionView.h"

#include <optional>

class QMouseEvent;
class VLDuplicateBrowserView;

class VLDuplicateBrowserViewDelegate : public platform::CollectionViewDelegate
{
public:
    // A right mouse down: whether the context menu may be shown. None: the
    // delegate does not answer it, and the menu shows.
    virtual std::optional<bool> duplicateBrowserView(VLDuplicateBrowserView& view, QMouseEvent& event);
};
