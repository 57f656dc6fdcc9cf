#include "ZRAppKit/ZRTreeControllerAdditions.h"

#include "Platform/UI/TreeController.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"

#include <algorithm>
#include <vector>

namespace zrtreecontrolleradditions {

namespace {

// The value at a key path; none when the node cannot answer it (a null
// entry, a key it lacks).
platform::Value nodeValue(const platform::Value& node, const QString& keyPath)
{
    try {
        return platform::valueForKeyPath(node, keyPath);
    } catch (const platform::Exception&) {
        return {};
    }
}

platform::ValueArray childArray(const platform::Value& value)
{
    if (value.isArray())
        return value.array();
    if (value.isSet())
        return platform::ValueArray(value.set().begin(), value.set().end());
    return {};
}

} // namespace

std::optional<platform::IndexPath> _indexPathFromIndexPath(const platform::TreeController& controller,
                                                           const std::optional<platform::IndexPath>& basePath,
                                                           const platform::ValueArray& children,
                                                           std::uint32_t childCount, const platform::Value& object)
{
    const std::size_t count = std::min<std::size_t>(childCount, children.size());
    for (std::size_t i = 0; i < count; ++i) {
        const platform::Value& node = children[i];
        const bool leaf =
            !controller.leafKeyPath().isEmpty() && nodeValue(node, controller.leafKeyPath()).toBool();
        std::uint32_t nodeChildCount = 0;
        platform::ValueArray nodeChildren;
        if (!leaf) {
            const bool counted = !controller.countKeyPath().isEmpty();
            if (counted)
                nodeChildCount = static_cast<std::uint32_t>(nodeValue(node, controller.countKeyPath()).toUInt64());
            if (!counted || nodeChildCount != 0) {
                nodeChildren = childArray(nodeValue(node, controller.childrenKeyPath()));
                if (!counted)
                    nodeChildCount = static_cast<std::uint32_t>(nodeChildren.size());
            }
        }
        const bool isWanted = object == node;
        if (!isWanted && nodeChildCount == 0)
            continue;
        const platform::IndexPath path = basePath ? basePath->indexPathByAddingIndex(i) : platform::IndexPath({i});
        if (isWanted)
            return path;
        if (auto found = _indexPathFromIndexPath(controller, path, nodeChildren, nodeChildCount, object))
            return found;
    }
    return std::nullopt;
}

} // namespace zrtreecontrolleradditions

std::optional<platform::IndexPath> indexPathToObject(const platform::TreeController& controller,
                                                     const platform::Value& object)
{
    const platform::ValueArray& content = controller.content();
    return zrtreecontrolleradditions::_indexPathFromIndexPath(controller, std::nullopt, content,
                                                              static_cast<std::uint32_t>(content.size()), object);
}

void setSelectedObjects(platform::TreeController& controller, const platform::ValueArray& objects)
{
    std::vector<platform::IndexPath> paths;
    for (const platform::Value& object : objects)
        if (auto path = indexPathToObject(controller, object))
            paths.push_back(std::move(*path));
    controller.setSelectionIndexPaths(paths);
}
