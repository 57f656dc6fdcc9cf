#pragma once

// A column of a table: what it shows (identifier, title, data cell), how
// wide it is (width kept between its minimum and maximum), whether it is
// hidden, and how sorting by it sorts (the sort-descriptor prototype).
//
// Named TableViewColumn because TableColumn is the plain key-path column of
// ArrayTableModel. Width, limits, hidden state, title and identifier are
// reachable by key-value coding ("width", "minWidth", "maxWidth", "hidden",
// "title", "identifier"), as a stored column description sets them, and
// observable; a width or hidden state of another kind is refused. The data cell is the item delegate the table's view uses for the
// column; the header cell is any object the owner keeps with the header.
// Main thread.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

class QAbstractItemDelegate;

namespace platform {

class Binding;

class TableViewColumn : public Object
{
    PLATFORM_OBJECT(TableViewColumn, Object)

public:
    static constexpr double DefaultWidth = 100.0;
    static constexpr double DefaultMinWidth = 10.0;
    static constexpr double DefaultMaxWidth = 1000000.0;

    TableViewColumn();
    explicit TableViewColumn(const QString& identifier);
    ~TableViewColumn() override;

    // Widths and the hidden state must be numbers (a boolean for "hidden"):
    // anything else raises an invalid-argument exception and changes nothing,
    // so that text stored in their place cannot zero a width.
    void setValue(const Value& value, const QString& key) override;

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier);
    // The header's text.
    QString title() const { return m_title; }
    void setTitle(const QString& title);

    double width() const { return m_width; }
    // Kept between minWidth() and maxWidth().
    void setWidth(double width);
    double minWidth() const { return m_minWidth; }
    // Widens the column when it is narrower; a negative limit counts as 0.
    void setMinWidth(double width);
    double maxWidth() const { return m_maxWidth; }
    // Narrows the column when it is wider; never below the minimum.
    void setMaxWidth(double width);

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    const std::optional<SortDescriptor>& sortDescriptorPrototype() const { return m_sortPrototype; }
    void setSortDescriptorPrototype(std::optional<SortDescriptor> prototype);

    // Any object the header keeps for the column (its cell); null by default.
    const std::shared_ptr<Object>& headerCell() const { return m_headerCell; }
    void setHeaderCell(std::shared_ptr<Object> cell);
    // The view's item delegate for the column; the column owns it. Null: the
    // view's default delegate.
    QAbstractItemDelegate* dataCell() const;
    void setDataCell(std::unique_ptr<QAbstractItemDelegate> cell);

    // The title the column chooser shows instead of the header's; empty for
    // none ("zrMenuTitle").
    QString zrMenuTitle() const { return m_menuTitle; }
    void setZrMenuTitle(const QString& title);
    // The header's tool tip, which also names a header without a title to
    // assistive technologies; empty for none.
    QString headerToolTip() const { return m_headerToolTip; }
    void setHeaderToolTip(const QString& toolTip) { m_headerToolTip = toolTip; }

    // The rows' values when a binding supplies them ("value", an array; none
    // until bound). The table shows them when its data source gives none.
    const Value& rowValues() const { return m_value; }
    void setRowValues(const Value& rows);
    // Keeps a binding of the column as long as the column lives.
    void keepBinding(Binding binding);
    std::size_t bindingCount() const;

private:
    QString m_identifier;
    QString m_title;
    double m_width = DefaultWidth;
    double m_minWidth = DefaultMinWidth;
    double m_maxWidth = DefaultMaxWidth;
    bool m_hidden = false;
    std::optional<SortDescriptor> m_sortPrototype;
    std::shared_ptr<Object> m_headerCell;
    std::unique_ptr<QAbstractItemDelegate> m_dataCell;
    QString m_menuTitle;
    QString m_headerToolTip;
    Value m_value;
    std::vector<Binding> m_bindings;
};

} // namespace platform
