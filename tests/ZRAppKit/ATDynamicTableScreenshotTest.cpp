// A picture of the dynamic table for a person to check
// (screenshots/ZRAppKit/dynamic-table.png under the build tree): eight rows
// of image-and-text cells with names cut in the middle, rows 2 and 5 (from
// 0) hosting a spinner and a stop button at their right end, and row 3
// edited in place, its editor over the text only.

#include "ZRAppKit/ATDynamicTableView.h"
#include "ZRAppKit/ATDynamicTableViewDelegate.h"
#include "ZRAppKit/ZRCellItemDelegate.h"
#include "ZRAppKit/ZRImageTextCell.h"
#include "ZRAppKit/ZRSpinningProgressIndicator.h"

#include "Platform/Foundation/Value.h"
#include "Platform/UI/TableViewColumn.h"

#include "support/TestSupport.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace atdynamictablescreenshottest {

const QStringList Names{
    QStringLiteral("Family Photos 2009 from the Summer at the Lake"),
    QStringLiteral("Family Photos 2010 from the Summer at the Lake"),
    QStringLiteral("Holiday Library on the External Drive"),
    QStringLiteral("Wedding of Anna and Tom"),
    QStringLiteral("Scans of the Old Albums from Grandmother"),
    QStringLiteral("Aperture Library of the Studio Archive"),
    QStringLiteral("Garden"),
    QStringLiteral("iPhoto Library copied from the Old Laptop"),
};

// A library icon: a blue square with a lighter frame.
QImage libraryIcon()
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.fillRect(QRect(1, 2, 14, 12), QColor(70, 120, 200));
    painter.setPen(QColor(200, 220, 250));
    painter.drawRect(QRect(3, 4, 9, 7));
    return icon;
}

// A spinner and a stop button for the rows with a running task.
class TaskRows : public ATDynamicTableViewDelegate
{
public:
    using ATDynamicTableViewDelegate::dynamicTableView;

    std::optional<QWidget*> dynamicTableView(ATDynamicTableView& table, int row) override
    {
        if (row != 2 && row != 5)
            return nullptr;
        QPointer<QWidget>& status = m_status[row];
        if (!status) {
            status = new QWidget;
            // Covers the end of the name beneath it.
            status->setAutoFillBackground(true);
            status->setBackgroundRole(QPalette::Base);
            auto* layout = new QHBoxLayout(status);
            layout->setContentsMargins(0, 0, 2, 0);
            layout->setSpacing(2);
            auto* spinner = new ZRSpinningProgressIndicator;
            spinner->setFixedSize(16, 16);
            auto* stop = new QToolButton;
            stop->setAutoRaise(true);
            stop->setFixedSize(16, 16);
            stop->setIcon(stop->style()->standardIcon(QStyle::SP_BrowserStop));
            layout->addWidget(spinner);
            layout->addWidget(stop);
        }
        const QRect rowRect = table.rectOfRow(row);
        status->setGeometry(rowRect.right() - 39, rowRect.top(), 40, rowRect.height());
        return status.data();
    }

private:
    std::map<int, QPointer<QWidget>> m_status;
};

} // namespace atdynamictablescreenshottest

using namespace atdynamictablescreenshottest;

TEST(ATDynamicTableScreenshot, dynamicTable)
{
    testsupport::ScreenshotLook look;
    TaskRows delegate;
    ATDynamicTableView table;
    auto cell = std::make_shared<ZRImageTextCell>();
    cell->setImage(libraryIcon());
    cell->setEditable(true);
    auto column = std::make_shared<platform::TableViewColumn>(QStringLiteral("name"));
    column->setTitle(QStringLiteral("Library"));
    column->setWidth(240);
    column->setDataCell(std::make_unique<ZRCellItemDelegate>(cell));
    table.addTableColumn(column);
    table.setDataSource([] { return static_cast<int>(Names.size()); },
                        [](int row, const platform::TableViewColumn&) { return platform::Value(Names[row]); });
    table.setEditedValueSink([](const platform::Value&, int, const platform::TableViewColumn&) { return true; });
    table.setDelegate(&delegate);
    auto* view = static_cast<QTableView*>(table.view());
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setShowGrid(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->resize(244, 20 * 8 + table.headerView()->sizeHint().height() + 4);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    const QModelIndex edited = view->model()->index(3, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(edited).center());
    table.willStartEditingProperty(QStringLiteral("title"), cell);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->edit(edited);
    QCoreApplication::processEvents();
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->deselect();

    EXPECT_EQ(table.editedRow(), 3);
    ASSERT_TRUE(table.viewInRow(2));
    ASSERT_TRUE(table.viewInRow(5));
    EXPECT_EQ(table.viewInRow(3), nullptr);
    const QRect item = view->visualRect(edited);
    EXPECT_EQ(editor->geometry().left(), item.left() + 3 + item.height());
    EXPECT_EQ(table.viewInRow(5)->geometry().right(), table.rectOfRow(5).right());

    const QString path = testsupport::writeScreenshot(view, QStringLiteral("dynamic-table"));
    ASSERT_FALSE(path.isEmpty());
    table.setDelegate(nullptr);
}
