#pragma once

// A table (over a QTableView) or an outline (over a QTreeView) that keeps its
// columns, hidden ones included, as TableViewColumn objects in step with the
// header's sections: section i is column i; a column's title, width and
// hidden state show in its section, and a section the user resizes gives its
// column the new width. The rows come from a data source (row count and the
// value of a row in a column); reloadData() asks again.
//
// Also kept here: the highlighted column and its sort indicator, the corner
// view (a widget at the top of the vertical scroll bar), and the header's
// context menu, which remembers where it was opened, and the clicked row:
// the row under the last mouse press on the rows (any button), -1 when that
// press was below the rows. Main thread.

#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QHeaderView;
class QMenu;
class QWidget;

namespace platform {

class TableRowDragging;
class TableViewColumn;
class TableViewDelegate;
class TableViewDraggingSource;

class TableView : public QObject
{
public:
    enum class Kind { Table, Outline };

    explicit TableView(Kind kind = Kind::Table, QWidget* parent = nullptr);
    ~TableView() override;

    bool isOutline() const { return m_kind == Kind::Outline; }
    // The view (owned by the table unless given a parent; null once deleted
    // by its parent) and its header (null then too). Reloading a table
    // whose view has gone does nothing.
    QAbstractItemView* view() const;
    QHeaderView* headerView() const;

    const std::vector<std::shared_ptr<TableViewColumn>>& tableColumns() const { return m_columns; }
    // The index of the first column with that identifier; -1 when none.
    int columnWithIdentifier(const QString& identifier) const;
    TableViewColumn* tableColumnWithIdentifier(const QString& identifier) const;
    // Adds at the end; a column the table already holds is left where it is.
    void addTableColumn(std::shared_ptr<TableViewColumn> column);
    void removeTableColumn(const TableViewColumn* column);
    // Moves column `from` to index `to` (both in range, else nothing).
    void moveColumn(int from, int to);
    // Scrolls the column into view.
    void scrollColumnToVisible(int column);

    // The outline's tree column (the first by default); null in a table.
    TableViewColumn* outlineTableColumn() const;
    // Makes the column (which the outline holds) the tree column by moving it first.
    void setOutlineTableColumn(TableViewColumn* column);

    // The highlighted column and the indicator its header shows (none:
    // no indicator).
    TableViewColumn* highlightedTableColumn() const { return m_highlighted.get(); }
    void setHighlightedTableColumn(TableViewColumn* column);
    std::optional<Qt::SortOrder> indicatorForColumn(const TableViewColumn* column) const;
    void setIndicator(const TableViewColumn* column, std::optional<Qt::SortOrder> indicator);

    // The widget at the top of the vertical scroll bar; null for none. The
    // table takes the widget.
    QWidget* cornerView() const;
    void setCornerView(QWidget* view);

    // The header's context menu (not owned); null for none. The position of
    // the last request to open it, in header coordinates, is kept.
    QMenu* headerMenu() const;
    void setHeaderMenu(QMenu* menu);
    std::optional<QPoint> headerContextMenuPosition() const { return m_headerMenuPosition; }
    // The column whose section lies under a header position; -1 when none.
    int columnAtHeaderPosition(const QPoint& position) const;

    // Not owned; null for none.
    TableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate* delegate) { m_delegate = delegate; }

    // How the rows are sorted, first descriptor first; kept for the owner,
    // which sorts its rows.
    const std::vector<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(std::vector<SortDescriptor> descriptors);

    using RowCountSource = std::function<int()>;
    using ValueSource = std::function<Value(int row, const TableViewColumn& column)>;
    void setDataSource(RowCountSource rowCount, ValueSource value);
    // Asks the data source again for everything; virtual so that a table
    // keeping state per row can drop what the new rows make stale.
    virtual void reloadData();
    // Asks again for the values of rows first..last (clamped), or of one cell.
    void reloadRows(int first, int last);
    void reloadCell(int row, int column);

    // Takes a value edited in the view; answers whether it was taken. Cells
    // are editable only where a sink is set and the column's cell is
    // editable; the text to edit is the shown value.
    using EditedValueSink = std::function<bool(const Value& value, int row, const TableViewColumn& column)>;
    void setEditedValueSink(EditedValueSink sink);

    // The row and column of the last mouse press on the view; -1 when it was
    // outside the rows (or none yet). An action sent by a click or a row's
    // context menu names its row through this.
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    // What a press at `position` of the viewport makes them.
    void setClickedPosition(const QPoint& position);

    // Width of the area the columns lie in.
    int contentWidth() const;

    // Lets the user drag rows and drop onto the table, answered by `source`
    // (TableRowDragging.h); the answer lives with the view. Null ends it.
    TableRowDragging* setDraggingSource(TableViewDraggingSource* source);
    TableRowDragging* rowDragging() const;

private:
    class Model;
    void columnDidChange(TableViewColumn* column, const QString& key);
    void observeColumn(const std::shared_ptr<TableViewColumn>& column);
    void syncSection(int index);
    void syncSortIndicator();
    void sectionWasResized(int logical, int oldSize, int newSize);

    Kind m_kind;
    QAbstractItemView* m_view = nullptr;
    // Null once the view is gone: it may sit in a pane's widgets, which can
    // be deleted before the table.
    QPointer<QObject> m_viewGuard;
    Model* m_model = nullptr;
    std::vector<std::shared_ptr<TableViewColumn>> m_columns;
    struct ColumnObservations;
    std::vector<std::unique_ptr<ColumnObservations>> m_observations;
    std::shared_ptr<TableViewColumn> m_highlighted;
    std::vector<std::pair<const TableViewColumn*, Qt::SortOrder>> m_indicators;
    QPointer<QWidget> m_cornerView;
    QPointer<QMenu> m_headerMenu;
    std::optional<QPoint> m_headerMenuPosition;
    bool m_syncing = false;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    TableViewDelegate* m_delegate = nullptr;
    std::vector<SortDescriptor> m_sortDescriptors;
};

} // namespace platform
