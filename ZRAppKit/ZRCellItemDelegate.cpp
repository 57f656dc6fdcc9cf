#include "ZRAppKit/ZRCellItemDelegate.h"

#include "ZRAppKit/ZRImageTextCell.h"
#include "ZRAppKit/ZRVerticalCenterTextFieldCell.h"

#include "Platform/UI/VariantConversion.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

// The row's own image, when the model gives one.
QImage zrCellDelegateRowImage(const QModelIndex& index)
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QImage>())
        return decoration.value<QImage>();
    if (decoration.canConvert<QPixmap>())
        return decoration.value<QPixmap>().toImage();
    return {};
}

} // namespace

ZRCellItemDelegate::ZRCellItemDelegate(std::shared_ptr<platform::Cell> cell, QObject* parent)
    : platform::CellItemDelegate(std::move(cell), parent)
{
}

ZRCellItemDelegate::~ZRCellItemDelegate() = default;

std::optional<QImage> ZRCellItemDelegate::prepareCell(const QModelIndex& index) const
{
    auto* text = dynamic_cast<ZRTextFieldCell*>(cell().get());
    if (!text)
        return std::nullopt;
    text->setObjectValue(platform::valueFromVariant(index.data(Qt::DisplayRole)));
    if (auto* imageText = dynamic_cast<ZRImageTextCell*>(text)) {
        const QImage rowImage = zrCellDelegateRowImage(index);
        if (!rowImage.isNull()) {
            std::optional<QImage> ownImage = imageText->image();
            imageText->setImage(rowImage);
            return ownImage;
        }
    }
    return std::nullopt;
}

void ZRCellItemDelegate::restoreCell(const std::optional<QImage>& ownImage) const
{
    if (!ownImage)
        return;
    if (auto* imageText = dynamic_cast<ZRImageTextCell*>(cell().get()))
        imageText->setImage(*ownImage);
}

void ZRCellItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* text = dynamic_cast<ZRTextFieldCell*>(cell().get());
    auto* centred = dynamic_cast<ZRVerticalCenterTextFieldCell*>(cell().get());
    if (!text && !centred) {
        platform::CellItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection and focus as for any item; the cell draws the rest.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QString shownText = plain.text;
    plain.text.clear();
    plain.icon = {};
    plain.features &= ~QStyleOptionViewItem::HasDisplay;
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRectF frame = option.rect;
    if (centred) {
        centred->drawInteriorWithFrame(*painter, frame, shownText);
    } else {
        const std::optional<QImage> ownImage = prepareCell(index);
        if (auto* imageText = dynamic_cast<ZRImageTextCell*>(text))
            imageText->drawWithFrame(*painter, frame);
        else
            text->drawInteriorWithFrame(*painter, frame);
        restoreCell(ownImage);
    }
    painter->restore();
}

QWidget* ZRCellItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (!dynamic_cast<ZRTextFieldCell*>(cell().get()) && !dynamic_cast<ZRVerticalCenterTextFieldCell*>(cell().get()))
        return platform::CellItemDelegate::createEditor(parent, option, index);
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(cell()->font());
    return editor;
}

QSize ZRCellItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSizeF size;
    if (auto* centred = dynamic_cast<ZRVerticalCenterTextFieldCell*>(cell().get())) {
        size = centred->cellSizeForText(displayText(index.data(Qt::DisplayRole), option.locale));
    } else if (auto* text = dynamic_cast<ZRTextFieldCell*>(cell().get())) {
        const std::optional<QImage> ownImage = prepareCell(index);
        size = text->cellSize();
        restoreCell(ownImage);
    } else {
        return platform::CellItemDelegate::sizeHint(option, index);
    }
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void ZRCellItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    auto* imageText = dynamic_cast<ZRImageTextCell*>(cell().get());
    if (!imageText || !editor) {
        platform::CellItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    const std::optional<QImage> ownImage = prepareCell(index);
    editor->setGeometry(imageText->editingFrameForCellFrame(option.rect).toAlignedRect());
    restoreCell(ownImage);
}
