#include "Platform/UI/TableViewColumn.h"

#include "Platform/Foundation/KeyValueObserving.h"

#include "support/TestSupport.h"

#include <QtWidgets/QStyledItemDelegate>

#include <gtest/gtest.h>

using platform::TableViewColumn;
using platform::Value;

TEST(TableViewColumnTest, WidthStaysBetweenItsLimits)
{
    struct Case {
        const char* name;
        double minWidth;
        double maxWidth;
        double width;
        double expectedWidth;
        double expectedMin;
        double expectedMax;
    };
    const Case cases[] = {
        {"inside the limits", 20, 300, 150, 150, 20, 300},
        {"below the minimum", 20, 300, 5, 20, 20, 300},
        {"above the maximum", 20, 300, 900, 300, 20, 300},
        {"a negative minimum counts as none", -40, 300, 0, 0, 0, 300},
        {"a maximum below the minimum is the minimum", 50, 30, 80, 50, 50, 50},
    };
    for (const Case& c : cases) {
        TableViewColumn column(QStringLiteral("name"));
        column.setMinWidth(c.minWidth);
        column.setMaxWidth(c.maxWidth);
        column.setWidth(c.width);
        EXPECT_EQ(column.width(), c.expectedWidth) << c.name;
        EXPECT_EQ(column.minWidth(), c.expectedMin) << c.name;
        EXPECT_EQ(column.maxWidth(), c.expectedMax) << c.name;
    }

    // Raising the minimum or lowering the maximum moves the width with it.
    TableViewColumn column(QStringLiteral("date"));
    column.setWidth(120);
    column.setMinWidth(160);
    EXPECT_EQ(column.width(), 160);
    column.setMinWidth(10);
    column.setMaxWidth(60);
    EXPECT_EQ(column.width(), 60);
}

TEST(TableViewColumnTest, StoredPropertiesSetByNameAreObserved)
{
    const auto column = std::make_shared<TableViewColumn>(QStringLiteral("fileSize"));
    std::vector<QString> changed;
    auto width = platform::observe(*column, QStringLiteral("width"), {},
                                   [&changed](platform::Object&, const platform::KeyValueChange&) { changed.push_back("width"); });
    auto hidden = platform::observe(*column, QStringLiteral("hidden"), {},
                                    [&changed](platform::Object&, const platform::KeyValueChange&) { changed.push_back("hidden"); });

    column->setValue(Value(88.0), QStringLiteral("width"));
    column->setValue(Value(true), QStringLiteral("hidden"));
    column->setValue(Value(QStringLiteral("Size")), QStringLiteral("title"));
    EXPECT_EQ(column->width(), 88.0);
    EXPECT_TRUE(column->isHidden());
    EXPECT_EQ(column->title(), QStringLiteral("Size"));
    EXPECT_EQ(changed, (std::vector<QString>{"width", "hidden"}));
    // Text where a stored description should hold a number is refused.
    {
        testsupport::ExpectCaughtExceptions caught;
        EXPECT_ANY_THROW(column->setValue(Value(QStringLiteral("wide")), QStringLiteral("width")));
        EXPECT_ANY_THROW(column->setValue(Value(QStringLiteral("NO")), QStringLiteral("hidden")));
    }
    EXPECT_EQ(column->width(), 88.0);
    EXPECT_TRUE(column->isHidden());

    // The column owns its data cell.
    column->setDataCell(std::make_unique<QStyledItemDelegate>());
    EXPECT_TRUE(column->dataCell());
    EXPECT_FALSE(column->headerCell());
    EXPECT_FALSE(column->sortDescriptorPrototype());
}
