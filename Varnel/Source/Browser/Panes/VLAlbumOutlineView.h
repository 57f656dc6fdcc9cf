#pragma once

// The album outline's view: a tree view over the album tree, one column,
// each row drawn with a VLAlbumCell (icon and name) and group rows drawn as
// headers without icon.
//
//   - Row 0 has no disclosure control (frameOfOutlineCellAtRow() is empty
//     there): the user can neither click, double-click nor key it shut.
//   - Selection: while the user clicks or types, every selection the view
//     proposes is first put to the delegate
//     (outlineViewSelectionIndexesForProposedSelection()), in the selection
//     model, before anything is shown; what the program selects itself is
//     taken as it is.
//   - Drags: a drag of the selected rows (the pressed row alone when it is
//     not selected) is written by the delegate (outlineView(view, items,
//     pasteboard)); its image shows only the rows the delegate lets go
//     (albumOutlineView(view, item)).
//   - Drops: only drags that carry file URLs are offered to the delegate; the
//     delegate may retarget the drop (setDropItem()), which the view then
//     marks around the whole outline.
//
// Rows are counted as the view shows them: the top level and below every
// expanded row its children. Main thread.

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/IndexSet.h"

#include <QtCore/QModelIndex>
#include <QtCore/QPersistentModelIndex>
#include <QtGui/QImage>
#include <QtWidgets/QTreeView>

#include <memory>
#include <vector>

class QMimeData;
class VLAlbumCell;
class VLAlbumOutlineView;

// What the album outline asks its owner (the album list pane).
class VLAlbumOutlineViewDelegate
{
public:
    virtual ~VLAlbumOutlineViewDelegate();

    // Group rows are drawn as headers and are never selected.
    virtual bool outlineViewIsGroupItem(const VLAlbumOutlineView& outline, const QModelIndex& item) const = 0;
    // Prepares the cell for the item's row before it is drawn.
    virtual void outlineViewWillDisplayCellForTableColumnItem(VLAlbumOutlineView& outline, VLAlbumCell& cell,
                                                              const QModelIndex& item) = 0;
    // The rows to select instead of the proposed ones.
    virtual platform::IndexSet outlineViewSelectionIndexesForProposedSelection(VLAlbumOutlineView& outline,
                                                                               const platform::IndexSet& proposed) = 0;
    // Writes the dragged items; false refuses the drag.
    virtual bool outlineView(VLAlbumOutlineView& outline, const QModelIndexList& items, QMimeData& pasteboard) = 0;
    // Whether the item's row may be dragged (and shown in the drag image).
    virtual bool albumOutlineView(const VLAlbumOutlineView& outline, const QModelIndex& item) const = 0;
    // A drag over the outline, proposed onto `item` (invalid: the top level)
    // at `childIndex` (-1: onto the item itself).
    virtual platform::DragOperation outlineViewValidateDropProposedItemProposedChildIndex(
        VLAlbumOutlineView& outline, const platform::DraggingInfo& info, const QModelIndex& item, int childIndex) = 0;
    virtual bool outlineViewAcceptDropItemChildIndex(VLAlbumOutlineView& outline, const platform::DraggingInfo& info,
                                                     const QModelIndex& item, int childIndex) = 0;
};

class VLAlbumOutlineView : public QTreeView
{
public:
    // The pane's source-list background.
    static QColor backgroundColor();
    static constexpr int RowHeight = 20;

    explicit VLAlbumOutlineView(QWidget* parent = nullptr);
    ~VLAlbumOutlineView() override;

    // Not owned; the owner clears it before it goes.
    VLAlbumOutlineViewDelegate* outlineDelegate() const { return m_delegate; }
    void setOutlineDelegate(VLAlbumOutlineViewDelegate* delegate) { m_delegate = delegate; }

    // Installs a selection model that puts the user's selections to the
    // delegate first.
    void setModel(QAbstractItemModel* model) override;

    // The cell every row is drawn with.
    VLAlbumCell& cell() const { return *m_cell; }

    // ---- rows

    int numberOfRows() const;
    // The item shown in the row; invalid outside the rows.
    QModelIndex itemAtRow(int row) const;
    // The item's row; -1 when the view does not show it.
    int rowForItem(const QModelIndex& item) const;
    platform::IndexSet selectedRowIndexes() const;
    // Where the row's disclosure control is, in viewport coordinates: an
    // empty rectangle for row 0 and for rows without children.
    QRect frameOfOutlineCellAtRow(int row) const;

    // Shuts every row, then opens the rows at these index paths of the model
    // (each with the rows above it), laying the rows out once at the end: the
    // outline's paths are the model's, which it does not sort.
    void collapseAllAndExpandIndexPaths(const std::vector<platform::IndexPath>& paths);

    // ---- drags and drops

    // The image of a drag of these rows: the rows the delegate lets go, each
    // as drawn; `offset`, when given, receives where the pointer holds it
    // (relative to `pressedRow`'s top left). Null when no row may go.
    QImage dragImageForRowsWithIndexes(const platform::IndexSet& rows, int pressedRow, QPoint* offset) const;
    // Asks the delegate to write the rows and drags them; the selected rows,
    // or `pressedRow` alone when it is not selected.
    void startDragFromRow(int pressedRow);
    // Where the drop under way goes: an invalid item and -1 is the whole outline.
    void setDropItem(const QModelIndex& item, int childIndex);
    QModelIndex dropItem() const { return m_dropItem; }
    int dropChildIndex() const { return m_dropChildIndex; }
    // Whether a drop is being offered right now (the outline is marked).
    bool isDropTargeted() const { return m_dropTargeted; }

    // True while the user's own click or key press runs.
    bool isHandlingUserSelection() const { return m_userEvents > 0; }

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class ItemDelegate;
    class SelectionModel;
    class UserEvent;

    bool isFirstRow(const QModelIndex& index) const;
    // Handles a drag entering or moving; true when the delegate takes it.
    bool offerDrop(QDropEvent& event);

    VLAlbumOutlineViewDelegate* m_delegate = nullptr;
    std::shared_ptr<VLAlbumCell> m_cell;
    QPersistentModelIndex m_dropItem;
    int m_dropChildIndex = -1;
    bool m_dropTargeted = false;
    int m_userEvents = 0;
    int m_pressedRow = -1;
};
