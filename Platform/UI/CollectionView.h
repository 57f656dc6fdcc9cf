#pragma once

// A scrolling grid of equal cells, one view controller's view per loaded
// item, laid out left to right, then top to bottom. The delegate answers the
// cell size, makes the reusable controllers and hears when a controller is
// about to show an item, where it configures it.
//
// Only the cells that intersect the visible area have a controller; a
// controller whose cell scrolls out goes to a reuse pool of at most one row,
// and the next cell to show takes it from there. A reload that empties the
// caches lets every controller go; one that does not keeps them for reuse.
// A soft reload lays the cells out anew (after a change of the cell size)
// and keeps the controllers of the items that stay visible.
//
// Layout: items per row = floor(viewport width / cell width), at least 1;
// item i sits at column i mod per-row, row i div per-row, at (column × cell
// width, row × cell height) in content coordinates (top-left origin).
//
// Main thread.

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtWidgets/QAbstractScrollArea>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {

class CollectionView;
class ViewController;

class CollectionViewDelegate
{
public:
    virtual ~CollectionViewDelegate();
    // The size of every cell.
    virtual QSizeF collectionViewCellSize(CollectionView& view) = 0;
    // A new controller for the reuse pool; its view becomes a cell.
    virtual std::shared_ptr<ViewController> collectionViewNewReusableViewController(CollectionView& view) = 0;
    // The controller is about to show the item at the index (new or reused).
    virtual void collectionViewWillShowViewController(CollectionView& view, ViewController& controller,
                                                      const Value& item, std::size_t index) = 0;
};

class CollectionView : public QAbstractScrollArea
{
public:
    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    // Not owned.
    std::shared_ptr<CollectionViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<CollectionViewDelegate>& delegate);

    const ValueArray& items() const { return m_items; }
    // Shows `items`; with `emptyCaches` every controller goes, otherwise the
    // loaded ones are kept for reuse. Every shown cell is configured anew.
    void reloadWithItems(const ValueArray& items, bool emptyCaches);
    // Lays the cells out again with the delegate's current cell size, keeping
    // the controllers of the items still visible, then runs `completion`.
    void softReloadWithCompletion(const std::function<void()>& completion);

    // The items whose cells intersect the visible area.
    Range visibleRange() const;
    IndexSet indexesOfLoadedViewControllers() const;
    std::shared_ptr<ViewController> viewControllerForItemAtIndex(std::size_t index) const;
    // The loaded controllers, by ascending item index.
    std::vector<std::shared_ptr<ViewController>> visibleViewControllers() const;
    // Controllers alive in the view: the loaded ones and the reuse pool.
    std::size_t liveViewControllerCount() const;

    // ---- layout
    QSizeF cellSize() const { return m_cellSize; }
    std::size_t maxItemsPerRow() const;
    std::size_t numberOfRows() const;
    // platform::NotFound beyond the last item.
    std::size_t rowForItemAtIndex(std::size_t index) const;
    std::size_t columnForItemAtIndex(std::size_t index) const;
    // The item's cell in content coordinates; empty beyond the last item.
    QRectF rectOfItemAtIndex(std::size_t index) const;
    // The visible part of the content.
    QRectF visibleRect() const;
    // Scrolls as little as needed to show `rect` (content coordinates).
    void scrollRectToVisible(const QRectF& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // After the visible cells were loaded and placed; does nothing.
    virtual void didLayOutCells();

private:
    void updateCellSize();
    void updateScrollBars();
    // Loads, reuses and places the cells of the visible range.
    void tile();
    void enqueueForReuse(const std::shared_ptr<ViewController>& controller);
    std::shared_ptr<ViewController> dequeueController();
    void placeCell(std::size_t index, ViewController& controller);

    std::weak_ptr<CollectionViewDelegate> m_delegate;
    ValueArray m_items;
    QSizeF m_cellSize;
    std::map<std::size_t, std::shared_ptr<ViewController>> m_loaded;
    std::vector<std::shared_ptr<ViewController>> m_reusePool;
    bool m_tiling = false;
};

} // namespace platform
