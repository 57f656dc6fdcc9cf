#pragma once

// Tree nodes for outlines over the program's objects: Qt's standard items,
// each representing one object (kept under VLRepresentedObjectRole).

#include "Platform/Foundation/Value.h"

#include <QtCore/Qt>

#include <memory>
#include <vector>

class QStandardItem;

inline constexpr int VLRepresentedObjectRole = Qt::UserRole + 1;

// A new node representing the object.
std::unique_ptr<QStandardItem> treeNodeWithRepresentedObject(const platform::Value& object);
// One new node per object, in order.
std::vector<std::unique_ptr<QStandardItem>> treeNodesWithRepresentedObjects(const platform::ValueArray& objects);
// The object a node represents; none for a node that represents nothing.
platform::Value representedObject(const QStandardItem& node);
