#pragma once

// What the library list's table asks its delegate (the list controller)
// beyond the dynamic table's questions: how to prepare a cell for a row
// before it is drawn, which rows are group headers, how high a row is,
// which rows may be selected and edited, and a cell's tool tip. Every
// method has the plain table's answer by default. Main thread.

#include "ZRAppKit/ATDynamicTableViewDelegate.h"

#include <QtCore/QString>

class VLLibraryListTableView;

namespace platform {
class Cell;
class TableViewColumn;
} // namespace platform

class VLLibraryListTableViewDelegate : public ATDynamicTableViewDelegate
{
public:
    using ATDynamicTableViewDelegate::dynamicTableView;

    // Before the cell draws row `row` of `column` (the row's item, its state).
    virtual void tableViewWillDisplayCell(VLLibraryListTableView& /*table*/, platform::Cell& /*cell*/,
                                          platform::TableViewColumn& /*column*/, int /*row*/)
    {
    }
    virtual bool tableViewIsGroupRow(VLLibraryListTableView& /*table*/, int /*row*/) { return false; }
    // Negative: the table's row height.
    virtual double tableViewHeightOfRow(VLLibraryListTableView& /*table*/, int /*row*/) { return -1; }
    virtual bool tableViewShouldSelectRow(VLLibraryListTableView& /*table*/, int /*row*/) { return true; }
    virtual bool tableViewShouldEditTableColumn(VLLibraryListTableView& /*table*/, platform::TableViewColumn& /*column*/,
                                                int /*row*/)
    {
        return true;
    }
    virtual QString tableViewToolTipForCell(VLLibraryListTableView& /*table*/, platform::TableViewColumn& /*column*/,
                                            int /*row*/)
    {
        return {};
    }
};
