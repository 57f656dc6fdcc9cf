#include "Platform/UI/TableRowDragging.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace platform {

const QString TableRowDragging::FileURLsType = QStringLiteral("public.file-url");

TableViewDraggingSource::~TableViewDraggingSource() = default;

TableRowDragging::TableRowDragging(QAbstractItemView* view, TableViewDraggingSource* source)
    : QObject(view), m_view(view), m_source(source)
{
    // The drag is ours: the view's own would move model rows itself.
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
}

TableRowDragging::~TableRowDragging() = default;

void TableRowDragging::setDropRow(int row, TableViewDropOperation operation)
{
    m_dropRow = row;
    m_dropOperation = operation;
}

std::unique_ptr<QMimeData> TableRowDragging::pasteboardForRows(const IndexSet& rows)
{
    auto data = std::make_unique<QMimeData>();
    if (!m_source || rows.count() == 0 || !m_source->tableViewWriteRowsWithIndexesToPasteboard(*this, rows, *data))
        return nullptr;
    return data;
}

std::pair<int, TableViewDropOperation> TableRowDragging::proposedDropAt(const QPoint& position) const
{
    const int rowCount = m_view->model() ? m_view->model()->rowCount() : 0;
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid())
        return {rowCount, TableViewDropOperation::Above};
    const QRect rect = m_view->visualRect(index);
    const int quarter = std::max(1, rect.height() / 4);
    if (position.y() < rect.top() + quarter)
        return {index.row(), TableViewDropOperation::Above};
    if (position.y() >= rect.bottom() - quarter)
        return {index.row() + 1, TableViewDropOperation::Above};
    return {index.row(), TableViewDropOperation::On};
}

bool TableRowDragging::holdsRegisteredType(const QMimeData& pasteboard) const
{
    return std::any_of(m_types.begin(), m_types.end(), [&](const QString& type) {
        if (type == FileURLsType)
            return !Pasteboard::fileURLs(pasteboard).isEmpty();
        return pasteboard.hasFormat(type);
    });
}

DragOperation TableRowDragging::validateDrop(const QMimeData& pasteboard, const QPoint& position)
{
    if (!m_source || !holdsRegisteredType(pasteboard)) {
        setDropRow(-1, TableViewDropOperation::On);
        return DragOperation::None;
    }
    const auto [row, operation] = proposedDropAt(position);
    setDropRow(row, operation);
    const DraggingInfo info(pasteboard);
    return m_source->tableViewValidateDropProposedRowProposedDropOperation(*this, info, row, operation);
}

bool TableRowDragging::acceptDrop(const QMimeData& pasteboard, const QPoint& position)
{
    // A drop validates its place first, as the last move over it did.
    if (validateDrop(pasteboard, position) == DragOperation::None)
        return false;
    const DraggingInfo info(pasteboard);
    const bool accepted = m_source->tableViewAcceptDropRowDropOperation(*this, info, m_dropRow, m_dropOperation);
    setDropRow(-1, TableViewDropOperation::On);
    return accepted;
}

void TableRowDragging::startDrag()
{
    if (!m_source || m_pressedRow < 0 || !m_view->selectionModel())
        return;
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    if (std::find(rows.begin(), rows.end(), static_cast<std::size_t>(m_pressedRow)) == rows.end())
        rows = {static_cast<std::size_t>(m_pressedRow)};
    std::unique_ptr<QMimeData> data = pasteboardForRows(IndexSet::fromVector(rows));
    if (!data)
        return;
    auto* drag = new QDrag(m_view);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

bool TableRowDragging::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
        m_pressedRow = index.isValid() ? index.row() : -1;
        if (mouse->button() == Qt::LeftButton && m_pressedRow >= 0)
            m_pressPosition = mouse->position().toPoint();
        else
            m_pressPosition.reset();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressPosition || !(mouse->buttons() & Qt::LeftButton))
            return false;
        if ((mouse->position().toPoint() - *m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_pressPosition.reset();
        startDrag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressPosition.reset();
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QMimeData* data = drag->mimeData();
        const DragOperation operation = data ? validateDrop(*data, drag->position().toPoint()) : DragOperation::None;
        if (operation == DragOperation::None) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(dropActionForDragOperation(operation));
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        setDropRow(-1, TableViewDropOperation::On);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        if (data && acceptDrop(*data, drop->position().toPoint()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace platform
