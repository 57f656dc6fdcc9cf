#pragma once

// A controller that arranges a tree of objects for an outline: its content
// (the top-level objects), each object's children at the children key path,
// leaves known through the leaf key path, an optional count key path, sort
// descriptors applied at every level, and a selection of index paths kept by
// node.
//
// - The arranged tree is built when the content is set and follows every
//   object's children through key-value observing. A change of one object's
//   children changes only that node's children: listeners hear removals,
//   a reordering and insertions under that node (what an item model needs to
//   keep its views' state), observers of "arrangedObjects" a setting.
// - Leaves (the leaf key path's value true) have no children. An object met
//   again below itself (a cycle) is shown as a leaf there. A children value
//   that cannot be read (a key the object lacks) gives no children.
// - Selection: index paths, in the order given; the selected nodes keep
//   their selection when their index paths change, and leave it when they
//   leave the tree. Observable: "selectionIndexPaths" (arrays of indexes),
//   "selectedObjects", "content", "arrangedObjects".
//
// Main thread only: a change from another thread is an assertion.

#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

class TreeController : public Object
{
    PLATFORM_OBJECT(TreeController, Object)

public:
    // A node of the arranged tree. The root node has no object.
    class Node
    {
    public:
        const Value& representedObject() const { return m_object; }
        Node* parentNode() const { return m_parent; }
        const std::vector<std::unique_ptr<Node>>& childNodes() const { return m_children; }
        std::size_t indexInParent() const { return m_index; }
        IndexPath indexPath() const;
        bool isLeaf() const { return m_leaf; }

    private:
        friend class TreeController;
        Value m_object;
        Node* m_parent = nullptr;
        std::size_t m_index = 0;
        bool m_leaf = false;
        std::vector<std::unique_ptr<Node>> m_children;
        ObservationToken m_childrenToken;
    };

    // Told around each structural change under one node (for item models).
    class Listener
    {
    public:
        virtual ~Listener();
        virtual void treeWillInsert(Node* parent, std::size_t first, std::size_t last) = 0;
        virtual void treeDidInsert(Node* parent) = 0;
        virtual void treeWillRemove(Node* parent, std::size_t first, std::size_t last) = 0;
        virtual void treeDidRemove(Node* parent) = 0;
        // The children of `parent` are put in another order; the nodes stay.
        virtual void treeWillReorder(Node* parent) = 0;
        virtual void treeDidReorder(Node* parent) = 0;
    };

    TreeController();
    ~TreeController() override;

    // Key paths; set them before the content.
    const QString& childrenKeyPath() const { return m_childrenKeyPath; }
    void setChildrenKeyPath(const QString& keyPath) { m_childrenKeyPath = keyPath; }
    const QString& leafKeyPath() const { return m_leafKeyPath; }
    void setLeafKeyPath(const QString& keyPath) { m_leafKeyPath = keyPath; }
    const QString& countKeyPath() const { return m_countKeyPath; }
    void setCountKeyPath(const QString& keyPath) { m_countKeyPath = keyPath; }

    const ValueArray& content() const { return m_content; }
    void setContent(const ValueArray& content);

    const SortDescriptors& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const SortDescriptors& descriptors);

    // The root of the arranged tree.
    Node& arrangedRoot() { return m_root; }
    const Node& arrangedRoot() const { return m_root; }
    // Null for a path that leads nowhere (the empty path gives the root).
    Node* nodeAtIndexPath(const IndexPath& path) const;
    Value objectAtIndexPath(const IndexPath& path) const;
    // Whether the object is a leaf by the leaf key path.
    bool isLeafObject(const Value& object) const;

    std::vector<IndexPath> selectionIndexPaths() const;
    // Paths that lead nowhere are dropped; the rest are selected in the
    // order given (repeats once). Answers whether the selection changed.
    bool setSelectionIndexPaths(const std::vector<IndexPath>& paths);
    ValueArray selectedObjects() const;
    std::vector<Node*> selectedNodes() const { return m_selection; }

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // Key-value coding forms.
    Value contentValue() const { return Value(m_content); }
    void setContentValue(const Value& content);
    Value arrangedObjectsValue() const;
    Value selectionIndexPathsValue() const;
    void setSelectionIndexPathsValue(const Value& paths);
    Value selectedObjectsValue() const { return Value(selectedObjects()); }

private:
    void checkThread() const;
    static void renumber(std::vector<std::unique_ptr<Node>>& children, std::size_t from);
    ValueArray arrangedChildObjects(const Node& node) const;
    void buildChildren(Node& node);
    void watchChildren(Node& node);
    void childrenDidChange(Node& node);
    void rearrange(Node& node, bool recursive);
    void forgetSelection(const Node& node);
    bool isOnAncestorChain(const Node& node, const Value& object) const;
    template <class F>
    void tellListeners(F&& f);

    QString m_childrenKeyPath = QStringLiteral("children");
    QString m_leafKeyPath;
    QString m_countKeyPath;
    ValueArray m_content;
    SortDescriptors m_sortDescriptors;
    Node m_root;
    std::vector<Node*> m_selection;
    std::vector<Listener*> m_listeners;
    bool m_selectionLost = false;
};

} // namespace platform
