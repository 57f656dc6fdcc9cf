#pragma once

// The photo list's table: a dynamic table (ATDynamicTableView) whose
// delegate is a VLListTableViewDelegate, with what the list needs beyond it.
//
//   - Keys: a key press goes first to the delegate's key bindings
//     (handleKeyEvent(): the method bound to the key in the key-binding
//     dictionaries, sent to the delegate when it has it, so the space bar
//     reaches the list's insertSpace:), and only when that did nothing to
//     the table's own handling (moving the selection). Typed letters select
//     the first row from the current one whose title (the column named by
//     typeSelectColumnIdentifier()) starts with what was typed, whichever
//     column the keyboard is in; letters typed within the platform's
//     keyboard interval make one text.
//   - Headers dragged to another place move their columns.
//   - Header clicks sort: the clicked column's sort prototype becomes the
//     first sort descriptor, reversed when that column sorts already; the
//     delegate is told (tableViewDidClickTableColumn()).
//   - Cells: before a cell is drawn the delegate may prepare it
//     (tableViewWillDisplayCellForTableColumnRow()); the list puts each
//     row's thumbnail into the image column's cell that way.
//   - Clicks: the row of the last press of any button (clickedRow()); a
//     right click does not change the selection, it only names the clicked
//     row and asks the delegate for the contextual menu. A double click
//     sends the delegate's double action.
//   - Drags: pressing on a row and moving starts a drag of the selected rows
//     (the pressed row alone when it is not selected), written by the
//     delegate, shown with dragImageForRowsWithIndexes(): the pressed row's
//     picture with a badge counting the rows. Drops go to the delegate,
//     which may retarget them to the whole table (setDropRow(-1, On)).
//   - message(): a text drawn over the rows, centred in the visible area
//     with VLDrawBadgeString ("Search found no photos"); null draws none.
//
// Main thread.

#include "ZRAppKit/ATDynamicTableView.h"

#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <optional>

class QAbstractItemDelegate;
class QDropEvent;
class QKeyEvent;
class QMouseEvent;
class VLListTableViewDelegate;

namespace platform {
class Cell;
class IndexSet;
class TableViewColumn;
} // namespace platform

class VLImageListTableView : public ATDynamicTableView
{
public:
    enum class DropOperation { On, Above };

    // Where the drag image's hot spot lies in the image.
    static constexpr QPoint DragImageOffset{16, 0};
    // The photo's square in the drag image, and where the badge starts.
    static constexpr int DragImagePhotoSize = 32;
    static constexpr int DragBadgeLeft = 24;

    explicit VLImageListTableView(QWidget* parent = nullptr);
    ~VLImageListTableView() override;

    // The table's delegate when it is a list delegate; else null.
    VLListTableViewDelegate* listDelegate() const;

    // A data cell for `column` that draws with `cell` once the delegate has
    // prepared it for the row; give it to the column before adding it.
    std::unique_ptr<QAbstractItemDelegate> makeDataCell(std::shared_ptr<platform::Cell> cell,
                                                        platform::TableViewColumn& column);

    // Null: none.
    QString message() const { return m_message; }
    void setMessage(const QString& message);

    // The delegate's key bindings, then the table's own (see above).
    bool handleKeyEvent(const QKeyEvent& event);
    // The column typing searches; empty: typing selects nothing.
    QString typeSelectColumnIdentifier() const { return m_typeSelectColumnIdentifier; }
    void setTypeSelectColumnIdentifier(const QString& identifier) { m_typeSelectColumnIdentifier = identifier; }

    // The row of the last mouse press (any button); -1 when it was on no
    // row. Also kept by the base, which does not see right clicks.
    int clickedRow() const { return m_clickedRow; }

    // The drag image for `rowCount` rows pressed at `row`, and in `offset`
    // where the pointer holds it. The badge image is chosen by the count's
    // number of digits: "dragBadge1-2", "dragBadge3", "dragBadge4",
    // "dragBadge5" (and above).
    QImage dragImageForRowsWithIndexes(const platform::IndexSet& rows, int row, QPoint* offset) const;
    // The badge for a count text; a drawn one when the resource is missing.
    static QImage dragBadgeImageForCountText(const QString& countText);

    // The drop under way goes to `row` (-1: the whole table) with `operation`.
    void setDropRow(int row, DropOperation operation);
    int dropRow() const { return m_dropRow; }
    DropOperation dropOperation() const { return m_dropOperation; }

    // The row at a point of the viewport; -1 when none.
    int rowAtPoint(const QPoint& point) const;
    // The viewport's rectangle that the rows occupy now.
    QRect visibleRect() const;

    // Draws the message over the viewport (after the rows have been drawn).
    void drawMessage(QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CellPainter;
    class Overlay;

    bool mousePressed(QMouseEvent& event);
    bool mouseMoved(QMouseEvent& event);
    void startDrag();
    bool dragEvent(QEvent& event);
    void headerClicked(int section);
    void headerSectionMoved(int from, int to);
    bool typeToSelect(const QKeyEvent& event);

    QString m_message;
    QString m_typeSelectColumnIdentifier;
    QString m_typedText;
    std::uint64_t m_lastTypedTimestamp = 0;
    int m_clickedRow = -1;
    std::optional<QPoint> m_pressPosition;
    int m_dropRow = -1;
    DropOperation m_dropOperation = DropOperation::On;
    bool m_undoingHeaderMove = false;
    Overlay* m_overlay = nullptr;
};
