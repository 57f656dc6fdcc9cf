#include "Varnel/Source/Shell/VLLibraryPickerCollectionView.h"

#include "ZRAppKit/ZRAttributedStringAdditions.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragLeaveEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace vllibrarypickercollectionview {

// The inset of the message's area from the visible rectangle, and its size.
constexpr int MessageInset = 17;
constexpr qreal MessagePointSize = 18.0;
// Each line of the message has this much room at either end (sizeForWidth()).
constexpr qreal LinePadding = 5.0;

Qt::DropAction dropActionFor(platform::DragOperation operation)
{
    return operation == platform::DragOperation::Link ? Qt::LinkAction : Qt::CopyAction;
}

// The message as a centred grey document in the system font at 18 points.
void setUpMessage(QTextDocument& document, const QString& message)
{
    QFont font = QApplication::font();
    font.setPointSizeF(MessagePointSize);
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(message);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
}

} // namespace vllibrarypickercollectionview

VLLibraryPickerCollectionView::Delegate::~Delegate() = default;

VLLibraryPickerCollectionView::VLLibraryPickerCollectionView(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::ListMode);
    setWrapping(false);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setDropIndicatorShown(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

VLLibraryPickerCollectionView::~VLLibraryPickerCollectionView() = default;

void VLLibraryPickerCollectionView::setEmptyDisplayMessage(const QString& message)
{
    m_emptyDisplayMessage = message;
    viewport()->update();
}

void VLLibraryPickerCollectionView::setAlphaValue(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alphaValue)
        return;
    m_alphaValue = alpha;
    viewport()->update();
}

bool VLLibraryPickerCollectionView::showsEmptyDisplayMessage() const
{
    if (m_emptyDisplayMessage.isEmpty())
        return false;
    return !model() || model()->rowCount(rootIndex()) == 0;
}

std::size_t VLLibraryPickerCollectionView::proposedIndexAt(const QPoint& position, DropOperation* dropOperation) const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const bool vertical = flow() == QListView::TopToBottom;
    const int along = vertical ? position.y() : position.x();
    DropOperation operation = DropOperation::Before;
    std::size_t proposed = static_cast<std::size_t>(rows);
    for (int row = 0; row < rows; ++row) {
        const QRect rect = visualRect(model()->index(row, modelColumn(), rootIndex()));
        const int centre = vertical ? rect.center().y() : rect.center().x();
        if (rect.contains(position))
            operation = DropOperation::On;
        if (along < centre) {
            proposed = static_cast<std::size_t>(row);
            break;
        }
        if (rect.contains(position)) {
            proposed = static_cast<std::size_t>(row) + 1;
            break;
        }
    }
    if (dropOperation)
        *dropOperation = operation;
    return proposed;
}

QRect VLLibraryPickerCollectionView::indicatorRect() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const bool vertical = flow() == QListView::TopToBottom;
    const QRect area = viewport()->rect();
    if (rows == 0)
        return vertical ? QRect(area.left(), area.top(), area.width(), 2)
                        : QRect(area.left(), area.top(), 2, area.height());
    const bool after = m_indicatorIndex >= static_cast<std::size_t>(rows);
    const int row = after ? rows - 1 : static_cast<int>(m_indicatorIndex);
    const QRect item = visualRect(model()->index(row, modelColumn(), rootIndex()));
    if (vertical) {
        const int y = after ? item.bottom() : item.top();
        return QRect(item.left(), y - 1, item.width(), 2);
    }
    const int x = after ? item.right() : item.left();
    return QRect(x - 1, item.top(), 2, item.height());
}

void VLLibraryPickerCollectionView::paintEvent(QPaintEvent* event)
{
    using namespace vllibrarypickercollectionview;
    if (!showsEmptyDisplayMessage()) {
        QListView::paintEvent(event);
    } else {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), palette().brush(QPalette::Base));
        const QRectF area =
            QRectF(viewport()->rect()).adjusted(MessageInset, MessageInset, -MessageInset, -MessageInset);
        QTextDocument message;
        setUpMessage(message, m_emptyDisplayMessage);
        const QSizeF size = sizeForWidth(message, static_cast<float>(area.width()));
        const QRectF textRect(area.left() + (area.width() - size.width()) / 2,
                              area.top() + (area.height() - size.height()) / 2, size.width(), 100000.0);
        // Laid out in the measured lines' room, so that it wraps as measured.
        message.setTextWidth(std::max<qreal>(size.width() - 2 * LinePadding, 1.0));
        painter.translate(textRect.left() + LinePadding, textRect.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text, QColor::fromRgbF(0.5, 0.5, 0.5));
        message.documentLayout()->draw(&painter, context);
    }
    if (m_indicatorShown && showDropIndicator()) {
        QPainter painter(viewport());
        painter.fillRect(indicatorRect(), palette().brush(QPalette::Highlight));
    }
    // A graphics effect would fade the whole view, but the list's viewport
    // does not draw through one reliably (offscreen it leaves the buffer
    // unfilled): the window's colour laid over the content fades it alike.
    if (m_alphaValue < 1.0) {
        QPainter painter(viewport());
        QColor veil = palette().color(QPalette::Window);
        veil.setAlphaF(static_cast<float>(1.0 - m_alphaValue));
        painter.fillRect(event->rect(), veil);
    }
}

void VLLibraryPickerCollectionView::judgeDrag(QDragMoveEvent* event)
{
    DropOperation operation = DropOperation::Before;
    std::size_t index = proposedIndexAt(event->position().toPoint(), &operation);
    platform::DragOperation answer = platform::DragOperation::None;
    if (m_delegate && event->mimeData()) {
        const platform::DraggingInfo info(*event->mimeData());
        answer = m_delegate->collectionViewValidateDropProposedIndexDropOperation(*this, info, &index, &operation);
    }
    if (answer == platform::DragOperation::None) {
        event->ignore();
        clearIndicator();
        return;
    }
    // The operation the picker wants when the source offers it; else the
    // source's own proposal, so that a drag offering no link still lands.
    const Qt::DropAction wanted = vllibrarypickercollectionview::dropActionFor(answer);
    event->setDropAction((event->possibleActions() & wanted) ? wanted : event->proposedAction());
    event->accept();
    m_indicatorShown = true;
    m_indicatorIndex = index;
    viewport()->update();
}

void VLLibraryPickerCollectionView::clearIndicator()
{
    if (!m_indicatorShown)
        return;
    m_indicatorShown = false;
    viewport()->update();
}

void VLLibraryPickerCollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    judgeDrag(event);
}

void VLLibraryPickerCollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    judgeDrag(event);
}

void VLLibraryPickerCollectionView::dragLeaveEvent(QDragLeaveEvent* event)
{
    clearIndicator();
    event->accept();
}

void VLLibraryPickerCollectionView::dropEvent(QDropEvent* event)
{
    clearIndicator();
    if (!m_delegate || !event->mimeData()) {
        event->ignore();
        return;
    }
    DropOperation operation = DropOperation::Before;
    std::size_t index = proposedIndexAt(event->position().toPoint(), &operation);
    const platform::DraggingInfo info(*event->mimeData());
    const platform::DragOperation answer =
        m_delegate->collectionViewValidateDropProposedIndexDropOperation(*this, info, &index, &operation);
    if (answer == platform::DragOperation::None ||
        !m_delegate->collectionViewAcceptDropIndexDropOperation(*this, info, index, operation)) {
        event->ignore();
        return;
    }
    const Qt::DropAction wanted = vllibrarypickercollectionview::dropActionFor(answer);
    event->setDropAction((event->possibleActions() & wanted) ? wanted : event->proposedAction());
    event->accept();
}
