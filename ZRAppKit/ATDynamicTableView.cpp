#include "ZRAppKit/ATDynamicTableView.h"

#include "ZRAppKit/ATDynamicTableViewDelegate.h"

#include "Platform/UI/Cell.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/TableViewColumn.h"

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace {

// Reads the view's state (protected in Qt) through a member pointer.
struct ATDynamicViewState : QAbstractItemView
{
    using QAbstractItemView::state;
    using QAbstractItemView::State;
    static constexpr State Editing = EditingState;
};

bool atDynamicViewIsEditing(const QAbstractItemView& view)
{
    return (view.*(&ATDynamicViewState::state))() == ATDynamicViewState::Editing;
}

} // namespace

ATDynamicTableView::ATDynamicTableView(QWidget* parent) : platform::TableView(Kind::Table, parent)
{
    QAbstractItemView* itemView = view();
    itemView->viewport()->installEventFilter(this);
    // The scroll area moves the viewport's children first, then the rows are
    // refreshed for the new position.
    connect(itemView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewWillDraw(); });
    connect(itemView, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        m_clickedRow = index.isValid() ? index.row() : -1;
        m_clickedColumn = index.isValid() ? index.column() : -1;
    });
}

ATDynamicTableView::~ATDynamicTableView()
{
    // The base class deletes the view afterwards: nothing it emits then may
    // reach this part of the table.
    if (QAbstractItemView* itemView = view()) {
        itemView->viewport()->removeEventFilter(this);
        QObject::disconnect(itemView->verticalScrollBar(), nullptr, this, nullptr);
        QObject::disconnect(itemView, nullptr, this, nullptr);
    }
}

ATDynamicTableViewDelegate* ATDynamicTableView::delegate() const
{
    return dynamic_cast<ATDynamicTableViewDelegate*>(platform::TableView::delegate());
}

bool ATDynamicTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() && (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
        viewWillDraw();
    return platform::TableView::eventFilter(watched, event);
}

int ATDynamicTableView::rowCount() const
{
    // No rows once the view has gone with its window.
    const QAbstractItemView* shown = view();
    return shown && shown->model() ? shown->model()->rowCount() : 0;
}

platform::Range ATDynamicTableView::rowsInViewport() const
{
    const auto* table = static_cast<const QTableView*>(view());
    // The view's rows may outnumber the source's until the next reload.
    const int count = std::min(rowCount(), table->verticalHeader()->count());
    const int height = table->viewport()->height();
    if (count <= 0 || height <= 0)
        return {0, 0};
    int first = table->rowAt(0);
    if (first < 0) {
        // Above the first row (an empty view) or past the last one.
        if (table->verticalHeader()->length() - table->verticalHeader()->offset() <= 0)
            return {0, 0};
        first = 0;
    }
    int last = table->rowAt(height - 1);
    if (last < 0 || last >= count)
        last = count - 1;
    if (first >= count)
        return {0, 0};
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(0, last - first + 1))};
}

QRect ATDynamicTableView::rectOfRow(int row) const
{
    const auto* table = static_cast<const QTableView*>(view());
    if (row < 0 || row >= table->verticalHeader()->count())
        return {};
    return QRect(0, table->rowViewportPosition(row), table->viewport()->width(), table->rowHeight(row));
}

QWidget* ATDynamicTableView::viewInRow(int row) const
{
    const auto found = m_viewsInVisibleRows.find(row);
    return found == m_viewsInVisibleRows.end() || found->second.none ? nullptr : found->second.view.data();
}

void ATDynamicTableView::viewWillDraw()
{
    if (m_refreshing) {
        // Asked again from inside the delegate: the next paint does it.
        m_viewsNeedUpdate = true;
        view()->viewport()->update();
        return;
    }
    m_refreshing = true;
    const platform::Range newRange = rowsInViewport();
    const platform::Range oldRange = m_visibleRows;
    const bool changed = newRange != oldRange;
    if (changed) {
        m_visibleRows = newRange;
        if (ATDynamicTableViewDelegate* d = delegate())
            d->dynamicTableView(*this, oldRange, newRange);
        m_viewsNeedUpdate = true;
    }
    if (m_viewsNeedUpdate) {
        m_viewsNeedUpdate = false;
        refreshRowViews(changed, oldRange);
    }
    m_refreshing = false;
    deleteDroppedViews();
}

void ATDynamicTableView::refreshRowViews(bool rangeChanged, platform::Range oldRange)
{
    ATDynamicTableViewDelegate* d = delegate();
    if (!d)
        return;
    if (rangeChanged && !oldRange.isNotFound()) {
        platform::IndexSet left = platform::IndexSet::withRange(oldRange.location, oldRange.length);
        left.removeRange(m_visibleRows.location, m_visibleRows.length);
        removeCachedViewsInIndexSet(&left);
        // Those rows are gone from view: this pass is the refresh they call for.
        m_viewsNeedUpdate = false;
    }
    const platform::Range rows = m_visibleRows;
    for (std::size_t i = rows.location; i < rows.end(); ++i) {
        const int row = static_cast<int>(i);
        // The delegate may reload or change row heights: look the row up afresh.
        if (row >= rowCount())
            break;
        auto found = m_viewsInVisibleRows.find(row);
        if (found != m_viewsInVisibleRows.end() && found->second.none)
            continue;
        const QPointer<QWidget> shown = found != m_viewsInVisibleRows.end() ? found->second.view : nullptr;
        const std::optional<QWidget*> answer = d->dynamicTableView(*this, row);
        if (!answer)
            return;  // the delegate supplies no widgets
        QWidget* given = *answer;
        if (given && given == shown.data()) {
            continue;
        }
        if (shown)
            dropView(shown);
        if (given)
            showViewInRow(given, row);
        else
            m_viewsInVisibleRows[row] = RowEntry{nullptr, true};
    }
}

void ATDynamicTableView::showViewInRow(QWidget* widget, int row)
{
    // A widget lives in one row: an earlier row showing it counts as answered with none.
    for (auto& [otherRow, entry] : m_viewsInVisibleRows)
        if (otherRow != row && !entry.none && entry.view == widget)
            entry = RowEntry{nullptr, true};
    QWidget* viewport = view()->viewport();
    if (widget->parentWidget() != viewport)
        widget->setParent(viewport);
    widget->show();
    m_viewsInVisibleRows[row] = RowEntry{widget, false};
}

void ATDynamicTableView::dropView(const QPointer<QWidget>& widget)
{
    if (!widget)
        return;
    widget->hide();
    m_droppedViews.push_back(widget);
    if (!m_deletionScheduled) {
        m_deletionScheduled = true;
        QTimer::singleShot(0, this, [this] { deleteDroppedViews(); });
    }
}

void ATDynamicTableView::deleteDroppedViews()
{
    m_deletionScheduled = false;
    if (m_droppedViews.empty())
        return;
    std::vector<QPointer<QWidget>> dropped;
    dropped.swap(m_droppedViews);
    for (const QPointer<QWidget>& widget : dropped) {
        if (!widget)
            continue;
        const bool shown = std::any_of(m_viewsInVisibleRows.begin(), m_viewsInVisibleRows.end(),
                                       [&](const auto& entry) { return !entry.second.none && entry.second.view == widget; });
        // Only widgets the table still holds are its to delete.
        if (!shown && widget->parentWidget() == view()->viewport())
            delete widget.data();
    }
}

void ATDynamicTableView::removeCachedViewForRow(int row)
{
    m_viewsNeedUpdate = true;
    const auto found = m_viewsInVisibleRows.find(row);
    if (found == m_viewsInVisibleRows.end())
        return;
    const RowEntry entry = found->second;
    m_viewsInVisibleRows.erase(found);
    if (!entry.none)
        dropView(entry.view);
}

void ATDynamicTableView::removeCachedViewsInIndexSet(const platform::IndexSet* rows)
{
    if (!rows)
        return;
    rows->forEach([this](std::size_t row) {
        removeCachedViewForRow(static_cast<int>(row));
        return true;
    });
}

void ATDynamicTableView::removeAllCachedViews()
{
    std::map<int, RowEntry> cached;
    cached.swap(m_viewsInVisibleRows);
    for (const auto& [row, entry] : cached)
        if (!entry.none)
            dropView(entry.view);
}

void ATDynamicTableView::removeNullCachedViews()
{
    std::erase_if(m_viewsInVisibleRows, [](const auto& entry) { return entry.second.none; });
}

void ATDynamicTableView::removeCachedViewsBeyondLastRow()
{
    const int count = rowCount();
    for (auto it = m_viewsInVisibleRows.lower_bound(count); it != m_viewsInVisibleRows.end();) {
        const RowEntry entry = it->second;
        it = m_viewsInVisibleRows.erase(it);
        if (!entry.none)
            dropView(entry.view);
    }
}

void ATDynamicTableView::reloadData()
{
    removeNullCachedViews();
    m_visibleRows = platform::NotFoundRange;
    platform::TableView::reloadData();
    removeCachedViewsBeyondLastRow();
    if (QAbstractItemView* shown = view())
        shown->viewport()->update();
}

void ATDynamicTableView::reloadDataForRowIndexes(const platform::IndexSet& rows, const platform::IndexSet& columns)
{
    removeNullCachedViews();
    m_viewsNeedUpdate = true;
    rows.forEach([&](std::size_t row) {
        columns.forEach([&](std::size_t column) {
            reloadCell(static_cast<int>(row), static_cast<int>(column));
            return true;
        });
        return true;
    });
    view()->viewport()->update();
}

void ATDynamicTableView::noteHeightOfRowsWithIndexesChanged(const platform::IndexSet& rows)
{
    removeAllCachedViews();
    m_visibleRows = platform::NotFoundRange;
    auto* table = static_cast<QTableView*>(view());
    if (table->verticalHeader()->sectionResizeMode(0) == QHeaderView::ResizeToContents) {
        rows.forEach([table](std::size_t row) {
            table->resizeRowToContents(static_cast<int>(row));
            return true;
        });
    }
    m_viewsNeedUpdate = true;
    table->viewport()->update();
}

int ATDynamicTableView::editedRow() const
{
    if (m_editingCount > 0)
        return m_dynEditingRow;
    return atDynamicViewIsEditing(*view()) ? view()->currentIndex().row() : -1;
}

int ATDynamicTableView::editedColumn() const
{
    if (m_editingCount > 0)
        return m_dynEditingColumn;
    return atDynamicViewIsEditing(*view()) ? view()->currentIndex().column() : -1;
}

std::shared_ptr<platform::Cell> ATDynamicTableView::preparedCellAtColumn(int column, int row) const
{
    if (m_editingCount > 0 && row == m_dynEditingRow && column == m_dynEditingColumn)
        return m_dynEditingCell;
    if (column < 0 || column >= static_cast<int>(tableColumns().size()))
        return nullptr;
    const auto* cellDelegate =
        dynamic_cast<const platform::CellItemDelegate*>(tableColumns()[static_cast<std::size_t>(column)]->dataCell());
    return cellDelegate ? cellDelegate->cell() : nullptr;
}

void ATDynamicTableView::updateCell(const platform::Cell& cell)
{
    if (m_editingCount > 0 && &cell == m_dynEditingCell.get())
        reloadCell(m_dynEditingRow, m_dynEditingColumn);
    else
        view()->viewport()->update();
}

void ATDynamicTableView::willStartEditingProperty(const QString& /*property*/, std::shared_ptr<platform::Cell> cell)
{
    if (m_editingCount == 0) {
        m_dynEditingRow = m_clickedRow;
        m_dynEditingColumn = m_clickedColumn;
        m_dynEditingCell = std::move(cell);
    }
    ++m_editingCount;
}

void ATDynamicTableView::didEndEditingProperty(const QString& property, platform::Cell& cell, bool successfully)
{
    if (m_editingCount == 0)
        return;
    --m_editingCount;
    // The edit is over once the outermost end has run, whatever the delegate does.
    struct EndOfEdit {
        ATDynamicTableView& table;
        ~EndOfEdit()
        {
            if (table.m_editingCount != 0)
                return;
            table.m_dynEditingRow = -1;
            table.m_dynEditingColumn = -1;
            table.m_dynEditingCell.reset();
        }
    } endOfEdit{*this};
    ATDynamicTableViewDelegate* d = delegate();
    // A row that a reload took away has nothing to take the value.
    if (!successfully || !d || m_dynEditingRow < 0 || m_dynEditingRow >= rowCount())
        return;
    platform::TableViewColumn* column = nullptr;
    if (m_dynEditingColumn >= 0 && m_dynEditingColumn < static_cast<int>(tableColumns().size()))
        column = tableColumns()[static_cast<std::size_t>(m_dynEditingColumn)].get();
    d->dynamicTableView(*this, cell.valueForKey(property), column, m_dynEditingRow, property);
}
