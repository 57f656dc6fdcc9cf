#pragma once

// The delegate of the photo list's table (VLImageListTableView): a dynamic
// table's delegate that also supplies each row's photo picture (for the drag
// image), prepares cells before they are drawn, writes dragged rows and
// judges and takes drops. The list's controller adopts it. Main thread.

#include "ZRAppKit/ATDynamicTableViewDelegate.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QPoint>
#include <QtGui/QImage>

#include <cstddef>

class QMimeData;
class VLImageListTableView;

namespace platform {
class Cell;
class IndexSet;
} // namespace platform

class VLListTableViewDelegate : public ATDynamicTableViewDelegate
{
public:
    // The picture of the photo in a row.
    virtual QImage listTableView(VLImageListTableView& table, std::size_t row) = 0;

    // Before a cell of a column is drawn for a row; the cell is the column's
    // and may be changed for this drawing.
    virtual void tableViewWillDisplayCellForTableColumnRow(VLImageListTableView& /*table*/, platform::Cell& /*cell*/,
                                                           platform::TableViewColumn& /*column*/, int /*row*/)
    {
    }

    // Writes the rows for a drag; false refuses the drag.
    virtual bool tableViewWriteRowsWithIndexesToPasteboard(VLImageListTableView& /*table*/,
                                                           const platform::IndexSet& /*rows*/, QMimeData& /*pasteboard*/)
    {
        return false;
    }
    // What a drop at the proposed row would do; none refuses it. The delegate
    // may retarget the drop (VLImageListTableView::setDropRow()).
    virtual platform::DragOperation tableViewValidateDropProposedRowProposedDropOperation(
        VLImageListTableView& /*table*/, const platform::DraggingInfo& /*info*/, int /*row*/)
    {
        return platform::DragOperation::None;
    }
    // Performs the drop.
    virtual bool tableViewAcceptDropRowDropOperation(VLImageListTableView& /*table*/,
                                                     const platform::DraggingInfo& /*info*/, int /*row*/)
    {
        return false;
    }
    // The table's selection changed (by the user or by its controller).
    virtual void tableViewSelectionDidChange(VLImageListTableView& /*table*/) {}
    // A column was dragged to another place or resized by the user.
    virtual void tableViewColumnDidMove(VLImageListTableView& /*table*/) {}
    virtual void tableViewColumnDidResize(VLImageListTableView& /*table*/) {}
    // A row was double-clicked.
    virtual void tableViewDoubleAction(VLImageListTableView& /*table*/) {}
    // A header was clicked: the column's sort prototype, reversed when the
    // column already sorts, becomes the first sort descriptor.
    virtual void tableViewDidClickTableColumn(VLImageListTableView& /*table*/, platform::TableViewColumn& /*column*/) {}
    // A right click on a row (-1: none) before the contextual menu shows.
    virtual void tableViewRightClickedRow(VLImageListTableView& /*table*/, int /*row*/, const QPoint& /*globalPosition*/)
    {
    }
};
