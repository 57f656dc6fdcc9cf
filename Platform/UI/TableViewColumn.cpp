#include "Platform/UI/TableViewColumn.h"

#include "Platform/UI/Binding.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <QtWidgets/QAbstractItemDelegate>

#include <algorithm>

namespace platform {

const Class& TableViewColumn::staticClass()
{
    using C = TableViewColumn;
    static const Class cls(ClassBuilder<C>(QStringLiteral("TableViewColumn"))
                               .factory()
                               .attribute<&C::identifier, &C::setIdentifier>(QStringLiteral("identifier"))
                               .attribute<&C::title, &C::setTitle>(QStringLiteral("title"))
                               .attribute<&C::width, &C::setWidth>(QStringLiteral("width"))
                               .attribute<&C::minWidth, &C::setMinWidth>(QStringLiteral("minWidth"))
                               .attribute<&C::maxWidth, &C::setMaxWidth>(QStringLiteral("maxWidth"))
                               .attribute<&C::isHidden, &C::setHidden>(QStringLiteral("hidden"))
                               .attribute<&C::zrMenuTitle, &C::setZrMenuTitle>(QStringLiteral("zrMenuTitle"))
                               .attribute<&C::rowValues, &C::setRowValues>(QStringLiteral("value")));
    return cls;
}
PLATFORM_REGISTER_CLASS(TableViewColumn);

TableViewColumn::TableViewColumn() = default;

TableViewColumn::TableViewColumn(const QString& identifier) : m_identifier(identifier)
{
}

TableViewColumn::~TableViewColumn() = default;

void TableViewColumn::setValue(const Value& value, const QString& key)
{
    const bool numeric = key == QLatin1String("width") || key == QLatin1String("minWidth")
                         || key == QLatin1String("maxWidth") || key == QLatin1String("hidden");
    if (numeric && !value.isNumber())
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("TableViewColumn: %1 must be a number").arg(key));
    Object::setValue(value, key);
}

void TableViewColumn::setIdentifier(const QString& identifier)
{
    assignObserved(m_identifier, identifier, QStringLiteral("identifier"));
}

void TableViewColumn::setTitle(const QString& title)
{
    assignObserved(m_title, title, QStringLiteral("title"));
}

void TableViewColumn::setWidth(double width)
{
    assignObserved(m_width, std::clamp(width, m_minWidth, m_maxWidth), QStringLiteral("width"));
}

void TableViewColumn::setMinWidth(double width)
{
    assignObserved(m_minWidth, std::max(width, 0.0), QStringLiteral("minWidth"));
    if (m_maxWidth < m_minWidth)
        assignObserved(m_maxWidth, m_minWidth, QStringLiteral("maxWidth"));
    if (m_width < m_minWidth)
        setWidth(m_width);
}

void TableViewColumn::setMaxWidth(double width)
{
    assignObserved(m_maxWidth, std::max(width, m_minWidth), QStringLiteral("maxWidth"));
    if (m_width > m_maxWidth)
        setWidth(m_width);
}

void TableViewColumn::setHidden(bool hidden)
{
    assignObserved(m_hidden, hidden, QStringLiteral("hidden"));
}

void TableViewColumn::setSortDescriptorPrototype(std::optional<SortDescriptor> prototype)
{
    m_sortPrototype = std::move(prototype);
}

void TableViewColumn::setHeaderCell(std::shared_ptr<Object> cell)
{
    m_headerCell = std::move(cell);
}

QAbstractItemDelegate* TableViewColumn::dataCell() const
{
    return m_dataCell.get();
}

void TableViewColumn::setDataCell(std::unique_ptr<QAbstractItemDelegate> cell)
{
    m_dataCell = std::move(cell);
}

void TableViewColumn::setZrMenuTitle(const QString& title)
{
    assignObserved(m_menuTitle, title, QStringLiteral("zrMenuTitle"));
}

void TableViewColumn::setRowValues(const Value& rows)
{
    assignObserved(m_value, rows, QStringLiteral("value"));
}

std::size_t TableViewColumn::bindingCount() const
{
    return m_bindings.size();
}

void TableViewColumn::keepBinding(Binding binding)
{
    m_bindings.push_back(std::move(binding));
}

} // namespace platform
