// The photo grid's view: how it reads its background (light from above 0.5,
// dark cell titles from 0.5 itself), the header's count pill, layout and
// selection frame, Alt-clicks on a disclosure triangle, the space bar, and the
// message over an empty grid.

#include "Varnel/Source/Browser/VLBadge.h"
#include "Varnel/Source/Browser/Panes/VLGridBrowserItem.h"
#include "Varnel/Source/Browser/Panes/VLGridCell.h"
#include "Varnel/Source/Browser/Panes/VLGridHeaderLayer.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/VLGridViewBackgroundLayer.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"

#include "Platform/UI/ImageBrowserDataSource.h"
#include "Platform/UI/ImageBrowserDelegate.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using platform::ImageBrowserGroup;
using platform::ImageBrowserItem;
using platform::IndexSet;

namespace {

class GridTestSource : public platform::ImageBrowserDataSource
{
public:
    std::size_t count = 0;
    std::vector<ImageBrowserGroup> groups;

    std::size_t numberOfItemsInImageBrowser(platform::ImageBrowserView&) override { return count; }
    std::shared_ptr<const ImageBrowserItem> imageBrowserItemAtIndex(platform::ImageBrowserView&,
                                                                   std::size_t index) override
    {
        auto item = std::make_shared<ImageBrowserItem>();
        item->uid = QString::number(index);
        item->representationType = ImageBrowserItem::RepresentationType::Image;
        item->image = QImage(32, 24, QImage::Format_RGB32);
        item->image.fill(Qt::darkCyan);
        return item;
    }
    std::size_t numberOfGroupsInImageBrowser(platform::ImageBrowserView&) override { return groups.size(); }
    ImageBrowserGroup imageBrowserGroupAtIndex(platform::ImageBrowserView&, std::size_t index) override
    {
        return groups.at(index);
    }
};

ImageBrowserGroup gridTestGroup(std::size_t location, std::size_t length, const char* title)
{
    ImageBrowserGroup group;
    group.location = location;
    group.length = length;
    group.title = QString::fromLatin1(title);
    return group;
}

QImage renderGrid(VLGridView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.paintVisibleContent(painter);
    return image;
}

bool gridImageHasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour.rgb())
                return true;
    return false;
}

QColor gridGrey(double level)
{
    return QColor::fromRgbF(level, level, level);
}

} // namespace

TEST(VLGridView, BackgroundLevelsColourTitlesHeadersAndBadges)
{
    // A badge whose two images tell which one was taken.
    QImage forLight(24, 24, QImage::Format_ARGB32);
    forLight.fill(Qt::black);
    QImage forDark(24, 24, QImage::Format_ARGB32);
    forDark.fill(Qt::white);
    auto badge = std::make_shared<VLBadge>(0, forLight);
    badge->setLightBadgeImage(forDark);
    auto gridItem = std::make_shared<VLGridViewItem>(nullptr);
    gridItem->setCustomBadges(std::vector<std::shared_ptr<VLBadge>>{badge});
    const VLGridBrowserItem item(gridItem);

    const QColor lightGrey = gridGrey(2.0 / 3), darkGrey = gridGrey(1.0 / 3);
    struct Row {
        const char* what;
        QColor background;
        bool light;
        QColor title, subtitle, headerTitle;
        bool darkBackgroundBadges;
        QColor painted;
    } rows[] = {
        {"iPhoto's grey 0.4", gridGrey(0.4), false, Qt::white, lightGrey, Qt::white, true, gridGrey(0.4)},
        {"exactly 0.5: not light, but light-background cell titles", gridGrey(0.5), false, Qt::black, darkGrey,
         Qt::white, true, gridGrey(0.5)},
        {"0.6", gridGrey(0.6), true, Qt::black, darkGrey, Qt::black, false, gridGrey(0.6)},
        {"white", Qt::white, true, Qt::black, darkGrey, Qt::black, false, Qt::white},
        {"a colour is painted as the grey of its lightness", QColor(255, 0, 0), false, Qt::black, darkGrey,
         Qt::white, true, gridGrey(QColor(255, 0, 0).lightnessF())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VLGridView view;
        view.resize(400, 300);
        view.show();
        auto source = std::make_shared<GridTestSource>();
        source->count = 2;
        source->groups = {gridTestGroup(0, 2, "WWWWWWWW")};
        view.setDataSource(source);
        view.setBackgroundColor(row.background);

        EXPECT_EQ(view.hasLightBackground(), row.light);
        EXPECT_EQ(view.cellsTitleAttributes().color, row.title);
        EXPECT_EQ(view.cellsSubtitleAttributes().color, row.subtitle);
        EXPECT_EQ(view.cellsHighlightedTitleAttributes().color, QColor(Qt::white));
        EXPECT_EQ(view.palette().color(QPalette::Base), row.background);

        const auto header = VLGridHeaderLayer::headerLayerWithGroup(view.groupAtIndex(0), &view);
        EXPECT_EQ(header->titleColor(), row.headerTitle);
        // The view's own header title, drawn in the same colour.
        const QImage drawn = renderGrid(view);
        EXPECT_EQ(drawn.pixel(view.viewport()->width() - 3, view.viewport()->height() - 3), row.painted.rgb());
        const QRect titleArea = view.groupHeaderFrameAtIndex(0).toRect().adjusted(36, 4, -200, -4);
        EXPECT_TRUE(gridImageHasColour(drawn, titleArea, row.headerTitle));

        const VLGridCell cell(&view, item, view.cellFramesAtIndex(0));
        const auto placements = cell.layerForType(VLGridCell::LayerType::Foreground);
        ASSERT_TRUE(placements);
        ASSERT_EQ(placements->size(), 1u);
        EXPECT_EQ(placements->front().image, row.darkBackgroundBadges ? forDark : forLight);
        EXPECT_FALSE(cell.layerForType(VLGridCell::LayerType::Background));
    }
}

TEST(VLGridView, BadgesSitOverTheThumbnailAreaOnly)
{
    VLGridView view;
    view.resize(400, 300);
    view.show();
    auto source = std::make_shared<GridTestSource>();
    source->count = 1;
    view.setDataSource(source);
    const auto frames = view.cellFramesAtIndex(0);
    auto gridItem = std::make_shared<VLGridViewItem>(nullptr);
    const VLGridBrowserItem plain(gridItem);
    EXPECT_FALSE(VLGridCell(&view, plain, frames).layerForType(VLGridCell::LayerType::Foreground));

    gridItem->setCustomBadges(std::vector<std::shared_ptr<VLBadge>>{
        std::make_shared<VLBadge>(3, QImage(24, 24, QImage::Format_ARGB32))});  // bottom right
    const VLGridBrowserItem badged(gridItem);
    const VLGridCell cell(&view, badged, frames);
    EXPECT_EQ(cell.badgeArea(), QRectF(frames.frame.left(), frames.frame.top(), frames.frame.width(),
                                       frames.imageContainerFrame.bottom() - frames.frame.top()));
    const auto placements = cell.layerForType(VLGridCell::LayerType::Foreground);
    ASSERT_TRUE(placements && placements->size() == 1);
    // Its bottom on the thumbnail's bottom, above the title.
    EXPECT_DOUBLE_EQ(placements->front().rect.bottom(), frames.imageContainerFrame.bottom());
    EXPECT_DOUBLE_EQ(placements->front().rect.right(), frames.frame.right());
}

TEST(VLGridHeaderLayer, CountPillWidthAndLayout)
{
    QFont bold = VLGridHeaderLayer::headerFont();
    EXPECT_EQ(bold.pixelSize(), 12);
    EXPECT_TRUE(bold.bold());
    const double wide = QFontMetricsF(bold).horizontalAdvance(QStringLiteral("100000")) + 20;
    ASSERT_GT(wide, 32.0);
    struct Row {
        std::uint64_t length;
        QString text;
        double width;
    } rows[] = {
        {1, QStringLiteral("1"), 32.0},
        {0, QStringLiteral("0"), 32.0},
        {100000, QStringLiteral("100000"), wide},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        VLGridHeaderLayer header;
        header.setGroupRange({5, row.length});
        EXPECT_EQ(header.photoCountString(), row.text);
        EXPECT_DOUBLE_EQ(header.photoCountWidth(), row.width);
    }

    // The layout of a 200 x 30 header with one photo, y upwards.
    VLGridHeaderLayer header;
    header.setGroupRange({0, 1});
    const VLGridHeaderLayer::Layout layout = header.layoutInBounds(QSizeF(200, 30));
    EXPECT_EQ(layout.photoCountBackground, QRectF(158, 5, 32, 20));
    EXPECT_EQ(layout.selection, QRectF(2, 2, 196, 26));
    EXPECT_EQ(layout.photoCount, QRectF(158, 3, 32, 20));  // centre 2 below the header's
    EXPECT_EQ(layout.title, QRectF(42, 6.5, 116, 17));
    // No title shows as an empty string.
    EXPECT_TRUE(header.titleString().isEmpty() && !header.titleString().isNull());
}

TEST(VLGridHeaderLayer, SelectionFrameShowsWhileExactlyTheGroupIsSelected)
{
    VLGridView view;
    view.resize(400, 600);
    view.show();
    auto source = std::make_shared<GridTestSource>();
    source->count = 6;
    source->groups = {gridTestGroup(0, 3, "Beach"), gridTestGroup(3, 2, "Birthday"), gridTestGroup(5, 1, "Snow")};
    view.setDataSource(source);
    const auto header = VLGridHeaderLayer::headerLayerWithGroup(view.groupAtIndex(1), &view);
    struct Row {
        const char* what;
        IndexSet selection;
        bool shown;
    } rows[] = {
        {"nothing selected", IndexSet(), false},
        {"the group's photos", IndexSet{3, 4}, true},
        {"and one more", IndexSet{2, 3, 4}, false},
        {"part of the group", IndexSet{3}, false},
        {"the group's photos again", IndexSet{3, 4}, true},
        {"everything", IndexSet::withRange(0, 6), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        view.setSelectionIndexes(row.selection);
        EXPECT_EQ(header->isSelected(), row.shown);
        EXPECT_EQ(header->isSelectionLayerHidden(), !row.shown);
    }
    // It follows the background colour too, and lets go of a grid that goes.
    view.setBackgroundColor(Qt::white);
    EXPECT_EQ(header->titleColor(), QColor(Qt::black));
    view.setBackgroundColor(gridGrey(0.4));
    EXPECT_EQ(header->titleColor(), QColor(Qt::white));
    header->setGridView(nullptr);
    view.setSelectionIndexes(IndexSet{3, 4});
    EXPECT_TRUE(header->isSelectionLayerHidden());
}

TEST(VLGridView, AltClickOnADisclosureTriangleTogglesEveryGroup)
{
    struct Row {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        bool disableOptionClicking;
        std::vector<bool> expandedAfterCollapse;
    } rows[] = {
        {"Alt-click", Qt::AltModifier, false, {false, false, false}},
        {"plain click", {}, false, {true, false, true}},
        {"Alt-click with option clicking disabled", Qt::AltModifier, true, {true, false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VLGridView view;
        view.resize(400, 600);
        view.show();
        auto source = std::make_shared<GridTestSource>();
        source->count = 6;
        source->groups = {gridTestGroup(0, 2, "A"), gridTestGroup(2, 2, "B"), gridTestGroup(4, 2, "C")};
        view.setDataSource(source);
        view.setDisableOptionClicking(row.disableOptionClicking);
        const auto clickB = [&] {
            const QPointF centre = view.disclosureFrameAtGroupIndex(1).center();
            QTest::mouseClick(view.viewport(), Qt::LeftButton, row.modifiers,
                              (centre - QPointF(0, view.visibleRect().top())).toPoint());
        };
        clickB();
        for (std::size_t g = 0; g < 3; ++g)
            EXPECT_EQ(view.isGroupExpandedAtIndex(g), row.expandedAfterCollapse[g]) << "group " << g;
        EXPECT_EQ(view.disableOptionClicking(), row.disableOptionClicking);
        clickB();  // and back
        for (std::size_t g = 0; g < 3; ++g)
            EXPECT_TRUE(view.isGroupExpandedAtIndex(g)) << "group " << g;
    }
}

namespace {

class SpaceDelegate : public platform::ImageBrowserDelegate
{
public:
    bool takesSpace = true;
    int spaces = 0;
    bool gridViewDidReceiveSpaceKeyDown(platform::ImageBrowserView&) override
    {
        if (takesSpace)
            ++spaces;
        return takesSpace;
    }
};

} // namespace

TEST(VLGridView, ASingleSpaceGoesToTheDelegate)
{
    struct Row {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool takesSpace;
        int spaces;
        bool accepted;
    } rows[] = {
        {"space", Qt::Key_Space, {}, QStringLiteral(" "), true, 1, true},
        {"space with Shift still counts", Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "), true, 1, true},
        {"two characters typed together", Qt::Key_Space, {}, QStringLiteral("  "), true, 0, false},
        {"a letter is typing, not the space bar", Qt::Key_B, {}, QStringLiteral("b"), true, 0, true},
        {"another key", Qt::Key_F5, {}, QString(), true, 0, false},
        {"a delegate without the space bar", Qt::Key_Space, {}, QStringLiteral(" "), false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VLGridView view;
        auto source = std::make_shared<GridTestSource>();
        source->count = 3;
        view.setDataSource(source);
        auto delegate = std::make_shared<SpaceDelegate>();
        delegate->takesSpace = row.takesSpace;
        view.setDelegate(delegate);
        QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, row.text);
        QApplication::sendEvent(&view, &event);
        EXPECT_EQ(delegate->spaces, row.spaces);
        EXPECT_EQ(event.isAccepted(), row.accepted);
    }
}

// A space typed within a title ("IMG 1") is typing, not the space bar.
TEST(VLGridView, ASpaceWithinATypedTitleIsTyping)
{
    VLGridView view;
    auto source = std::make_shared<GridTestSource>();
    source->count = 3;
    view.setDataSource(source);
    auto delegate = std::make_shared<SpaceDelegate>();
    delegate->takesSpace = true;
    view.setDelegate(delegate);
    const std::uint64_t later = std::uint64_t(QApplication::keyboardInputInterval()) + 1;
    struct Key {
        Qt::Key key;
        const char* text;
        std::uint64_t at;
        int spaces;  // the delegate's count after it
    } keys[] = {
        {Qt::Key_I, "i", 1000, 0},
        {Qt::Key_Space, " ", 1050, 0},          // within the interval: typing
        {Qt::Key_Space, " ", 1050 + later, 1},  // after a pause: the space bar
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.at);
        QKeyEvent event(QEvent::KeyPress, key.key, {}, QString::fromLatin1(key.text));
        event.setTimestamp(key.at);
        QApplication::sendEvent(&view, &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(delegate->spaces, key.spaces);
    }
}

TEST(VLGridView, MessageOverTheEmptyGridAndBackAgain)
{
    VLGridView view;
    view.resize(640, 400);
    view.show();
    view.setDataSource(std::make_shared<GridTestSource>());
    view.setBackgroundColor(gridGrey(0.4));
    const QImage plain = renderGrid(view);
    ASSERT_EQ(plain.pixel(320, 200), gridGrey(0.4).rgb());

    view.setMessage(QStringLiteral("Search found no photos"));
    EXPECT_EQ(view.gridViewBackgroundLayer().message(), QStringLiteral("Search found no photos"));
    const QImage withMessage = renderGrid(view);
    EXPECT_NE(withMessage, plain);
    EXPECT_TRUE(gridImageHasColour(withMessage, QRect(200, 180, 240, 40), QColor(Qt::white)));

    view.setMessage(QString());
    EXPECT_TRUE(view.gridViewBackgroundLayer().message().isNull());
    EXPECT_EQ(renderGrid(view), plain);
}

TEST(VLGridView, DraggedPhotosAreOnlyCopiedAndFailedPicturesShowTheExclamation)
{
    VLGridView view;
    EXPECT_FALSE(view.failureImage().isNull());
    EXPECT_EQ(view.failureImage(), VLThumbnailCache::failureImage());
    EXPECT_EQ(view.missingImage(), VLThumbnailCache::missingImage());
    EXPECT_EQ(view.draggingSourceOperationMaskForLocal(true), Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(view.draggingSourceOperationMaskForLocal(false), Qt::DropActions(Qt::CopyAction));
}
