#include "Platform/UI/ArrayTableModel.h"

#include "Platform/UI/ArrangementDiff.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/VariantConversion.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QtCore/QItemSelectionModel>

namespace platform {

namespace arraytablemodel {

std::shared_ptr<const ValueTransformer> transformerNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    auto transformer = ValueTransformer::valueTransformerForName(name);
    if (!transformer)
        Exception::raise(Exception::InvalidArgument, QStringLiteral("No value transformer named %1").arg(name));
    return transformer;
}

} // namespace arraytablemodel

ArrayTableModel::ArrayTableModel(std::shared_ptr<ArrayController> controller, std::vector<TableColumn> columns,
                                 QObject* parent)
    : QAbstractTableModel(parent)
    , m_controller(std::move(controller))
    , m_columns(std::move(columns))
{
    PLATFORM_ASSERT(m_controller != nullptr);
    for (const TableColumn& column : m_columns)
        m_transformers.push_back(arraytablemodel::transformerNamed(column.valueTransformerName));
    m_rows = m_controller->arrangedObjects();
    m_arrangementToken = observe(*m_controller, QStringLiteral("arrangedObjects"), {},
                                 [this](Object&, const KeyValueChange& change) { arrangementDidChange(change); });
    m_selectionToken = observe(*m_controller, QStringLiteral("selectionIndexes"), {},
                               [this](Object&, const KeyValueChange&) {
                                   if (!m_syncingSelection)
                                       pushSelectionToView();
                               });
}

ArrayTableModel::~ArrayTableModel()
{
    m_arrangementToken.reset();
    m_selectionToken.reset();
    QObject::disconnect(m_selectionConnection);
}

std::size_t ArrayTableModel::rowTotal() const
{
    switch (m_splice.mode) {
    case Splice::Removing:
        return m_splice.position + m_splice.built.size();
    case Splice::Inserting:
        return m_splice.built.size() + (m_rows.size() - m_splice.position);
    default:
        return m_rows.size();
    }
}

// While runs are announced the rows are in two parts: removing, the original
// rows in front of the current run and the kept tail (held back to front);
// inserting, the final rows so far and the original rows still to come.
const Value& ArrayTableModel::rowAt(std::size_t row) const
{
    switch (m_splice.mode) {
    case Splice::Removing:
        if (row < m_splice.position)
            return m_rows[row];
        return m_splice.built[m_splice.built.size() - 1 - (row - m_splice.position)];
    case Splice::Inserting:
        if (row < m_splice.built.size())
            return m_splice.built[row];
        return m_rows[m_splice.position + (row - m_splice.built.size())];
    default:
        return m_rows[row];
    }
}

Value ArrayTableModel::objectAtRow(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= rowTotal())
        return {};
    return rowAt(static_cast<std::size_t>(row));
}

int ArrayTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rowTotal());
}

int ArrayTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

Value ArrayTableModel::cellValue(const Value& object, const TableColumn& column) const
{
    Value value;
    try {
        value = valueForKeyPath(object, column.keyPath);
    } catch (const Exception&) {
        // A key the object lacks shows as an empty cell.
        return {};
    }
    const auto& transformer = m_transformers[static_cast<std::size_t>(&column - m_columns.data())];
    return transformer ? transformer->transformedValue(value) : value;
}

QVariant ArrayTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TableColumn& column = m_columns[static_cast<std::size_t>(index.column())];
    if (column.checkBox) {
        if (role != Qt::CheckStateRole)
            return {};
        return static_cast<int>(cellValue(objectAtRow(index.row()), column).toBool() ? Qt::Checked : Qt::Unchecked);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return variantFromValue(cellValue(objectAtRow(index.row()), column));
}

bool ArrayTableModel::setData(const QModelIndex& index, const QVariant& variant, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const std::size_t columnIndex = static_cast<std::size_t>(index.column());
    const TableColumn& column = m_columns[columnIndex];
    if (!column.editable || (column.checkBox ? role != Qt::CheckStateRole : role != Qt::EditRole))
        return false;
    Value value = column.checkBox ? Value(variant.toInt() == Qt::Checked) : valueFromVariant(variant);
    Value object = objectAtRow(index.row());
    const bool written = invokeCatchingExceptions(
        [&] {
            const auto& transformer = m_transformers[columnIndex];
            if (transformer && transformer->allowsReverseTransformation())
                value = transformer->reverseTransformedValue(value);
            setValueForKeyPath(object, value, column.keyPath);
        },
        QStringLiteral("table edit of %1").arg(column.keyPath));
    // Refused or not, the cell shows what the object now holds.
    Q_EMIT dataChanged(index, index);
    return written;
}

QVariant ArrayTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || static_cast<std::size_t>(section) >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_columns[static_cast<std::size_t>(section)].title;
}

Qt::ItemFlags ArrayTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    const TableColumn& column = m_columns[static_cast<std::size_t>(index.column())];
    if (column.editable)
        flags |= column.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

void ArrayTableModel::sort(int columnIndex, Qt::SortOrder order)
{
    if (columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= m_columns.size())
        return;
    const TableColumn& column = m_columns[static_cast<std::size_t>(columnIndex)];
    SortDescriptors descriptors{SortDescriptor(column.keyPath, order == Qt::AscendingOrder, column.sortSelector)};
    for (const SortDescriptor& descriptor : m_controller->sortDescriptors())
        if (descriptor.key() != column.keyPath)
            descriptors.push_back(descriptor);
    m_controller->setSortDescriptors(descriptors);
}

void ArrayTableModel::arrangementDidChange(const KeyValueChange& change)
{
    const ValueArray& arranged = m_controller->arrangedObjects();
    const bool wasSyncing = std::exchange(m_syncingSelection, true);
    // Many scattered runs (a search over a long list) are announced run by
    // run; the rows in between are moved once in all, not once per run, so
    // that a change costs time linear in the rows (see rowAt()).
    const auto announceInsertions = [&](const std::vector<std::size_t>& indexes) {
        if (indexes.empty())
            return;
        m_splice = Splice{Splice::Inserting, 0, {}};
        m_splice.built.reserve(m_rows.size() + indexes.size());
        for (const auto& [first, last] : consecutiveRuns(indexes)) {
            // The original rows in front of this run are final now.
            const std::size_t keep = first - m_splice.built.size();
            m_splice.built.insert(m_splice.built.end(), m_rows.begin() + static_cast<std::ptrdiff_t>(m_splice.position),
                                  m_rows.begin() + static_cast<std::ptrdiff_t>(m_splice.position + keep));
            m_splice.position += keep;
            beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
            m_splice.built.insert(m_splice.built.end(), arranged.begin() + static_cast<std::ptrdiff_t>(first),
                                  arranged.begin() + static_cast<std::ptrdiff_t>(last + 1));
            endInsertRows();
        }
        m_splice.built.insert(m_splice.built.end(), m_rows.begin() + static_cast<std::ptrdiff_t>(m_splice.position),
                              m_rows.end());
        m_rows = std::move(m_splice.built);
        m_splice = Splice{};
    };
    const auto announceRemovals = [&](const std::vector<std::size_t>& indexes) {
        if (indexes.empty())
            return;
        m_splice = Splice{Splice::Removing, m_rows.size(), {}};
        const auto runs = consecutiveRuns(indexes);
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            // The original rows behind this run stay: they join the kept tail
            // (held back to front).
            for (std::size_t i = m_splice.position; i > it->second + 1; --i)
                m_splice.built.push_back(m_rows[i - 1]);
            m_splice.position = it->second + 1;
            beginRemoveRows(QModelIndex(), static_cast<int>(it->first), static_cast<int>(it->second));
            m_splice.position = it->first;
            endRemoveRows();
        }
        m_rows.resize(m_splice.position);
        m_rows.insert(m_rows.end(), m_splice.built.rbegin(), m_splice.built.rend());
        m_splice = Splice{};
    };

    if (change.kind == KeyValueChangeKind::Insertion && m_rows.size() + change.indexes.size() == arranged.size()) {
        announceInsertions(change.indexes);
    } else if (change.kind == KeyValueChangeKind::Removal && m_rows.size() >= change.indexes.size()
               && m_rows.size() - change.indexes.size() == arranged.size()) {
        announceRemovals(change.indexes);
    } else {
        const ArrangementDiff diff = ArrangementDiff::between(m_rows, arranged);
        announceRemovals(diff.removed);
        if (diff.reordered) {
            Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            ValueArray permuted(m_rows.size());
            for (std::size_t k = 0; k < diff.keptRows.size(); ++k)
                permuted[diff.keptRows[k]] = m_rows[k];
            const QModelIndexList from = persistentIndexList();
            QModelIndexList to;
            to.reserve(from.size());
            for (const QModelIndex& index : from)
                to.append(this->index(static_cast<int>(diff.keptRows[static_cast<std::size_t>(index.row())]),
                                      index.column()));
            changePersistentIndexList(from, to);
            m_rows = std::move(permuted);
            Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
        announceInsertions(diff.inserted);
    }
    m_syncingSelection = wasSyncing;
    if (!m_syncingSelection)
        pushSelectionToView();
}

void ArrayTableModel::bindSelectionModel(QItemSelectionModel* selectionModel)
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

void ArrayTableModel::pushSelectionToView()
{
    if (!m_selectionModel || m_selectionModel->model() != this)
        return;
    QItemSelection selection;
    const int lastColumn = columnCount() - 1;
    const IndexSet selected = m_controller->selectionIndexes();
    for (const auto& range : selected.ranges()) {
        const auto last = static_cast<int>(std::min(range.location + range.length, m_rows.size())) - 1;
        if (static_cast<int>(range.location) <= last && lastColumn >= 0)
            selection.select(index(static_cast<int>(range.location), 0), index(last, lastColumn));
    }
    const bool wasSyncing = std::exchange(m_syncingSelection, true);
    m_selectionModel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!selection.isEmpty())
        m_selectionModel->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    m_syncingSelection = wasSyncing;
}

void ArrayTableModel::takeSelectionFromView()
{
    if (!m_selectionModel)
        return;
    IndexSet indexes;
    for (const QItemSelectionRange& range : m_selectionModel->selection())
        if (range.model() == this && range.top() >= 0)
            indexes.addRange(static_cast<std::size_t>(range.top()), static_cast<std::size_t>(range.height()));
    const bool wasSyncing = std::exchange(m_syncingSelection, true);
    m_controller->setSelectionIndexes(indexes);
    m_syncingSelection = wasSyncing;
    // The controller may keep another selection (it avoids an empty one).
    if (!(m_controller->selectionIndexes() == indexes))
        pushSelectionToView();
}

} // namespace platform
