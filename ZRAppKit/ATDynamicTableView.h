#pragma once

// A table that hosts widgets in its rows: for each visible row its delegate
// (ATDynamicTableViewDelegate) may supply a widget, which the table shows as
// a child of its viewport and keeps until the row leaves the visible area,
// the row heights change or the data is reloaded. Rows without a widget draw
// with their cells. The table never frames a row's widget; the delegate does.
//
// Refresh (viewWillDraw) runs before every paint of the viewport and after
// scrolling and resizing:
//   1. the visible rows are those the viewport's rectangle meets;
//   2. when they changed, the delegate hears of it once, and the widgets of
//      rows that left are dropped;
//   3. every visible row without an entry is asked for its widget, and every
//      visible row showing a widget is asked again (the same widget stays, a
//      different one replaces it, none removes it); a row answered with none
//      is remembered and not asked again until reloadData().
// A widget answered for a second row moves there; the first row then counts
// as answered with none. Dropped widgets are hidden and deleted once no row
// takes them back.
//
// In-place edits: willStartEditingProperty() and didEndEditingProperty()
// bracket an edit of a cell's property; while one runs (they nest, the first
// start's position and cell count) editedRow(), editedColumn() and
// preparedCellAtColumn() report it, and a successful end hands the
// property's value to the delegate. Main thread.

#include "Platform/UI/TableView.h"

#include "Platform/Foundation/Range.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <map>
#include <memory>
#include <vector>

class ATDynamicTableViewDelegate;

namespace platform {
class Cell;
class IndexSet;
} // namespace platform

class ATDynamicTableView : public platform::TableView
{
public:
    explicit ATDynamicTableView(QWidget* parent = nullptr);
    ~ATDynamicTableView() override;

    // The table's delegate when it is a dynamic table's delegate; else null.
    ATDynamicTableViewDelegate* delegate() const;

    // Refreshes the rows' widgets (see above).
    void viewWillDraw();

    void reloadData() override;
    // Asks again for the values of those cells; widgets stay, rows answered
    // with none are asked again.
    void reloadDataForRowIndexes(const platform::IndexSet& rows, const platform::IndexSet& columns);
    // Drops every widget: the delegate frames them anew for the new heights.
    void noteHeightOfRowsWithIndexesChanged(const platform::IndexSet& rows);

    // The rows seen at the last refresh.
    platform::Range visibleRows() const { return m_visibleRows; }
    // The widget shown in a row; null for none.
    QWidget* viewInRow(int row) const;
    // A row's rectangle in the viewport, across the table's width.
    QRect rectOfRow(int row) const;

    // The row and column last pressed with the mouse; -1 for none.
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    // The in-place edit's position while one runs, else the view's editor's
    // (-1 when none is open).
    int editedRow() const;
    int editedColumn() const;
    // The in-place editing cell for its position, else the column's cell.
    // Virtual: a table may answer a cell of its own for a position (a hover cell).
    virtual std::shared_ptr<platform::Cell> preparedCellAtColumn(int column, int row) const;
    // Redraws the in-place editing cell alone, or the whole table for
    // another cell.
    virtual void updateCell(const platform::Cell& cell);

    void willStartEditingProperty(const QString& property, std::shared_ptr<platform::Cell> cell);
    // An end without a start is ignored.
    void didEndEditingProperty(const QString& property, platform::Cell& cell, bool successfully);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // For a table that takes presses itself (a right click that must not
    // select): the row and column clickedRow() and clickedColumn() report.
    void setClickedCell(int row, int column)
    {
        m_clickedRow = row;
        m_clickedColumn = column;
    }

private:
    // A cached row: the widget shown, or the marker for "none".
    struct RowEntry {
        QPointer<QWidget> view;
        bool none = false;
    };

    platform::Range rowsInViewport() const;
    void refreshRowViews(bool rangeChanged, platform::Range oldRange);
    void showViewInRow(QWidget* view, int row);
    void dropView(const QPointer<QWidget>& view);
    void deleteDroppedViews();
    void removeCachedViewForRow(int row);
    void removeCachedViewsInIndexSet(const platform::IndexSet* rows);
    void removeAllCachedViews();
    void removeNullCachedViews();
    void removeCachedViewsBeyondLastRow();
    int rowCount() const;

    platform::Range m_visibleRows;
    std::map<int, RowEntry> m_viewsInVisibleRows;
    bool m_viewsNeedUpdate = false;
    bool m_refreshing = false;
    bool m_deletionScheduled = false;
    std::vector<QPointer<QWidget>> m_droppedViews;
    std::shared_ptr<platform::Cell> m_dynEditingCell;
    int m_dynEditingRow = -1;
    int m_dynEditingColumn = -1;
    int m_editingCount = 0;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
};
