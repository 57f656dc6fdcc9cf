// The collection view under the duplicate browser: which cells have a
// controller while a long grid scrolls (at most the visible cells plus one
// row of spares), what reloads keep, and its layout answers checked against
// the grid arithmetic of VLCollectionViewAdditions over the same frames.

#include "Varnel/Source/Catalogue/VLCollectionViewAdditions.h"

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ViewController.h"

#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using platform::CollectionView;
using platform::Value;
using platform::ValueArray;

namespace collectionviewtest {

// Cells of a set size; counts the controllers it made and what it was told.
class GridDelegate : public platform::CollectionViewDelegate
{
public:
    QSizeF size{200, 150};
    std::size_t made = 0;
    std::size_t shown = 0;

    QSizeF collectionViewCellSize(CollectionView&) override { return size; }
    std::shared_ptr<platform::ViewController> collectionViewNewReusableViewController(CollectionView&) override
    {
        ++made;
        return std::make_shared<platform::ViewController>();
    }
    void collectionViewWillShowViewController(CollectionView&, platform::ViewController& controller,
                                              const Value& item, std::size_t) override
    {
        ++shown;
        controller.setRepresentedObject(item);
    }
};

ValueArray numbers(std::size_t count)
{
    ValueArray items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        items.emplace_back(std::int64_t(i));
    return items;
}

// Every loaded controller shows its own item, in a cell at the item's place.
void expectCellsMatchItems(CollectionView& view)
{
    const platform::Range visible = view.visibleRange();
    EXPECT_EQ(view.indexesOfLoadedViewControllers().count(), visible.length);
    for (std::size_t index = visible.location; index < visible.end(); ++index) {
        const auto controller = view.viewControllerForItemAtIndex(index);
        ASSERT_TRUE(controller) << index;
        EXPECT_EQ(controller->representedObject().toInt64(), std::int64_t(index));
        const QRectF expected = view.rectOfItemAtIndex(index).translated(-view.horizontalScrollBar()->value(),
                                                                         -view.verticalScrollBar()->value());
        EXPECT_EQ(controller->view()->geometry().topLeft(), expected.topLeft().toPoint()) << index;
    }
}

} // namespace collectionviewtest

using namespace collectionviewtest;

TEST(CollectionView, scrollingTenThousandItemsKeepsOnlyTheVisibleCellsAndOneSpareRow)
{
    auto delegate = std::make_shared<GridDelegate>();
    CollectionView view;
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.resize(1000, 620);
    view.setDelegate(delegate);
    view.show();
    view.reloadWithItems(numbers(10000), true);
    const std::size_t perRow = view.maxItemsPerRow();
    ASSERT_GE(perRow, 4u);
    EXPECT_EQ(view.numberOfRows(), (10000 + perRow - 1) / perRow);

    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    std::size_t mostVisible = 0;
    // Down by small steps, then by pages, then back to the top at a jump.
    std::vector<int> positions;
    for (int y = 0; y < 4000; y += 37)
        positions.push_back(y);
    for (int y = 4000; y <= bar->maximum(); y += bar->pageStep())
        positions.push_back(y);
    positions.push_back(bar->maximum());
    positions.push_back(0);
    for (const int y : positions) {
        bar->setValue(y);
        const platform::Range visible = view.visibleRange();
        mostVisible = std::max(mostVisible, visible.length);
        ASSERT_LE(view.liveViewControllerCount(), visible.length + perRow) << "at " << y;
        expectCellsMatchItems(view);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ(view.visibleRange().location, 0u);
    EXPECT_LE(delegate->made, mostVisible + perRow) << "controllers are reused, not made per item";
}

TEST(CollectionView, reloadsKeepOrDropTheirControllers)
{
    auto delegate = std::make_shared<GridDelegate>();
    CollectionView view;
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1000, 600);
    view.setDelegate(delegate);
    view.show();
    view.reloadWithItems(numbers(40), true);
    const std::size_t firstMade = delegate->made;
    ASSERT_GT(firstMade, 0u);
    std::map<std::size_t, std::shared_ptr<platform::ViewController>> before;
    view.indexesOfLoadedViewControllers().forEach([&](std::size_t index) {
        before[index] = view.viewControllerForItemAtIndex(index);
        return true;
    });

    // A soft reload after the cells grew: the items still visible keep their
    // controllers, which are not configured again, and the completion runs.
    const std::size_t shownBefore = delegate->shown;
    delegate->size = QSizeF(250, 180);
    bool completed = false;
    view.softReloadWithCompletion([&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(view.maxItemsPerRow(), 4u);
    std::size_t newlyLoaded = 0;
    view.indexesOfLoadedViewControllers().forEach([&](std::size_t index) {
        if (before.count(index))
            EXPECT_EQ(view.viewControllerForItemAtIndex(index), before[index]) << index;
        else
            ++newlyLoaded;
        return true;
    });
    EXPECT_EQ(delegate->shown - shownBefore, newlyLoaded) << "only cells that were not loaded are configured";
    expectCellsMatchItems(view);

    // A reload that keeps the caches makes no controller; one that empties them makes them all anew.
    const std::size_t made = delegate->made;
    view.reloadWithItems(numbers(30), false);
    EXPECT_EQ(delegate->made, made);
    expectCellsMatchItems(view);
    view.reloadWithItems(numbers(30), true);
    EXPECT_EQ(delegate->made, made + view.indexesOfLoadedViewControllers().count());
    expectCellsMatchItems(view);

    // No items: nothing loaded, no rows.
    view.reloadWithItems({}, true);
    EXPECT_EQ(view.indexesOfLoadedViewControllers().count(), 0u);
    EXPECT_EQ(view.numberOfRows(), 0u);
    EXPECT_TRUE(view.rectOfItemAtIndex(0).isEmpty());
    EXPECT_EQ(view.rowForItemAtIndex(0), platform::NotFound);
}

TEST(CollectionView, layoutAnswersAgreeWithTheGridArithmeticOverTheSameFrames)
{
    const struct
    {
        const char* why;
        int width;        // viewport width
        double columns;   // cells of width / columns (fractions included)
        std::size_t count;
    } rows[] = {
        {"three columns of a third each", 1000, 3, 7},
        {"five columns, a full last row", 1000, 5, 10},
        {"one column", 640, 1, 3},
        {"an odd width in seven", 997, 7, 50},
        {"fewer items than a row", 1000, 4, 2},
        {"one item", 800, 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        auto delegate = std::make_shared<GridDelegate>();
        CollectionView view;
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(row.width, 500);
        delegate->size = QSizeF(row.width / row.columns, 120);
        view.setDelegate(delegate);
        view.show();
        view.reloadWithItems(numbers(row.count), true);

        std::vector<std::int64_t> keys(row.count);
        std::vector<VLGridItem> frames;
        for (std::size_t i = 0; i < row.count; ++i)
            frames.push_back({&keys[i], view.rectOfItemAtIndex(i)});
        EXPECT_EQ(view.maxItemsPerRow(), std::size_t(row.columns));
        EXPECT_EQ(numberOfColumns(frames), std::min(view.maxItemsPerRow(), row.count));
        EXPECT_EQ(numberOfRows(frames), view.numberOfRows());
        for (std::size_t i = 0; i < row.count; ++i) {
            std::size_t gridRow = 0, gridColumn = 0;
            getRow(frames, &gridRow, &gridColumn, &keys[i]);
            EXPECT_EQ(view.rowForItemAtIndex(i), gridRow) << i;
            EXPECT_EQ(view.columnForItemAtIndex(i), gridColumn) << i;
            EXPECT_EQ(itemAtRow(frames, gridRow, gridColumn), &keys[i]) << i;
        }
    }
}

TEST(CollectionView, scrollingARectIntoViewShowsItsItem)
{
    auto delegate = std::make_shared<GridDelegate>();
    CollectionView view;
    view.resize(1000, 600);
    view.setDelegate(delegate);
    view.show();
    view.reloadWithItems(numbers(500), true);
    for (const std::size_t index : {std::size_t(437), std::size_t(3), std::size_t(499), std::size_t(250)}) {
        view.scrollRectToVisible(view.rectOfItemAtIndex(index));
        EXPECT_TRUE(view.visibleRange().contains(index)) << index;
        EXPECT_TRUE(view.visibleRect().contains(view.rectOfItemAtIndex(index))) << index;
        EXPECT_TRUE(view.viewControllerForItemAtIndex(index)) << index;
    }
}
