#pragma once

// Draws a table column's values with its data cell: the cell's font,
// alignment and elision, the text its formatter makes of each value, no
// background of its own unless a text cell asks for one, and for an image
// cell the value's image scaled as the cell says. The column keeps the
// delegate as its data cell (TableViewColumn::setDataCell). Main thread.

#include <QtWidgets/QStyledItemDelegate>

#include <memory>

namespace platform {

class Cell;

class CellItemDelegate : public QStyledItemDelegate
{
public:
    explicit CellItemDelegate(std::shared_ptr<Cell> cell, QObject* parent = nullptr);
    ~CellItemDelegate() override;

    const std::shared_ptr<Cell>& cell() const { return m_cell; }

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::shared_ptr<Cell> m_cell;
};

} // namespace platform
