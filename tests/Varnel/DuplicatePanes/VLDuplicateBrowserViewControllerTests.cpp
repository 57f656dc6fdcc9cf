// The duplicate browser pane over groups of photos of an iPhoto 9.4.3
// fixture library, offscreen: its geometry (the worked example, preferred
// photo counts, minimum size), cell borders, arrow keys through the key
// bindings, status line and messages, filters, magnify, the Show menu, and
// the changes of actions by keys with undo, the delegate's refusals, menus,
// the preview panel and a screenshot of a grid of seven groups.

#include "Varnel/DuplicatePanes/GroupViewTestSupport.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewControllerDelegate.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupCellView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupScroller.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupViewController.h"

#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRUndoManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/UI/Beep.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/PreviewPanel.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <gtest/gtest.h>

using namespace groupviewtest;
using IndexPath = VLDuplicateBrowserViewController::IndexPath;

namespace duplicatebrowsertest {

// A host that refuses marks with an error, and everything without a photo.
class RefusingHost : public VLDuplicateBrowserViewControllerDelegate
{
public:
    int asked = 0;
    bool duplicateBrowserViewController(VLDuplicateBrowserViewController&, const platform::Class& actionClass, VLPhoto*,
                                        const std::shared_ptr<VLDuplicateGroup>&, platform::ErrorPtr* error) override
    {
        ++asked;
        if (!actionClass.isSubclassOf(VLMarkPhotoDuplicateAction::staticClass()))
            return true;
        if (error)
            *error = platform::Error::create(QStringLiteral("com.quillfen.Varnel"), 1504,
                                             {{platform::LocalizedDescriptionKey,
                                               platform::Value(QStringLiteral("A duplicate cannot be chosen in a transfer."))}});
        return false;
    }
};

class RecordingBrowser : public VLDuplicateBrowserViewController
{
public:
    using VLDuplicateBrowserViewController::VLDuplicateBrowserViewController;
    QStringList revealed;

protected:
    void revealFileInFileViewer(const QString& path) override { revealed << path; }
};

class DuplicateBrowserTest : public GroupViewTest
{
protected:
    void SetUp() override
    {
        GroupViewTest::SetUp();
        std::vector<QColor> colours;
        for (int i = 0; i < 14; ++i)
            colours.push_back(QColor::fromHsv(i * 25 % 360, 160, 200));
        alpha = loadCameraLibrary(QStringLiteral("Ashford"), colours);
        platform::setBeepMuted(true);
    }

    // Groups of the given sizes over Ashford's photos (taken in turn, again
    // from the first when they run out), named "Group 1", "Group 2", ...
    std::shared_ptr<VLDuplicateAnalysis> analysisOfSizes(const std::vector<int>& sizes)
    {
        VLDuplicateAnalysis::GroupList groups;
        int next = 0;
        for (std::size_t g = 0; g < sizes.size(); ++g) {
            std::vector<VLPhoto*> photos;
            for (int i = 0; i < sizes[g]; ++i, ++next)
                photos.push_back(photo(alpha, next % 14 + 1));
            auto group = groupOf(photos);
            group->setName(QStringLiteral("Group %1").arg(g + 1));
            groups.push_back(group);
        }
        auto analysis = std::make_shared<VLDuplicateAnalysis>();
        analysis->setDuplicateGroups(groups);
        return analysis;
    }

    // The pane shown with a grid of width W, over the analysis.
    template <class Pane = VLDuplicateBrowserViewController>
    std::shared_ptr<Pane> paneOver(const std::shared_ptr<VLDuplicateAnalysis>& analysis, int width = 1000, int height = 860)
    {
        auto pane = std::make_shared<Pane>(nullptr);
        QWidget* view = pane->view();
        VLDuplicateBrowserView* grid = pane->duplicateBrowserView();
        const int bar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid->verticalScrollBar());
        view->resize(width + bar, height);
        view->show();
        EXPECT_EQ(grid->viewport()->width(), width);
        pane->setRepresentedObject(platform::Value(analysis));
        return pane;
    }

    static std::optional<IndexPath> path(std::size_t g, std::size_t p) { return IndexPath{g, p}; }

    std::shared_ptr<VLArchive> alpha;
};

// Lets the event loop turn once, closing the undo group of the key press.
void settle()
{
    bool turned = false;
    platform::MainQueue::async([&] { turned = true; });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return turned; }, std::chrono::seconds(10)));
}

QString describe(const std::optional<IndexPath>& path)
{
    if (!path)
        return QStringLiteral("none");
    QStringList parts;
    for (const std::size_t index : *path)
        parts << (index == platform::NotFound ? QStringLiteral("NotFound") : QString::number(index));
    return parts.join(QLatin1Char(','));
}

} // namespace duplicatebrowsertest

using namespace duplicatebrowsertest;

// ---- geometry

TEST_F(DuplicateBrowserTest, theWorkedExampleGivesColumnsCellWidthsAndHeights)
{
    const double s = VLDuplicateGroupScroller::smallScrollerWidth();
    const auto pane = paneOver(analysisOfSizes({2, 2, 2}));
    ASSERT_EQ(pane->preferredNumPhotosPerGroup(), 2u);
    EXPECT_EQ(pane->minCellWidth(), 200);
    EXPECT_EQ(pane->maxNumberOfColumns(), 5u);
    const struct
    {
        float zoom;
        unsigned columns;
        double cellWidth, photoWidth, cellHeight;
    } rows[] = {
        {0.5f, 3, 1000.0 / 3, 156, 256 + s},
        {0.0f, 5, 200, 90, 190 + s},
        {1.0f, 1, 1000, 490, 590 + s},
    };
    for (const auto& row : rows) {
        pane->setZoomValue(row.zoom);
        EXPECT_EQ(pane->numberOfColumns(), row.columns) << row.zoom;
        EXPECT_DOUBLE_EQ(pane->currentCellWidth(), row.cellWidth) << row.zoom;
        EXPECT_EQ(VLDuplicateGroupViewController::photoWidthForCellWidth(row.cellWidth, 2), row.photoWidth) << row.zoom;
        const QSizeF cell = pane->collectionViewCellSize(*pane->duplicateBrowserView());
        EXPECT_DOUBLE_EQ(cell.height(), row.cellHeight) << row.zoom;
        EXPECT_EQ(pane->duplicateBrowserView()->maxItemsPerRow(), row.columns) << row.zoom;
        // Every loaded cell was resized for the zoom.
        const auto first = std::static_pointer_cast<VLDuplicateGroupViewController>(
            pane->duplicateBrowserView()->viewControllerForItemAtIndex(0));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->duplicateGroupView()->width(), int(2 * row.photoWidth)) << row.zoom;
    }
    EXPECT_EQ(pane->minimumSize(), QSizeF(200, 190 + s));
}

TEST_F(DuplicateBrowserTest, thePreferredPhotoCountIsTheMostCommonGroupSizeUpToFive)
{
    const double s = VLDuplicateGroupScroller::smallScrollerWidth();
    const struct
    {
        const char* why;
        std::vector<int> sizes;
        unsigned preferred;
    } rows[] = {
        {"three threes beat two twos", {2, 2, 3, 3, 3}, 3},
        {"all of seven photos", {7, 7, 7, 7, 7, 7, 7}, 5},
        {"no groups", {}, 2},
        {"one group of four", {4}, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const auto pane = paneOver(analysisOfSizes(row.sizes));
        EXPECT_EQ(pane->preferredNumPhotosPerGroup(), row.preferred);
        EXPECT_EQ(pane->minimumSize(), QSizeF(90 * row.preferred + 20,
                                              VLDuplicateBrowserViewController::cellHeightForCellWidth(90 * row.preferred + 20, row.preferred)));
    }
    // No groups: (200, 190 + s), and the plural status with 0.
    const auto empty = paneOver(analysisOfSizes({}));
    EXPECT_EQ(empty->minimumSize(), QSizeF(200, 190 + s));
    EXPECT_EQ(empty->statusMessage(), QStringLiteral("0 duplicate groups"));
}

TEST_F(DuplicateBrowserTest, aGridNarrowerThanOneCellStillHasOneColumn)
{
    const auto pane = paneOver(analysisOfSizes({2, 2}), 150, 600);
    EXPECT_EQ(pane->maxNumberOfColumns(), 1u);
    EXPECT_EQ(pane->numberOfColumns(), 1u);
    EXPECT_DOUBLE_EQ(pane->currentCellWidth(), 150);
    // Before any analysis the count is taken as 2.
    auto bare = std::make_shared<VLDuplicateBrowserViewController>(nullptr);
    bare->view()->resize(600, 400);
    EXPECT_EQ(bare->preferredNumPhotosPerGroup(), 0u);
    EXPECT_EQ(bare->minCellWidth(), 200);
}

TEST_F(DuplicateBrowserTest, cellBordersFollowRowsAndColumns)
{
    using E = VLDuplicateGroupCellView::Edge;
    const struct
    {
        const char* why;
        std::size_t groups;
        std::vector<unsigned> masks;
    } rows[] = {
        {"seven groups in three columns",
         7,
         {E::Top | E::Right, E::Top | E::Right, E::Top, E::Top | E::Right | E::Bottom, E::Top | E::Right | E::Bottom,
          E::Top | E::Bottom, E::Right | E::Bottom}},
        {"one row", 3, {E::Right, E::Right, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const auto pane = paneOver(analysisOfSizes(std::vector<int>(row.groups, 2)));
        ASSERT_EQ(pane->numberOfColumns(), 3u);
        for (std::size_t i = 0; i < row.groups; ++i) {
            const auto cell = std::static_pointer_cast<VLDuplicateGroupViewController>(
                pane->duplicateBrowserView()->viewControllerForItemAtIndex(i));
            ASSERT_TRUE(cell) << i;
            EXPECT_EQ(cell->cellView()->borderMask(), row.masks[i]) << i;
        }
    }
}

// ---- selection and keys

TEST_F(DuplicateBrowserTest, arrowKeysMoveTheSelectionThroughTheKeyBindings)
{
    // Seven groups in three columns; group 4 (index 3) has 2 photos.
    const auto pane = paneOver(analysisOfSizes({4, 3, 3, 2, 4, 3, 2}));
    pane->setZoomValue(0.0f);
    ASSERT_EQ(pane->numberOfColumns(), 3u);
    VLDuplicateBrowserView* grid = pane->duplicateBrowserView();
    const struct
    {
        const char* why;
        std::optional<IndexPath> from;
        Qt::Key key;
        std::optional<IndexPath> to;
    } rows[] = {
        {"right with nothing selected", std::nullopt, Qt::Key_Right, IndexPath{0, 0}},
        {"right within a group", IndexPath{0, 1}, Qt::Key_Right, IndexPath{0, 2}},
        {"right from a group's last photo", IndexPath{0, 3}, Qt::Key_Right, IndexPath{1, 0}},
        {"right on the last photo of the last group stays", IndexPath{6, 1}, Qt::Key_Right, IndexPath{6, 1}},
        {"left with nothing selected: the last photo of the last group", std::nullopt, Qt::Key_Left, IndexPath{6, 1}},
        {"left from a group's first photo", IndexPath{1, 0}, Qt::Key_Left, IndexPath{0, 3}},
        {"left on the very first photo stays", IndexPath{0, 0}, Qt::Key_Left, IndexPath{0, 0}},
        {"down with nothing selected: the first photo of group C", std::nullopt, Qt::Key_Down, IndexPath{3, 0}},
        {"down from photo 3 into a group of 2", IndexPath{0, 3}, Qt::Key_Down, IndexPath{3, 1}},
        {"down from the last row stays", IndexPath{6, 0}, Qt::Key_Down, IndexPath{6, 0}},
        {"up in the first row stays", IndexPath{2, 1}, Qt::Key_Up, IndexPath{2, 1}},
        {"up with nothing selected stays", std::nullopt, Qt::Key_Up, std::nullopt},
        {"up from photo 3", IndexPath{4, 3}, Qt::Key_Up, IndexPath{1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        pane->setSelectedIndexPath(row.from);
        QTest::keyClick(grid, row.key);
        EXPECT_EQ(describe(pane->selectedIndexPath()), describe(row.to));
        EXPECT_EQ(pane->selectedPhoto(), pane->photoForIndexPath(row.to));
        EXPECT_EQ(pane->selectedDuplicateGroup(), pane->duplicateGroupForIndexPath(row.to));
    }
    // The selected photo is highlighted in its cell, and only there.
    pane->setSelectedIndexPath(path(4, 2));
    for (const auto& controller : grid->visibleViewControllers()) {
        const auto cell = std::static_pointer_cast<VLDuplicateGroupViewController>(controller);
        EXPECT_EQ(cell->selectedPhoto(), cell->duplicateGroup() == pane->selectedDuplicateGroup() ? pane->selectedPhoto() : nullptr);
    }
    EXPECT_EQ(pane->selectedItems().size(), 1u);
}

TEST_F(DuplicateBrowserTest, badSelectionPathsSelectNothingVisibleOrAreRefused)
{
    const auto pane = paneOver(analysisOfSizes({2, 2}));
    pane->setSelectedIndexPath(path(9, 0));
    EXPECT_EQ(pane->selectedPhoto(), nullptr);
    EXPECT_EQ(pane->selectedDuplicateGroup(), nullptr);
    pane->setSelectedIndexPath(path(1, 7));
    EXPECT_EQ(pane->selectedPhoto(), nullptr);
    EXPECT_NE(pane->selectedDuplicateGroup(), nullptr);
    try {
        pane->setSelectedIndexPath(IndexPath{1});
        ADD_FAILURE() << "a path of one index is refused";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("VLDuplicateBrowserViewController tried to set selected index path of length 1"));
    }
}

// ---- filter, status, message

TEST_F(DuplicateBrowserTest, filtersCountInTheStatusLineAndKeepOrLoseTheSelection)
{
    const auto analysis = analysisOfSizes({2, 2, 3, 2, 2, 2, 2});
    const auto pane = paneOver(analysis);
    EXPECT_EQ(pane->statusMessage(), QStringLiteral("7 duplicate groups"));
    VLDuplicateBrowserView* grid = pane->duplicateBrowserView();
    EXPECT_TRUE(grid->message().isNull());

    pane->setSelectedIndexPath(path(2, 1));
    const auto selectedGroup = pane->selectedDuplicateGroup();
    VLPhoto* selectedPhoto = pane->selectedPhoto();
    const struct
    {
        const char* why;
        QString format;  // empty: none
        QString status;
        std::optional<IndexPath> selection;
        QString message;  // null: none
    } rows[] = {
        {"one of seven, the selected group", "name == 'Group 3'", "1 match in 7 duplicate groups", IndexPath{0, 1}, QString()},
        {"three of seven", "name IN {'Group 1', 'Group 3', 'Group 7'}", "3 matches in 7 duplicate groups", IndexPath{1, 1},
         QString()},
        {"all seven", "name BEGINSWITH 'Group'", "7 duplicate groups", IndexPath{2, 1}, QString()},
        {"none, hiding the selection", "name == 'Nothing'", "0 matches in 7 duplicate groups", std::nullopt,
         QStringLiteral("No duplicate groups match the selected filters")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        if (!pane->selectedDuplicateGroup())
            pane->selectPhoto(selectedPhoto, selectedGroup);
        pane->setFilterPredicate(platform::predicateWithFormat(row.format));
        EXPECT_EQ(pane->statusMessage(), row.status);
        if (row.selection) {
            EXPECT_EQ(describe(pane->selectedIndexPath()), describe(row.selection));
            EXPECT_EQ(pane->selectedDuplicateGroup(), selectedGroup);
            EXPECT_EQ(pane->selectedPhoto(), selectedPhoto);
        } else {
            EXPECT_EQ(pane->selectedPhoto(), nullptr);
            EXPECT_EQ(pane->selectedDuplicateGroup(), nullptr);
        }
        EXPECT_EQ(grid->message(), row.message);
    }

    // The very same predicate object does nothing; an equal one reloads.
    const auto predicate = platform::predicateWithFormat(QStringLiteral("name == 'Group 3'"));
    pane->setFilterPredicate(predicate);
    grid->setMessage(QStringLiteral("marker"));
    pane->setFilterPredicate(predicate);
    EXPECT_EQ(grid->message(), QStringLiteral("marker")) << "nothing happened";
    pane->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("name == 'Group 3'")));
    EXPECT_TRUE(grid->message().isNull()) << "an equal predicate is handled";

    // One group, no filter; an analysis without groups once a filter is set.
    const auto one = paneOver(analysisOfSizes({2}));
    EXPECT_EQ(one->statusMessage(), QStringLiteral("1 duplicate group"));
    const auto none = paneOver(analysisOfSizes({}));
    EXPECT_TRUE(none->duplicateBrowserView()->message().isNull()) << "set only by a filter";
    none->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("name == 'x'")));
    EXPECT_EQ(none->duplicateBrowserView()->message(), QStringLiteral("No duplicate groups found"));
}

TEST_F(DuplicateBrowserTest, magnifyingFollowsThePinchAndStopsAtTheEnds)
{
    const auto pane = paneOver(analysisOfSizes({2, 2}));
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10), QPointF(10, 10),
                                  QPointF(10, 10), value, QPointF());
        return pane->handleNativeGesture(event);
    };
    const struct
    {
        float start;
        std::vector<double> steps;
        float end;
    } rows[] = {
        {0.5f, {0.1, 0.2}, 0.8f},
        {0.5f, {0.3, 0.4}, 1.0f},
        {0.2f, {-0.5}, 0.0f},
        {0.0f, {-0.2, 0.5}, 0.3f},  // from the start value, not from the clamped one
    };
    for (const auto& row : rows) {
        pane->setZoomValue(row.start);
        EXPECT_TRUE(pinch(Qt::BeginNativeGesture, 0));
        for (const double step : row.steps)
            EXPECT_TRUE(pinch(Qt::ZoomNativeGesture, step));
        EXPECT_TRUE(pinch(Qt::EndNativeGesture, 0));
        EXPECT_NEAR(pane->zoomValue(), row.end, 1e-6) << row.start;
    }
}

TEST_F(DuplicateBrowserTest, theShowMenuOffersNoneAndTheSubtitleKeys)
{
    const auto pane = paneOver(analysisOfSizes({2, 2}));
    QMenu menu;
    menu.addAction(QStringLiteral("stale"));
    EXPECT_TRUE(pane->buildShowMenu(menu));
    const QList<QAction*> items = menu.actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("None"));
    EXPECT_TRUE(items[1]->isSeparator());
    QStringList keys;
    for (qsizetype i = 2; i < items.size(); ++i) {
        const auto& item = platform::UserInterfaceItem::of(items[i]);
        EXPECT_EQ(item.action(), QStringLiteral("changeSubtitle:"));
        keys << item.representedObject().toString();
    }
    EXPECT_EQ(keys.first(), QStringLiteral("name"));
    EXPECT_TRUE(platform::UserInterfaceItem::of(items[0]).representedObject().isNone());

    pane->setSubtitleKey(QStringLiteral("name"));
    for (const auto& controller : pane->duplicateBrowserView()->visibleViewControllers())
        EXPECT_EQ(std::static_pointer_cast<VLDuplicateGroupViewController>(controller)->duplicateGroupView()->subtitleKey(),
                  QStringLiteral("name"));
}

// ---- actions and keys

TEST_F(DuplicateBrowserTest, theTKeyTogglesTheTrashWithUndoAndRedo)
{
    const auto analysis = analysisOfSizes({2, 3});
    const auto pane = paneOver(analysis);
    auto undo = std::make_shared<ZRUndoManager>();
    pane->setUndoManager(undo);
    VLDuplicateBrowserView* grid = pane->duplicateBrowserView();
    const std::size_t beeps = platform::beepCount();

    // Nothing selected: nothing happens, the item is disabled, Delete beeps.
    QTest::keyClick(grid, Qt::Key_T);
    EXPECT_FALSE(analysis->hasManualChanges());
    QAction trashItem(QStringLiteral("Move to Trash"));
    auto& item = platform::UserInterfaceItem::of(&trashItem);
    item.setAction(QStringLiteral("moveToTrash:"));
    EXPECT_FALSE(pane->validateMenuItem(&item));
    QTest::keyClick(grid, Qt::Key_Backspace);
    EXPECT_EQ(platform::beepCount(), beeps + 1);

    pane->setSelectedIndexPath(path(1, 2));
    const auto group = pane->selectedDuplicateGroup();
    VLPhoto* photo = pane->selectedPhoto();
    const auto trashed = [&] { return group->duplicateActionOfClass(VLTrashAction::staticClass(), photo) != nullptr; };
    EXPECT_TRUE(pane->validateMenuItem(&item));
    EXPECT_FALSE(item.state());

    QTest::keyClick(grid, Qt::Key_T);
    settle();
    EXPECT_TRUE(trashed());
    EXPECT_TRUE(analysis->hasManualChanges());
    EXPECT_TRUE(pane->validateMenuItem(&item));
    EXPECT_TRUE(item.state()) << "the item shows the action";
    // The badge is drawn on that photo.
    const auto cell = pane->selectedDuplicateGroupViewController();
    ASSERT_TRUE(cell);
    EXPECT_EQ(group->duplicateActionsForPhoto(photo).size(), 1u);

    analysis->setHasManualChanges(false);
    QTest::keyClick(grid, Qt::Key_T);
    settle();
    EXPECT_FALSE(trashed());
    EXPECT_TRUE(analysis->hasManualChanges()) << "a removal by hand counts as a change";

    undo->undo();
    EXPECT_TRUE(trashed()) << "undoing the removal";
    undo->undo();
    EXPECT_FALSE(trashed()) << "undoing the addition";
    undo->redo();
    EXPECT_TRUE(trashed());
    undo->redo();
    EXPECT_FALSE(trashed());
}

TEST_F(DuplicateBrowserTest, returnMovesTheMarkAndDeleteKeepsOnlyTheMark)
{
    const auto analysis = analysisOfSizes({3});
    const auto pane = paneOver(analysis);
    pane->setUndoManager(std::make_shared<ZRUndoManager>());
    VLDuplicateBrowserView* grid = pane->duplicateBrowserView();
    const auto group = analysis->duplicateGroups().front();
    const std::vector<VLPhoto*> photos = group->orderedPhotos();
    const auto marked = [&] {
        QStringList names;
        for (const auto& action : group->duplicateActions()) {
            if (action->isKindOfClass(VLMarkPhotoDuplicateAction::staticClass()))
                names << action->photo()->name();
        }
        return names;
    };
    group->addDuplicateAction(std::make_shared<VLMarkPhotoDuplicateAction>(), photos[0]);

    pane->setSelectedIndexPath(path(0, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(marked(), QStringList{photos[1]->name()}) << "A loses its mark, B gets one";
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(marked(), QStringList{photos[1]->name()}) << "B stays marked";

    // Delete on a photo with trash, keyword and mark leaves the mark.
    QTest::keyClick(grid, Qt::Key_T);
    QTest::keyClick(grid, Qt::Key_K);
    EXPECT_EQ(group->duplicateActionsForPhoto(photos[1]).size(), 3u);
    QAction clear(QStringLiteral("Clear"));
    auto& item = platform::UserInterfaceItem::of(&clear);
    item.setAction(QStringLiteral("deleteBackward:"));
    EXPECT_TRUE(pane->validateMenuItem(&item));
    QTest::keyClick(grid, Qt::Key_Backspace);
    ASSERT_EQ(group->duplicateActionsForPhoto(photos[1]).size(), 1u);
    EXPECT_TRUE(group->duplicateActionsForPhoto(photos[1]).front()->isKindOfClass(VLMarkPhotoDuplicateAction::staticClass()));
    EXPECT_FALSE(pane->validateMenuItem(&item)) << "only a mark";
    pane->setSelectedIndexPath(path(0, 2));
    EXPECT_FALSE(pane->validateMenuItem(&item)) << "no action";
}

TEST_F(DuplicateBrowserTest, aHostThatRefusesTheMarkShowsItsErrorAndNothingChanges)
{
    platform::ModalTestHook hook;
    const auto analysis = analysisOfSizes({2});
    const auto pane = paneOver(analysis);
    auto host = std::make_shared<RefusingHost>();
    pane->setDelegate(host);
    pane->setSelectedIndexPath(path(0, 0));
    QTest::keyClick(pane->duplicateBrowserView(), Qt::Key_Return);
    EXPECT_TRUE(analysis->duplicateGroups().front()->duplicateActions().empty());
    EXPECT_FALSE(analysis->hasManualChanges());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(hook.records().front().messageText.contains(QStringLiteral("cannot be chosen")))
        << hook.records().front().messageText.toStdString();
    // The other actions are allowed.
    QTest::keyClick(pane->duplicateBrowserView(), Qt::Key_F);
    EXPECT_EQ(analysis->duplicateGroups().front()->duplicateActions().size(), 1u);
}

TEST_F(DuplicateBrowserTest, anUndoAfterTheActionWasGoneChangesNothing)
{
    const auto analysis = analysisOfSizes({2});
    const auto pane = paneOver(analysis);
    auto undo = std::make_shared<ZRUndoManager>();
    pane->setUndoManager(undo);
    pane->setSelectedIndexPath(path(0, 0));
    QTest::keyClick(pane->duplicateBrowserView(), Qt::Key_H);
    settle();
    const auto group = analysis->duplicateGroups().front();
    ASSERT_EQ(group->duplicateActions().size(), 1u);
    // The analysis's actions are replaced behind the pane's back.
    group->setDuplicateActions({});
    analysis->setHasManualChanges(false);
    undo->undo();
    EXPECT_TRUE(group->duplicateActions().empty());
    EXPECT_FALSE(analysis->hasManualChanges());
}

TEST_F(DuplicateBrowserTest, anUndoAfterTheAnalysisWasReplacedChangesNothing)
{
    const auto first = analysisOfSizes({2});
    const auto pane = paneOver(first);
    auto undo = std::make_shared<ZRUndoManager>();
    pane->setUndoManager(undo);
    pane->setSelectedIndexPath(path(0, 1));
    QTest::keyClick(pane->duplicateBrowserView(), Qt::Key_T);
    settle();
    const auto oldGroup = first->duplicateGroups().front();
    ASSERT_EQ(oldGroup->duplicateActions().size(), 1u);

    // The chooser hands over a new analysis of the same photos.
    const auto second = analysisOfSizes({2});
    pane->setRepresentedObject(platform::Value(second));
    undo->undo();
    EXPECT_EQ(oldGroup->duplicateActions().size(), 1u) << "the replaced analysis stays as it was";
    EXPECT_TRUE(second->duplicateGroups().front()->duplicateActions().empty());
    EXPECT_FALSE(second->hasManualChanges());
}

TEST_F(DuplicateBrowserTest, rightClicksSelectAndShowOnlyTheItemsThatApply)
{
    const auto analysis = analysisOfSizes({2, 2});
    const auto pane = paneOver<RecordingBrowser>(analysis);
    VLDuplicateBrowserView* grid = pane->duplicateBrowserView();
    const auto cell = std::static_pointer_cast<VLDuplicateGroupViewController>(grid->viewControllerForItemAtIndex(1));
    ASSERT_TRUE(cell);
    VLDuplicateGroupView* row = cell->duplicateGroupView();
    const QPoint onPhoto = vlFlippedRect(row->rectForPhotoAtIndex(1), row->height()).center().toPoint();

    QTest::mousePress(row, Qt::RightButton, {}, onPhoto);
    EXPECT_EQ(describe(pane->selectedIndexPath()), QStringLiteral("1,1"));
    ASSERT_NE(grid->shownContextMenu(), nullptr);
    QStringList items;
    for (const QAction* action : grid->shownContextMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"Keep This Photo", "-", "Move to Trash", "Assign Duplicate Keyword", "Flag", "Hide",
                                  "Add to Duplicates Album", "-", "Show File"}))
        << "Clear Actions is disabled with no action, Show Original File without an original apart from the "
           "current file: " << items.join(QLatin1Char('|')).toStdString();
    grid->shownContextMenu()->close();

    // The background: the selection goes and no menu shows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QPoint background(grid->viewport()->width() - 5, grid->viewport()->height() - 5);
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, background);
    EXPECT_EQ(pane->selectedPhoto(), nullptr);
    EXPECT_EQ(pane->selectedDuplicateGroup(), nullptr);
    EXPECT_EQ(grid->shownContextMenu(), nullptr);

    // A left click on a photo selects it.
    QTest::mouseClick(row, Qt::LeftButton, {}, onPhoto);
    EXPECT_EQ(describe(pane->selectedIndexPath()), QStringLiteral("1,1"));
}

TEST_F(DuplicateBrowserTest, showFileItemsFollowTheFilesOnDisk)
{
    const auto analysis = analysisOfSizes({2});
    const auto pane = paneOver<RecordingBrowser>(analysis);
    // The second photo's file goes before anyone looked (existence is remembered).
    VLPhoto* gone = analysis->duplicateGroups().front()->orderedPhotos()[1];
    ASSERT_TRUE(gone->image() && QFile::remove(gone->image()->path()));
    pane->setSelectedIndexPath(path(0, 0));
    VLPhoto* photo = pane->selectedPhoto();
    ASSERT_TRUE(photo && photo->image());
    const struct
    {
        const char* action;
        VLImageFile* file;  // null: the photo has none apart from its current file
    } rows[] = {
        {"showFile:", photo->image()},
        {"showOriginalFile:", photo->originalImage()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        QAction show(QStringLiteral("Show"));
        auto& item = platform::UserInterfaceItem::of(&show);
        item.setAction(QString::fromLatin1(row.action));
        EXPECT_EQ(pane->validateMenuItem(&item), row.file != nullptr);
        pane->revealed.clear();
        pane->objectClass().performSelector(*pane, QString::fromLatin1(row.action), {platform::Value()});
        EXPECT_EQ(pane->revealed, row.file ? QStringList{row.file->path()} : QStringList());
    }
    // A photo whose current file is missing: the item is disabled and nothing is revealed.
    pane->setSelectedIndexPath(path(0, 1));
    ASSERT_EQ(pane->selectedPhoto(), gone);
    QAction show(QStringLiteral("Show File"));
    auto& item = platform::UserInterfaceItem::of(&show);
    item.setAction(QStringLiteral("showFile:"));
    EXPECT_FALSE(pane->validateMenuItem(&item));
    pane->revealed.clear();
    pane->showFile(platform::Value());
    EXPECT_TRUE(pane->revealed.isEmpty());
}

TEST_F(DuplicateBrowserTest, theSpaceBarTogglesThePreviewPanel)
{
    const auto pane = paneOver(analysisOfSizes({2}));
    platform::PreviewPanel panel;
    pane->setPreviewPanel(&panel);
    pane->setSelectedIndexPath(path(0, 1));
    QTest::keyClick(pane->duplicateBrowserView(), Qt::Key_Space);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(pane->numberOfPreviewItemsInPreviewPanel(panel), 1u);
    const auto item = pane->previewPanelPreviewItemAtIndex(panel, 0);
    EXPECT_EQ(item->previewItemTitle, pane->selectedPhoto()->name());
    pane->insertSpace(platform::Value());
    EXPECT_FALSE(panel.isVisible());
}

// ---- screenshot

TEST_F(DuplicateBrowserTest, aGridOfSevenGroupsWithASelectionAndBadges)
{
    testsupport::ScreenshotLook look;
    const auto analysis = analysisOfSizes({2, 3, 2, 2, 3, 2, 2});
    const auto groups = analysis->duplicateGroups();
    groups[0]->addDuplicateAction(std::make_shared<VLTrashAction>(), groups[0]->orderedPhotos()[1]);
    groups[0]->addDuplicateAction(std::make_shared<VLMarkPhotoDuplicateAction>(), groups[0]->orderedPhotos()[0]);
    groups[1]->addDuplicateAction(std::make_shared<VLAssignKeywordAction>(), groups[1]->orderedPhotos()[2]);
    groups[1]->addDuplicateAction(std::make_shared<VLTrashAction>(), groups[1]->orderedPhotos()[2]);
    const auto pane = paneOver(analysis, 1000, 860);
    pane->setSubtitleKey(QStringLiteral("name"));
    pane->setSelectedIndexPath(path(4, 1));
    ASSERT_TRUE(cacheImages(*pane->thumbnailCache(), groups[0]->orderedPhotos()));
    std::vector<VLPhoto*> all;
    for (const auto& group : groups)
        for (VLPhoto* photo : group->orderedPhotos())
            all.push_back(photo);
    ASSERT_TRUE(cacheImages(*pane->thumbnailCache(), all));
    EXPECT_FALSE(testsupport::writeScreenshot(pane->view(), QStringLiteral("browser-seven-groups")).isEmpty());
}
