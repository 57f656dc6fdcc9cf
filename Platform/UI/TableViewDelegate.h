#pragma once

// The table view's delegate: told before and after the table's owner adds or
// removes a column through the column set's operations. Every method does
// nothing by default. Extensions of the table (the column configuration)
// take a delegate that adopts their own interface as well. Main thread.

namespace platform {

class TableView;
class TableViewColumn;

class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;

    virtual void tableViewWillAddTableColumn(TableView& /*table*/, TableViewColumn& /*column*/) {}
    virtual void tableViewDidAddTableColumn(TableView& /*table*/, TableViewColumn& /*column*/) {}
    virtual void tableViewWillRemoveTableColumn(TableView& /*table*/, TableViewColumn& /*column*/) {}
    virtual void tableViewDidRemoveTableColumn(TableView& /*table*/, TableViewColumn& /*column*/) {}
};

} // namespace platform
