#include "Varnel/Source/Browser/Panes/VLImageListTableView.h"

#include "Varnel/Source/Browser/Panes/VLListTableViewDelegate.h"
#include "Varnel/Source/Catalogue/VLBadgeDrawing.h"

#include "ZRAppKit/ZRObjectKeyBindingAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Cell.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/TableViewColumn.h"

#include <QtCore/QHash>
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <mutex>

namespace vlimagelisttableview {

// Loads an application image once per process; null when it is missing.
QImage bundleImage(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, QImage> images;
    std::lock_guard lock(mutex);
    const auto found = images.constFind(name);
    if (found != images.constEnd())
        return found.value();
    QImage image;
    if (const auto bundle = platform::Bundle::main()) {
        const QString path = bundle->pathForResource(name, QStringLiteral("png"));
        if (!path.isEmpty())
            image.load(path);
    }
    images.insert(name, image);
    return image;
}

QString badgeNameForCountText(const QString& text)
{
    switch (text.size()) {
    case 0:
    case 1:
    case 2:
        return QStringLiteral("dragBadge1-2");
    case 3:
        return QStringLiteral("dragBadge3");
    case 4:
        return QStringLiteral("dragBadge4");
    default:
        return QStringLiteral("dragBadge5");
    }
}

} // namespace vlimagelisttableview

// Draws a column's cells as its data cell does, after the list's delegate
// has prepared the cell for the row.
class VLImageListTableView::CellPainter : public platform::CellItemDelegate
{
public:
    CellPainter(VLImageListTableView& table, std::shared_ptr<platform::Cell> cell, platform::TableViewColumn& column)
        : platform::CellItemDelegate(std::move(cell)), m_table(&table), m_column(&column)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_table && cell()) {
            if (VLListTableViewDelegate* d = m_table->listDelegate())
                d->tableViewWillDisplayCellForTableColumnRow(*m_table, *cell(), *m_column, index.row());
        }
        platform::CellItemDelegate::paint(painter, option, index);
    }

private:
    VLImageListTableView* m_table;
    platform::TableViewColumn* m_column;
};

// Lies over the viewport and draws the message there, after the rows.
class VLImageListTableView::Overlay : public QWidget
{
public:
    Overlay(VLImageListTableView& table, QWidget* viewport) : QWidget(viewport), m_table(table)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(viewport->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_table.drawMessage(painter);
    }

private:
    VLImageListTableView& m_table;
};

VLImageListTableView::VLImageListTableView(QWidget* parent) : ATDynamicTableView(parent)
{
    auto* table = static_cast<QTableView*>(view());
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A press on a selected row keeps the selection until the release, so
    // that the whole selection can be dragged; the drag itself is ours.
    table->setDragEnabled(true);
    // Rows as low as 17 points: the style's minimum would be taller.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->viewport()->setAcceptDrops(true);
    table->installEventFilter(this);
    m_overlay = new Overlay(*this, table->viewport());
    m_overlay->hide();
    QHeaderView* header = headerView();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { headerClicked(section); });
    // People drag headers to reorder the columns. The platform table keeps
    // section i as column i, so the header's own move is undone and the
    // column itself moves.
    header->setSectionsMovable(true);
    connect(header, &QHeaderView::sectionMoved, this, [this](int, int from, int to) { headerSectionMoved(from, to); });
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (VLListTableViewDelegate* d = listDelegate())
            d->tableViewColumnDidResize(*this);
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (VLListTableViewDelegate* d = listDelegate())
            d->tableViewSelectionDidChange(*this);
    });
    connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_clickedRow = index.isValid() ? index.row() : -1;
        if (VLListTableViewDelegate* d = listDelegate())
            d->tableViewDoubleAction(*this);
    });
}

VLImageListTableView::~VLImageListTableView()
{
    if (QAbstractItemView* itemView = view()) {
        itemView->removeEventFilter(this);
        QObject::disconnect(itemView, nullptr, this, nullptr);
        QObject::disconnect(headerView(), nullptr, this, nullptr);
        if (QItemSelectionModel* selection = itemView->selectionModel())
            QObject::disconnect(selection, nullptr, this, nullptr);
    }
}

VLListTableViewDelegate* VLImageListTableView::listDelegate() const
{
    return dynamic_cast<VLListTableViewDelegate*>(platform::TableView::delegate());
}

std::unique_ptr<QAbstractItemDelegate> VLImageListTableView::makeDataCell(std::shared_ptr<platform::Cell> cell,
                                                                          platform::TableViewColumn& column)
{
    return std::make_unique<CellPainter>(*this, std::move(cell), column);
}

void VLImageListTableView::setMessage(const QString& message)
{
    if (message == m_message && message.isNull() == m_message.isNull())
        return;
    m_message = message;
    m_overlay->setVisible(!m_message.isNull());
    if (!m_message.isNull())
        m_overlay->raise();
    m_overlay->update();
}

void VLImageListTableView::drawMessage(QPainter& painter) const
{
    // Nothing for a null message.
    VLDrawBadgeString(m_message, &painter, QRectF(visibleRect()));
}

QRect VLImageListTableView::visibleRect() const
{
    return view()->viewport()->rect();
}

int VLImageListTableView::rowAtPoint(const QPoint& point) const
{
    const auto* table = static_cast<const QTableView*>(view());
    if (!table->model() || point.y() < 0 || point.y() >= table->viewport()->height())
        return -1;
    return table->rowAt(point.y());
}

// ---- keys

bool VLImageListTableView::handleKeyEvent(const QKeyEvent& event)
{
    // The delegate's bindings first (the space bar opens the preview),
    // then the table's own: it is not a platform object, so it has no bound
    // methods of its own and the view's handling follows.
    if (auto* object = dynamic_cast<platform::Object*>(listDelegate())) {
        if (::handleKeyEvent(*object, event, platform::Value()))
            return true;
    }
    return false;
}

bool VLImageListTableView::typeToSelect(const QKeyEvent& event)
{
    // The table's own search looks in the keyboard's column only, and the
    // list's first column is the thumbnails': titles are searched instead.
    QAbstractItemView* itemView = view();
    QAbstractItemModel* model = itemView ? itemView->model() : nullptr;
    const QString text = event.text();
    if (!model || m_typeSelectColumnIdentifier.isEmpty() || text.isEmpty() || !text.front().isPrint()
        || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const auto& columns = tableColumns();
    const auto titleColumn = std::find_if(columns.begin(), columns.end(), [&](const auto& column) {
        return column && column->identifier() == m_typeSelectColumnIdentifier;
    });
    if (titleColumn == columns.end())
        return false;
    // The events' own times are compared: a slow machine does not split
    // what was typed quickly.
    const std::uint64_t timestamp = event.timestamp();
    const bool continues = !m_typedText.isEmpty()
                           && timestamp - m_lastTypedTimestamp <= std::uint64_t(QApplication::keyboardInputInterval());
    if (!continues && text.front().isSpace())
        return false;
    m_typedText = continues ? m_typedText + text : text;
    m_lastTypedTimestamp = timestamp;

    const int rows = model->rowCount();
    if (rows == 0)
        return true;
    const int column = int(titleColumn - columns.begin());
    const QModelIndex current = itemView->currentIndex();
    const int origin = current.isValid() ? current.row() : 0;
    // A new text starts after the current row, so that the same letter
    // again goes on to the next title.
    const int first = continues || !current.isValid() ? origin : origin + 1;
    for (int k = 0; k < rows; ++k) {
        const int row = (first + k) % rows;
        if (!model->data(model->index(row, column), Qt::DisplayRole).toString().startsWith(m_typedText, Qt::CaseInsensitive))
            continue;
        const QModelIndex target = model->index(row, current.isValid() ? current.column() : column);
        itemView->selectionModel()->setCurrentIndex(
            target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        itemView->scrollTo(target);
        break;
    }
    return true;
}

// ---- mouse, drags and drops

bool VLImageListTableView::mousePressed(QMouseEvent& event)
{
    const QPoint position = event.position().toPoint();
    m_clickedRow = rowAtPoint(position);
    if (event.button() == Qt::RightButton) {
        // The selection stays: the contextual actions look at the clicked row.
        if (VLListTableViewDelegate* d = listDelegate())
            d->tableViewRightClickedRow(*this, m_clickedRow, event.globalPosition().toPoint());
        return true;
    }
    if (event.button() == Qt::LeftButton && m_clickedRow >= 0)
        m_pressPosition = position;
    else
        m_pressPosition.reset();
    return false;
}

bool VLImageListTableView::mouseMoved(QMouseEvent& event)
{
    if (!m_pressPosition || !(event.buttons() & Qt::LeftButton))
        return false;
    if ((event.position().toPoint() - *m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return false;
    startDrag();
    m_pressPosition.reset();
    return true;
}

void VLImageListTableView::startDrag()
{
    VLListTableViewDelegate* d = listDelegate();
    QAbstractItemView* itemView = view();
    if (!d || !itemView->selectionModel() || m_clickedRow < 0)
        return;
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : itemView->selectionModel()->selectedRows())
        rows.push_back(std::size_t(index.row()));
    if (std::find(rows.begin(), rows.end(), std::size_t(m_clickedRow)) == rows.end())
        rows = {std::size_t(m_clickedRow)};
    std::sort(rows.begin(), rows.end());
    const platform::IndexSet indexes = platform::IndexSet::fromVector(rows);
    auto data = std::make_unique<QMimeData>();
    if (!d->tableViewWriteRowsWithIndexesToPasteboard(*this, indexes, *data))
        return;
    QPoint offset;
    const QImage image = dragImageForRowsWithIndexes(indexes, m_clickedRow, &offset);
    auto* drag = new QDrag(itemView);
    drag->setMimeData(data.release());
    drag->setPixmap(QPixmap::fromImage(image));
    drag->setHotSpot(offset);
    // Photos leave the application as copies.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void VLImageListTableView::setDropRow(int row, DropOperation operation)
{
    m_dropRow = row;
    m_dropOperation = operation;
}

bool VLImageListTableView::dragEvent(QEvent& event)
{
    VLListTableViewDelegate* d = listDelegate();
    auto& drop = static_cast<QDropEvent&>(event);
    const QMimeData* data = drop.mimeData();
    if (!d || !data) {
        drop.ignore();
        return true;
    }
    const platform::DraggingInfo info(*data);
    const int row = rowAtPoint(drop.position().toPoint());
    if (event.type() == QEvent::Drop) {
        const bool accepted = d->tableViewAcceptDropRowDropOperation(*this, info, m_dropRow);
        if (accepted)
            drop.acceptProposedAction();
        else
            drop.ignore();
        return true;
    }
    setDropRow(row, DropOperation::On);
    const platform::DragOperation operation = d->tableViewValidateDropProposedRowProposedDropOperation(*this, info, row);
    if (operation == platform::DragOperation::None) {
        drop.ignore();
        return true;
    }
    drop.setDropAction(operation == platform::DragOperation::Link ? Qt::LinkAction : Qt::CopyAction);
    drop.accept();
    return true;
}

QImage VLImageListTableView::dragBadgeImageForCountText(const QString& countText)
{
    QImage badge = vlimagelisttableview::bundleImage(vlimagelisttableview::badgeNameForCountText(countText));
    if (!badge.isNull())
        return badge;
    // The resource is missing: a plain red pill wide enough for the text.
    const int width = 16 + 7 * int(std::max<qsizetype>(countText.size(), 2));
    badge = QImage(width, 20, QImage::Format_ARGB32_Premultiplied);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(205, 35, 35));
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 19), 9.5, 9.5);
    return badge;
}

QImage VLImageListTableView::dragImageForRowsWithIndexes(const platform::IndexSet& rows, int row, QPoint* offset) const
{
    QImage picture;
    if (VLListTableViewDelegate* d = listDelegate(); d && row >= 0)
        picture = d->listTableView(const_cast<VLImageListTableView&>(*this), std::size_t(row));
    const QString countText = QString::number(qlonglong(rows.count()));
    const QImage badge = dragBadgeImageForCountText(countText);
    QImage image(badge.width() + DragImagePhotoSize, DragImagePhotoSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.7);
        if (!picture.isNull())
            painter.drawImage(QRect(0, 0, DragImagePhotoSize, DragImagePhotoSize), picture);
        painter.drawImage(QRect(DragBadgeLeft, 0, badge.width(), badge.height()), badge);
        painter.setOpacity(1.0);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(9, badge.height() - 8));
        painter.setFont(font);
        painter.setPen(Qt::white);
        const int textHeight = QFontMetrics(font).height();
        painter.drawText(QRect(DragBadgeLeft, (badge.height() - textHeight) / 2, badge.width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter, countText);
    }
    if (offset)
        *offset = DragImageOffset;
    return image;
}

// ---- header clicks

void VLImageListTableView::headerClicked(int section)
{
    if (section < 0 || section >= int(tableColumns().size()))
        return;
    platform::TableViewColumn& column = *tableColumns()[std::size_t(section)];
    if (VLListTableViewDelegate* d = listDelegate())
        d->tableViewDidClickTableColumn(*this, column);
}

void VLImageListTableView::headerSectionMoved(int from, int to)
{
    if (m_undoingHeaderMove)
        return;
    QHeaderView* header = headerView();
    m_undoingHeaderMove = true;
    header->moveSection(to, from);
    m_undoingHeaderMove = false;
    moveColumn(from, to);
    if (VLListTableViewDelegate* d = listDelegate())
        d->tableViewColumnDidMove(*this);
}

// ---- events

bool VLImageListTableView::eventFilter(QObject* watched, QEvent* event)
{
    QAbstractItemView* itemView = view();
    if (itemView && watched == itemView && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<QKeyEvent&>(*event);
        if (handleKeyEvent(key) || typeToSelect(key))
            return true;
    }
    if (itemView && watched == itemView->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            m_overlay->setGeometry(itemView->viewport()->rect());
            break;
        case QEvent::MouseButtonPress:
            if (mousePressed(static_cast<QMouseEvent&>(*event)))
                return true;
            break;
        case QEvent::MouseMove:
            if (mouseMoved(static_cast<QMouseEvent&>(*event)))
                return true;
            break;
        case QEvent::MouseButtonRelease:
            m_pressPosition.reset();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return dragEvent(*event);
        case QEvent::DragLeave:
            setDropRow(-1, DropOperation::On);
            return true;
        default:
            break;
        }
    }
    return ATDynamicTableView::eventFilter(watched, event);
}
