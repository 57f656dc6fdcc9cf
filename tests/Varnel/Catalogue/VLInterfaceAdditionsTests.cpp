// The small drawing and widget additions: grid arithmetic over item frames,
// the message badge, actions sent up the widget hierarchy and tree nodes.

#include "Varnel/Source/Catalogue/VLBadgeDrawing.h"
#include "Varnel/Source/Catalogue/VLCollectionViewAdditions.h"
#include "Varnel/Source/Catalogue/VLTreeNodeAdditions.h"
#include "Varnel/Source/Catalogue/Panes/VLViewAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Range.h"
#include "support/TestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QStandardItem>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace vlinterfaceadditionstests {

// `count` items of 90 × 90 in rows of `perRow`, 100 apart.
std::vector<VLGridItem> grid(const std::vector<int>& items, std::size_t perRow)
{
    std::vector<VLGridItem> layout;
    for (std::size_t i = 0; i < items.size(); ++i)
        layout.push_back({&items[i], QRectF(static_cast<qreal>(i % perRow) * 100, static_cast<qreal>(i / perRow) * 100,
                                            90, 90)});
    return layout;
}

TEST(GridArithmetic, rowsColumnsAndItemsOfAGrid)
{
    const std::vector<int> seven(7);
    const std::vector<int> one(1);
    const std::vector<int> none;
    const int foreign = 0;
    const auto sevenGrid = grid(seven, 3);
    const auto oneGrid = grid(one, 3);
    const auto noGrid = grid(none, 3);

    const struct
    {
        const std::vector<VLGridItem>* layout;
        std::size_t columns;
        std::size_t rows;
        const char* why;
    } sizes[] = {
        {&sevenGrid, 3, 3, "7 items in rows of 3: the last row is short"},
        {&oneGrid, 1, 1, "one item"},
        {&noGrid, 0, 0, "an empty view"},
    };
    for (const auto& row : sizes) {
        EXPECT_EQ(numberOfColumns(*row.layout), row.columns) << row.why;
        EXPECT_EQ(numberOfRows(*row.layout), row.rows) << row.why;
    }

    const struct
    {
        const void* item;
        std::size_t row;
        std::size_t column;
        const char* why;
    } places[] = {
        {&seven[0], 0, 0, "the first item"},
        {&seven[5], 1, 2, "item 5 ends the second row"},
        {&seven[6], 2, 0, "item 6 alone in the last row"},
        {&foreign, platform::NotFound, platform::NotFound, "an item of another view"},
    };
    for (const auto& place : places) {
        std::size_t row = 0;
        std::size_t column = 0;
        getRow(sevenGrid, &row, &column, place.item);
        EXPECT_EQ(row, place.row) << place.why;
        EXPECT_EQ(column, place.column) << place.why;
    }
    std::size_t column = 0;
    getRow(sevenGrid, nullptr, &column, &seven[4]);
    EXPECT_EQ(column, 1u) << "either out-parameter may be left out";

    const struct
    {
        std::size_t row;
        std::size_t column;
        const void* item;
        const char* why;
    } lookups[] = {
        {1, 2, &seven[5], "item 5"},
        {2, 0, &seven[6], "the last item"},
        {2, 1, nullptr, "past the last item of the short row"},
        {0, 4, &seven[4], "a column past the last reaches into the next row"},
        {3, 0, nullptr, "below the last row"},
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(itemAtRow(sevenGrid, lookup.row, lookup.column), lookup.item) << lookup.why;
    EXPECT_EQ(itemAtRow(noGrid, 0, 0), nullptr);
}

// ---- the badge

bool darker(QRgb pixel, QRgb than)
{
    return qGray(pixel) + 8 < qGray(than);
}

TEST(MessageBadge, drawsAWhiteTextInADarkBoxThatCastsAShadow)
{
    const QColor background(200, 200, 200);
    const QRectF bounds(0, 0, 480, 240);
    QImage image(bounds.size().toSize(), QImage::Format_ARGB32);
    image.fill(background);
    const QString text = QStringLiteral("No Photos");
    {
        QPainter painter(&image);
        VLDrawBadgeString(text, &painter, bounds);
    }
    testsupport::TemporaryFolder folder;
    ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("badge.png"))));
    const QImage drawn(folder.filePath(QStringLiteral("badge.png")));
    ASSERT_FALSE(drawn.isNull());

    const QRect box = VLBadgeBoxRect(text, bounds).toRect();
    const QRect textRect = VLBadgeTextRect(text, bounds).toRect();
    EXPECT_NEAR(box.center().x(), bounds.center().x(), 1.0) << "centred";
    EXPECT_NEAR(box.center().y(), bounds.center().y(), 1.0) << "centred";
    EXPECT_EQ(box, textRect.adjusted(-12, -12, 12, 12));

    // Inside the box, away from the text: the dark fill over the background.
    const QRgb fill = drawn.pixel(box.left() + 6, box.center().y());
    EXPECT_TRUE(darker(fill, background.rgb()));
    // Some of the text is white.
    bool white = false;
    for (int y = textRect.top(); y <= textRect.bottom() && !white; ++y)
        for (int x = textRect.left(); x <= textRect.right() && !white; ++x)
            white = qGray(drawn.pixel(x, y)) > 240;
    EXPECT_TRUE(white);
    // The shadow falls below the box; above it and far away nothing changes.
    EXPECT_TRUE(darker(drawn.pixel(box.center().x(), box.bottom() + 3), background.rgb()));
    EXPECT_EQ(drawn.pixel(box.center().x(), box.top() - 6), background.rgb());
    EXPECT_EQ(drawn.pixel(2, 2), background.rgb());
}

TEST(MessageBadge, aLongTextWrapsAtTheInsetWidthAndTheBoxGrows)
{
    const QRectF bounds(0, 0, 300, 400);
    const QRectF oneLine = VLBadgeTextRect(QStringLiteral("Empty"), bounds);
    const QRectF wrapped = VLBadgeTextRect(QStringLiteral("This album holds no photos at all yet"), bounds);
    EXPECT_LE(wrapped.width(), bounds.width() - 2 * 17);
    EXPECT_GT(wrapped.height(), oneLine.height() * 1.5);
}

TEST(MessageBadge, aNullTextDrawsNothingAndLeavesThePainterAsItWas)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    const QImage before = image.copy();
    QPainter painter(&image);
    painter.setPen(Qt::red);
    painter.translate(5, 5);
    VLDrawBadgeString(QString(), &painter, QRectF(0, 0, 100, 100));
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.transform(), QTransform::fromTranslate(5, 5));
    painter.end();
    EXPECT_EQ(image, before);

    // A drawn badge restores the painter too.
    QImage other(200, 200, QImage::Format_ARGB32);
    QPainter drawing(&other);
    drawing.setPen(Qt::red);
    VLDrawBadgeString(QStringLiteral("x"), &drawing, QRectF(0, 0, 200, 200));
    EXPECT_EQ(drawing.pen().color(), QColor(Qt::red));
}

// ---- actions up the widget hierarchy

// A widget that handles "takeValue:".
class RespondingWidget : public QWidget, public platform::Object
{
    PLATFORM_OBJECT(RespondingWidget, platform::Object)

public:
    using QWidget::QWidget;
    void takeValue(platform::Value value) { received.push_back(value); }
    std::vector<platform::Value> received;
};

const platform::Class& RespondingWidget::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<RespondingWidget>(QStringLiteral("VLTestRespondingWidget"))
                                         .method<&RespondingWidget::takeValue>(QStringLiteral("takeValue:")));
    return cls;
}

TEST(WidgetActions, theNearestRespondingAncestorTakesTheAction)
{
    RespondingWidget top;
    auto* middle = new RespondingWidget(&top);
    auto* plain = new QWidget(middle);
    auto* view = new RespondingWidget(plain);

    EXPECT_TRUE(performSelectorInFirstRespondingSuperview(view, QStringLiteral("takeValue:"),
                                                             platform::Value(QStringLiteral("hello"))));
    ASSERT_EQ(middle->received.size(), 1u) << "past a widget that does not respond, to the nearest that does";
    EXPECT_EQ(middle->received[0].toString(), QStringLiteral("hello"));
    EXPECT_TRUE(view->received.empty()) << "the view itself is never asked";
    EXPECT_TRUE(top.received.empty());

    EXPECT_TRUE(performSelectorInFirstRespondingSuperview(middle, QStringLiteral("takeValue:")));
    ASSERT_EQ(top.received.size(), 1u);
    EXPECT_TRUE(top.received[0].isNone() || top.received[0].isNull());

    EXPECT_FALSE(performSelectorInFirstRespondingSuperview(view, QStringLiteral("nobodyHandles:")));
    EXPECT_FALSE(performSelectorInFirstRespondingSuperview(&top, QStringLiteral("takeValue:")));
}

TEST(TreeNodes, oneNodePerObjectInOrder)
{
    const platform::ValueArray objects{platform::Value(QStringLiteral("a")), platform::Value(std::int64_t{2}),
                                       platform::Value(QStringLiteral("c"))};
    const auto nodes = treeNodesWithRepresentedObjects(objects);
    ASSERT_EQ(nodes.size(), objects.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(representedObject(*nodes[i]), objects[i]);
    EXPECT_TRUE(treeNodesWithRepresentedObjects({}).empty());
}

} // namespace vlinterfaceadditionstests
