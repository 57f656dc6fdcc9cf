#include "Platform/UI/CellItemDelegate.h"

#include "Platform/UI/ImageCell.h"
#include "Platform/UI/TextFieldCell.h"
#include "Platform/UI/VariantConversion.h"

#include "Platform/Foundation/Formatter.h"

#include <QtGui/QPainter>

namespace platform {

CellItemDelegate::CellItemDelegate(std::shared_ptr<Cell> cell, QObject* parent)
    : QStyledItemDelegate(parent), m_cell(std::move(cell))
{
}

CellItemDelegate::~CellItemDelegate() = default;

QString CellItemDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (m_cell && m_cell->realFormatter() && value.isValid())
        return m_cell->realFormatter()->stringForObjectValue(valueFromVariant(value));
    return QStyledItemDelegate::displayText(value, locale);
}

void CellItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_cell)
        return;
    option->font = m_cell->font();
    option->fontMetrics = QFontMetrics(option->font);
    option->displayAlignment = m_cell->qtAlignment();
    option->textElideMode = m_cell->elideMode() == Qt::ElideNone ? Qt::ElideRight : m_cell->elideMode();
    const auto* text = dynamic_cast<const TextFieldCell*>(m_cell.get());
    if (!text || !text->drawsBackground())
        option->backgroundBrush = Qt::NoBrush;
    if (!m_cell->isEnabled())
        option->state &= ~QStyle::State_Enabled;
}

void CellItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* imageCell = dynamic_cast<const ImageCell*>(m_cell.get());
    if (!imageCell) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection and focus as for any item, then the image in place of text.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    plain.icon = {};
    plain.features &= ~QStyleOptionViewItem::HasDisplay;
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
    const QVariant value = index.data(Qt::DecorationRole).isValid() ? index.data(Qt::DecorationRole)
                                                                    : index.data(Qt::DisplayRole);
    QImage image = imageCell->image();
    if (value.canConvert<QImage>() && !value.value<QImage>().isNull())
        image = value.value<QImage>();
    imageCell->drawImage(*painter, image, option.rect);
}

} // namespace platform
