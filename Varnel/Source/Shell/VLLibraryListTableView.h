#pragma once

// The library list's table: a dynamic table (the rows' status views) with
// the list's own look and behaviour.
//
//   - Columns draw through makeDataCell(): before a cell draws a row the
//     delegate prepares it (VLLibraryListTableViewDelegate::
//     tableViewWillDisplayCell); the "name" column's VLListItemCell lays the
//     row out and keeps clicks and edits to the name, and the "isActive"
//     column's VLLibraryListActiveCell draws the check mark.
//   - Stripes (drawBackgroundInClipRect): every odd row (from 0) is filled
//     with white 0.95 beneath the cells.
//   - The "name" column takes the width the other columns leave.
//   - Row heights: rowHeight() for every row unless the delegate gives its
//     own (group headers); setRowHeight() frames the rows' status views anew.
//     Rows the delegate refuses (headers) are never selected.
//   - Context menu (menuForEvent): a copy of menu() holding only the entries
//     that validate for the clicked row, without separators at the ends or
//     in runs. A right click names the clicked row without selecting it.
//   - Hover over the check-mark column: the viewport tracks the mouse; the
//     check-mark cell it enters is copied as the hover cell (mouseCell()),
//     which shows the faint check mark and is what preparedCellAtColumn()
//     answers for that position until the mouse leaves it. The hover is
//     worked out again from the last mouse position after the rows move
//     (row heights, reloads, scrolling): updateTrackingAreas().
//   - Drops (setListDraggingSource): the rows drag through the source; the
//     place a drag would drop on is shown over the rows, an insertion line
//     between rows or a frame round the whole list, until the drag leaves
//     or drops.
//
// Main thread.

#include "Varnel/Source/Shell/VLLibraryListActiveCell.h"

#include "ZRAppKit/ATDynamicTableView.h"

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QMenu>

#include <memory>
#include <optional>
#include <utility>

class QAbstractItemDelegate;
class QPainter;
class VLLibraryListTableViewDelegate;

namespace platform {
class TableViewDraggingSource;
enum class TableViewDropOperation;
}

class VLLibraryListTableView : public ATDynamicTableView, public VLLibraryListActiveCell::ControlView
{
public:
    static constexpr double DefaultRowHeight = 36.0;
    // The stripes' white.
    static constexpr double StripeWhite = 0.95;

    explicit VLLibraryListTableView(QWidget* parent = nullptr);
    ~VLLibraryListTableView() override;

    // The column identifiers of the check mark and of the rows' cells.
    static QString activeColumnIdentifier();
    static QString nameColumnIdentifier();

    // The table's delegate when it is the list's; else null.
    VLLibraryListTableViewDelegate* listDelegate() const;

    // A data cell that draws `cell` once the delegate has prepared it for the
    // row; give it to the column before adding the column.
    std::unique_ptr<QAbstractItemDelegate> makeDataCell(std::shared_ptr<platform::Cell> cell);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    bool isGroupRow(int row) const;

    void reloadData() override;

    // A cell's rectangle in the viewport; empty outside the table.
    QRect frameOfCellAtColumn(int column, int row) const;

    // ---- context menu

    // Not owned; null for none.
    QMenu* menu() const { return m_menu.data(); }
    void setMenu(QMenu* menu) { m_menu = menu; }
    // The pruned copy of menu() for a click at `position` in the viewport
    // (which becomes the clicked row); null without a menu. Its entries are
    // menu()'s own.
    std::unique_ptr<QMenu> menuForEvent(const QPoint& position);

    // ---- hover over the check-mark column

    int mouseRow() const { return m_mouseRow; }
    int mouseColumn() const { return m_mouseColumn; }
    const std::shared_ptr<VLLibraryListActiveCell>& mouseCell() const { return m_mouseCell; }
    void mouseEntered(int row, int column);
    void mouseExited(int row, int column);
    // Works the hover out again at the last mouse position.
    void updateTrackingAreas();

    std::shared_ptr<platform::Cell> preparedCellAtColumn(int column, int row) const override;
    void updateCell(const platform::Cell& cell) override;

    // ---- drags

    // Makes the rows draggable through `source` for the types (null ends it).
    void setListDraggingSource(platform::TableViewDraggingSource* source, const QStringList& types);
    // Shows where a drop would go: above `row` (an insertion line; the row
    // count for after the last row), or on the whole list for row -1 on.
    void setDropHighlight(int row, platform::TableViewDropOperation operation);
    void clearDropHighlight();
    // The highlighted row (-1 for the whole list) and whether the highlight
    // is an insertion line; nullopt while nothing is highlighted.
    std::optional<std::pair<int, bool>> dropHighlight() const { return m_dropHighlight; }

    // The stripes of the rows within `clip` (viewport coordinates).
    void drawBackgroundInClipRect(QPainter& painter, const QRect& clip) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitNameColumn();
    void applyRowHeights();
    void hoverAt(const std::optional<QPoint>& position);
    void keepHeadersUnselected();

    double m_rowHeight = DefaultRowHeight;
    QPointer<QMenu> m_menu;
    std::shared_ptr<VLLibraryListActiveCell> m_mouseCell;
    int m_mouseRow = -1;
    int m_mouseColumn = -1;
    std::optional<QPoint> m_lastMousePosition;
    bool m_trackingClick = false;
    bool m_fixingSelection = false;
    std::optional<std::pair<int, bool>> m_dropHighlight;
    QPointer<QWidget> m_dropOverlay;
    std::unique_ptr<QObject> m_dropWatcher;
};
