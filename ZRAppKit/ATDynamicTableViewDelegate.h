#pragma once

// The delegate of an ATDynamicTableView: a table-view delegate that may also
// follow the visible rows, supply a widget for a row, and take the value of
// an in-place edit. Every method is optional; a delegate that supplies no
// widgets leaves a plain table. Main thread.

#include "Platform/UI/TableViewDelegate.h"

#include "Platform/Foundation/Range.h"

#include <optional>

class ATDynamicTableView;
class QString;
class QWidget;

namespace platform {
class TableViewColumn;
class Value;
} // namespace platform

class ATDynamicTableViewDelegate : public platform::TableViewDelegate
{
public:
    // At drawing time, whenever the visible rows changed; the old range is
    // {NotFound, 0} after a reload or a change of row heights.
    virtual void dynamicTableView(ATDynamicTableView& /*table*/, platform::Range /*oldRange*/,
                                  platform::Range /*newRange*/)
    {
    }
    // The widget for a visible row, framed by the delegate in the table's
    // viewport (ATDynamicTableView::rectOfRow), or null for none. The table
    // shows it and owns it from then on; it deletes a widget once no row
    // shows it any longer, so a delegate that keeps its widgets holds them in
    // QPointers. The default answers nullopt: the delegate supplies no
    // widgets and is never asked again.
    virtual std::optional<QWidget*> dynamicTableView(ATDynamicTableView& /*table*/, int /*row*/)
    {
        return std::nullopt;
    }
    // The value of the edited cell's property when an in-place edit ends
    // well; `column` is null when the edit has no column.
    virtual void dynamicTableView(ATDynamicTableView& /*table*/, const platform::Value& /*value*/,
                                  platform::TableViewColumn* /*column*/, int /*row*/, const QString& /*property*/)
    {
    }
};
