#include "Platform/UI/CollectionView.h"

#include "Platform/UI/ViewController.h"

#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace platform {

CollectionViewDelegate::~CollectionViewDelegate() = default;

CollectionView::CollectionView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CollectionView::~CollectionView()
{
    // The controllers delete their views, which are children of the viewport.
    m_loaded.clear();
    m_reusePool.clear();
}

void CollectionView::setDelegate(const std::weak_ptr<CollectionViewDelegate>& delegate)
{
    m_delegate = delegate;
}

// ---- loading

void CollectionView::reloadWithItems(const ValueArray& items, bool emptyCaches)
{
    std::vector<std::shared_ptr<ViewController>> spare;
    for (auto& [index, controller] : m_loaded)
        spare.push_back(controller);
    m_loaded.clear();
    if (emptyCaches) {
        m_reusePool.clear();
        spare.clear();
    }
    m_items = items;
    for (const auto& controller : spare) {
        if (QWidget* view = controller->view())
            view->hide();
        m_reusePool.push_back(controller);
    }
    updateCellSize();
    updateScrollBars();
    tile();
}

void CollectionView::softReloadWithCompletion(const std::function<void()>& completion)
{
    updateCellSize();
    updateScrollBars();
    for (auto& [index, controller] : m_loaded)
        placeCell(index, *controller);
    tile();
    if (completion)
        completion();
}

void CollectionView::updateCellSize()
{
    const auto delegate = m_delegate.lock();
    m_cellSize = delegate ? delegate->collectionViewCellSize(*this) : QSizeF();
}

// ---- layout

std::size_t CollectionView::maxItemsPerRow() const
{
    if (m_cellSize.width() <= 0)
        return 1;
    // Cells of width W / n must give n per row despite rounding.
    const double fit = std::floor(viewport()->width() / m_cellSize.width() + 1e-6);
    return fit < 1 ? 1 : std::size_t(fit);
}

std::size_t CollectionView::numberOfRows() const
{
    const std::size_t perRow = maxItemsPerRow();
    return (m_items.size() + perRow - 1) / perRow;
}

std::size_t CollectionView::rowForItemAtIndex(std::size_t index) const
{
    return index < m_items.size() ? index / maxItemsPerRow() : NotFound;
}

std::size_t CollectionView::columnForItemAtIndex(std::size_t index) const
{
    return index < m_items.size() ? index % maxItemsPerRow() : NotFound;
}

QRectF CollectionView::rectOfItemAtIndex(std::size_t index) const
{
    if (index >= m_items.size())
        return QRectF();
    const std::size_t perRow = maxItemsPerRow();
    return QRectF(double(index % perRow) * m_cellSize.width(), double(index / perRow) * m_cellSize.height(),
                  m_cellSize.width(), m_cellSize.height());
}

QRectF CollectionView::visibleRect() const
{
    return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                  viewport()->height());
}

Range CollectionView::visibleRange() const
{
    if (m_items.empty() || m_cellSize.height() <= 0 || m_cellSize.width() <= 0)
        return Range{0, 0};
    const QRectF visible = visibleRect();
    const std::size_t perRow = maxItemsPerRow();
    const std::size_t firstRow = std::size_t(std::max(0.0, std::floor(visible.top() / m_cellSize.height())));
    const std::size_t endRow = std::size_t(std::max(0.0, std::ceil(visible.bottom() / m_cellSize.height())));
    const std::size_t first = std::min(m_items.size(), firstRow * perRow);
    const std::size_t end = std::min(m_items.size(), std::max(endRow, firstRow + 1) * perRow);
    return Range{first, end - first};
}

void CollectionView::scrollRectToVisible(const QRectF& rect)
{
    if (rect.isEmpty())
        return;
    const QRectF visible = visibleRect();
    QScrollBar* vertical = verticalScrollBar();
    if (rect.top() < visible.top() || rect.height() > visible.height())
        vertical->setValue(int(std::floor(rect.top())));
    else if (rect.bottom() > visible.bottom())
        vertical->setValue(int(std::ceil(rect.bottom() - visible.height())));
    QScrollBar* horizontal = horizontalScrollBar();
    if (rect.left() < visible.left() || rect.width() > visible.width())
        horizontal->setValue(int(std::floor(rect.left())));
    else if (rect.right() > visible.right())
        horizontal->setValue(int(std::ceil(rect.right() - visible.width())));
}

void CollectionView::updateScrollBars()
{
    const double contentHeight = double(numberOfRows()) * m_cellSize.height();
    const double contentWidth = double(maxItemsPerRow()) * m_cellSize.width();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(std::max(1, viewport()->height()));
    vertical->setSingleStep(std::max(1, int(m_cellSize.height() / 4)));
    vertical->setRange(0, std::max(0, int(std::ceil(contentHeight)) - viewport()->height()));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(std::max(1, viewport()->width()));
    horizontal->setRange(0, std::max(0, int(std::ceil(contentWidth)) - viewport()->width()));
}

// ---- cells

IndexSet CollectionView::indexesOfLoadedViewControllers() const
{
    IndexSet indexes;
    for (const auto& [index, controller] : m_loaded)
        indexes.add(index);
    return indexes;
}

std::shared_ptr<ViewController> CollectionView::viewControllerForItemAtIndex(std::size_t index) const
{
    const auto found = m_loaded.find(index);
    return found == m_loaded.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ViewController>> CollectionView::visibleViewControllers() const
{
    std::vector<std::shared_ptr<ViewController>> controllers;
    controllers.reserve(m_loaded.size());
    for (const auto& [index, controller] : m_loaded)
        controllers.push_back(controller);
    return controllers;
}

std::size_t CollectionView::liveViewControllerCount() const
{
    return m_loaded.size() + m_reusePool.size();
}

void CollectionView::enqueueForReuse(const std::shared_ptr<ViewController>& controller)
{
    if (QWidget* view = controller->view())
        view->hide();
    m_reusePool.push_back(controller);
}

std::shared_ptr<ViewController> CollectionView::dequeueController()
{
    if (!m_reusePool.empty()) {
        auto controller = m_reusePool.back();
        m_reusePool.pop_back();
        return controller;
    }
    const auto delegate = m_delegate.lock();
    auto controller = delegate ? delegate->collectionViewNewReusableViewController(*this) : nullptr;
    if (controller) {
        if (QWidget* view = controller->view())
            view->setParent(viewport());
    }
    return controller;
}

void CollectionView::placeCell(std::size_t index, ViewController& controller)
{
    QWidget* view = controller.view();
    if (!view)
        return;
    const QRectF rect = rectOfItemAtIndex(index).translated(-horizontalScrollBar()->value(),
                                                             -verticalScrollBar()->value());
    // Neighbouring cells share their edges whatever the fractions.
    const int left = int(std::lround(rect.left())), right = int(std::lround(rect.right()));
    const int top = int(std::lround(rect.top())), bottom = int(std::lround(rect.bottom()));
    view->setGeometry(left, top, right - left, bottom - top);
}

void CollectionView::tile()
{
    if (m_tiling)
        return;
    m_tiling = true;
    const Range range = visibleRange();
    for (auto it = m_loaded.begin(); it != m_loaded.end();) {
        if (range.contains(it->first)) {
            placeCell(it->first, *it->second);
            ++it;
        } else {
            enqueueForReuse(it->second);
            it = m_loaded.erase(it);
        }
    }
    const auto delegate = m_delegate.lock();
    for (std::size_t index = range.location; index < range.end() && delegate; ++index) {
        if (m_loaded.count(index))
            continue;
        auto controller = dequeueController();
        if (!controller)
            break;
        m_loaded.emplace(index, controller);
        placeCell(index, *controller);
        delegate->collectionViewWillShowViewController(*this, *controller, m_items[index], index);
        if (QWidget* view = controller->view())
            view->show();
    }
    // The pool keeps at most one row.
    const std::size_t poolLimit = maxItemsPerRow();
    if (m_reusePool.size() > poolLimit)
        m_reusePool.resize(poolLimit);
    m_tiling = false;
    didLayOutCells();
}

void CollectionView::didLayOutCells()
{
}

// ---- events

void CollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateCellSize();
    updateScrollBars();
    tile();
}

void CollectionView::scrollContentsBy(int, int)
{
    tile();
}

} // namespace platform
