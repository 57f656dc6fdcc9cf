#include "Varnel/Source/Shell/VLListItemCell.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLListItem.h"

#include "Platform/Foundation/Class.h"
#include "Platform/UI/ImageCell.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cmath>

namespace vllistitemcell {

// The badge's size as its icon gives it: its first size; empty for none.
QSizeF badgeSize(const QIcon& badge)
{
    if (badge.isNull())
        return {};
    const QList<QSize> sizes = badge.availableSizes();
    return sizes.isEmpty() ? QSizeF() : QSizeF(sizes.first());
}

// The control text colour, which items answer unless they have their own.
QColor controlTextColor(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::ButtonText);
}

} // namespace vllistitemcell

const platform::Class& VLListItemCell::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLListItemCell>(QStringLiteral("VLListItemCell")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLListItemCell);

VLListItemCell::VLListItemCell()
    : m_iconCell(std::make_shared<platform::ImageCell>())
{
    setEditable(true);
    setLineBreakMode(LineBreakByTruncatingTail);
}

VLListItemCell::~VLListItemCell() = default;

std::shared_ptr<VLListItemCell> VLListItemCell::copy() const
{
    auto cell = std::make_shared<VLListItemCell>();
    copySettingsTo(*cell);
    cell->m_listItem = m_listItem;
    cell->m_useSmallIcons = m_useSmallIcons;
    cell->m_backgroundStyle = m_backgroundStyle;
    cell->m_iconCell->setImageScaling(m_iconCell->imageScaling());
    return cell;
}

void VLListItemCell::setListItem(std::shared_ptr<VLListItem> item)
{
    m_listItem = std::move(item);
    setObjectValue(m_listItem ? platform::Value(m_listItem->name()) : platform::Value());
}

void VLListItemCell::calcIconRect(QRectF* iconRect, QRectF* nameRect, QRectF* statusRect, QRectF* badgeRect,
                                  QRectF* progressRect, const QRectF& cellFrame) const
{
    const double height = cellFrame.height();
    QRectF icon, name, status, badge, progress;
    QRectF rest = cellFrame;
    const VLListItem* item = m_listItem.get();

    if (item && !item->icon().isNull()) {
        icon = QRectF(rest.left(), rest.top(), height, height);
        rest.setLeft(rest.left() + height);
    }
    if (item && item->operation()) {
        const double inset = (height - ProgressSize) / 2;
        progress = QRectF(rest.right() - ProgressSize, rest.top() + inset, ProgressSize, height - 2 * inset);
        rest.setRight(rest.right() - ProgressSize);
    }
    const QSizeF badgeNatural = item ? vllistitemcell::badgeSize(item->badgeIcon()) : QSizeF();
    if (badgeNatural.height() > 0) {
        double w = badgeNatural.width();
        double h = badgeNatural.height();
        if (h > height) {
            // In single precision, as the row's geometry is reckoned.
            const float factor = static_cast<float>(h) / static_cast<float>(height);
            w = static_cast<float>(w) / factor;
            h = static_cast<float>(h) / factor;
        }
        badge = QRectF(rest.right() - w, rest.top(), w, height);
        rest.setRight(rest.right() - w);
        if (h < height) {
            badge.setHeight(h);
            badge.translate(0, (height - h) / 2);
        }
    }
    const double textHeight = cellSize().height();
    if (item && !item->statusMessage().isEmpty() && !m_useSmallIcons) {
        name = QRectF(rest.left(), rest.top(), rest.width(), std::min(textHeight, rest.height()));
        status = QRectF(rest.left(), name.bottom(), rest.width(), rest.bottom() - name.bottom())
                     .adjusted(StatusInset, StatusInset, -StatusInset, -StatusInset);
        if (!status.isValid())
            status = QRectF();
    } else {
        const double inset = (rest.height() - textHeight) / 2;
        name = rest.adjusted(0, inset, 0, -inset);
    }

    if (iconRect)
        *iconRect = icon;
    if (nameRect)
        *nameRect = name;
    if (statusRect)
        *statusRect = status;
    if (badgeRect)
        *badgeRect = badge;
    if (progressRect)
        *progressRect = progress;
}

bool VLListItemCell::hitTestForEvent(const QPointF& point, const QRectF& cellFrame) const
{
    return editingFrameForCellFrame(cellFrame).contains(point);
}

QRectF VLListItemCell::editingFrameForCellFrame(const QRectF& cellFrame) const
{
    QRectF name;
    calcIconRect(nullptr, &name, nullptr, nullptr, nullptr, cellFrame);
    return name;
}

QLineEdit& VLListItemCell::setUpFieldEditorAttributes(QLineEdit& editor) const
{
    editor.setFont(font());
    editor.setFrame(false);
    QPalette palette = editor.palette();
    const QColor text = vllistitemcell::controlTextColor(palette);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    editor.setPalette(palette);
    return editor;
}

void VLListItemCell::drawInteriorWithFrame(QPainter& painter, const QRectF& cellFrame, const QPalette& palette) const
{
    const VLListItem* item = m_listItem.get();
    if (!item)
        return;
    const bool highlighted = m_backgroundStyle == BackgroundStyle::Dark;
    const QColor controlText = vllistitemcell::controlTextColor(palette);
    const QColor itemColor = item->nameColor();
    const QColor nameColor = itemColor.isValid() ? itemColor : controlText;

    QRectF icon, name, status, badge;
    calcIconRect(&icon, &name, &status, &badge, nullptr, cellFrame);

    if (!icon.isEmpty()) {
        const QIcon::Mode mode = highlighted ? QIcon::Selected : QIcon::Normal;
        const QSize side = icon.size().toSize();
        const QImage image = item->icon().pixmap(side, painter.device() ? painter.device()->devicePixelRatioF() : 1.0, mode)
                                 .toImage();
        m_iconCell->drawImage(painter, image, icon.toAlignedRect());
    }
    if (!badge.isEmpty()) {
        // The badge fills its rectangle, which keeps the badge's proportions.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = item->badgeIcon().pixmap(badge.size().toSize(), ratio);
        if (!pixmap.isNull())
            painter.drawPixmap(badge, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }

    QColor textColor = nameColor;
    if (nameColor == controlText)
        textColor = palette.color(QPalette::Active, highlighted ? QPalette::HighlightedText : QPalette::ButtonText);

    if (!status.isEmpty()) {
        QFont statusFont = font();
        statusFont.setPixelSize(StatusPixelSize);
        statusFont.setBold(false);
        const QColor statusColor = highlighted ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                               : palette.color(QPalette::Disabled, QPalette::Text);
        const QString shown = QFontMetricsF(statusFont).elidedText(item->statusMessage().simplified(), Qt::ElideRight,
                                                                   std::max<qreal>(0, status.width()));
        painter.save();
        painter.setFont(statusFont);
        painter.setPen(statusColor);
        painter.setClipRect(status, Qt::IntersectClip);
        painter.drawText(status, static_cast<int>(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine), shown);
        painter.restore();
    }

    // The shared cell's font goes back as it was once the name is drawn.
    const QFont plain = font();
    QFont nameFont = plain;
    const auto* library = dynamic_cast<const VLLibrary*>(item);
    nameFont.setBold(library && library->isActive());
    auto* self = const_cast<VLListItemCell*>(this);
    self->setFont(nameFont);
    painter.save();
    painter.setPen(textColor);
    ZRTextFieldCell::drawInteriorWithFrame(painter, name);
    painter.restore();
    self->setFont(plain);
}
