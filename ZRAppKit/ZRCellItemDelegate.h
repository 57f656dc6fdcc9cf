#pragma once

// Draws a column with one of ZRAppKit's cells: a ZRTextFieldCell (text cut
// as its wrapper's mode says), a ZRImageTextCell (image and text, an
// editor over the text's part only; the row's image when the model gives
// one, else the cell's) or a ZRVerticalCenterTextFieldCell (text centred
// vertically). Other cells draw as platform::CellItemDelegate draws them.
// The cell is given each row's value before it draws. Main thread.

#include "Platform/UI/CellItemDelegate.h"

#include <QtGui/QImage>

#include <optional>

class ZRCellItemDelegate : public platform::CellItemDelegate
{
public:
    explicit ZRCellItemDelegate(std::shared_ptr<platform::Cell> cell, QObject* parent = nullptr);
    ~ZRCellItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A frameless line edit in the cell's font for the text cells, which
    // keeps to the frame it is given.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    // Gives the shared cell the row's value, and the row's image when it has
    // one; the cell's own image comes back, to be put back with restoreCell()
    // once the cell is drawn, so that the next row without one shows it.
    std::optional<QImage> prepareCell(const QModelIndex& index) const;
    void restoreCell(const std::optional<QImage>& ownImage) const;
};
