#pragma once

// Selecting model objects in a tree controller without knowing their index
// paths.
//
// indexPathToObject() searches the controller's content (the model's own
// tree, by the controller's children, leaf and count key paths) depth first,
// in pre-order: a node is tested before its descendants and the first match
// wins. A node is a leaf when its value for the leaf key path is true; a
// node whose count (count key path) is 0 is not searched below, whatever its
// children key path gives. Equality is asked of the wanted object. The paths
// are those of the content, which are the arranged tree's as long as the
// controller does not sort. Main thread.

#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <optional>

namespace platform {
class TreeController;
}

// Selects the objects found in the tree, in the order given; objects not in
// the tree are skipped. The selection is replaced even when none is found.
void setSelectedObjects(platform::TreeController& controller, const platform::ValueArray& objects);

// The index path of the first node equal to `object`; none when it is not in
// the tree.
std::optional<platform::IndexPath> indexPathToObject(const platform::TreeController& controller,
                                                     const platform::Value& object);

namespace zrtreecontrolleradditions {

// The search of one level: the first `childCount` nodes of `children`, below
// `basePath` (none at the top level). A count beyond the children at hand
// reads no further than they go.
std::optional<platform::IndexPath> _indexPathFromIndexPath(const platform::TreeController& controller,
                                                           const std::optional<platform::IndexPath>& basePath,
                                                           const platform::ValueArray& children,
                                                           std::uint32_t childCount, const platform::Value& object);

} // namespace zrtreecontrolleradditions
