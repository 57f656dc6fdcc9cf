#include "VLTreeNodeAdditions.h"

#include <QtCore/QVariant>
#include <QtGui/QStandardItem>

std::unique_ptr<QStandardItem> treeNodeWithRepresentedObject(const platform::Value& object)
{
    auto node = std::make_unique<QStandardItem>();
    node->setData(QVariant::fromValue(object), VLRepresentedObjectRole);
    return node;
}

std::vector<std::unique_ptr<QStandardItem>> treeNodesWithRepresentedObjects(const platform::ValueArray& objects)
{
    std::vector<std::unique_ptr<QStandardItem>> nodes;
    nodes.reserve(objects.size());
    for (const platform::Value& object : objects)
        nodes.push_back(treeNodeWithRepresentedObject(object));
    return nodes;
}

platform::Value representedObject(const QStandardItem& node)
{
    const QVariant data = node.data(VLRepresentedObjectRole);
    return data.canConvert<platform::Value>() ? data.value<platform::Value>() : platform::Value();
}
