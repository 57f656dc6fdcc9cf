#include "Platform/UI/TreeController.h"

#include "Platform/UI/ArrangementDiff.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/MainQueue.h"

#include <algorithm>

namespace platform {

namespace treecontroller {

const QString contentKey = QStringLiteral("content");
const QString arrangedObjectsKey = QStringLiteral("arrangedObjects");
const QString selectionIndexPathsKey = QStringLiteral("selectionIndexPaths");
const QString selectedObjectsKey = QStringLiteral("selectedObjects");

ValueArray arrayOf(const Value& value)
{
    if (value.isArray())
        return value.array();
    if (value.isSet()) {
        const ValueSet& set = value.set();
        return ValueArray(set.begin(), set.end());
    }
    return {};
}

} // namespace treecontroller

TreeController::Listener::~Listener() = default;

IndexPath TreeController::Node::indexPath() const
{
    std::vector<std::size_t> indexes;
    for (const Node* node = this; node->m_parent; node = node->m_parent)
        indexes.push_back(node->m_index);
    std::reverse(indexes.begin(), indexes.end());
    return IndexPath(std::move(indexes));
}

const Class& TreeController::staticClass()
{
    using namespace treecontroller;
    static const Class cls(
        ClassBuilder<TreeController>(QStringLiteral("TreeController"))
            .factory()
            .orderedToMany<&TreeController::contentValue, &TreeController::setContentValue>(contentKey)
            .orderedToMany<&TreeController::arrangedObjectsValue>(arrangedObjectsKey)
            .attribute<&TreeController::selectionIndexPathsValue, &TreeController::setSelectionIndexPathsValue>(
                selectionIndexPathsKey)
            .orderedToMany<&TreeController::selectedObjectsValue>(selectedObjectsKey)
            .manualNotification(contentKey)
            .manualNotification(arrangedObjectsKey)
            .manualNotification(selectionIndexPathsKey)
            .manualNotification(selectedObjectsKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(TreeController);

TreeController::TreeController() = default;

TreeController::~TreeController()
{
    // No observer of a child may reach a controller half destroyed.
    m_root.m_children.clear();
}

void TreeController::checkThread() const
{
    PLATFORM_ASSERT(MainQueue::isMainThread());
}

template <class F>
void TreeController::tellListeners(F&& f)
{
    const std::vector<Listener*> listeners = m_listeners;
    for (Listener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            f(*listener);
}

void TreeController::addListener(Listener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TreeController::removeListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool TreeController::isLeafObject(const Value& object) const
{
    if (m_leafKeyPath.isEmpty())
        return false;
    try {
        return platform::valueForKeyPath(object, m_leafKeyPath).toBool();
    } catch (const Exception&) {
        return false;
    }
}

bool TreeController::isOnAncestorChain(const Node& node, const Value& object) const
{
    if (!object.isObject())
        return false;
    for (const Node* ancestor = &node; ancestor->m_parent; ancestor = ancestor->m_parent)
        if (ancestor->m_object == object)
            return true;
    return false;
}

ValueArray TreeController::arrangedChildObjects(const Node& node) const
{
    ValueArray objects;
    if (&node == &m_root) {
        objects = m_content;
    } else if (!node.m_leaf) {
        try {
            objects = treecontroller::arrayOf(platform::valueForKeyPath(node.m_object, m_childrenKeyPath));
        } catch (const Exception&) {
            objects.clear();
        }
    }
    if (!m_sortDescriptors.empty())
        sortValues(objects, m_sortDescriptors);
    return objects;
}

void TreeController::watchChildren(Node& node)
{
    if (node.m_leaf || !node.m_object.isObject())
        return;
    const std::shared_ptr<Object> object = node.m_object.object();
    try {
        node.m_childrenToken = observe(*object, m_childrenKeyPath, {}, [this, &node](Object&, const KeyValueChange& change) {
            if (!change.isPrior)
                childrenDidChange(node);
        });
    } catch (const Exception&) {
        // A key path the object cannot take: its children never change.
    }
}

void TreeController::buildChildren(Node& node)
{
    const ValueArray objects = arrangedChildObjects(node);
    node.m_children.reserve(objects.size());
    for (const Value& object : objects) {
        auto child = std::make_unique<Node>();
        child->m_object = object;
        child->m_parent = &node;
        child->m_index = node.m_children.size();
        child->m_leaf = isLeafObject(object) || isOnAncestorChain(node, object);
        Node& added = *child;
        node.m_children.push_back(std::move(child));
        buildChildren(added);
        watchChildren(added);
    }
}

void TreeController::renumber(std::vector<std::unique_ptr<Node>>& children, std::size_t from)
{
    for (std::size_t i = from; i < children.size(); ++i)
        children[i]->m_index = i;
}

void TreeController::forgetSelection(const Node& node)
{
    const auto before = m_selection.size();
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [&](const Node* selected) {
                                         for (const Node* n = selected; n; n = n->m_parent)
                                             if (n == &node)
                                                 return true;
                                         return false;
                                     }),
                      m_selection.end());
    m_selectionLost = m_selectionLost || before != m_selection.size();
}

void TreeController::rearrange(Node& node, bool recursive)
{
    const ValueArray newObjects = arrangedChildObjects(node);
    ValueArray oldObjects;
    oldObjects.reserve(node.m_children.size());
    for (const auto& child : node.m_children)
        oldObjects.push_back(child->m_object);
    const ArrangementDiff diff = ArrangementDiff::between(oldObjects, newObjects);
    auto& children = node.m_children;

    const auto removals = consecutiveRuns(diff.removed);
    for (auto run = removals.rbegin(); run != removals.rend(); ++run) {
        tellListeners([&](Listener& l) { l.treeWillRemove(&node, run->first, run->second); });
        for (std::size_t i = run->first; i <= run->second; ++i)
            forgetSelection(*children[i]);
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(run->first),
                       children.begin() + static_cast<std::ptrdiff_t>(run->second + 1));
        renumber(children, run->first);
        tellListeners([&](Listener& l) { l.treeDidRemove(&node); });
    }
    if (diff.reordered) {
        tellListeners([&](Listener& l) { l.treeWillReorder(&node); });
        std::vector<std::unique_ptr<Node>> permuted(children.size());
        for (std::size_t k = 0; k < diff.keptRows.size(); ++k)
            permuted[diff.keptRows[k]] = std::move(children[k]);
        children = std::move(permuted);
        renumber(children, 0);
        tellListeners([&](Listener& l) { l.treeDidReorder(&node); });
    }
    if (recursive)
        for (const auto& child : children)
            rearrange(*child, true);
    for (const auto& run : consecutiveRuns(diff.inserted)) {
        const std::size_t first = run.first;
        const std::size_t last = run.second;
        tellListeners([&](Listener& l) { l.treeWillInsert(&node, first, last); });
        for (std::size_t i = first; i <= last; ++i) {
            auto child = std::make_unique<Node>();
            child->m_object = newObjects[i];
            child->m_parent = &node;
            child->m_leaf = isLeafObject(newObjects[i]) || isOnAncestorChain(node, newObjects[i]);
            Node& added = *child;
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(i), std::move(child));
            renumber(children, i);
            buildChildren(added);
            watchChildren(added);
        }
        tellListeners([&](Listener& l) { l.treeDidInsert(&node); });
    }
}

void TreeController::childrenDidChange(Node& node)
{
    checkThread();
    using namespace treecontroller;
    const std::vector<IndexPath> before = selectionIndexPaths();
    m_selectionLost = false;
    willChangeValueForKey(arrangedObjectsKey);
    rearrange(node, false);
    didChangeValueForKey(arrangedObjectsKey);
    if (m_selectionLost || selectionIndexPaths() != before) {
        // Told once the tree is in its new shape.
        willChangeValueForKey(selectionIndexPathsKey);
        willChangeValueForKey(selectedObjectsKey);
        didChangeValueForKey(selectedObjectsKey);
        didChangeValueForKey(selectionIndexPathsKey);
    }
}

void TreeController::setContent(const ValueArray& content)
{
    checkThread();
    using namespace treecontroller;
    willChangeValueForKey(contentKey);
    m_content = content;
    didChangeValueForKey(contentKey);
    childrenDidChange(m_root);
}

void TreeController::setContentValue(const Value& content)
{
    setContent(treecontroller::arrayOf(content));
}

void TreeController::setSortDescriptors(const SortDescriptors& descriptors)
{
    checkThread();
    if (descriptors == m_sortDescriptors)
        return;
    // Descriptors that cannot compare (an unknown selector) throw before
    // anything changes.
    ValueArray probe = m_content;
    sortValues(probe, descriptors);
    m_sortDescriptors = descriptors;
    const std::vector<IndexPath> before = selectionIndexPaths();
    willChangeValueForKey(treecontroller::arrangedObjectsKey);
    rearrange(m_root, true);
    didChangeValueForKey(treecontroller::arrangedObjectsKey);
    if (selectionIndexPaths() != before) {
        willChangeValueForKey(treecontroller::selectionIndexPathsKey);
        didChangeValueForKey(treecontroller::selectionIndexPathsKey);
    }
}

TreeController::Node* TreeController::nodeAtIndexPath(const IndexPath& path) const
{
    const Node* node = &m_root;
    for (std::size_t index : path.indexes()) {
        if (index >= node->m_children.size())
            return nullptr;
        node = node->m_children[index].get();
    }
    return const_cast<Node*>(node);
}

Value TreeController::objectAtIndexPath(const IndexPath& path) const
{
    const Node* node = path.empty() ? nullptr : nodeAtIndexPath(path);
    return node ? node->m_object : Value();
}

std::vector<IndexPath> TreeController::selectionIndexPaths() const
{
    std::vector<IndexPath> paths;
    paths.reserve(m_selection.size());
    for (const Node* node : m_selection)
        paths.push_back(node->indexPath());
    return paths;
}

bool TreeController::setSelectionIndexPaths(const std::vector<IndexPath>& paths)
{
    checkThread();
    std::vector<Node*> selection;
    for (const IndexPath& path : paths) {
        Node* node = path.empty() ? nullptr : nodeAtIndexPath(path);
        if (node && std::find(selection.begin(), selection.end(), node) == selection.end())
            selection.push_back(node);
    }
    if (selection == m_selection)
        return false;
    using namespace treecontroller;
    willChangeValueForKey(selectionIndexPathsKey);
    willChangeValueForKey(selectedObjectsKey);
    m_selection = std::move(selection);
    didChangeValueForKey(selectedObjectsKey);
    didChangeValueForKey(selectionIndexPathsKey);
    return true;
}

ValueArray TreeController::selectedObjects() const
{
    ValueArray objects;
    objects.reserve(m_selection.size());
    for (const Node* node : m_selection)
        objects.push_back(node->m_object);
    return objects;
}

Value TreeController::arrangedObjectsValue() const
{
    ValueArray objects;
    for (const auto& child : m_root.m_children)
        objects.push_back(child->m_object);
    return Value(std::move(objects));
}

Value TreeController::selectionIndexPathsValue() const
{
    ValueArray paths;
    for (const IndexPath& path : selectionIndexPaths()) {
        ValueArray indexes;
        for (std::size_t index : path.indexes())
            indexes.push_back(Value::unsignedInteger(index));
        paths.push_back(Value(std::move(indexes)));
    }
    return Value(std::move(paths));
}

void TreeController::setSelectionIndexPathsValue(const Value& paths)
{
    std::vector<IndexPath> result;
    for (const Value& path : paths.array()) {
        std::vector<std::size_t> indexes;
        for (const Value& index : path.array())
            indexes.push_back(static_cast<std::size_t>(index.toUInt64()));
        result.emplace_back(std::move(indexes));
    }
    setSelectionIndexPaths(result);
}

} // namespace platform
