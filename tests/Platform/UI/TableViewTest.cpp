#include "Platform/UI/TableRowDragging.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewColumn.h"

#include "support/TestSupport.h"

#include <QtCore/QMimeData>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

using platform::TableView;
using platform::TableViewColumn;
using platform::Value;

namespace {

std::shared_ptr<TableViewColumn> makeTableTestColumn(const char* identifier, const char* title, double width)
{
    auto column = std::make_shared<TableViewColumn>(QString::fromLatin1(identifier));
    column->setTitle(QString::fromLatin1(title));
    column->setWidth(width);
    return column;
}

QStringList headerTitles(const TableView& table)
{
    QStringList titles;
    const QAbstractItemModel* model = table.view()->model();
    for (int i = 0; i < model->columnCount(); ++i)
        titles << model->headerData(i, Qt::Horizontal).toString();
    return titles;
}

} // namespace

TEST(TableViewTest, HeaderSectionsFollowTheColumnsHiddenOnesIncluded)
{
    TableView table;
    table.view()->resize(600, 200);
    table.setDataSource([] { return 2; }, [](int row, const TableViewColumn& column) {
        return Value(column.identifier() + QString::number(row));
    });
    const auto name = makeTableTestColumn("name", "Name", 120);
    const auto date = makeTableTestColumn("date", "Date", 90);
    const auto size = makeTableTestColumn("size", "Size", 70);
    for (const auto& column : {name, date, size, name})  // added once only
        table.addTableColumn(column);
    QHeaderView* header = table.headerView();
    ASSERT_EQ(header->count(), 3);
    EXPECT_EQ(headerTitles(table), (QStringList{"Name", "Date", "Size"}));
    EXPECT_EQ(header->sectionSize(1), 90);
    EXPECT_EQ(table.view()->model()->index(1, 2).data().toString(), QStringLiteral("size1"));

    // Column changes show in the header, and a resized section gives its width back.
    date->setHidden(true);
    size->setWidth(140);
    name->setTitle(QStringLiteral("Title"));
    EXPECT_TRUE(header->isSectionHidden(1));
    EXPECT_EQ(header->sectionSize(2), 140);
    EXPECT_EQ(headerTitles(table), (QStringList{"Title", "Date", "Size"}));
    header->resizeSection(0, 200);
    EXPECT_EQ(name->width(), 200);

    // Moving keeps each section's state with its column.
    table.moveColumn(2, 0);
    EXPECT_EQ(headerTitles(table), (QStringList{"Size", "Title", "Date"}));
    EXPECT_TRUE(header->isSectionHidden(2));
    EXPECT_FALSE(header->isSectionHidden(0));
    EXPECT_EQ(header->sectionSize(0), 140);
    EXPECT_EQ(table.columnWithIdentifier(QStringLiteral("date")), 2);
    EXPECT_EQ(table.view()->model()->index(0, 0).data().toString(), QStringLiteral("size0"));

    table.removeTableColumn(name.get());
    EXPECT_EQ(headerTitles(table), (QStringList{"Size", "Date"}));
    EXPECT_EQ(table.tableColumnWithIdentifier(QStringLiteral("name")), nullptr);
    // A removed column no longer reaches the header.
    name->setHidden(true);
    EXPECT_FALSE(header->isSectionHidden(0));
}

TEST(TableViewTest, HighlightedColumnCornerViewAndHeaderMenu)
{
    TableView table;
    const auto name = makeTableTestColumn("name", "Name", 120);
    const auto date = makeTableTestColumn("date", "Date", 90);
    table.addTableColumn(name);
    table.addTableColumn(date);
    QHeaderView* header = table.headerView();

    table.setHighlightedTableColumn(date.get());
    table.setIndicator(date.get(), Qt::DescendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    // The indicator moves with its column.
    table.moveColumn(1, 0);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    table.setIndicator(date.get(), std::nullopt);
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(table.highlightedTableColumn(), date.get());

    // The corner view sits with the vertical scroll bar.
    auto* button = new QPushButton;
    table.setCornerView(button);
    EXPECT_EQ(table.cornerView(), button);
    EXPECT_FALSE(table.view()->scrollBarWidgets(Qt::AlignTop).isEmpty());
    table.setCornerView(nullptr);
    EXPECT_EQ(table.cornerView(), nullptr);

    // The header's context menu remembers where it was asked for.
    QMenu menu;
    table.setHeaderMenu(&menu);
    EXPECT_FALSE(table.headerContextMenuPosition());
    emit header->customContextMenuRequested(QPoint(130, 5));
    menu.hide();
    ASSERT_TRUE(table.headerContextMenuPosition());
    EXPECT_EQ(table.columnAtHeaderPosition(*table.headerContextMenuPosition()), 1);
}

TEST(TableViewTest, AnOutlineHasATreeColumnFirst)
{
    TableView outline(TableView::Kind::Outline);
    ASSERT_TRUE(qobject_cast<QTreeView*>(outline.view()));
    EXPECT_EQ(outline.outlineTableColumn(), nullptr);
    const auto name = makeTableTestColumn("name", "Name", 120);
    const auto date = makeTableTestColumn("date", "Date", 90);
    outline.addTableColumn(name);
    outline.addTableColumn(date);
    EXPECT_EQ(outline.outlineTableColumn(), name.get());
    outline.setOutlineTableColumn(date.get());
    EXPECT_EQ(outline.outlineTableColumn(), date.get());
    EXPECT_EQ(headerTitles(outline), (QStringList{"Date", "Name"}));

    TableView table;
    table.addTableColumn(name);
    EXPECT_EQ(table.outlineTableColumn(), nullptr);
}

namespace tableviewclicktest {

// Accepts every drop whose pasteboard reached it, counting them.
class CountingDropSource : public platform::TableViewDraggingSource
{
public:
    bool tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging&, const platform::IndexSet&,
                                                   QMimeData&) override
    {
        return false;
    }
    platform::DragOperation tableViewValidateDropProposedRowProposedDropOperation(
        platform::TableRowDragging&, const platform::DraggingInfo&, int, platform::TableViewDropOperation) override
    {
        return platform::DragOperation::Copy;
    }
    bool tableViewAcceptDropRowDropOperation(platform::TableRowDragging&, const platform::DraggingInfo& info, int,
                                             platform::TableViewDropOperation) override
    {
        dropped << platform::Pasteboard::fileURLs(info.draggingPasteboard());
        return true;
    }
    QList<QUrl> dropped;
};

TEST(TableViewTest, TheClickedRowIsTheRowUnderTheLastPress)
{
    TableView table;
    table.addTableColumn(makeTableTestColumn("name", "Name", 120));
    table.setDataSource([] { return 3; }, [](int row, const TableViewColumn&) { return Value(QString::number(row)); });
    table.view()->resize(300, 300);
    table.view()->show();
    EXPECT_EQ(table.clickedRow(), -1) << "no press yet";
    QWidget* viewport = table.view()->viewport();
    const QRect second = table.view()->visualRect(table.view()->model()->index(1, 0));
    const struct {
        QPoint position;
        Qt::MouseButton button;
        int row;
        const char* why;
    } rows[] = {
        {second.center(), Qt::LeftButton, 1, "a left press on the second row"},
        {QPoint(5, viewport->height() - 5), Qt::LeftButton, -1, "a press below the rows"},
        {second.center(), Qt::RightButton, 1, "a right press names the row as well"},
    };
    for (const auto& row : rows) {
        QTest::mousePress(viewport, row.button, {}, row.position);
        QTest::mouseRelease(viewport, row.button, {}, row.position);
        EXPECT_EQ(table.clickedRow(), row.row) << row.why;
        EXPECT_EQ(table.clickedColumn(), row.row < 0 ? -1 : 0) << row.why;
    }
}

TEST(TableViewTest, FileURLsReachASourceRegisteredForThem)
{
    testsupport::TemporaryFolder folder;
    TableView table;
    table.addTableColumn(makeTableTestColumn("name", "Name", 120));
    table.view()->resize(300, 300);
    CountingDropSource source;
    platform::TableRowDragging* dragging = table.setDraggingSource(&source);
    dragging->registerForDraggedTypes({platform::TableRowDragging::FileURLsType});

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.txt"))), QUrl::fromLocalFile(folder.path())});
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    QMimeData text;
    text.setText(QStringLiteral("/etc/passwd"));
    EXPECT_EQ(dragging->validateDrop(web, QPoint(5, 5)), platform::DragOperation::None) << "no local file";
    EXPECT_EQ(dragging->validateDrop(text, QPoint(5, 5)), platform::DragOperation::None) << "a path as text is no file";
    EXPECT_EQ(dragging->validateDrop(files, QPoint(5, 5)), platform::DragOperation::Copy);
    EXPECT_TRUE(dragging->acceptDrop(files, QPoint(5, 5)));
    EXPECT_EQ(source.dropped, files.urls());
}

} // namespace tableviewclicktest

// The view goes with the window it sits in while the table lives on (its
// controller still hears the rows change): reloading it then does nothing.
TEST(TableViewTest, ReloadingAfterTheViewWentWithItsWindowDoesNothing)
{
    auto window = std::make_unique<QWidget>();
    TableView table(TableView::Kind::Table, window.get());
    table.setDataSource([] { return 1; }, [](int, const TableViewColumn& column) { return Value(column.identifier()); });
    table.addTableColumn(makeTableTestColumn("name", "Name", 120));
    window.reset();
    EXPECT_EQ(table.view(), nullptr);
    EXPECT_EQ(table.headerView(), nullptr);
    table.reloadData();
}
