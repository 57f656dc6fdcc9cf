#pragma once

// A Qt item model over a tree controller's arranged tree: one row per node,
// one column per key path (TableColumn, as in ArrayTableModel). It listens to
// the controller and announces each change under a node as exact row
// removals, a layout change that moves persistent indexes with their nodes,
// and row insertions, never a reset. bindSelectionModel() keeps a view's
// selection and the controller's selection index paths in step.
//
// Main thread only; the controller must outlive the model or be held by it
// (it is: the model keeps a shared reference).

#include "Platform/UI/ArrayTableModel.h"
#include "Platform/UI/TreeController.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QPointer>

#include <memory>
#include <vector>

class QItemSelectionModel;

namespace platform {

class TreeModel : public QAbstractItemModel, private TreeController::Listener
{
public:
    TreeModel(std::shared_ptr<TreeController> controller, std::vector<TableColumn> columns, QObject* parent = nullptr);
    ~TreeModel() override;

    TreeController& controller() const { return *m_controller; }
    TreeController::Node* nodeForIndex(const QModelIndex& index) const;
    QModelIndex indexForNode(const TreeController::Node* node, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void bindSelectionModel(QItemSelectionModel* selectionModel);

private:
    void treeWillInsert(TreeController::Node* parent, std::size_t first, std::size_t last) override;
    void treeDidInsert(TreeController::Node* parent) override;
    void treeWillRemove(TreeController::Node* parent, std::size_t first, std::size_t last) override;
    void treeDidRemove(TreeController::Node* parent) override;
    void treeWillReorder(TreeController::Node* parent) override;
    void treeDidReorder(TreeController::Node* parent) override;

    void beginStructureChange();
    void endStructureChange();
    QList<QPersistentModelIndex> parentList(const TreeController::Node* parent) const;
    void pushSelectionToView();
    void takeSelectionFromView();

    std::shared_ptr<TreeController> m_controller;
    std::vector<TableColumn> m_columns;
    ObservationToken m_selectionToken;
    QPointer<QItemSelectionModel> m_selectionModel;
    QMetaObject::Connection m_selectionConnection;
    bool m_syncingSelection = false;
    int m_structureChanges = 0;
};

} // namespace platform
