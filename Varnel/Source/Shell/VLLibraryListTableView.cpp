#include "Varnel/Source/Shell/VLLibraryListTableView.h"

#include "Varnel/Source/Shell/VLLibraryListTableViewDelegate.h"
#include "Varnel/Source/Shell/VLListItemCell.h"

#include "ZRAppKit/ZRMenuAdditions.h"

#include "Platform/Foundation/IndexSet.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/TableRowDragging.h"
#include "Platform/UI/TableViewColumn.h"
#include "Platform/UI/VariantConversion.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace vllibrarylisttableview {

// Drawn over the rows: where the drag under way would drop. It takes no
// mouse or drag events of its own.
class DropOverlay : public QWidget
{
public:
    DropOverlay(QWidget* viewport, const VLLibraryListTableView& table)
        : QWidget(viewport), m_table(table)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(viewport->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto highlight = m_table.dropHighlight();
        if (!highlight)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
        const auto [row, line] = *highlight;
        if (!line) {
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            const QRect frame = row < 0 ? rect() : m_table.rectOfRow(row);
            painter.drawRoundedRect(QRectF(frame).adjusted(1, 1, -1, -1), 3, 3);
            return;
        }
        // An insertion line at the top of the row, or below the last one.
        const int rows = m_table.view()->model() ? m_table.view()->model()->rowCount() : 0;
        int y = 1;
        if (row < rows)
            y = std::max(1, m_table.rectOfRow(row).top());
        else if (rows > 0)
            y = m_table.rectOfRow(rows - 1).bottom();
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::white);
        painter.drawLine(QPointF(10, y), QPointF(width() - 4, y));
        painter.drawEllipse(QPointF(6, y), 3.5, 3.5);
    }

private:
    const VLLibraryListTableView& m_table;
};

// Sees a drag leave or drop before the dragging does, to take the
// highlight away; passes everything on.
class DropWatcher : public QObject
{
public:
    explicit DropWatcher(VLLibraryListTableView& table) : m_table(table) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop)
            m_table.clearDropHighlight();
        return false;
    }

private:
    VLLibraryListTableView& m_table;
};

// Draws one of the list's cells after the table's delegate has prepared it
// for the row, and keeps clicks and edits where the cell takes them.
class CellPainter : public platform::CellItemDelegate
{
public:
    CellPainter(std::shared_ptr<platform::Cell> cell, VLLibraryListTableView& table)
        : platform::CellItemDelegate(std::move(cell))
        , m_table(table)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The selection as for any item; the cell draws the rest.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = {};
        plain.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        plain.state &= ~QStyle::State_HasFocus;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

        painter->save();
        if (auto* name = dynamic_cast<VLListItemCell*>(cell().get())) {
            prepare(*name, index);
            name->setBackgroundStyle(option.state & QStyle::State_Selected ? VLListItemCell::BackgroundStyle::Dark
                                                                           : VLListItemCell::BackgroundStyle::Light);
            name->drawInteriorWithFrame(*painter, option.rect, option.palette);
        } else if (dynamic_cast<VLLibraryListActiveCell*>(cell().get())) {
            const auto shown = std::dynamic_pointer_cast<VLLibraryListActiveCell>(
                m_table.preparedCellAtColumn(index.column(), index.row()));
            if (shown) {
                prepare(*shown, index);
                shown->drawWithFrame(*painter, option.rect);
            }
        }
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto* name = dynamic_cast<VLListItemCell*>(cell().get());
        if (!name)
            return nullptr;
        prepare(*name, index);
        platform::TableViewColumn* column = columnOf(index);
        VLLibraryListTableViewDelegate* delegate = m_table.listDelegate();
        if (!column || (delegate && !delegate->tableViewShouldEditTableColumn(m_table, *column, index.row())))
            return nullptr;
        (void)option;
        auto* editor = new QLineEdit(parent);
        name->setUpFieldEditorAttributes(*editor);
        return editor;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        auto* name = dynamic_cast<VLListItemCell*>(cell().get());
        if (!name || !editor) {
            platform::CellItemDelegate::updateEditorGeometry(editor, option, index);
            return;
        }
        prepare(*name, index);
        editor->setGeometry(name->editingFrameForCellFrame(option.rect).toAlignedRect());
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const bool release = event->type() == QEvent::MouseButtonRelease;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        if (!release && !doubleClick)
            return platform::CellItemDelegate::editorEvent(event, model, option, index);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (auto* name = dynamic_cast<VLListItemCell*>(cell().get())) {
            prepare(*name, index);
            // Outside the name nothing starts an edit.
            if (!name->hitTestForEvent(mouse->position(), option.rect))
                return true;
            return platform::CellItemDelegate::editorEvent(event, model, option, index);
        }
        if (auto* active = dynamic_cast<VLLibraryListActiveCell*>(cell().get())) {
            prepare(*active, index);
            if (release && mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())
                && !active->isTransparent() && active->isEnabled())
                model->setData(index, QVariant(true), Qt::EditRole);
            return true;
        }
        return platform::CellItemDelegate::editorEvent(event, model, option, index);
    }

private:
    platform::TableViewColumn* columnOf(const QModelIndex& index) const
    {
        const auto& columns = m_table.tableColumns();
        return index.column() >= 0 && index.column() < static_cast<int>(columns.size())
            ? columns[static_cast<std::size_t>(index.column())].get()
            : nullptr;
    }

    // The row's value, then whatever the table's delegate sets for the row.
    void prepare(platform::Cell& target, const QModelIndex& index) const
    {
        const QVariant value = index.data(Qt::DisplayRole);
        if (auto* name = dynamic_cast<VLListItemCell*>(&target)) {
            name->setListItem(nullptr);
            name->setObjectValue(platform::valueFromVariant(value));
        } else if (auto* active = dynamic_cast<VLLibraryListActiveCell*>(&target)) {
            active->setState(value.toBool());
            active->setTransparent(!value.isValid());
            active->setEnabled(value.isValid());
        }
        platform::TableViewColumn* column = columnOf(index);
        if (VLLibraryListTableViewDelegate* delegate = m_table.listDelegate(); delegate && column)
            delegate->tableViewWillDisplayCell(m_table, target, *column, index.row());
    }

    VLLibraryListTableView& m_table;
};

} // namespace vllibrarylisttableview

VLLibraryListTableView::VLLibraryListTableView(QWidget* parent)
    : ATDynamicTableView(parent)
{
    auto* table = static_cast<QTableView*>(view());
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click is the list's own action; editing starts from a click on
    // a selected row's name or the edit key.
    table->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    table->setWordWrap(false);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setMinimumSectionSize(1);
    // The name column fills the width: nothing to scroll sideways.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* rows = table->verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(static_cast<int>(std::lround(m_rowHeight)));
    table->viewport()->setMouseTracking(true);
    table->viewport()->setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateTrackingAreas(); });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { keepHeadersUnselected(); });
}

void VLLibraryListTableView::setListDraggingSource(platform::TableViewDraggingSource* source,
                                                   const QStringList& types)
{
    QWidget* viewport = view() ? view()->viewport() : nullptr;
    if (!viewport)
        return;
    clearDropHighlight();
    if (m_dropWatcher)
        viewport->removeEventFilter(m_dropWatcher.get());
    platform::TableRowDragging* dragging = setDraggingSource(source);
    if (!dragging)
        return;
    dragging->registerForDraggedTypes(types);
    // After the dragging's own filter, so that it runs first.
    if (!m_dropWatcher)
        m_dropWatcher = std::make_unique<vllibrarylisttableview::DropWatcher>(*this);
    viewport->installEventFilter(m_dropWatcher.get());
    if (!m_dropOverlay)
        m_dropOverlay = new vllibrarylisttableview::DropOverlay(viewport, *this);
}

void VLLibraryListTableView::setDropHighlight(int row, platform::TableViewDropOperation operation)
{
    const std::pair<int, bool> highlight{row, operation == platform::TableViewDropOperation::Above};
    if (m_dropHighlight == highlight)
        return;
    m_dropHighlight = highlight;
    if (m_dropOverlay && view()) {
        m_dropOverlay->setGeometry(view()->viewport()->rect());
        m_dropOverlay->raise();
        m_dropOverlay->show();
        m_dropOverlay->update();
    }
}

void VLLibraryListTableView::clearDropHighlight()
{
    if (!m_dropHighlight)
        return;
    m_dropHighlight.reset();
    if (m_dropOverlay)
        m_dropOverlay->update();
}

VLLibraryListTableView::~VLLibraryListTableView()
{
    if (m_dropWatcher && view())
        view()->viewport()->removeEventFilter(m_dropWatcher.get());
    delete m_dropOverlay.data();
    if (QAbstractItemView* itemView = view()) {
        QObject::disconnect(itemView->verticalScrollBar(), nullptr, this, nullptr);
        if (itemView->selectionModel())
            QObject::disconnect(itemView->selectionModel(), nullptr, this, nullptr);
    }
}

QString VLLibraryListTableView::activeColumnIdentifier()
{
    return QStringLiteral("isActive");
}

QString VLLibraryListTableView::nameColumnIdentifier()
{
    return QStringLiteral("name");
}

VLLibraryListTableViewDelegate* VLLibraryListTableView::listDelegate() const
{
    return dynamic_cast<VLLibraryListTableViewDelegate*>(platform::TableView::delegate());
}

std::unique_ptr<QAbstractItemDelegate> VLLibraryListTableView::makeDataCell(std::shared_ptr<platform::Cell> cell)
{
    return std::make_unique<vllibrarylisttableview::CellPainter>(std::move(cell), *this);
}

void VLLibraryListTableView::setRowHeight(double height)
{
    m_rowHeight = height;
    applyRowHeights();
    const int count = view()->model() ? view()->model()->rowCount() : 0;
    noteHeightOfRowsWithIndexesChanged(platform::IndexSet::withRange(0, static_cast<std::size_t>(std::max(0, count))));
    updateTrackingAreas();
}

bool VLLibraryListTableView::isGroupRow(int row) const
{
    VLLibraryListTableViewDelegate* delegate = listDelegate();
    return delegate && delegate->tableViewIsGroupRow(const_cast<VLLibraryListTableView&>(*this), row);
}

void VLLibraryListTableView::reloadData()
{
    ATDynamicTableView::reloadData();
    fitNameColumn();
    applyRowHeights();
    updateTrackingAreas();
}

void VLLibraryListTableView::fitNameColumn()
{
    // The name column takes the width the other columns leave.
    platform::TableViewColumn* name = tableColumnWithIdentifier(nameColumnIdentifier());
    if (!name)
        return;
    double others = 0;
    for (const auto& column : tableColumns())
        if (column.get() != name && !column->isHidden())
            others += column->width();
    const double width = view()->viewport()->width() - others;
    if (width > 0 && std::abs(width - name->width()) >= 1)
        name->setWidth(width);
}

void VLLibraryListTableView::applyRowHeights()
{
    auto* table = static_cast<QTableView*>(view());
    QHeaderView* rows = table->verticalHeader();
    const int standard = static_cast<int>(std::lround(m_rowHeight));
    rows->setDefaultSectionSize(standard);
    VLLibraryListTableViewDelegate* delegate = listDelegate();
    const int count = table->model() ? table->model()->rowCount() : 0;
    for (int row = 0; row < count; ++row) {
        const double asked = delegate ? delegate->tableViewHeightOfRow(*this, row) : -1;
        const int height = asked < 0 ? standard : static_cast<int>(std::lround(asked));
        if (rows->sectionSize(row) != height)
            rows->resizeSection(row, height);
    }
}

QRect VLLibraryListTableView::frameOfCellAtColumn(int column, int row) const
{
    const QAbstractItemModel* model = view()->model();
    if (!model || row < 0 || column < 0 || row >= model->rowCount() || column >= model->columnCount())
        return {};
    return view()->visualRect(model->index(row, column));
}

// ---- selection

void VLLibraryListTableView::keepHeadersUnselected()
{
    QItemSelectionModel* selection = view()->selectionModel();
    VLLibraryListTableViewDelegate* delegate = listDelegate();
    if (m_fixingSelection || !selection || !delegate)
        return;
    m_fixingSelection = true;
    for (const QModelIndex& index : selection->selectedRows()) {
        if (!delegate->tableViewShouldSelectRow(*this, index.row()))
            selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    m_fixingSelection = false;
}

// ---- context menu

std::unique_ptr<QMenu> VLLibraryListTableView::menuForEvent(const QPoint& position)
{
    const QModelIndex index = view()->indexAt(position);
    setClickedCell(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
    if (!m_menu)
        return nullptr;
    auto copy = std::make_unique<QMenu>();
    copy->setTitle(m_menu->title());
    copy->addActions(m_menu->actions());
    removeInvalidItems(*copy, view()->window());
    removeExtraSeparators(*copy);
    return copy;
}

// ---- hover

void VLLibraryListTableView::mouseEntered(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    const auto cell = std::dynamic_pointer_cast<VLLibraryListActiveCell>(preparedCellAtColumn(column, row));
    if (!cell || cell == m_mouseCell)
        return;
    m_mouseColumn = column;
    m_mouseRow = row;
    m_mouseCell = cell->copy();
    m_mouseCell->setControlView(this);
    m_mouseCell->mouseEntered();
}

void VLLibraryListTableView::mouseExited(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    if (const auto cell = std::dynamic_pointer_cast<VLLibraryListActiveCell>(preparedCellAtColumn(column, row))) {
        cell->setControlView(this);
        cell->mouseExited();
    }
    // The cell's own frame: the hover cell is gone by the time the table repaints.
    view()->viewport()->update(frameOfCellAtColumn(column, row));
    m_mouseCell.reset();
    m_mouseRow = -1;
    m_mouseColumn = -1;
}

void VLLibraryListTableView::hoverAt(const std::optional<QPoint>& position)
{
    int row = -1;
    int column = -1;
    const int active = columnWithIdentifier(activeColumnIdentifier());
    if (position && active >= 0) {
        const QModelIndex index = view()->indexAt(*position);
        if (index.isValid() && index.column() == active) {
            row = index.row();
            column = active;
        }
    }
    if (row == m_mouseRow && column == m_mouseColumn)
        return;
    if (m_mouseRow >= 0)
        mouseExited(m_mouseRow, m_mouseColumn);
    if (row >= 0)
        mouseEntered(row, column);
}

void VLLibraryListTableView::updateTrackingAreas()
{
    // The rows may have moved under the mouse: leave, then enter whatever is there now.
    if (m_mouseRow >= 0)
        mouseExited(m_mouseRow, m_mouseColumn);
    hoverAt(m_lastMousePosition);
}

std::shared_ptr<platform::Cell> VLLibraryListTableView::preparedCellAtColumn(int column, int row) const
{
    if (!m_trackingClick && m_mouseCell && column == m_mouseColumn && row == m_mouseRow)
        return m_mouseCell;
    return ATDynamicTableView::preparedCellAtColumn(column, row);
}

void VLLibraryListTableView::updateCell(const platform::Cell& cell)
{
    if (m_mouseCell && &cell == m_mouseCell.get())
        view()->viewport()->update(frameOfCellAtColumn(m_mouseColumn, m_mouseRow));
    else
        ATDynamicTableView::updateCell(cell);
}

// ---- drawing and events

void VLLibraryListTableView::drawBackgroundInClipRect(QPainter& painter, const QRect& clip) const
{
    const auto* table = static_cast<const QTableView*>(view());
    const int count = table->model() ? std::min(table->model()->rowCount(), table->verticalHeader()->count()) : 0;
    if (count <= 0)
        return;
    int first = table->rowAt(clip.top());
    int last = table->rowAt(clip.bottom());
    if (first < 0)
        first = 0;
    if (last < 0 || last >= count)
        last = count - 1;
    const QColor stripe = QColor::fromRgbF(StripeWhite, StripeWhite, StripeWhite, 1.0);
    for (int row = first; row <= last; ++row) {
        if (row % 2 == 1)
            painter.fillRect(rectOfRow(row).intersected(clip), stripe);
    }
}

bool VLLibraryListTableView::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* viewport = view() ? view()->viewport() : nullptr;
    if (watched != viewport)
        return ATDynamicTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        // Beneath the cells, which the view paints next.
        QPainter painter(viewport);
        drawBackgroundInClipRect(painter, static_cast<QPaintEvent*>(event)->rect());
        break;
    }
    case QEvent::Resize:
        fitNameColumn();
        break;
    case QEvent::MouseMove:
        m_lastMousePosition = static_cast<QMouseEvent*>(event)->position().toPoint();
        hoverAt(m_lastMousePosition);
        break;
    case QEvent::Leave:
        m_lastMousePosition.reset();
        hoverAt(std::nullopt);
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        setClickedCell(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
        m_trackingClick = index.isValid() && index.column() == columnWithIdentifier(activeColumnIdentifier());
        // A right click names the row for the context menu without selecting it.
        if (mouse->button() == Qt::RightButton)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        m_trackingClick = false;
        break;
    case QEvent::MouseButtonDblClick: {
        // The double action asks for the cell under the second click.
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        setClickedCell(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
        break;
    }
    case QEvent::ContextMenu: {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        if (std::unique_ptr<QMenu> shown = menuForEvent(request->pos()); shown && !shown->isEmpty())
            shown->exec(request->globalPos());
        // The menu's row is clicked only while the menu is open.
        setClickedCell(-1, -1);
        return true;
    }
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view()->indexAt(help->pos());
        QString tip;
        VLLibraryListTableViewDelegate* delegate = listDelegate();
        if (delegate && index.isValid() && index.column() < static_cast<int>(tableColumns().size()))
            tip = delegate->tableViewToolTipForCell(*this, *tableColumns()[static_cast<std::size_t>(index.column())],
                                                    index.row());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport, frameOfCellAtColumn(index.column(), index.row()));
        return true;
    }
    default:
        break;
    }
    return ATDynamicTableView::eventFilter(watched, event);
}
