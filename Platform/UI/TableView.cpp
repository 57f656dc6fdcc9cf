#include "Platform/UI/TableView.h"

#include "Platform/UI/Cell.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/TableRowDragging.h"
#include "Platform/UI/TableViewColumn.h"
#include "Platform/UI/VariantConversion.h"

#include "Platform/Foundation/KeyValueObserving.h"

#include <QtCore/QAbstractTableModel>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cmath>

namespace platform {

// One model column per table column, in the table's order.
class TableView::Model : public QAbstractTableModel
{
public:
    explicit Model(TableView& table) : QAbstractTableModel(&table), m_table(table) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        if (m_rowCount)
            return std::max(0, m_rowCount());
        // Without a data source, as many rows as the longest bound column.
        std::size_t rows = 0;
        for (const auto& column : m_table.m_columns)
            rows = std::max(rows, column->rowValues().array().size());
        return static_cast<int>(rows);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_table.m_columns.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (!index.isValid() || index.column() >= static_cast<int>(m_table.m_columns.size()))
            return flags;
        // Editable where the column's cell is, and someone takes the value.
        const TableViewColumn& column = *m_table.m_columns[static_cast<std::size_t>(index.column())];
        const auto* cellDelegate = dynamic_cast<const CellItemDelegate*>(column.dataCell());
        if (m_editedValue && cellDelegate && cellDelegate->cell() && cellDelegate->cell()->isEditable())
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !m_editedValue || !index.isValid()
            || index.column() >= static_cast<int>(m_table.m_columns.size()) || index.row() >= rowCount())
            return false;
        const TableViewColumn& column = *m_table.m_columns[static_cast<std::size_t>(index.column())];
        if (!m_editedValue(valueFromVariant(value), index.row(), column))
            return false;
        emit dataChanged(index, index);
        return true;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::EditRole)
            role = Qt::DisplayRole;
        if (role != Qt::DisplayRole || !index.isValid() || index.column() >= static_cast<int>(m_table.m_columns.size()))
            return {};
        const TableViewColumn& column = *m_table.m_columns[static_cast<std::size_t>(index.column())];
        if (m_value) {
            // The view may still show rows that the source no longer has.
            if (m_rowCount && index.row() >= m_rowCount())
                return {};
            return variantFromValue(m_value(index.row(), column));
        }
        const ValueArray& rows = column.rowValues().array();
        return index.row() < static_cast<int>(rows.size()) ? variantFromValue(rows[static_cast<std::size_t>(index.row())])
                                                           : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_table.m_columns.size()))
            return {};
        const TableViewColumn& column = *m_table.m_columns[static_cast<std::size_t>(section)];
        if (role == Qt::FontRole) {
            // The header cell's font, when the column has a cell as its header.
            if (const auto* cell = dynamic_cast<const Cell*>(column.headerCell().get()))
                return cell->font();
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            return column.title();
        case Qt::ToolTipRole:
            return column.headerToolTip().isEmpty() ? QVariant() : QVariant(column.headerToolTip());
        case Qt::AccessibleTextRole:
            // A header drawn without a title (an image column's) is named by its tool tip.
            return column.title().isEmpty() && !column.headerToolTip().isEmpty() ? QVariant(column.headerToolTip())
                                                                                 : QVariant();
        default:
            return {};
        }
    }

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginMoveColumns;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endMoveColumns;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endResetModel;
    using QAbstractTableModel::headerDataChanged;

    RowCountSource m_rowCount;
    ValueSource m_value;
    EditedValueSink m_editedValue;

private:
    TableView& m_table;
};

namespace tableview {

// Hears the presses on the view's rows for the clicked row; a helper of its
// own, so that tables which filter the viewport themselves keep it.
class ClickTracker : public QObject
{
public:
    ClickTracker(TableView& table, QWidget* viewport) : QObject(&table), m_table(table)
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_table.setClickedPosition(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::ContextMenu)
            m_table.setClickedPosition(static_cast<QContextMenuEvent*>(event)->pos());
        return QObject::eventFilter(watched, event);
    }

private:
    TableView& m_table;
};

} // namespace tableview

struct TableView::ColumnObservations {
    const TableViewColumn* column;
    std::vector<ObservationToken> tokens;
};

TableView::TableView(Kind kind, QWidget* parent) : m_kind(kind)
{
    if (kind == Kind::Outline) {
        auto* tree = new QTreeView(parent);
        tree->setRootIsDecorated(true);
        m_view = tree;
    } else {
        auto* table = new QTableView(parent);
        // Rows have no headers of their own; the columns take the whole width.
        table->verticalHeader()->hide();
        m_view = table;
    }
    m_viewGuard = m_view;
    m_model = new Model(*this);
    m_view->setModel(m_model);
    QHeaderView* header = headerView();
    header->setSectionsMovable(false);  // moves go through moveColumn
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionResized, this, &TableView::sectionWasResized);
    new tableview::ClickTracker(*this, m_view->viewport());
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        m_headerMenuPosition = position;
        if (m_headerMenu)
            m_headerMenu->popup(headerView()->mapToGlobal(position));
    });
}

TableView::~TableView()
{
    m_observations.clear();
    if (m_viewGuard && !m_view->parent())
        delete m_view;
}

QAbstractItemView* TableView::view() const
{
    return m_viewGuard ? m_view : nullptr;
}

QHeaderView* TableView::headerView() const
{
    // The view goes with the window it sits in; this object may outlive it.
    if (!m_viewGuard)
        return nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(m_view))
        return tree->header();
    return static_cast<QTableView*>(m_view)->horizontalHeader();
}

int TableView::columnWithIdentifier(const QString& identifier) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->identifier() == identifier)
            return static_cast<int>(i);
    return -1;
}

TableViewColumn* TableView::tableColumnWithIdentifier(const QString& identifier) const
{
    const int index = columnWithIdentifier(identifier);
    return index < 0 ? nullptr : m_columns[static_cast<std::size_t>(index)].get();
}

void TableView::addTableColumn(std::shared_ptr<TableViewColumn> column)
{
    if (!column || std::find(m_columns.begin(), m_columns.end(), column) != m_columns.end())
        return;
    const int index = static_cast<int>(m_columns.size());
    m_model->beginInsertColumns({}, index, index);
    m_columns.push_back(column);
    m_model->endInsertColumns();
    observeColumn(column);
    syncSection(index);
    // Bound rows: the new column may bring more rows than the view knows.
    if (!m_model->m_rowCount && column->rowValues().isArray())
        reloadData();
}

void TableView::removeTableColumn(const TableViewColumn* column)
{
    const auto found = std::find_if(m_columns.begin(), m_columns.end(),
                                    [column](const auto& held) { return held.get() == column; });
    if (found == m_columns.end())
        return;
    const int index = static_cast<int>(found - m_columns.begin());
    std::erase_if(m_observations, [column](const auto& entry) { return entry->column == column; });
    std::erase_if(m_indicators, [column](const auto& entry) { return entry.first == column; });
    if (m_highlighted.get() == column)
        m_highlighted.reset();
    m_model->beginRemoveColumns({}, index, index);
    m_columns.erase(found);
    m_model->endRemoveColumns();
    // The data cells of the columns after it move down one section.
    m_view->setItemDelegateForColumn(static_cast<int>(m_columns.size()), nullptr);
    for (int i = index; i < static_cast<int>(m_columns.size()); ++i)
        syncSection(i);
    syncSortIndicator();
}

void TableView::moveColumn(int from, int to)
{
    const int count = static_cast<int>(m_columns.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    // Qt's destination is the index before which the column lands.
    m_model->beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
    auto column = m_columns[static_cast<std::size_t>(from)];
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(column));
    m_model->endMoveColumns();
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        syncSection(i);
    syncSortIndicator();
}

void TableView::scrollColumnToVisible(int column)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    if (m_model->rowCount() > 0)
        m_view->scrollTo(m_model->index(0, column));
    else if (auto* bar = m_view->horizontalScrollBar())
        bar->setValue(headerView()->sectionPosition(column));
}

TableViewColumn* TableView::outlineTableColumn() const
{
    return isOutline() && !m_columns.empty() ? m_columns.front().get() : nullptr;
}

void TableView::setOutlineTableColumn(TableViewColumn* column)
{
    if (!isOutline())
        return;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == column)
            moveColumn(static_cast<int>(i), 0);
}

void TableView::setHighlightedTableColumn(TableViewColumn* column)
{
    m_highlighted.reset();
    for (const auto& held : m_columns)
        if (held.get() == column)
            m_highlighted = held;
    syncSortIndicator();
}

std::optional<Qt::SortOrder> TableView::indicatorForColumn(const TableViewColumn* column) const
{
    for (const auto& [held, order] : m_indicators)
        if (held == column)
            return order;
    return std::nullopt;
}

void TableView::setIndicator(const TableViewColumn* column, std::optional<Qt::SortOrder> indicator)
{
    std::erase_if(m_indicators, [column](const auto& entry) { return entry.first == column; });
    if (indicator && column)
        m_indicators.emplace_back(column, *indicator);
    syncSortIndicator();
}

// Out of line: QPointer needs the complete classes, which the header only declares.
QWidget* TableView::cornerView() const
{
    return m_cornerView.data();
}

QMenu* TableView::headerMenu() const
{
    return m_headerMenu.data();
}

void TableView::setCornerView(QWidget* view)
{
    if (m_cornerView == view)
        return;
    delete m_cornerView.data();
    m_cornerView = view;
    if (view)
        m_view->addScrollBarWidget(view, Qt::AlignTop);
}

void TableView::setHeaderMenu(QMenu* menu)
{
    m_headerMenu = menu;
}

int TableView::columnAtHeaderPosition(const QPoint& position) const
{
    return headerView()->logicalIndexAt(position);
}

void TableView::setSortDescriptors(std::vector<SortDescriptor> descriptors)
{
    m_sortDescriptors = std::move(descriptors);
}

void TableView::setDataSource(RowCountSource rowCount, ValueSource value)
{
    m_model->m_rowCount = std::move(rowCount);
    m_model->m_value = std::move(value);
    reloadData();
}

void TableView::setEditedValueSink(EditedValueSink sink)
{
    m_model->m_editedValue = std::move(sink);
}

void TableView::reloadRows(int first, int last)
{
    const int count = m_model->rowCount();
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last || m_columns.empty())
        return;
    emit m_model->dataChanged(m_model->index(first, 0), m_model->index(last, static_cast<int>(m_columns.size()) - 1));
}

void TableView::reloadCell(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_model->rowCount() || column >= static_cast<int>(m_columns.size()))
        return;
    const QModelIndex index = m_model->index(row, column);
    emit m_model->dataChanged(index, index);
}

void TableView::reloadData()
{
    m_model->beginResetModel();
    m_model->endResetModel();
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i)
        syncSection(i);
    syncSortIndicator();
}

void TableView::setClickedPosition(const QPoint& position)
{
    const QModelIndex index = m_viewGuard ? m_view->indexAt(position) : QModelIndex();
    m_clickedRow = index.isValid() ? index.row() : -1;
    m_clickedColumn = index.isValid() ? index.column() : -1;
}

int TableView::contentWidth() const
{
    return m_view->viewport()->width();
}

TableRowDragging* TableView::setDraggingSource(TableViewDraggingSource* source)
{
    TableRowDragging* dragging = rowDragging();
    if (!source) {
        delete dragging;
        return nullptr;
    }
    if (!dragging)
        dragging = new TableRowDragging(m_view, source);
    dragging->setSource(source);
    return dragging;
}

TableRowDragging* TableView::rowDragging() const
{
    if (!m_viewGuard)
        return nullptr;
    // Not a Q_OBJECT class: findChild() would take any child.
    for (QObject* child : m_view->children())
        if (auto* dragging = dynamic_cast<TableRowDragging*>(child))
            return dragging;
    return nullptr;
}

void TableView::observeColumn(const std::shared_ptr<TableViewColumn>& column)
{
    auto observations = std::make_unique<ColumnObservations>();
    observations->column = column.get();
    TableViewColumn* raw = column.get();
    for (const QString& key : {QStringLiteral("width"), QStringLiteral("hidden"), QStringLiteral("title"),
                               QStringLiteral("value")}) {
        observations->tokens.push_back(observe(*column, key, {}, [this, raw, key](Object&, const KeyValueChange&) {
            columnDidChange(raw, key);
        }));
    }
    m_observations.push_back(std::move(observations));
}

void TableView::columnDidChange(TableViewColumn* column, const QString& key)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() != column)
            continue;
        if (key == QLatin1String("title"))
            m_model->headerDataChanged(Qt::Horizontal, static_cast<int>(i), static_cast<int>(i));
        else if (key == QLatin1String("value"))
            reloadData();
        else
            syncSection(static_cast<int>(i));
    }
}

void TableView::syncSection(int index)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return;
    const TableViewColumn& column = *m_columns[static_cast<std::size_t>(index)];
    QHeaderView* header = headerView();
    if (!header)
        return;
    m_syncing = true;
    m_view->setItemDelegateForColumn(index, column.dataCell());
    header->setSectionHidden(index, column.isHidden());
    if (!column.isHidden())
        header->resizeSection(index, static_cast<int>(std::lround(column.width())));
    m_syncing = false;
}

void TableView::syncSortIndicator()
{
    QHeaderView* header = headerView();
    if (!header)
        return;
    const int index = m_highlighted ? columnWithIdentifier(m_highlighted->identifier()) : -1;
    const std::optional<Qt::SortOrder> order = indicatorForColumn(m_highlighted.get());
    header->setSortIndicatorShown(index >= 0 && order.has_value());
    if (index >= 0 && order)
        header->setSortIndicator(index, *order);
}

void TableView::sectionWasResized(int logical, int, int newSize)
{
    if (m_syncing || logical < 0 || logical >= static_cast<int>(m_columns.size()) || newSize <= 0)
        return;
    m_columns[static_cast<std::size_t>(logical)]->setWidth(newSize);
}

} // namespace platform
