// The image browser over a small data source: its layout (columns for widths
// and zooms, group headers, collapsed groups), clamped ranges and counts,
// selection by mouse and keys, dragging out and dropping in, and thumbnails
// decoded off the main thread, the visible ones first.

#include "Platform/UI/ImageBrowserDataSource.h"
#include "Platform/UI/ImageBrowserDelegate.h"
#include "Platform/UI/ImageBrowserImageCache.h"
#include "Platform/UI/ImageBrowserView.h"

#include "Platform/Foundation/MainQueue.h"

#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QMimeData>
#include <QtGui/QAccessible>
#include <QtCore/QThread>
#include <QtGui/QDrag>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

using platform::DragOperation;
using platform::ImageBrowserGroup;
using platform::ImageBrowserItem;
using platform::ImageBrowserView;
using platform::IndexSet;

namespace {

constexpr std::size_t NotFound = ImageBrowserView::NotFound;

class BrowserTestSource : public platform::ImageBrowserDataSource
{
public:
    std::size_t count = 0;
    std::vector<ImageBrowserGroup> groups;
    std::vector<QString> paths;  // a path per item when set; else the items are pictures in memory
    std::vector<QString> titles;  // a title per item when set; else "Photo <index>"
    std::vector<QString> subtitles;
    std::size_t highestAsked = 0;
    std::size_t asked = 0;
    std::size_t itemsThatExist = std::numeric_limits<std::size_t>::max();
    std::size_t written = 0;  // what writing answers; 0: as many as asked for

    std::size_t numberOfItemsInImageBrowser(ImageBrowserView&) override { return count; }
    std::shared_ptr<const ImageBrowserItem> imageBrowserItemAtIndex(ImageBrowserView&, std::size_t index) override
    {
        ++asked;
        highestAsked = std::max(highestAsked, index);
        if (index >= itemsThatExist)
            return nullptr;
        auto item = std::make_shared<ImageBrowserItem>();
        item->uid = QStringLiteral("item-%1").arg(index);
        item->version = 1;
        item->title = index < titles.size() ? titles[index] : QStringLiteral("Photo %1").arg(index);
        if (index < subtitles.size())
            item->subtitle = subtitles[index];
        if (index < paths.size()) {
            item->path = paths[index];
        } else {
            item->representationType = ImageBrowserItem::RepresentationType::Image;
            item->image = QImage(40, 30, QImage::Format_RGB32);
            item->image.fill(QColor::fromHsv(int(index * 37 % 360), 200, 200));
        }
        return item;
    }
    std::size_t numberOfGroupsInImageBrowser(ImageBrowserView&) override { return groups.size(); }
    ImageBrowserGroup imageBrowserGroupAtIndex(ImageBrowserView&, std::size_t index) override
    {
        return groups.at(index);
    }
    std::size_t imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView&, const IndexSet& indexes,
                                                            QMimeData& pasteboard) override
    {
        pasteboard.setText(indexes.description());
        return written ? written : indexes.count();
    }
};

ImageBrowserGroup browserTestGroup(std::size_t location, std::size_t length, const char* title)
{
    ImageBrowserGroup group;
    group.location = location;
    group.length = length;
    group.title = QString::fromLatin1(title);
    return group;
}

// A view of a fixed width without a scroll bar, cells without titles (60 x 60
// at zoom 0), so that every figure below follows from the layout rule alone.
struct BrowserFixture {
    std::shared_ptr<BrowserTestSource> source = std::make_shared<BrowserTestSource>();
    ImageBrowserView view;

    explicit BrowserFixture(int width = 300, int height = 400)
    {
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(width, height);
        view.setZoomValue(0.0f);
        view.setCellsStyleMask(ImageBrowserView::CellsStyleNone);
        view.show();  // lays the viewport out at the size asked for
    }
    void load() { view.setDataSource(source); }
    QImage paint()
    {
        QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        view.paintVisibleContent(painter);
        return image;
    }
    QPoint centreOf(std::size_t index)
    {
        const QRectF frame = view.itemFrameAtIndex(index);
        return (frame.center() - QPointF(0, view.visibleRect().top())).toPoint();
    }
};

} // namespace

TEST(ImageBrowserView, ColumnsFollowWidthAndZoom)
{
    // Cells are the thumbnail side + 12 wide, at least 10 apart and from the edges.
    struct Row {
        int width;
        float zoom;
        double side;
        std::size_t columns;
    } rows[] = {
        {1280, 0.0f, 48, 18},   // 1270 / 70
        {1280, 0.5f, 157, 7},   // 1270 / 179: the middle, the same factor from each end
        {1280, 1.0f, 512, 2},   // 1270 / 534
        {800, 0.25f, 87, 7},    // 790 / 109
        {400, 1.0f, 512, 1},    // narrower than one cell: still one column
        {1280, -3.0f, 48, 18},  // zoom clamped to 0
        {1280, 7.0f, 512, 2},   // and to 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " px at zoom " << row.zoom);
        BrowserFixture f(row.width);
        f.source->count = 40;
        f.load();
        f.view.setZoomValue(row.zoom);
        EXPECT_DOUBLE_EQ(f.view.cellSize(), row.side);
        EXPECT_EQ(f.view.numberOfColumns(), row.columns);
        const QRectF first = f.view.itemFrameAtIndex(0);
        const QRectF last = f.view.itemFrameAtIndex(row.columns - 1);
        const QRectF nextRow = f.view.itemFrameAtIndex(row.columns);
        EXPECT_DOUBLE_EQ(first.width(), row.side + 12);
        EXPECT_GE(first.left(), 10.0);
        if (row.columns > 1) {  // a single cell may be wider than the view
            EXPECT_LE(last.right(), row.width - 10.0 + 1e-9);
        }
        EXPECT_DOUBLE_EQ(last.top(), first.top());
        EXPECT_GT(nextRow.top(), first.bottom());
        EXPECT_DOUBLE_EQ(nextRow.left(), first.left());
    }
}

TEST(ImageBrowserView, HeadersStackAndCollapsedGroupsHideTheirItems)
{
    // 300 px: 4 columns of 60 x 60 cells, rows 70 apart; headers 30 high and
    // their first row 10 below. Group B is empty.
    struct Row {
        std::vector<std::size_t> collapsed;
        std::vector<double> headerTops;
        double contentHeight;
    } rows[] = {
        {{}, {0, 110, 140}, 330},         // A: 30 + 10 + 70; B: 30; C: 30 + 10 + 2 x 70
        {{0}, {0, 30, 60}, 250},
        {{0, 2}, {0, 30, 60}, 100},
        {{2}, {0, 110, 140}, 180},
    };
    for (const Row& row : rows) {
        BrowserFixture f;
        f.source->count = 8;
        f.source->groups = {browserTestGroup(0, 3, "A"), browserTestGroup(3, 0, "B"), browserTestGroup(3, 5, "C")};
        f.load();
        ASSERT_EQ(f.view.numberOfColumns(), 4u);
        for (const std::size_t g : row.collapsed)
            f.view.collapseGroupAtIndex(g);
        for (std::size_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(g);
            EXPECT_DOUBLE_EQ(f.view.groupHeaderFrameAtIndex(g).top(), row.headerTops[g]);
            EXPECT_DOUBLE_EQ(f.view.groupHeaderFrameAtIndex(g).height(), 30.0);
        }
        EXPECT_DOUBLE_EQ(f.view.contentSize().height(), row.contentHeight);
        const bool aCollapsed = std::find(row.collapsed.begin(), row.collapsed.end(), 0u) != row.collapsed.end();
        EXPECT_EQ(f.view.itemFrameAtIndex(2).isNull(), aCollapsed);
        if (!aCollapsed) {
            EXPECT_DOUBLE_EQ(f.view.itemFrameAtIndex(2).top(), 40.0);
        }
        const bool cCollapsed = std::find(row.collapsed.begin(), row.collapsed.end(), 2u) != row.collapsed.end();
        EXPECT_EQ(f.view.itemFrameAtIndex(7).isNull(), cCollapsed);
        if (!cCollapsed) {  // second row of C
            EXPECT_DOUBLE_EQ(f.view.itemFrameAtIndex(7).top(), row.headerTops[2] + 30 + 10 + 70);
        }
    }
}

TEST(ImageBrowserView, GroupRangesAreClampedToTheItems)
{
    BrowserFixture f;
    f.source->count = 8;
    f.source->groups = {browserTestGroup(0, 3, "A"), browserTestGroup(2, 4, "overlaps A"),
                        browserTestGroup(5, 100, "runs past the end"), browserTestGroup(20, 5, "starts past the end")};
    f.load();
    struct Row {
        std::size_t location, length;
    } expected[] = {{0, 3}, {3, 3}, {6, 2}, {8, 0}};
    ASSERT_EQ(f.view.numberOfGroups(), 4u);
    for (std::size_t g = 0; g < 4; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(f.view.groupAtIndex(g).location, expected[g].location);
        EXPECT_EQ(f.view.groupAtIndex(g).length, expected[g].length);
    }
    f.paint();
    EXPECT_LT(f.source->highestAsked, 8u);
    EXPECT_TRUE(f.view.itemFrameAtIndex(8).isNull());
}

TEST(ImageBrowserView, AsksOnlyWithinTheCountsOfTheLastReload)
{
    BrowserFixture f(300, 2000);
    f.source->count = 10;
    f.load();
    f.source->count = 20;  // grows behind the view's back
    f.paint();
    EXPECT_EQ(f.source->highestAsked, 9u);
    f.view.selectAll();
    EXPECT_EQ(f.view.selectionIndexes(), IndexSet::withRange(0, 10));

    // Shrinks behind its back: the items it no longer has draw as empty cells.
    f.source->itemsThatExist = 3;
    f.view.reloadData();
    f.source->count = 10;
    f.view.reloadData();
    EXPECT_NO_THROW(f.paint());
    EXPECT_EQ(f.view.thumbnailForIndex(5), QImage());

    // And to nothing: the selection goes with the items.
    f.source->count = 0;
    f.view.reloadData();
    EXPECT_TRUE(f.view.selectionIndexes().empty());
    EXPECT_NO_THROW(f.paint());
    EXPECT_EQ(f.view.indexOfItemAtPoint(QPointF(30, 30)), NotFound);
    QTest::keyClick(&f.view, Qt::Key_Right);
    EXPECT_TRUE(f.view.selectionIndexes().empty());
}

TEST(ImageBrowserView, OneGroupOfAHundredThousandItemsDrawsOnlyWhatIsOnScreen)
{
    BrowserFixture f(1280, 800);
    f.source->count = 100000;
    f.source->groups = {browserTestGroup(0, 100000, "All")};
    f.load();
    ASSERT_EQ(f.view.numberOfColumns(), 18u);
    const QRectF last = f.view.itemFrameAtIndex(99999);
    // 5556 rows of 70 under the header.
    EXPECT_DOUBLE_EQ(last.top(), 30 + 10 + 5555 * 70.0);
    f.view.scrollIndexToVisible(99999);
    EXPECT_TRUE(f.view.visibleRect().contains(last));
    f.source->asked = 0;
    f.paint();
    // 800 / 70: at most 13 rows of 18 are on screen.
    EXPECT_GT(f.source->asked, 0u);
    EXPECT_LE(f.source->asked, 13u * 18u);
    EXPECT_EQ(f.view.indexOfItemAtPoint(last.center()), 99999u);

    // Paging through all of it keeps only a bounded number of items.
    for (double y = 0; y < f.view.contentSize().height(); y += 800 * 4) {
        f.view.scrollPoint(QPointF(0, y));
        f.paint();
    }
    f.source->asked = 0;
    f.view.scrollPoint(QPointF(0, 0));
    f.paint();
    EXPECT_GT(f.source->asked, 0u);  // the first page was let go of and asked for again
}

TEST(ImageBrowserView, ClicksAndKeysSelect)
{
    BrowserFixture f;
    f.source->count = 12;  // three rows of four
    f.load();
    f.view.show();
    struct Step {
        const char* what;
        std::function<void()> act;
        IndexSet expected;
    };
    QWidget* vp = f.view.viewport();
    const std::vector<Step> steps = {
        {"click", [&] { QTest::mouseClick(vp, Qt::LeftButton, {}, f.centreOf(2)); }, IndexSet{2}},
        {"ctrl-click adds", [&] { QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, f.centreOf(5)); },
         IndexSet{2, 5}},
        {"ctrl-click again removes", [&] { QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, f.centreOf(2)); },
         IndexSet{5}},
        {"shift-click extends from the last clicked",
         [&] { QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, f.centreOf(8)); }, IndexSet::withRange(2, 7)},
        {"click in the selection keeps only that one",
         [&] { QTest::mouseClick(vp, Qt::LeftButton, {}, f.centreOf(4)); }, IndexSet{4}},
        {"right arrow", [&] { QTest::keyClick(&f.view, Qt::Key_Right); }, IndexSet{5}},
        {"down arrow", [&] { QTest::keyClick(&f.view, Qt::Key_Down); }, IndexSet{9}},
        {"shift up selects the range to the anchor", [&] { QTest::keyClick(&f.view, Qt::Key_Up, Qt::ShiftModifier); },
         IndexSet::withRange(5, 5)},
        {"select all", [&] { QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier); }, IndexSet::withRange(0, 12)},
        {"click between cells clears", [&] { QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(3, 3)); }, IndexSet()},
    };
    int changes = 0;
    const auto token = f.view.addSelectionObserver([&] { ++changes; });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(f.view.selectionIndexes().description(), step.expected.description());
    }
    EXPECT_EQ(changes, int(steps.size()));
    f.view.removeSelectionObserver(token);
}

TEST(ImageBrowserView, ArrowKeysSkipCollapsedGroups)
{
    // 4 columns: A = 0-5 (two rows), B = 6-8 collapsed, C = 9-10, D = 11-16 collapsed.
    BrowserFixture f;
    f.source->count = 17;
    f.source->groups = {browserTestGroup(0, 6, "A"), browserTestGroup(6, 3, "B"), browserTestGroup(9, 2, "C"),
                        browserTestGroup(11, 6, "D")};
    f.load();
    f.view.collapseGroupAtIndex(1);
    f.view.collapseGroupAtIndex(3);
    struct Row {
        std::size_t from;
        Qt::Key key;
        std::size_t to;
    } rows[] = {
        {5, Qt::Key_Right, 9},   // over B
        {9, Qt::Key_Left, 5},
        {3, Qt::Key_Down, 5},    // the second row of A is shorter: its last item
        {5, Qt::Key_Down, 10},   // column 1 of C
        {4, Qt::Key_Down, 9},
        {10, Qt::Key_Up, 5},     // column 1 of A's last row
        {9, Qt::Key_Up, 4},
        {10, Qt::Key_Right, 10}, // nothing after C is shown
        {10, Qt::Key_Down, 10},
        {0, Qt::Key_Left, 0},
        {7, Qt::Key_Right, 0},   // from a hidden item: the first one shown
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " key " << row.key);
        f.view.setSelectionIndexes(IndexSet(row.from));
        QTest::keyClick(&f.view, row.key);
        EXPECT_EQ(f.view.selectionIndexes().description(), IndexSet(row.to).description());
    }
    // A Shift range over a collapsed group leaves its items out: they are not
    // seen, so a command on the selection must not reach them.
    f.view.setSelectionIndexes(IndexSet(5));
    QTest::keyClick(&f.view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.view.selectionIndexes().description(), (IndexSet{5, 9}).description());
    f.view.setSelectionIndexes(IndexSet(4));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.centreOf(10));
    EXPECT_EQ(f.view.selectionIndexes().description(), (IndexSet{4, 5, 9, 10}).description());
    // Expanded again, the same range holds the group's items.
    f.view.expandGroupAtIndex(1);
    f.view.setSelectionIndexes(IndexSet(4));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.centreOf(10));
    EXPECT_EQ(f.view.selectionIndexes().description(), IndexSet::withRange(4, 7).description());
}

namespace {

// Records what the delegate is told.
class OpeningDelegate : public platform::ImageBrowserDelegate
{
public:
    void imageBrowserCellWasDoubleClickedAtIndex(ImageBrowserView&, std::size_t index) override
    {
        opened.push_back(index);
    }
    std::vector<std::size_t> opened;
};

struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = {};
};

} // namespace

// Home, End and the page keys move the focus as file managers do; with Shift
// every move selects the range from the anchor (where the last move without
// Shift or click ended) to where it arrives, shrinking it when it goes back.
TEST(ImageBrowserView, KeysMoveTheFocusAndShiftSelectsFromTheAnchor)
{
    // 4 columns, 40 items in 10 rows; 400 pixels show 5 rows of 70.
    BrowserFixture f;
    f.source->count = 40;
    f.load();
    ASSERT_EQ(f.view.numberOfColumns(), 4u);
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Row {
        const char* what;
        std::size_t from;
        std::vector<KeyStroke> keys;
        IndexSet selected;
        std::size_t focused;
    } rows[] = {
        {"home", 5, {{Qt::Key_Home}}, IndexSet(0), 0},
        {"end", 5, {{Qt::Key_End}}, IndexSet(39), 39},
        {"page down: five rows in the same column", 1, {{Qt::Key_PageDown}}, IndexSet(21), 21},
        {"page down near the end: as far as the column goes", 25, {{Qt::Key_PageDown}}, IndexSet(37), 37},
        {"page down on the last row: the last item", 37, {{Qt::Key_PageDown}}, IndexSet(39), 39},
        {"page up", 22, {{Qt::Key_PageUp}}, IndexSet(2), 2},
        {"page up on the first row: the first item", 2, {{Qt::Key_PageUp}}, IndexSet(0), 0},
        {"shift right twice", 5, {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, IndexSet::withRange(5, 3), 7},
        {"shift right twice, then back past the anchor", 5,
         {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}},
         IndexSet::withRange(4, 2), 4},
        {"shift down then shift up: the anchor alone", 5, {{Qt::Key_Down, shift}, {Qt::Key_Up, shift}}, IndexSet(5), 5},
        {"shift end", 5, {{Qt::Key_End, shift}}, IndexSet::withRange(5, 35), 39},
        {"shift home", 5, {{Qt::Key_Home, shift}}, IndexSet::withRange(0, 6), 0},
        {"shift page down", 1, {{Qt::Key_PageDown, shift}}, IndexSet::withRange(1, 21), 21},
        {"a plain arrow after a range selects one", 5, {{Qt::Key_Down, shift}, {Qt::Key_Right}}, IndexSet(10), 10},
        {"a range from the new anchor", 5, {{Qt::Key_Down}, {Qt::Key_Left, shift}}, IndexSet::withRange(8, 2), 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        f.view.setSelectionIndexes(IndexSet(row.from));
        for (const KeyStroke& stroke : row.keys)
            QTest::keyClick(&f.view, stroke.key, stroke.modifiers);
        EXPECT_EQ(f.view.selectionIndexes().description(), row.selected.description());
        EXPECT_EQ(f.view.focusedIndex(), row.focused);
        // The focused item is scrolled into view.
        EXPECT_TRUE(f.view.visibleRect().contains(f.view.itemFrameAtIndex(row.focused)));
    }
    // A shift-click also ranges from the anchor and moves the focus.
    f.view.scrollPoint(QPointF(0, 0));
    f.view.setSelectionIndexes(IndexSet(1));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.centreOf(6));
    QTest::keyClick(&f.view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.view.selectionIndexes().description(), IndexSet::withRange(1, 7).description());
}

// Return opens the focused item (the delegate hears it as a double-click),
// or the first selected one; without a selection nothing opens.
TEST(ImageBrowserView, ReturnOpensTheFocusedItem)
{
    BrowserFixture f;
    f.source->count = 12;
    f.load();
    auto delegate = std::make_shared<OpeningDelegate>();
    f.view.setDelegate(delegate);
    QTest::keyClick(&f.view, Qt::Key_Return);
    EXPECT_TRUE(delegate->opened.empty());
    f.view.setSelectionIndexes(IndexSet(6));
    QTest::keyClick(&f.view, Qt::Key_Return);
    QTest::keyClick(&f.view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&f.view, Qt::Key_Enter);
    f.view.setSelectionIndexes(IndexSet::withRange(2, 2));  // 3 focused
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, f.centreOf(3));  // 3 unselected, still focused
    QTest::keyClick(&f.view, Qt::Key_Return);
    EXPECT_EQ(delegate->opened, (std::vector<std::size_t>{6, 7, 2}));
}

namespace {

// Sends typed text as a keyboard does, `gap` milliseconds after the last key.
void typeText(ImageBrowserView& view, const QString& text, std::uint64_t& clock, std::uint64_t gap,
              Qt::KeyboardModifiers modifiers = {})
{
    for (const QChar c : text) {
        clock += gap;
        // Qt's key codes of Latin-1 letters are their capitals' code points.
        QKeyEvent press(QEvent::KeyPress, int(c.toUpper().unicode()), modifiers, QString(c));
        press.setTimestamp(clock);
        QApplication::sendEvent(&view, &press);
        gap = 50;  // the rest of a word follows quickly
    }
}

} // namespace

// Typing selects by title from the focused item on: a pause longer than the
// keyboard interval starts a new text after the focused item (the same letter
// again goes on), letters typed quickly narrow it; no match, an item in a
// collapsed group and a letter with Ctrl select nothing.
TEST(ImageBrowserView, TypingSelectsByTitle)
{
    BrowserFixture f;
    f.source->count = 8;
    f.source->titles = {QStringLiteral("Beach"), QStringLiteral("birch"), QStringLiteral("Canal"), QStringLiteral("Bridge"),
                        QStringLiteral("canyon"), QStringLiteral("Élan"), QStringLiteral("Dune"), QStringLiteral("Dawn")};
    f.source->groups = {browserTestGroup(0, 6, "Shown"), browserTestGroup(6, 2, "Hidden")};
    f.load();
    f.view.collapseGroupAtIndex(1);
    const std::uint64_t pause = std::uint64_t(QApplication::keyboardInputInterval()) + 1;
    struct Row {
        const char* what;
        const char* typed;
        std::uint64_t gap;
        std::size_t selected;  // NotFound: as before
    } rows[] = {
        {"first title with the letter", "b", pause, 0},
        {"the same letter again goes on", "b", pause, 1},
        {"and on, skipping other letters", "b", pause, 3},
        {"and round", "b", pause, 0},
        {"letters typed quickly narrow", "br", pause, 3},
        {"case does not matter", "CAN", pause, 4},
        {"a continued text stays where it matches", "canyo", pause, 4},
        {"the text grows from the focused item", "y", 50, NotFound},
        {"no title matches", "z", pause, NotFound},
        {"items in a collapsed group are not chosen", "d", pause, NotFound},
        {"accented letters", "é", pause, 5},
    };
    std::uint64_t clock = 1000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const IndexSet before = f.view.selectionIndexes();
        typeText(f.view, QString::fromUtf8(row.typed), clock, row.gap);
        EXPECT_EQ(f.view.selectionIndexes().description(),
                  (row.selected == NotFound ? before : IndexSet(row.selected)).description());
    }
    // Ctrl with a letter is a command, not typing.
    f.view.setSelectionIndexes(IndexSet(0));
    typeText(f.view, QStringLiteral("c"), clock, pause, Qt::ControlModifier);
    EXPECT_EQ(f.view.selectionIndexes().description(), IndexSet(0).description());
}

// Assistive technologies see a list named as the view is, with a cell per
// item in index order: its title, its subtitle, whether it is selected,
// focused and on screen; a cell past the count after a reload is invalid.
// Selecting and opening through a cell's actions reach the view and its
// delegate.
TEST(ImageBrowserView, AssistiveTechnologiesSeeEachCell)
{
    BrowserFixture f;
    f.source->count = 40;
    f.source->titles = {QStringLiteral("Beach"), QStringLiteral("Dune")};
    f.source->subtitles = {QStringLiteral("Jul 1, 2009"), QStringLiteral("Jul 2, 2009")};
    f.load();
    f.view.setAccessibleName(QStringLiteral("Photos"));
    auto delegate = std::make_shared<OpeningDelegate>();
    f.view.setDelegate(delegate);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&f.view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Photos"));
    ASSERT_EQ(list->childCount(), 40);

    f.view.setSelectionIndexes(IndexSet(1));
    struct Row {
        int index;
        const char* title;
        const char* subtitle;
        bool selected, offscreen;
    } rows[] = {
        {0, "Beach", "Jul 1, 2009", false, false},
        {1, "Dune", "Jul 2, 2009", true, false},
        {39, "Photo 39", "", false, true},  // the tenth row: below the five shown
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        QAccessibleInterface* cell = list->child(row.index);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell, list->child(row.index));  // one interface per cell
        EXPECT_EQ(cell->role(), QAccessible::ListItem);
        EXPECT_EQ(cell->parent(), list);
        EXPECT_EQ(list->indexOfChild(cell), row.index);
        EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(row.title));
        EXPECT_EQ(cell->text(QAccessible::Description), QString::fromUtf8(row.subtitle));
        EXPECT_TRUE(cell->state().selectable);
        EXPECT_EQ(bool(cell->state().selected), row.selected);
        EXPECT_EQ(bool(cell->state().offscreen), row.offscreen);
    }
    // The cell's rectangle is the item's frame on screen, and the cell at a
    // point is found again from it.
    QAccessibleInterface* second = list->child(1);
    const QRect onScreen = second->rect();
    EXPECT_EQ(onScreen.size(), f.view.itemFrameAtIndex(1).size().toSize());
    EXPECT_EQ(list->childAt(onScreen.center().x(), onScreen.center().y()), second);

    // The focused cell follows the keyboard while the view has focus.
    f.view.activateWindow();
    QApplication::setActiveWindow(&f.view);
    f.view.setFocus();
    ASSERT_TRUE(f.view.hasFocus());
    QTest::keyClick(&f.view, Qt::Key_Right);
    EXPECT_EQ(list->focusChild(), list->child(2));
    EXPECT_TRUE(list->child(2)->state().focused);
    EXPECT_FALSE(second->state().focused);

    // Actions: select alone, toggle, open.
    QAccessibleActionInterface* actions = list->child(5)->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(f.view.selectionIndexes().description(), IndexSet(5).description());
    list->child(7)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(f.view.selectionIndexes().description(), (IndexSet{5, 7}).description());
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(f.view.selectionIndexes().description(), IndexSet(7).description());
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(delegate->opened, std::vector<std::size_t>{5});

    // After a reload to fewer items, a cell past the count is invalid.
    QAccessibleInterface* last = list->child(39);
    f.source->count = 10;
    f.view.reloadData();
    EXPECT_EQ(list->childCount(), 10);
    EXPECT_FALSE(last->isValid());
    EXPECT_EQ(list->indexOfChild(last), -1);
    EXPECT_EQ(list->child(10), nullptr);
}

// A subtitle too long for its cell is cut at its end, never in the middle
// (a date cut in the middle reads as another date), or replaced by the
// item's short form when it has one.
TEST(ImageBrowserView, SubtitlesAreCutAtTheEndOrShortened)
{
    BrowserFixture f;
    f.view.setCellsStyleMask(ImageBrowserView::CellsStyleTitled | ImageBrowserView::CellsStyleSubtitled);
    const QFontMetricsF metrics(f.view.cellsSubtitleAttributes().font);
    const QString date = QStringLiteral("Jul 1, 2009 9:00 AM");
    const QString shortDate = QStringLiteral("7/1/09");
    const double fits = metrics.horizontalAdvance(date) + 8;
    const double fitsShort = metrics.horizontalAdvance(shortDate) + 8;
    const QString ellipsis(QChar(0x2026));
    struct Row {
        const char* what;
        QString shortForm;
        double width;
        QString expectedStart;  // what the text starts with
        bool cut;
    } rows[] = {
        {"fits: whole", shortDate, fits, date, false},
        {"too long with a short form: the short form", shortDate, fits - 10, shortDate, false},
        {"too long without one: cut at the end", QString(), fits - 10, QStringLiteral("Jul 1, 20"), true},
        {"the short form too long: it is cut at the end", shortDate, fitsShort - 4, QStringLiteral("7/"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ImageBrowserItem item;
        item.subtitle = date;
        item.shortSubtitle = row.shortForm;
        const QString text = f.view.subtitleText(item, row.width);
        EXPECT_TRUE(text.startsWith(row.expectedStart)) << text.toStdString();
        EXPECT_EQ(text.endsWith(ellipsis), row.cut) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("AM")) && row.cut) << text.toStdString();
    }
}

namespace {

class RecordingDragView : public ImageBrowserView
{
public:
    int drags = 0;
    Qt::DropActions actions;
    QString text;

protected:
    Qt::DropAction executeDrag(QDrag& drag, Qt::DropActions allowed) override
    {
        ++drags;
        actions = allowed;
        text = drag.mimeData()->text();
        return Qt::CopyAction;
    }
};

class DropDelegate : public platform::ImageBrowserDelegate
{
public:
    DragOperation answer = DragOperation::Copy;
    int performed = 0;
    std::ptrdiff_t dropIndexWhilePerforming = 0;
    QStringList seen;

    DragOperation draggingUpdated(ImageBrowserView& view, const platform::DraggingInfo& info) override
    {
        seen << info.draggingPasteboard().text();
        if (answer != DragOperation::None)
            view.setDropIndex(-1, ImageBrowserView::DropOperation::On);
        return answer;
    }
    bool performDragOperation(ImageBrowserView& view, const platform::DraggingInfo&) override
    {
        ++performed;
        dropIndexWhilePerforming = view.dropIndex();
        return true;
    }
};

} // namespace

namespace {

// Writes nothing when asked for the dragged items.
class NothingWrittenSource : public BrowserTestSource
{
public:
    std::size_t imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView&, const IndexSet&, QMimeData&) override
    {
        return 0;
    }
};

} // namespace

TEST(ImageBrowserView, DraggingOutWritesThroughTheDataSourceAndOnlyCopies)
{
    struct Row {
        const char* what;
        std::shared_ptr<BrowserTestSource> source;
        int drags;
    } rows[] = {
        {"the data source writes the items", std::make_shared<BrowserTestSource>(), 1},
        {"the data source writes nothing", std::make_shared<NothingWrittenSource>(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.source->count = 8;
        RecordingDragView view;
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(300, 400);
        view.setZoomValue(0.0f);
        view.setCellsStyleMask(ImageBrowserView::CellsStyleNone);
        view.show();
        view.setDataSource(row.source);
        view.setSelectionIndexes(IndexSet{1, 2});
        const QPoint start = view.itemFrameAtIndex(2).center().toPoint();
        const QPoint end = start + QPoint(QApplication::startDragDistance() + 5, 0);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view.viewport(), end);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, end);
        EXPECT_EQ(view.drags, row.drags);
        if (row.drags) {
            EXPECT_EQ(view.actions, Qt::DropActions(Qt::CopyAction));
            EXPECT_EQ(view.text, IndexSet({1, 2}).description());
        }
        // Pressing in the selection and dragging keeps the whole selection.
        EXPECT_EQ(view.selectionIndexes().description(), IndexSet({1, 2}).description());
    }
}

TEST(ImageBrowserView, DropsAimedAtTheWholeView)
{
    struct Row {
        const char* what;
        DragOperation answer;
        bool accepted;
        qsizetype questions;  // Qt sends no moves after a refused entry
    } rows[] = {
        {"a delegate that takes the drop", DragOperation::Copy, true, 2},
        {"a delegate that refuses it", DragOperation::None, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BrowserFixture f;
        f.source->count = 4;
        f.load();
        auto delegate = std::make_shared<DropDelegate>();
        delegate->answer = row.answer;
        f.view.setDelegate(delegate);
        QMimeData data;
        data.setText(QStringLiteral("dragged"));
        const QPoint at(50, 50);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.view.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), row.accepted);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.view.viewport(), &move);
        EXPECT_EQ(move.isAccepted(), row.accepted);
        EXPECT_EQ(f.view.dropIndex(), row.accepted ? -1 : ImageBrowserView::NoDropIndex);
        if (row.accepted) {
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        }
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.view.viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), row.accepted);
        EXPECT_EQ(delegate->performed, row.accepted ? 1 : 0);
        if (row.accepted) {
            EXPECT_EQ(delegate->dropIndexWhilePerforming, -1);
        }
        EXPECT_EQ(f.view.dropIndex(), ImageBrowserView::NoDropIndex);
        EXPECT_EQ(delegate->seen, QStringList(row.questions, QStringLiteral("dragged")));
    }
}

TEST(ImageBrowserView, ThumbnailsAreDecodedOffTheMainThread)
{
    testsupport::TemporaryFolder folder;
    BrowserFixture f(300, 400);
    for (int i = 0; i < 6; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 50, 180, 220));
        const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(i));
        ASSERT_TRUE(picture.save(path, "JPEG"));
        f.source->paths.push_back(path);
    }
    const QString broken = folder.filePath(QStringLiteral("broken.jpg"));
    testsupport::writeFile(broken, QByteArray("\xFF\xD8 not really a JPEG"));
    f.source->paths.push_back(broken);
    f.source->paths.push_back(folder.filePath(QStringLiteral("missing.jpg")));
    f.source->count = 8;

    std::atomic<int> decodes{0};
    std::atomic<int> onMainThread{0};
    QThread* mainThread = QThread::currentThread();
    f.view.setThumbnailDecoder([&](const platform::ImageBrowserThumbnailLoader::Request& request) {
        ++decodes;
        if (QThread::currentThread() == mainThread)
            ++onMainThread;
        return platform::ImageBrowserThumbnailLoader::defaultDecode(request);
    });
    QImage failure(24, 24, QImage::Format_ARGB32);
    failure.fill(Qt::red);
    f.view.setFailureImage(failure);
    QImage missing(24, 24, QImage::Format_ARGB32);
    missing.fill(Qt::blue);
    f.view.setMissingImage(missing);
    f.load();
    f.paint();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return f.view.thumbnailLoader().pendingCount() == 0; },
                                           std::chrono::seconds(30)));
    EXPECT_EQ(onMainThread.load(), 0);
    EXPECT_EQ(decodes.load(), 8);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QImage thumbnail = f.view.thumbnailForIndex(i);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), QSize(256, 192));
    }
    EXPECT_TRUE(f.view.thumbnailForIndex(6).isNull());
    EXPECT_TRUE(f.view.thumbnailForIndex(7).isNull());
    // The failed ones show the failure picture, or the missing one for the
    // file that is not there, and are not asked for again.
    const QImage drawn = f.paint();
    const QRectF brokenFrame = f.view.cellFramesAtIndex(6).imageContainerFrame;
    const QRectF missingFrame = f.view.cellFramesAtIndex(7).imageContainerFrame;
    EXPECT_EQ(drawn.pixelColor(brokenFrame.center().toPoint()), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(missingFrame.center().toPoint()), QColor(Qt::blue));
    EXPECT_FALSE(f.view.isThumbnailMissingForIndex(6));
    EXPECT_TRUE(f.view.isThumbnailMissingForIndex(7));
    // Without a missing picture the failure picture stands in.
    f.view.setMissingImage(QImage());
    EXPECT_EQ(f.paint().pixelColor(missingFrame.center().toPoint()), QColor(Qt::red));
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(decodes.load(), 8);
    EXPECT_EQ(f.view.thumbnailLoader().pendingCount(), 0u);

}

TEST(ImageBrowserView, RequestsForItemsScrolledAwayAreDropped)
{
    BrowserFixture f(300, 200);
    f.source->count = 400;  // 100 rows of 4
    f.load();
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::vector<QString> decoded;
    f.view.setThumbnailDecoder([&](const platform::ImageBrowserThumbnailLoader::Request& request) {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        decoded.push_back(request.key);
        return platform::ImageBrowserThumbnailLoader::defaultDecode(request);
    });
    f.paint();  // the first page asks; the decoders wait
    std::set<QString> firstPage;
    for (std::size_t i = 0; i < 12; ++i)
        firstPage.insert(QStringLiteral("item-%1#1@256").arg(i));
    f.view.scrollIndexToVisible(399);
    f.paint();  // the last page replaces what waited
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return f.view.thumbnailLoader().pendingCount() == 0; },
                                           std::chrono::seconds(30)));
    std::lock_guard lock(mutex);
    std::size_t fromFirstPage = 0;
    for (const QString& key : decoded)
        fromFirstPage += firstPage.count(key);
    // Only what the two decoders had started before the scroll.
    EXPECT_LE(fromFirstPage, 2u);
    EXPECT_FALSE(f.view.thumbnailForIndex(399).isNull());
    EXPECT_TRUE(f.view.thumbnailForIndex(11).isNull());
}

TEST(ImageBrowserImageCache, DropsTheLeastRecentlyUsedPastItsLimit)
{
    const auto picture = [](int side) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return image;
    };
    platform::ImageBrowserImageCache cache;
    const std::size_t one = std::size_t(picture(10).sizeInBytes());  // 400 bytes
    cache.setLimit(3 * one);
    cache.insert(QStringLiteral("a"), picture(10));
    cache.insert(QStringLiteral("b"), picture(10));
    cache.insert(QStringLiteral("c"), picture(10));
    EXPECT_FALSE(cache.image(QStringLiteral("a")).isNull());  // a is now the most recent
    cache.insert(QStringLiteral("d"), picture(10));
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_TRUE(cache.contains(QStringLiteral("a")));
    EXPECT_EQ(cache.totalCost(), 3 * one);
    // One picture larger than the whole limit stays, alone.
    cache.insert(QStringLiteral("big"), picture(40));
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_TRUE(cache.contains(QStringLiteral("big")));
    // A failed decode is kept, so that it is not asked for again.
    cache.setLimit(platform::ImageBrowserImageCache::DefaultLimit);
    cache.insert(QStringLiteral("failed"), QImage());
    EXPECT_TRUE(cache.contains(QStringLiteral("failed")));
}

namespace {

class ThrowingDelegate : public platform::ImageBrowserDelegate
{
public:
    void imageBrowserSelectionDidChange(ImageBrowserView&) override { throw std::runtime_error("selection"); }
    void imageBrowserCellWasDoubleClickedAtIndex(ImageBrowserView&, std::size_t) override
    {
        throw std::runtime_error("double-click");
    }
};

} // namespace

// A delegate that throws from a click or a selection change is reported as
// a caught exception; the view carries on.
TEST(ImageBrowserView, ExceptionsFromTheDelegateAreCaughtAndReported)
{
    QStringList caught;
    const auto previous = platform::setCaughtExceptionHandler(
        [&](const QString& description, const QString&) { caught << description; });
    {
        auto source = std::make_shared<BrowserTestSource>();
        source->count = 4;
        auto delegate = std::make_shared<ThrowingDelegate>();
        ImageBrowserView view;
        view.resize(300, 400);
        view.show();
        view.setDataSource(source);
        view.setDelegate(delegate);
        view.setSelectionIndexes(IndexSet{1});
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.itemFrameAtIndex(2).center().toPoint());
        view.setSelectionIndexes(IndexSet{3});
        EXPECT_EQ(view.selectionIndexes().description(), IndexSet({3}).description()) << "the view carries on";
    }
    platform::setCaughtExceptionHandler(previous);
    EXPECT_FALSE(caught.filter(QStringLiteral("selection")).isEmpty()) << caught.join(u'|').toStdString();
    EXPECT_EQ(caught.filter(QStringLiteral("double-click")).size(), 1) << caught.join(u'|').toStdString();
}

// Pictures are decoded at the cell's size in device pixels: a 512-point cell
// on a 2x screen asks for 1024 pixels (run the suite with QT_SCALE_FACTOR=2).
TEST(ImageBrowserView, DecodesAtTheCellsSizeInDevicePixels)
{
    for (const float zoom : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(zoom);
        BrowserFixture f(1200, 800);
        f.view.setZoomValue(zoom);
        f.source->count = 1;
        std::mutex mutex;
        std::vector<int> asked;
        f.view.setThumbnailDecoder([&](const platform::ImageBrowserThumbnailLoader::Request& request) {
            std::lock_guard lock(mutex);
            asked.push_back(request.maxPixelSize);
            return QImage();
        });
        f.load();
        f.paint();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return f.view.thumbnailLoader().pendingCount() == 0; },
                                               std::chrono::seconds(30)));
        std::lock_guard lock(mutex);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_GE(asked[0], f.view.cellSize() * f.view.devicePixelRatioF());
        EXPECT_LE(asked[0], 2 * std::max(256.0, f.view.cellSize() * f.view.devicePixelRatioF()));
    }
}

namespace {

// The items of the odd-inputs grid: each a file a real library holds.
class OddInputsSource : public platform::ImageBrowserDataSource
{
public:
    std::vector<std::shared_ptr<ImageBrowserItem>> items;

    std::size_t numberOfItemsInImageBrowser(ImageBrowserView&) override { return items.size(); }
    std::shared_ptr<const ImageBrowserItem> imageBrowserItemAtIndex(ImageBrowserView&, std::size_t index) override
    {
        return items.at(index);
    }
};

} // namespace

// Photos as cameras, phones, scanners and damaged disks leave them, in one
// grid: every picture upright and decoded at the cell's size, the failure
// picture small in the middle of its cell. Run at QT_SCALE_FACTOR=2 too.
TEST(ImageBrowserView, ScreenshotOfOddInputs)
{
    testsupport::ScreenshotLook look;
    testsupport::TemporaryFolder folder;
    auto source = std::make_shared<OddInputsSource>();
    const auto add = [&](const QString& title, const QString& name, const QByteArray& bytes, int rotation = 0) {
        auto item = std::make_shared<ImageBrowserItem>();
        item->uid = name;
        item->version = 1;
        item->title = title;
        item->subtitle = QStringLiteral("Jul 1, 2009 9:00 AM");
        item->path = folder.filePath(name);
        item->rotation = rotation;
        if (!bytes.isNull())
            testsupport::writeFile(item->path, bytes);
        source->items.push_back(item);
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        fixtures::FileContent content;
        content.kind = fixtures::ContentKind::OrientedJpeg;
        content.orientation = orientation;
        add(QStringLiteral("Orientation %1").arg(orientation), QStringLiteral("o%1.jpg").arg(orientation),
            fixtures::fileContentBytes(content, QStringLiteral("odd")));
    }
    fixtures::CameraPhoto portrait;
    portrait.colour = QColor(200, 120, 40);
    add(QStringLiteral("Rotated 90 by iPhoto"), QStringLiteral("rotated.jpg"), fixtures::cameraPhotoBytes(portrait), 90);
    fixtures::CameraPhoto large;
    large.size = QSize(8192, 5464);
    large.colour = QColor(60, 120, 200);
    add(QStringLiteral("45 MP"), QStringLiteral("45mp.jpg"), fixtures::cameraPhotoBytes(large));
    fixtures::CameraPhoto deep;
    deep.format = fixtures::CameraPhotoFormat::Tiff16;
    deep.colour = QColor(40, 160, 80);
    add(QStringLiteral("16-bit scan"), QStringLiteral("scan.tif"), fixtures::cameraPhotoBytes(deep));
    fixtures::CameraPhoto p3;
    p3.colour = QColor(220, 40, 40);
    p3.displayP3 = true;
    add(QStringLiteral("iPhone (Display P3)"), QStringLiteral("p3.jpg"), fixtures::cameraPhotoBytes(p3));
    fixtures::CameraPhoto cmyk;
    cmyk.format = fixtures::CameraPhotoFormat::CmykJpeg;
    cmyk.colour = QColor(230, 200, 40);
    add(QStringLiteral("CMYK (prepress)"), QStringLiteral("cmyk.jpg"), fixtures::cameraPhotoBytes(cmyk));
    const QByteArray whole = fixtures::cameraPhotoBytes(fixtures::CameraPhoto{});
    add(QStringLiteral("Truncated"), QStringLiteral("cut.jpg"), whole.left(whole.size() / 3));
    // An HEIF box header: no decoder of this system reads it.
    add(QStringLiteral("HEIC"), QStringLiteral("IMG_0001.HEIC"),
        QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + QByteArray(1000, '\x11'));
    add(QStringLiteral("Missing"), QStringLiteral("gone.jpg"), QByteArray());
    add(QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d"), QStringLiteral("rtl.jpg"),
        fixtures::cameraPhotoBytes(portrait));
    add(QString::fromUtf8("\xd8\xb5\xd9\x88\xd8\xb1\xd8\xa9 \xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd8\xa6\xd9\x84\xd8\xa9"),
        QStringLiteral("rtl2.jpg"), fixtures::cameraPhotoBytes(large));

    ImageBrowserView view;
    view.resize(900, 1140);  // every row shown
    view.setZoomValue(0.25f);
    view.setCellsStyleMask(ImageBrowserView::CellsStyleTitled | ImageBrowserView::CellsStyleSubtitled);
    // The application's pictures: unreadable files show the exclamation
    // sign, missing ones a picture of their own.
    const QImage failure(testsupport::sourcePath(QStringLiteral("Varnel/Resources/exclamation.png")));
    const QImage missing(testsupport::sourcePath(QStringLiteral("Varnel/Resources/missing.png")));
    ASSERT_FALSE(failure.isNull());
    ASSERT_FALSE(missing.isNull());
    view.setFailureImage(failure);
    view.setMissingImage(missing);
    view.show();
    view.setDataSource(source);
    QImage scratch(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&scratch);
        view.paintVisibleContent(painter);
    }
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view.thumbnailLoader().pendingCount() == 0; },
                                           std::chrono::seconds(120)));
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_FALSE(view.thumbnailForIndex(i).isNull()) << i;
    for (std::size_t i = 14; i < 16; ++i)
        EXPECT_TRUE(view.thumbnailForIndex(i).isNull()) << i;
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(view.isThumbnailMissingForIndex(i), i == 15) << i;
    // The CMYK photo in its own colour, not inverted.
    const QImage cmykPicture = view.thumbnailForIndex(12);
    const QColor cmykCentre = cmykPicture.pixelColor(cmykPicture.width() / 2, cmykPicture.height() / 2);
    EXPECT_NEAR(cmykCentre.red(), 230, 12);
    EXPECT_NEAR(cmykCentre.green(), 200, 12);
    EXPECT_NEAR(cmykCentre.blue(), 40, 12);
    // The rotated camera photo is portrait.
    EXPECT_GT(view.thumbnailForIndex(8).height(), view.thumbnailForIndex(8).width());
    const double ratio = view.devicePixelRatioF();
    EXPECT_FALSE(testsupport::writeScreenshot(&view, ratio > 1 ? QStringLiteral("odd-inputs-grid-2x")
                                                               : QStringLiteral("odd-inputs-grid")).isEmpty());
}
