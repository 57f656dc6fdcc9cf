#include "Platform/UI/TreeModel.h"

#include "Platform/UI/VariantConversion.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"

#include <QtCore/QItemSelectionModel>

namespace platform {


TreeModel::TreeModel(std::shared_ptr<TreeController> controller, std::vector<TableColumn> columns, QObject* parent)
    : QAbstractItemModel(parent)
    , m_controller(std::move(controller))
    , m_columns(std::move(columns))
{
    PLATFORM_ASSERT(m_controller != nullptr);
    m_controller->addListener(this);
    m_selectionToken = observe(*m_controller, QStringLiteral("selectionIndexPaths"), {},
                               [this](Object&, const KeyValueChange&) {
                                   if (!m_syncingSelection)
                                       pushSelectionToView();
                               });
}

TreeModel::~TreeModel()
{
    m_controller->removeListener(this);
    m_selectionToken.reset();
    QObject::disconnect(m_selectionConnection);
}

TreeController::Node* TreeModel::nodeForIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return &m_controller->arrangedRoot();
    return static_cast<TreeController::Node*>(index.internalPointer());
}

QModelIndex TreeModel::indexForNode(const TreeController::Node* node, int column) const
{
    if (!node || !node->parentNode())
        return {};
    return createIndex(static_cast<int>(node->indexInParent()), column, const_cast<TreeController::Node*>(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    const TreeController::Node* parentNode = nodeForIndex(parent);
    if (static_cast<std::size_t>(row) >= parentNode->childNodes().size())
        return {};
    return createIndex(row, column, parentNode->childNodes()[static_cast<std::size_t>(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexForNode(nodeForIndex(child)->parentNode());
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(nodeForIndex(parent)->childNodes().size());
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_columns.size());
}

bool TreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const TableColumn& column = m_columns[static_cast<std::size_t>(index.column())];
    try {
        return variantFromValue(valueForKeyPath(nodeForIndex(index)->representedObject(), column.keyPath));
    } catch (const Exception&) {
        return {};
    }
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractItemModel::headerData(section, orientation, role);
    return m_columns[static_cast<std::size_t>(section)].title;
}

// While rows come, go or move, the view's selection changes are Qt's own
// bookkeeping, not the user's: the controller's selection is pushed after.
void TreeModel::beginStructureChange()
{
    if (m_structureChanges++ == 0)
        m_syncingSelection = true;
}

void TreeModel::endStructureChange()
{
    if (--m_structureChanges == 0) {
        m_syncingSelection = false;
        pushSelectionToView();
    }
}

void TreeModel::treeWillInsert(TreeController::Node* parent, std::size_t first, std::size_t last)
{
    beginStructureChange();
    beginInsertRows(indexForNode(parent), static_cast<int>(first), static_cast<int>(last));
}

void TreeModel::treeDidInsert(TreeController::Node*)
{
    endInsertRows();
    endStructureChange();
}

void TreeModel::treeWillRemove(TreeController::Node* parent, std::size_t first, std::size_t last)
{
    beginStructureChange();
    beginRemoveRows(indexForNode(parent), static_cast<int>(first), static_cast<int>(last));
}

void TreeModel::treeDidRemove(TreeController::Node*)
{
    endRemoveRows();
    endStructureChange();
}

// The parent whose children move; none (the whole model) for the root.
QList<QPersistentModelIndex> TreeModel::parentList(const TreeController::Node* parent) const
{
    if (!parent || !parent->parentNode())
        return {};
    return {QPersistentModelIndex(indexForNode(parent))};
}

void TreeModel::treeWillReorder(TreeController::Node* parent)
{
    beginStructureChange();
    Q_EMIT layoutAboutToBeChanged(parentList(parent), QAbstractItemModel::VerticalSortHint);
}

void TreeModel::treeDidReorder(TreeController::Node* parent)
{
    // The nodes stayed; only their rows changed.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(indexForNode(nodeForIndex(index), index.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged(parentList(parent), QAbstractItemModel::VerticalSortHint);
    endStructureChange();
}

void TreeModel::bindSelectionModel(QItemSelectionModel* selectionModel)
{
    QObject::disconnect(m_selectionConnection);
    m_selectionModel = selectionModel;
    if (!selectionModel)
        return;
    m_selectionConnection = QObject::connect(selectionModel, &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_syncingSelection)
            takeSelectionFromView();
    });
    pushSelectionToView();
}

void TreeModel::pushSelectionToView()
{
    if (!m_selectionModel || m_selectionModel->model() != this)
        return;
    QItemSelection selection;
    const int lastColumn = columnCount() - 1;
    for (const TreeController::Node* node : m_controller->selectedNodes())
        if (lastColumn >= 0)
            selection.select(indexForNode(node, 0), indexForNode(node, lastColumn));
    const bool wasSyncing = std::exchange(m_syncingSelection, true);
    m_selectionModel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!selection.isEmpty())
        m_selectionModel->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    m_syncingSelection = wasSyncing;
}

void TreeModel::takeSelectionFromView()
{
    if (!m_selectionModel)
        return;
    std::vector<IndexPath> paths;
    for (const QModelIndex& index : m_selectionModel->selectedRows())
        paths.push_back(nodeForIndex(index)->indexPath());
    const bool wasSyncing = std::exchange(m_syncingSelection, true);
    m_controller->setSelectionIndexPaths(paths);
    m_syncingSelection = wasSyncing;
}

} // namespace platform
