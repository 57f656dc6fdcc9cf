#include "Varnel/Source/Browser/Panes/VLAlbumOutlineView.h"

#include "Varnel/Source/Browser/Panes/VLAlbumCell.h"

#include "ZRAppKit/ZRCellItemDelegate.h"
#include "ZRAppKit/ZROutlineViewAdditions.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>

#include <algorithm>

VLAlbumOutlineViewDelegate::~VLAlbumOutlineViewDelegate() = default;

// ---- the user's event under way

class VLAlbumOutlineView::UserEvent
{
public:
    explicit UserEvent(VLAlbumOutlineView& view) : m_view(view) { ++m_view.m_userEvents; }
    ~UserEvent() { --m_view.m_userEvents; }
    UserEvent(const UserEvent&) = delete;
    UserEvent& operator=(const UserEvent&) = delete;

private:
    VLAlbumOutlineView& m_view;
};

// ---- drawing rows: group rows as headers, the others with the album cell

class VLAlbumOutlineView::ItemDelegate : public ZRCellItemDelegate
{
public:
    ItemDelegate(VLAlbumOutlineView& view, std::shared_ptr<VLAlbumCell> cell)
        : ZRCellItemDelegate(std::move(cell), &view)
        , m_view(&view)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        VLAlbumOutlineView* view = m_view.data();
        VLAlbumOutlineViewDelegate* delegate = view ? view->outlineDelegate() : nullptr;
        if (delegate && delegate->outlineViewIsGroupItem(*view, index)) {
            paintGroupRow(*painter, option, index);
            return;
        }
        if (delegate)
            delegate->outlineViewWillDisplayCellForTableColumnItem(*view, view->cell(), index);
        ZRCellItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = ZRCellItemDelegate::sizeHint(option, index);
        return QSize(natural.width(), RowHeight);
    }

private:
    // A header: the group's name in small bold capitals, no icon.
    static void paintGroupRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        painter.save();
        QFont font = option.font;
        font.setBold(true);
        font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1.0));
        painter.setFont(font);
        painter.setPen(QColor(96, 108, 122));
        const QRect text = option.rect.adjusted(2, 0, -2, 0);
        const QString title = index.data(Qt::DisplayRole).toString().toUpper();
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
        painter.restore();
    }

    QPointer<VLAlbumOutlineView> m_view;
};

// ---- the selection model that asks the delegate first

class VLAlbumOutlineView::SelectionModel : public QItemSelectionModel
{
public:
    SelectionModel(QAbstractItemModel* model, VLAlbumOutlineView& view)
        : QItemSelectionModel(model, &view)
        , m_view(&view)
    {
    }

    using QItemSelectionModel::select;

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        VLAlbumOutlineView* view = m_view.data();
        VLAlbumOutlineViewDelegate* delegate = view ? view->outlineDelegate() : nullptr;
        if (!view || !delegate || !view->isHandlingUserSelection() || m_constraining) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        m_constraining = true;
        // What the view proposes, worked out on the model itself unseen and
        // undone, so that the delegate sees the selection as it was.
        const QItemSelection before = this->selection();
        platform::IndexSet proposed;
        {
            const QSignalBlocker blocker(this);
            QItemSelectionModel::select(selection, command);
            proposed = view->selectedRowIndexes();
            QItemSelectionModel::select(before, QItemSelectionModel::ClearAndSelect);
        }
        const platform::IndexSet chosen = delegate->outlineViewSelectionIndexesForProposedSelection(*view, proposed);
        QItemSelection result;
        const QModelIndexList items = itemsForRowIndexes(*view, chosen);
        for (const QModelIndex& item : items)
            result.select(item, item);
        QItemSelectionModel::select(result, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_constraining = false;
    }

private:
    QPointer<VLAlbumOutlineView> m_view;
    bool m_constraining = false;
};

// ---- the view

QColor VLAlbumOutlineView::backgroundColor()
{
    return QColor(221, 228, 235);
}

VLAlbumOutlineView::VLAlbumOutlineView(QWidget* parent)
    : QTreeView(parent)
    , m_cell(std::make_shared<VLAlbumCell>())
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(14);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // A selection made by the program inside a shut folder opens nothing:
    // the rows open only as the user or the saved state opens them.
    setAutoScroll(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setItemDelegate(new ItemDelegate(*this, m_cell));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, backgroundColor());
    colours.setColor(QPalette::Window, backgroundColor());
    setPalette(colours);
    setAutoFillBackground(true);
    // The outline has no header to name it by.
    setAccessibleName(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAlbumOutlineView.accessibleName"),
                                                        QStringLiteral("Albums")));
}

VLAlbumOutlineView::~VLAlbumOutlineView() = default;

void VLAlbumOutlineView::setModel(QAbstractItemModel* model)
{
    QItemSelectionModel* previous = selectionModel();
    QTreeView::setModel(model);
    if (model)
        setSelectionModel(new SelectionModel(model, *this));
    if (previous && previous != selectionModel())
        previous->deleteLater();
}

// ---- rows

int VLAlbumOutlineView::numberOfRows() const
{
    return static_cast<int>(allItems(*this).size());
}

QModelIndex VLAlbumOutlineView::itemAtRow(int row) const
{
    if (row < 0)
        return {};
    const QModelIndexList items = allItems(*this);
    return row < items.size() ? items.at(row) : QModelIndex();
}

int VLAlbumOutlineView::rowForItem(const QModelIndex& item) const
{
    if (!item.isValid())
        return -1;
    return static_cast<int>(allItems(*this).indexOf(item.siblingAtColumn(0)));
}

platform::IndexSet VLAlbumOutlineView::selectedRowIndexes() const
{
    platform::IndexSet rows;
    const QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return rows;
    const QModelIndexList items = allItems(*this);
    for (qsizetype row = 0; row < items.size(); ++row) {
        if (selection->isSelected(items.at(row)))
            rows.add(static_cast<std::size_t>(row));
    }
    return rows;
}

bool VLAlbumOutlineView::isFirstRow(const QModelIndex& index) const
{
    return index.isValid() && !index.parent().isValid() && index.row() == 0;
}

QRect VLAlbumOutlineView::frameOfOutlineCellAtRow(int row) const
{
    const QModelIndex item = itemAtRow(row);
    if (!item.isValid() || row == 0 || !model() || !model()->hasChildren(item))
        return {};
    const QRect rect = visualRect(item);
    return QRect(rect.left() - indentation(), rect.top(), indentation(), rect.height());
}

void VLAlbumOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // The first row shows no disclosure control: it is always open.
    if (isFirstRow(index))
        return;
    QTreeView::drawBranches(painter, rect, index);
}

void VLAlbumOutlineView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (!m_dropTargeted)
        return;
    // A drop onto the whole outline: a ring round the visible area.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

void VLAlbumOutlineView::mousePressEvent(QMouseEvent* event)
{
    const UserEvent user(*this);
    const QModelIndex item = indexAt(event->position().toPoint());
    m_pressedRow = rowForItem(item);
    // A press where the first row's disclosure control would be does
    // nothing: that row cannot be closed.
    if (isFirstRow(item) && event->position().x() < visualRect(item).left())
        return;
    QTreeView::mousePressEvent(event);
}

void VLAlbumOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    const UserEvent user(*this);
    QTreeView::mouseMoveEvent(event);
}

void VLAlbumOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    const UserEvent user(*this);
    QTreeView::mouseReleaseEvent(event);
}

void VLAlbumOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const UserEvent user(*this);
    if (isFirstRow(indexAt(event->position().toPoint())))
        return;
    QTreeView::mouseDoubleClickEvent(event);
}

void VLAlbumOutlineView::keyPressEvent(QKeyEvent* event)
{
    const UserEvent user(*this);
    const bool closing = event->key() == Qt::Key_Left || event->key() == Qt::Key_Minus;
    if (closing && isFirstRow(currentIndex()) && isExpanded(currentIndex())) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void VLAlbumOutlineView::collapseAllAndExpandIndexPaths(const std::vector<platform::IndexPath>& paths)
{
    collapseAll();
    QAbstractItemModel* rows = model();
    if (!rows)
        return;
    // While a layout is pending, expanding only marks the row: one layout
    // for all of them instead of one per row (measured: most of a restore).
    scheduleDelayedItemsLayout();
    for (const platform::IndexPath& path : paths) {
        QModelIndex item;
        for (std::size_t index : path.indexes()) {
            item = rows->index(static_cast<int>(index), 0, item);
            if (!item.isValid())
                break;
            expand(item);
        }
    }
    executeDelayedItemsLayout();
}

// ---- drags

QImage VLAlbumOutlineView::dragImageForRowsWithIndexes(const platform::IndexSet& rows, int pressedRow,
                                                       QPoint* offset) const
{
    const QModelIndexList items = itemsForRowIndexes(*this, rows);
    QList<QRect> shown;
    QRect bounds;
    for (const QModelIndex& item : items) {
        if (m_delegate && !m_delegate->albumOutlineView(*this, item))
            continue;
        const QRect rect(0, visualRect(item).top(), viewport()->width(), visualRect(item).height());
        shown << rect;
        bounds = bounds.united(rect);
    }
    if (shown.isEmpty())
        return {};
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setOpacity(0.75);
        for (const QRect& rect : shown) {
            QImage row(rect.size(), QImage::Format_ARGB32_Premultiplied);
            row.fill(Qt::transparent);
            viewport()->render(&row, QPoint(), QRegion(rect), QWidget::DrawChildren);
            painter.drawImage(rect.topLeft() - bounds.topLeft(), row);
        }
    }
    if (offset) {
        const QModelIndex pressed = itemAtRow(pressedRow);
        const int top = pressed.isValid() ? visualRect(pressed).top() : bounds.top();
        *offset = QPoint(12, std::clamp(top - bounds.top() + RowHeight / 2, 0, bounds.height()));
    }
    return image;
}

void VLAlbumOutlineView::startDrag(Qt::DropActions)
{
    startDragFromRow(m_pressedRow);
}

void VLAlbumOutlineView::startDragFromRow(int pressedRow)
{
    if (!m_delegate)
        return;
    platform::IndexSet rows = selectedRowIndexes();
    if (pressedRow >= 0 && !rows.contains(static_cast<std::size_t>(pressedRow)))
        rows = platform::IndexSet(static_cast<std::size_t>(pressedRow));
    const QModelIndexList items = itemsForRowIndexes(*this, rows);
    auto data = std::make_unique<QMimeData>();
    if (items.isEmpty() || !m_delegate->outlineView(*this, items, *data))
        return;
    QPoint offset;
    const QImage image = dragImageForRowsWithIndexes(rows, pressedRow, &offset);
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(offset);
    }
    // Albums and events leave the library as copies.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// ---- drops

void VLAlbumOutlineView::setDropItem(const QModelIndex& item, int childIndex)
{
    m_dropItem = item;
    m_dropChildIndex = childIndex;
}

bool VLAlbumOutlineView::offerDrop(QDropEvent& event)
{
    const QMimeData* data = event.mimeData();
    // Only file URLs are taken: albums, events and photos of other
    // libraries go to the library list, not here.
    if (!m_delegate || !data || platform::Pasteboard::fileURLs(*data).isEmpty()) {
        m_dropTargeted = false;
        viewport()->update();
        event.ignore();
        return false;
    }
    const platform::DraggingInfo info(*data);
    setDropItem(indexAt(event.position().toPoint()), -1);
    const platform::DragOperation operation =
        m_delegate->outlineViewValidateDropProposedItemProposedChildIndex(*this, info, m_dropItem, m_dropChildIndex);
    m_dropTargeted = operation != platform::DragOperation::None;
    viewport()->update();
    if (!m_dropTargeted) {
        event.ignore();
        return false;
    }
    event.setDropAction(operation == platform::DragOperation::Link ? Qt::LinkAction : Qt::CopyAction);
    event.accept();
    return true;
}

void VLAlbumOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    offerDrop(*event);
}

void VLAlbumOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    offerDrop(*event);
}

void VLAlbumOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropTargeted = false;
    viewport()->update();
    event->accept();
}

void VLAlbumOutlineView::dropEvent(QDropEvent* event)
{
    if (!offerDrop(*event))
        return;
    m_dropTargeted = false;
    viewport()->update();
    const platform::DraggingInfo info(*event->mimeData());
    if (m_delegate->outlineViewAcceptDropItemChildIndex(*this, info, m_dropItem, m_dropChildIndex))
        event->acceptProposedAction();
    else
        event->ignore();
}
