// The dynamic table in a real view offscreen: which rows the delegate is
// asked for as the table scrolls, reloads and changes row heights, what
// happens to the widgets, and nested in-place edits.

#include "ZRAppKit/ATDynamicTableView.h"
#include "ZRAppKit/ATDynamicTableViewDelegate.h"
#include "ZRAppKit/ZRTextFieldCell.h"

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/TableViewColumn.h"

#include "support/TestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace atdynamictableviewtest {

using platform::Range;
using platform::Value;

constexpr int RowHeight = 20;
constexpr int VisibleRowCount = 5;

// Records what the table asks; rows in `rowsWithViews` get a widget, kept
// per row while the table keeps it.
class RecordingDelegate : public ATDynamicTableViewDelegate
{
public:
    using ATDynamicTableViewDelegate::dynamicTableView;

    void dynamicTableView(ATDynamicTableView&, Range oldRange, Range newRange) override
    {
        rangeChanges.push_back({oldRange, newRange});
    }
    std::optional<QWidget*> dynamicTableView(ATDynamicTableView& table, int row) override
    {
        if (!suppliesViews)
            return std::nullopt;
        asked.push_back(row);
        if (answer)
            return answer(row);
        if (!rowsWithViews.count(row))
            return nullptr;
        QPointer<QWidget>& widget = made[row];
        if (!widget) {
            widget = new QWidget;
            ++created[row];
        }
        widget->setGeometry(table.rectOfRow(row));
        return widget.data();
    }
    void dynamicTableView(ATDynamicTableView&, const Value& value, platform::TableViewColumn* column, int row,
                          const QString& property) override
    {
        edits.push_back({value, column, row, property});
    }

    struct Edit {
        Value value;
        platform::TableViewColumn* column;
        int row;
        QString property;
    };
    bool suppliesViews = true;
    std::set<int> rowsWithViews;
    std::function<QWidget*(int)> answer;  // overrides the rows above when set
    std::map<int, QPointer<QWidget>> made;
    std::map<int, int> created;
    std::vector<std::pair<Range, Range>> rangeChanges;
    std::vector<int> asked;
    std::vector<Edit> edits;

    void clearLog()
    {
        rangeChanges.clear();
        asked.clear();
        edits.clear();
    }
};

// A shown table of `rows` rows of 20 points, five of them visible, one
// editable column.
struct Fixture {
    explicit Fixture(int rows, std::set<int> rowsWithViews = {}) : rowCount(rows)
    {
        delegate.rowsWithViews = std::move(rowsWithViews);
        cell = std::make_shared<ZRTextFieldCell>();
        cell->setEditable(true);
        column = std::make_shared<platform::TableViewColumn>(QStringLiteral("name"));
        column->setWidth(150);
        column->setDataCell(std::make_unique<platform::CellItemDelegate>(cell));
        table.addTableColumn(column);
        table.setDataSource([this] { return rowCount; },
                            [](int row, const platform::TableViewColumn&) { return Value(QString::number(row)); });
        table.setEditedValueSink([](const Value&, int, const platform::TableViewColumn&) { return true; });
        table.setDelegate(&delegate);
        view = static_cast<QTableView*>(table.view());
        view->verticalHeader()->setMinimumSectionSize(0);
        view->verticalHeader()->setDefaultSectionSize(RowHeight);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table.headerView()->hide();
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->resize(220, RowHeight * VisibleRowCount);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        settle();
    }
    ~Fixture() { table.setDelegate(nullptr); }

    void settle()
    {
        table.viewWillDraw();
        QCoreApplication::processEvents();
    }
    void scrollOneRow()
    {
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        settle();
    }
    // The row widgets the viewport shows.
    std::vector<QWidget*> shownWidgets() const
    {
        std::vector<QWidget*> shown;
        for (QWidget* child : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                shown.push_back(child);
        return shown;
    }

    int rowCount;
    RecordingDelegate delegate;
    std::shared_ptr<ZRTextFieldCell> cell;
    std::shared_ptr<platform::TableViewColumn> column;
    ATDynamicTableView table;
    QTableView* view = nullptr;
};

void clickRow(Fixture& f, int row)
{
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.table.rectOfRow(row).center());
}

} // namespace atdynamictableviewtest

using namespace atdynamictableviewtest;

TEST(ATDynamicTableViewTest, EdgeCases)
{
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the first drawing asks for every visible row once",
         [] {
             Fixture f(20, {0, 2});
             EXPECT_EQ(f.table.visibleRows(), (Range{0, 5}));
             ASSERT_EQ(f.delegate.rangeChanges.size(), 1u);
             EXPECT_EQ(f.delegate.rangeChanges[0].second, (Range{0, 5}));
             EXPECT_EQ(f.delegate.asked, (std::vector<int>{0, 1, 2, 3, 4}));
             EXPECT_EQ(f.table.viewInRow(2), f.delegate.made[2].data());
             EXPECT_EQ(f.delegate.made[2]->parentWidget(), f.view->viewport());
             EXPECT_EQ(f.shownWidgets().size(), 2u);
         }},
        {"scrolling by one row: one range change, the row that left drops its widget, the row that entered and "
         "the rows with widgets are asked",
         [] {
             Fixture f(20, {0, 2, 5});
             const QPointer<QWidget> first = f.delegate.made[0];
             f.delegate.clearLog();
             f.scrollOneRow();
             ASSERT_EQ(f.delegate.rangeChanges.size(), 1u);
             EXPECT_EQ(f.delegate.rangeChanges[0], (std::pair<Range, Range>{{0, 5}, {1, 5}}));
             EXPECT_EQ(f.delegate.asked, (std::vector<int>{2, 5}));
             EXPECT_EQ(f.table.viewInRow(0), nullptr);
             EXPECT_TRUE(first.isNull());  // the table deleted the widget it dropped
             EXPECT_EQ(f.shownWidgets().size(), 2u);
             EXPECT_EQ(f.delegate.made[5]->geometry(), f.table.rectOfRow(5));
         }},
        {"a row answered with none is not asked again until reloadData",
         [] {
             Fixture f(20, {1});
             const QPointer<QWidget> kept = f.delegate.made[1];
             f.delegate.clearLog();
             f.view->viewport()->update();
             f.settle();
             f.table.viewWillDraw();
             EXPECT_TRUE(f.delegate.asked.empty());
             f.table.reloadData();
             f.settle();
             EXPECT_EQ(f.delegate.asked, (std::vector<int>{0, 1, 2, 3, 4}));
             ASSERT_EQ(f.delegate.rangeChanges.size(), 1u);
             EXPECT_TRUE(f.delegate.rangeChanges[0].first.isNotFound());
             // The same widget stays through a reload.
             EXPECT_EQ(f.table.viewInRow(1), kept.data());
             EXPECT_EQ(f.delegate.created[1], 1);
         }},
        {"a shrinking row count and reloadData remove the widgets past the end",
         [] {
             Fixture f(20, {0, 1, 2, 3, 4});
             const QPointer<QWidget> third = f.delegate.made[2];
             const QPointer<QWidget> fourth = f.delegate.made[3];
             f.rowCount = 3;
             f.table.reloadData();
             f.settle();
             EXPECT_EQ(f.table.viewInRow(3), nullptr);
             EXPECT_EQ(f.table.viewInRow(4), nullptr);
             EXPECT_TRUE(fourth.isNull());
             EXPECT_EQ(f.table.viewInRow(2), third.data());
             EXPECT_EQ(f.shownWidgets().size(), 3u);
         }},
        {"a height change removes every widget and asks again",
         [] {
             Fixture f(20, {0, 3});
             const QPointer<QWidget> old = f.delegate.made[3];
             f.delegate.clearLog();
             f.view->setRowHeight(0, 30);
             f.table.noteHeightOfRowsWithIndexesChanged(platform::IndexSet(0));
             EXPECT_EQ(f.table.viewInRow(3), nullptr);
             f.settle();
             EXPECT_EQ(f.delegate.asked, (std::vector<int>{0, 1, 2, 3, 4}));
             // The delegate gave its widget again, framed for the new heights.
             ASSERT_TRUE(f.table.viewInRow(3));
             EXPECT_EQ(f.table.viewInRow(3), old.data());
             EXPECT_EQ(f.table.viewInRow(3)->geometry(), QRect(0, 30 + 2 * RowHeight, f.view->viewport()->width(), RowHeight));
             EXPECT_TRUE(f.table.viewInRow(3)->isVisible());
         }},
        {"a delegate without widgets leaves a plain table that still hears of range changes",
         [] {
             Fixture f(20, {0, 1, 2});
             // Made with views first, then the delegate stops supplying them.
             f.delegate.suppliesViews = false;
             f.table.noteHeightOfRowsWithIndexesChanged(platform::IndexSet());
             f.delegate.clearLog();
             f.settle();
             f.scrollOneRow();
             EXPECT_EQ(f.delegate.rangeChanges.size(), 2u);
             EXPECT_TRUE(f.delegate.asked.empty());
             EXPECT_TRUE(f.shownWidgets().empty());
         }},
        {"two nested in-place edits report the first start's position and call the delegate twice",
         [] {
             Fixture f(20);
             auto outer = std::make_shared<ZRTextFieldCell>(QStringLiteral("Family 2009"));
             auto inner = std::make_shared<ZRTextFieldCell>(QStringLiteral("Family 2010"));
             clickRow(f, 3);
             f.table.willStartEditingProperty(QStringLiteral("title"), outer);
             clickRow(f, 1);
             f.table.willStartEditingProperty(QStringLiteral("title"), inner);
             EXPECT_EQ(f.table.editedRow(), 3);
             EXPECT_EQ(f.table.editedColumn(), 0);
             EXPECT_EQ(f.table.preparedCellAtColumn(0, 3), outer);
             EXPECT_EQ(f.table.preparedCellAtColumn(0, 1), f.cell);
             f.table.didEndEditingProperty(QStringLiteral("title"), *inner, true);
             EXPECT_EQ(f.table.editedRow(), 3);
             f.table.didEndEditingProperty(QStringLiteral("title"), *outer, true);
             ASSERT_EQ(f.delegate.edits.size(), 2u);
             EXPECT_EQ(f.delegate.edits[0].value, Value(QStringLiteral("Family 2010")));
             EXPECT_EQ(f.delegate.edits[1].value, Value(QStringLiteral("Family 2009")));
             for (const auto& edit : f.delegate.edits) {
                 EXPECT_EQ(edit.row, 3);
                 EXPECT_EQ(edit.column, f.column.get());
                 EXPECT_EQ(edit.property, QStringLiteral("title"));
             }
             EXPECT_EQ(f.table.editedRow(), -1);
             EXPECT_EQ(f.table.editedColumn(), -1);
             EXPECT_EQ(f.table.preparedCellAtColumn(0, 3), f.cell);
             // An edit that failed reaches no one; an end without a start is ignored.
             f.table.willStartEditingProperty(QStringLiteral("title"), outer);
             f.table.didEndEditingProperty(QStringLiteral("title"), *outer, false);
             f.table.didEndEditingProperty(QStringLiteral("title"), *outer, true);
             EXPECT_EQ(f.delegate.edits.size(), 2u);
             clickRow(f, 2);
             f.table.willStartEditingProperty(QStringLiteral("title"), outer);
             EXPECT_EQ(f.table.editedRow(), 2);
         }},
        {"without an in-place edit the view's editor answers",
         [] {
             Fixture f(20);
             EXPECT_EQ(f.table.editedRow(), -1);
             const QModelIndex index = f.view->model()->index(2, 0);
             f.view->setCurrentIndex(index);
             f.view->edit(index);
             EXPECT_EQ(f.table.editedRow(), 2);
             EXPECT_EQ(f.table.editedColumn(), 0);
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.view, Qt::Key_Escape);
             QCoreApplication::processEvents();
             EXPECT_EQ(f.table.editedRow(), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(ATDynamicTableViewTest, BadInput)
{
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"one widget for two rows moves to the later row and is shown once",
         [] {
             Fixture f(20);
             QPointer<QWidget> shared = new QWidget;
             f.delegate.answer = [&](int row) { return row == 1 || row == 3 ? shared.data() : nullptr; };
             f.table.reloadData();
             f.settle();
             EXPECT_EQ(f.table.viewInRow(3), shared.data());
             EXPECT_EQ(f.table.viewInRow(1), nullptr);
             EXPECT_EQ(f.shownWidgets().size(), 1u);
             // Row 1 counts as answered with none; scrolling keeps the widget in row 3.
             f.delegate.clearLog();
             f.scrollOneRow();
             EXPECT_EQ(f.delegate.asked, (std::vector<int>{3, 5}));
             EXPECT_FALSE(shared.isNull());
             EXPECT_EQ(f.table.viewInRow(3), shared.data());
             delete shared.data();
         }},
        {"the view gone with its window while the table lives on: reloading does nothing",
         [] {
             Fixture f(20, {1, 2});
             delete f.view;
             f.view = nullptr;
             EXPECT_EQ(f.table.view(), nullptr);
             f.table.reloadData();
             EXPECT_EQ(f.table.viewInRow(1), nullptr);
         }},
        {"a widget the delegate deleted itself is asked for again",
         [] {
             Fixture f(20, {2});
             delete f.delegate.made[2].data();
             f.delegate.clearLog();
             f.scrollOneRow();
             EXPECT_EQ(f.delegate.asked, (std::vector<int>{2, 5}));
             ASSERT_TRUE(f.table.viewInRow(2));
             EXPECT_EQ(f.delegate.created[2], 2);
         }},
        {"a row count shrinking while scrolling asks for no row past the end",
         [] {
             Fixture f(20, {0, 1, 2, 3, 4, 5, 6});
             f.rowCount = 3;
             f.delegate.clearLog();
             f.scrollOneRow();
             f.scrollOneRow();
             for (int row : f.delegate.asked)
                 EXPECT_LT(row, 3);
             EXPECT_LE(f.table.visibleRows().end(), 3u);
             f.table.reloadData();
             f.settle();
             EXPECT_EQ(f.table.viewInRow(3), nullptr);
         }},
        {"reloadData during an in-place edit: a row that went takes no value, the edit still ends",
         [] {
             Fixture f(20);
             auto cell = std::make_shared<ZRTextFieldCell>(QStringLiteral("Lake"));
             clickRow(f, 4);
             f.table.willStartEditingProperty(QStringLiteral("title"), cell);
             f.rowCount = 2;
             f.table.reloadData();
             f.settle();
             EXPECT_EQ(f.table.editedRow(), 4);
             f.table.didEndEditingProperty(QStringLiteral("title"), *cell, true);
             EXPECT_TRUE(f.delegate.edits.empty());
             EXPECT_EQ(f.table.editedRow(), -1);
             clickRow(f, 1);
             f.table.willStartEditingProperty(QStringLiteral("title"), cell);
             f.table.reloadData();
             f.table.didEndEditingProperty(QStringLiteral("title"), *cell, true);
             ASSERT_EQ(f.delegate.edits.size(), 1u);
             EXPECT_EQ(f.delegate.edits[0].row, 1);
         }},
        {"a row of height 0 is in the range but takes no room",
         [] {
             Fixture f(20, {1, 2});
             f.view->setRowHeight(1, 0);
             f.table.noteHeightOfRowsWithIndexesChanged(platform::IndexSet(1));
             f.delegate.clearLog();
             f.settle();
             EXPECT_EQ(f.table.visibleRows(), (Range{0, 6}));
             EXPECT_EQ(f.delegate.asked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
             EXPECT_EQ(f.table.rectOfRow(1).height(), 0);
             EXPECT_EQ(f.table.viewInRow(2)->geometry().top(), RowHeight);
         }},
        {"an empty table asks for nothing",
         [] {
             Fixture f(0, {0});
             EXPECT_EQ(f.table.visibleRows(), (Range{0, 0}));
             EXPECT_TRUE(f.delegate.asked.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// Scrolled page by page through 100,000 rows, widgets are made only for the
// rows that became visible, each once, and only the visible ones live.
TEST(ATDynamicTableViewTest, ScrollingTheWholeTableMakesWidgetsOnlyForRowsSeen)
{
    std::set<int> everyTenth;
    for (int row = 0; row < 100000; row += 10)
        everyTenth.insert(row);
    Fixture f(100000, everyTenth);
    std::set<int> seen;
    const auto noteSeen = [&] {
        const Range rows = f.table.visibleRows();
        for (std::size_t row = rows.location; row < rows.end(); ++row)
            seen.insert(static_cast<int>(row));
    };
    noteSeen();
    QScrollBar* bar = f.view->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        noteSeen();
        ASSERT_LE(f.shownWidgets().size(), 1u);
    }
    EXPECT_EQ(f.table.visibleRows().end(), 100000u);
    std::map<int, int> expected;
    for (int row : seen)
        if (row % 10 == 0)
            expected[row] = 1;
    EXPECT_EQ(f.delegate.created, expected);
    int alive = 0;
    for (const auto& [row, widget] : f.delegate.made)
        alive += widget ? 1 : 0;
    EXPECT_LE(alive, 1);
}
