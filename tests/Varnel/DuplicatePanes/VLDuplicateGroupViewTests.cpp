// The duplicate group views over photos of iPhoto 9.4.3 fixture libraries
// (camera-sized JPEGs, real thumbnail caches), drawn offscreen into images
// and into a recording paint device:
//   - geometry: photo widths, the row and its scroller, a column's layout
//     rectangles (bottom-left coordinates) for several heights and scroller
//     sizes, columns and hit-testing agreeing;
//   - colours: the white level of iPhoto's preference colour decides text,
//     border and badge images (a grey of exactly 0.5 is dark);
//   - drawing: badges where they belong, the placeholder without outline
//     until the picture comes, names cut in the middle, border masks on the
//     pixels, a late thumbnail for a view that is gone;
//   - the browser: wheel routing, the message over the grid, the context
//     menu without disabled items or stray separators;
//   - screenshots of a three-photo group on dark and light backgrounds.

#include "Varnel/DuplicatePanes/GroupViewTestSupport.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewDelegate.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupCellView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupScroller.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupViewController.h"

#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/Range.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "support/TestSupport.h"

#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <chrono>

using namespace groupviewtest;

namespace duplicategroupviewtest {

const QString LongLibraryName = QStringLiteral("Brookline Family Photos 2009-2013 (Scanned Prints)");

// A style whose scroll bars are `extent` wide.
class ScrollerExtentStyle : public QProxyStyle
{
public:
    explicit ScrollerExtentStyle(int extent)
        : QProxyStyle(QStringLiteral("Fusion"))
        , m_extent(extent)
    {
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_ScrollBarExtent ? m_extent : QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_extent;
};

// The browser's controller as far as the views need one: fixed cells, each
// showing its group with 3 photos visible and every edge drawn.
class CellDelegate : public VLDuplicateBrowserViewDelegate
{
public:
    QSizeF size{330, 256};
    std::shared_ptr<VLThumbnailCache> cache = std::make_shared<VLThumbnailCache>();
    std::optional<bool> menuAnswer;
    int rightClicks = 0;

    QSizeF collectionViewCellSize(platform::CollectionView&) override { return size; }
    std::shared_ptr<platform::ViewController> collectionViewNewReusableViewController(platform::CollectionView&) override
    {
        return std::make_shared<VLDuplicateGroupViewController>();
    }
    void collectionViewWillShowViewController(platform::CollectionView&, platform::ViewController& controller,
                                              const platform::Value& item, std::size_t) override
    {
        auto& cell = static_cast<VLDuplicateGroupViewController&>(controller);
        cell.setNumVisiblePhotosPerGroup(3);
        cell.duplicateGroupView()->setThumbnailCache(cache);
        cell.duplicateGroupView()->setLargeThumbnailCache(cache);
        cell.setRepresentedObject(item);
        cell.setBackgroundColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f));
        cell.cellView()->setBorderMask(15);
    }
    std::optional<bool> duplicateBrowserView(VLDuplicateBrowserView&, QMouseEvent&) override
    {
        ++rightClicks;
        return menuAnswer;
    }
};

class MenuTarget : public platform::Object
{
    PLATFORM_OBJECT(MenuTarget, platform::Object)
public:
    void moveToTrash(const platform::Value&) {}
    void rename(const platform::Value&) {}
    bool validateMenuItem(platform::UserInterfaceItem* item) { return item->action() != QLatin1String("rename:"); }
};

const platform::Class& MenuTarget::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<MenuTarget>(QStringLiteral("VLDuplicateGroupViewTestMenuTarget"))
            .method<&MenuTarget::moveToTrash>(QStringLiteral("moveToTrash:"))
            .method<&MenuTarget::rename>(QStringLiteral("rename:"))
            .method<&MenuTarget::validateMenuItem>(QStringLiteral("validateMenuItem:")));
    return cls;
}

QStringList itemsOf(const QMenu& menu)
{
    QStringList items;
    for (const QAction* action : menu.actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

class DuplicateGroupViewTest : public GroupViewTest
{
protected:
    void SetUp() override
    {
        GroupViewTest::SetUp();
        alpha = loadCameraLibrary(QStringLiteral("Ashford"),
                                  {QColor(200, 60, 40), QColor(40, 120, 200), QColor(60, 170, 80), QColor(230, 190, 40),
                                   QColor(140, 70, 160)});
        beta = loadCameraLibrary(LongLibraryName, {QColor(200, 60, 40), QColor(90, 90, 90), QColor(20, 160, 170)});
    }

    std::vector<VLPhoto*> alphaPhotos(int count)
    {
        std::vector<VLPhoto*> photos;
        for (int id = 1; id <= count; ++id)
            photos.push_back(photo(alpha, id));
        return photos;
    }

    // A shown cell of the size over the group.
    static std::shared_ptr<VLDuplicateGroupViewController> cellOf(const std::shared_ptr<VLDuplicateGroup>& group,
                                                                   QSize size, unsigned visible,
                                                                   const std::shared_ptr<VLThumbnailCache>& cache)
    {
        auto cell = std::make_shared<VLDuplicateGroupViewController>();
        cell->view()->resize(size);
        cell->setNumVisiblePhotosPerGroup(visible);
        cell->duplicateGroupView()->setThumbnailCache(cache);
        cell->duplicateGroupView()->setLargeThumbnailCache(cache);
        cell->setRepresentedObject(platform::Value(group));
        cell->view()->show();
        return cell;
    }

    // What the row draws, recorded.
    static std::unique_ptr<RecordingPaintDevice> record(VLDuplicateGroupView& row)
    {
        auto device = std::make_unique<RecordingPaintDevice>(row.size());
        QPainter painter(device.get());
        row.drawRect(painter, QRectF(QPointF(0, 0), QSizeF(row.size())));
        return device;
    }

    std::shared_ptr<VLArchive> alpha;
    std::shared_ptr<VLArchive> beta;
};

} // namespace duplicategroupviewtest

using namespace duplicategroupviewtest;

// ---- geometry

TEST(DuplicateGroupGeometry, photoWidthsFollowTheCellWidth)
{
    const struct
    {
        double cellWidth;
        unsigned photos;
        double photoWidth;
    } rows[] = {
        {200, 3, 60},         // floor(180 / 3)
        {1000.0 / 3, 2, 156}, // the browser's worked example at zoom 0.5
        {1000, 2, 490},
        {200, 2, 90},
        {101, 4, 20},         // floor(81 / 4)
        {200, 0, 180},        // no count yet: one photo
    };
    for (const auto& row : rows)
        EXPECT_EQ(VLDuplicateGroupViewController::photoWidthForCellWidth(row.cellWidth, row.photos), row.photoWidth)
            << row.cellWidth << " / " << row.photos;
    EXPECT_EQ(VLDuplicateGroupViewController::photoWidthForImageWidth(80), 90);
}

TEST_F(DuplicateGroupViewTest, aScrollerShowsOnlyWhenTheGroupHasMorePhotosThanFit)
{
    const struct
    {
        int photos;
        bool scroller;
        int rowWidth;
    } rows[] = {
        {5, true, 5 * 60},
        {3, false, 3 * 60},
        {2, false, 2 * 60},
    };
    const auto cache = std::make_shared<VLThumbnailCache>();
    for (const auto& row : rows) {
        const auto cell = cellOf(groupOf(alphaPhotos(row.photos)), QSize(200, 256), 3, cache);
        QScrollArea* scrollView = cell->duplicateGroupScrollView();
        EXPECT_EQ(scrollView->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, row.scroller) << row.photos;
        EXPECT_EQ(scrollView->horizontalScrollBar()->isVisible(), row.scroller) << row.photos;
        EXPECT_TRUE(dynamic_cast<VLDuplicateGroupScroller*>(scrollView->horizontalScrollBar()));
        EXPECT_EQ(cell->duplicateGroupView()->width(), row.rowWidth) << row.photos;
        // The row keeps the cell's height less the border's room.
        EXPECT_EQ(cell->duplicateGroupView()->height(), 254) << row.photos;
    }
}

TEST_F(DuplicateGroupViewTest, aColumnsLayoutFollowsItsStepsForEveryHeightAndScrollerSize)
{
    VLDuplicateGroupView row;
    row.setDuplicateGroup(groupOf(alphaPhotos(2)));
    QStyle* previous = QApplication::style();
    QString previousName = previous ? previous->name() : QStringLiteral("Fusion");
    for (const int extent : {0, 11, 15}) {
        QApplication::setStyle(new ScrollerExtentStyle(extent));
        const double s = VLDuplicateGroupScroller::smallScrollerWidth();
        ASSERT_EQ(s, extent);
        for (const double height : {160.0, 256.0, 590.5}) {
            for (const QRectF column : {QRectF(0, 0, 156, height), QRectF(37.5, 0, 490, height)}) {
                SCOPED_TRACE(QStringLiteral("s %1, column %2 x %3 at %4").arg(s).arg(column.width()).arg(height).arg(column.x()).toStdString());
                QRectF selection, badges, container, title, subtitle;
                row.calculateSelectionRect(&selection, &badges, &container, &title, &subtitle, column);
                // The steps: the scroller's room, a 5-point inset, the
                // subtitle and title strips from the bottom, the badge strip
                // from the top, a square in the rest and the image inside it.
                const double x = column.x() + 5, y = s + 5, w = column.width() - 10, h = height - s - 10;
                EXPECT_EQ(subtitle, QRectF(x, y + 5, w, 12));
                EXPECT_EQ(title, QRectF(x, y + 17, w, 17));
                EXPECT_EQ(badges, QRectF(x, y + h - 24, w, 24));
                const QRectF area(x, y + 34, w, h - 58);
                const double side = std::min(area.width(), area.height());
                EXPECT_NEAR(selection.width(), side, 1e-3);
                EXPECT_NEAR(selection.height(), side, 1e-3);
                EXPECT_NEAR(selection.center().x(), area.center().x(), 1e-3);
                EXPECT_NEAR(selection.center().y(), area.center().y(), 1e-3);
                EXPECT_EQ(container, selection.adjusted(4, 4, -4, -4));
                // Each out-rectangle alone gives the same.
                QRectF alone;
                row.calculateSelectionRect(nullptr, nullptr, &alone, nullptr, nullptr, column);
                EXPECT_EQ(alone, container);
                // In Qt's coordinates the badge strip hangs 5 below the top.
                EXPECT_DOUBLE_EQ(vlFlippedRect(badges, height).top(), 5);
                EXPECT_EQ(vlFlippedRect(vlFlippedRect(title, height), height), title);
            }
        }
    }
    QApplication::setStyle(previousName);
}

TEST_F(DuplicateGroupViewTest, photoColumnsAndHitTestingAgree)
{
    VLDuplicateGroupView row;
    row.resize(403, 250);
    row.setDuplicateGroup(groupOf(alphaPhotos(4)));
    for (std::size_t index = 0; index < 4; ++index) {
        const QRectF column = row.rectForPhotoAtIndex(index);
        EXPECT_DOUBLE_EQ(column.width(), 403.0 / 4);
        EXPECT_DOUBLE_EQ(column.height(), 250);
        EXPECT_DOUBLE_EQ(column.x(), 403.0 / 4 * double(index));
        for (const double x : {column.left() + 0.01, column.center().x(), column.right() - 0.01})
            EXPECT_EQ(row.photoIndexAtPoint(QPointF(x, 100)), index) << x;
    }
    row.setDuplicateGroup(groupOf({}));
    EXPECT_EQ(row.photoIndexAtPoint(QPointF(10, 10)), platform::NotFound);
}

// ---- colours and badges

TEST_F(DuplicateGroupViewTest, theWhiteLevelOfThePreferenceColourPicksTextBorderAndBadges)
{
    const struct
    {
        const char* why;
        std::shared_ptr<platform::Color> colour;
        QColor text;
        bool light;  // badges from the dark images
    } rows[] = {
        {"a grey of exactly 0.5, as iPhoto's preferences hold it",
         std::make_shared<platform::Color>(platform::Color::Space::CalibratedWhite, std::vector<double>{0.5, 1.0}),
         Qt::black, false},
        {"iPhoto's dark grey", std::make_shared<platform::Color>(platform::Color::Space::CalibratedWhite, std::vector<double>{0.25, 1.0}),
         Qt::white, false},
        {"just above the middle", std::make_shared<platform::Color>(platform::Color::Space::CalibratedWhite, std::vector<double>{0.5001, 1.0}),
         Qt::black, true},
        {"white", platform::Color::calibratedRGB(1, 1, 1), Qt::black, true},
        {"a dark blue", platform::Color::calibratedRGB(0.1, 0.1, 0.4), Qt::white, false},
    };
    const auto cache = std::make_shared<VLThumbnailCache>();
    const auto group = groupOf(alphaPhotos(3));
    const auto trash = std::make_shared<VLTrashAction>();
    group->addDuplicateAction(trash, alphaPhotos(3)[1]);
    ASSERT_NE(trash->lightImage(), trash->darkImage()) << "the two badges tell apart";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const auto cell = cellOf(group, QSize(330, 256), 3, cache);
        cell->setBackgroundColor(*row.colour);
        VLDuplicateGroupView* view = cell->duplicateGroupView();
        EXPECT_EQ(view->textColor(), row.text);
        EXPECT_EQ(view->photoTitleAttributes().foregroundColor, row.text);
        EXPECT_EQ(view->photoSubtitleAttributes().foregroundColor, row.text);
        EXPECT_EQ(cell->cellView()->borderColor(), row.text);
        EXPECT_EQ(view->hasLightBackground(), row.light);
        const QColor layer = cell->cellView()->layerBackgroundColor();
        EXPECT_EQ(layer.red(), layer.green());
        EXPECT_EQ(layer.green(), layer.blue());

        const auto recorded = record(*view);
        const QImage expected = row.light ? trash->darkImage() : trash->lightImage();
        std::size_t badges = 0;
        for (const auto& image : recorded->images) {
            if (image.target.size() == QSizeF(16, 16)) {
                ++badges;
                EXPECT_TRUE(image.image == expected);
            }
        }
        EXPECT_EQ(badges, 1u);
    }
}

TEST_F(DuplicateGroupViewTest, badgesStandCentredEighteenPointsApartInTheirStrip)
{
    const struct
    {
        std::size_t count;
        std::vector<double> xs;
    } rows[] = {
        {3, {23, 41, 59}},
        {1, {41}},
        {2, {32, 50}},
        {0, {}},
    };
    for (const auto& row : rows) {
        const auto rects = VLDuplicateGroupView::badgeRectsInRect(row.count, QRectF(0, 0, 100, 24));
        ASSERT_EQ(rects.size(), row.xs.size());
        for (std::size_t i = 0; i < rects.size(); ++i)
            EXPECT_EQ(rects[i], QRectF(row.xs[i], 4, 16, 16)) << row.count << " badges, badge " << i;
    }

    // Drawn: three actions on the middle photo, none on the others.
    const auto photos = alphaPhotos(3);
    const auto group = groupOf(photos);
    group->addDuplicateAction(std::make_shared<VLTrashAction>(), photos[1]);
    group->addDuplicateAction(std::make_shared<VLFlagAction>(), photos[1]);
    group->addDuplicateAction(std::make_shared<VLAssignKeywordAction>(), photos[1]);
    const auto cell = cellOf(group, QSize(330, 256), 3, std::make_shared<VLThumbnailCache>());
    VLDuplicateGroupView* view = cell->duplicateGroupView();
    QRectF strip;
    view->calculateSelectionRect(nullptr, &strip, nullptr, nullptr, nullptr, view->rectForPhotoAtIndex(1));
    std::vector<QRectF> drawn;
    for (const auto& image : record(*view)->images) {
        if (image.target.size() == QSizeF(16, 16))
            drawn.push_back(image.target);
    }
    ASSERT_EQ(drawn.size(), 3u);
    const auto expected = VLDuplicateGroupView::badgeRectsInRect(3, strip);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(drawn[i], vlFlippedRect(expected[i], view->height())) << i;
}

// ---- drawing

TEST_F(DuplicateGroupViewTest, aPhotoWithoutItsPictureShowsThePlaceholderWithoutOutlineUntilThePictureComes)
{
    const auto cache = std::make_shared<VLThumbnailCache>();
    const auto photos = alphaPhotos(3);
    const auto cell = cellOf(groupOf(photos), QSize(330, 256), 3, cache);
    cell->setBackgroundColor(QColor::fromRgbF(0.25f, 0.25f, 0.25f));
    VLDuplicateGroupView* view = cell->duplicateGroupView();
    const QSize placeholder = cache->placeholderImage().size();
    const auto isOutline = [](const RecordingPaintDevice::Shape& shape) {
        return shape.pen.isValid() && shape.pen.alpha() > 100 && shape.pen.alpha() < 155 && !shape.brush.isValid();
    };

    const auto first = record(*view);
    std::size_t pictures = 0;
    for (const auto& image : first->images) {
        if (image.target.size() != QSizeF(16, 16)) {
            ++pictures;
            EXPECT_EQ(image.size, placeholder);
        }
    }
    EXPECT_EQ(pictures, 3u);
    EXPECT_EQ(std::count_if(first->shapes.begin(), first->shapes.end(), isOutline), 0);

    ASSERT_TRUE(cacheImages(*cache, photos));
    const auto second = record(*view);
    pictures = 0;
    for (const auto& image : second->images) {
        if (image.target.size() != QSizeF(16, 16)) {
            ++pictures;
            EXPECT_NE(image.size, placeholder);
            // A 4:3 picture fitted into its square.
            EXPECT_NEAR(image.target.width() / image.target.height(), 4.0 / 3, 0.02);
        }
    }
    EXPECT_EQ(pictures, 3u);
    // The outline is the text colour at half opacity, one per photo.
    EXPECT_EQ(std::count_if(second->shapes.begin(), second->shapes.end(), isOutline), 3);
    for (const auto& shape : second->shapes) {
        if (isOutline(shape)) {
            EXPECT_EQ(shape.pen.red(), 255);
        }
    }
}

TEST_F(DuplicateGroupViewTest, namesThatDoNotFitAreCutInTheMiddle)
{
    const auto group = groupOf({photo(beta, 1), photo(alpha, 1), photo(beta, 2)});
    const auto cell = cellOf(group, QSize(200, 256), 3, std::make_shared<VLThumbnailCache>());
    VLDuplicateGroupView* view = cell->duplicateGroupView();
    view->setSubtitleKey(QStringLiteral("name"));
    const auto recorded = record(*view);
    QStringList titles;
    for (const auto& text : recorded->texts)
        titles << text.text;
    // Group order: Ashford's photo first; each photo's library name, then its name.
    const QStringList full{QStringLiteral("Ashford"), QStringLiteral("Ashford 1"), LongLibraryName,
                           LongLibraryName + QStringLiteral(" 1"), LongLibraryName, LongLibraryName + QStringLiteral(" 2")};
    ASSERT_EQ(titles.size(), full.size()) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles[0], full[0]) << "a name that fits stays whole";
    for (qsizetype i = 1; i < full.size(); ++i) {
        // Cut in the middle: a start and an end of the text around the ellipsis.
        const qsizetype ellipsis = titles[i].indexOf(QChar(0x2026));
        ASSERT_GT(ellipsis, 0) << titles[i].toStdString();
        const QString start = titles[i].left(ellipsis), end = titles[i].mid(ellipsis + 1);
        EXPECT_FALSE(end.isEmpty()) << titles[i].toStdString();
        EXPECT_TRUE(full[i].startsWith(start) && full[i].endsWith(end)) << titles[i].toStdString();
    }
}

TEST_F(DuplicateGroupViewTest, borderMasksDrawTheirEdgesOnThePixels)
{
    const struct
    {
        unsigned mask;
        bool top, right, bottom, left;
    } rows[] = {
        {0, false, false, false, false},
        {15, true, true, true, true},
        {1 | 2, true, true, false, false},
        {2 | 4, false, true, true, false},
        {8, false, false, false, true},
    };
    const QColor border(255, 0, 0), grey(102, 102, 102);
    for (const auto& row : rows) {
        VLDuplicateGroupCellView cell;
        cell.resize(60, 40);
        cell.setBorderColor(border);
        cell.setLayerBackgroundColor(grey);
        cell.setBorderMask(row.mask);
        const QImage pixels = cell.grab().toImage();
        const auto at = [&](int x, int y) { return QColor(pixels.pixel(x, y)); };
        SCOPED_TRACE(row.mask);
        EXPECT_EQ(at(30, 0) == border, row.top);
        EXPECT_EQ(at(59, 20) == border, row.right);
        EXPECT_EQ(at(30, 39) == border, row.bottom);
        EXPECT_EQ(at(0, 20) == border, row.left);
        EXPECT_EQ(at(30, 20), grey) << "the inside stays the layer's grey";
        EXPECT_EQ(at(30, 1), grey) << "one pixel wide";
    }
}

TEST_F(DuplicateGroupViewTest, selectingScrollsTheRowOnlyToAPhotoOfTheGroup)
{
    const auto photos = alphaPhotos(5);
    const auto cell = cellOf(groupOf(photos), QSize(200, 256), 3, std::make_shared<VLThumbnailCache>());
    QScrollBar* bar = cell->duplicateGroupScrollView()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);

    cell->setSelectedPhoto(photo(beta, 2));
    EXPECT_EQ(cell->selectedPhoto(), photo(beta, 2));
    EXPECT_EQ(cell->duplicateGroupView()->selectedPhoto(), photo(beta, 2)) << "stored all the same";
    EXPECT_EQ(bar->value(), 0) << "a photo of another group scrolls nothing";

    cell->setSelectedPhoto(photos[4]);
    const QRectF column = vlFlippedRect(cell->duplicateGroupView()->rectForPhotoAtIndex(4), cell->duplicateGroupView()->height());
    EXPECT_GE(bar->value() + cell->duplicateGroupScrollView()->viewport()->width(), int(column.right()));
    cell->setSelectedPhoto(photos[0]);
    EXPECT_EQ(bar->value(), 0);
    cell->setSelectedPhoto(nullptr);
    EXPECT_EQ(cell->duplicateGroupView()->selectedPhoto(), nullptr);
}

TEST_F(DuplicateGroupViewTest, aPictureThatArrivesAfterItsViewWentTouchesNothing)
{
    const auto cache = std::make_shared<VLThumbnailCache>();
    const auto photos = alphaPhotos(3);
    {
        auto cell = cellOf(groupOf(photos), QSize(330, 256), 3, cache);
        (void)record(*cell->duplicateGroupView());  // asks the cache for the three pictures
    }
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return cache->cacheQueue()->operationCount() == 0 && cache->isImageCachedForPhoto(photos[0]) &&
                   cache->isImageCachedForPhoto(photos[1]) && cache->isImageCachedForPhoto(photos[2]);
        },
        std::chrono::seconds(60)));
    // The repaint requests queued by the handlers run before this block.
    bool drained = false;
    platform::MainQueue::async([&] { drained = true; });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return drained; }, std::chrono::seconds(10)));
}

// ---- the browser view

TEST_F(DuplicateGroupViewTest, wheelMovementScrollsTheBrowserUpAndDownAndTheRowSideways)
{
    auto delegate = std::make_shared<CellDelegate>();
    VLDuplicateBrowserView browser;
    browser.resize(700, 600);
    browser.setDelegate(delegate);
    browser.show();
    platform::ValueArray groups;
    for (int i = 0; i < 20; ++i)
        groups.emplace_back(groupOf(alphaPhotos(5)));
    browser.reloadWithItems(groups, true);
    const auto cell = std::static_pointer_cast<VLDuplicateGroupViewController>(browser.viewControllerForItemAtIndex(0));
    ASSERT_TRUE(cell);
    VLDuplicateGroupView* row = cell->duplicateGroupView();
    QScrollBar* rowBar = cell->duplicateGroupScrollView()->horizontalScrollBar();
    QScrollBar* browserBar = browser.verticalScrollBar();
    ASSERT_GT(rowBar->maximum(), 0);
    ASSERT_GT(browserBar->maximum(), 0);

    const struct
    {
        const char* why;
        QWidget* target;
        QPoint delta;
        bool browserMoves, rowMoves;
    } rows[] = {
        {"down over the photos", row, QPoint(0, -120), true, false},
        {"sideways over the photos", row, QPoint(-120, 0), false, true},
        {"down over the row's scroller", rowBar, QPoint(0, -120), true, false},
        {"sideways over the row's scroller", rowBar, QPoint(-120, 0), false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        browserBar->setValue(0);
        rowBar->setValue(0);
        QWheelEvent event(QPointF(20, 20), r.target->mapToGlobal(QPointF(20, 20)), QPoint(), r.delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(r.target, &event);
        EXPECT_EQ(browserBar->value() > 0, r.browserMoves);
        EXPECT_EQ(rowBar->value() > 0, r.rowMoves);
    }
}

TEST_F(DuplicateGroupViewTest, theMessageIsDrawnOverTheGridUntilItIsRemoved)
{
    testsupport::ScreenshotLook look;
    auto delegate = std::make_shared<CellDelegate>();
    VLDuplicateBrowserView browser;
    browser.setFrameShape(QFrame::NoFrame);
    browser.resize(700, 560);
    browser.setDelegate(delegate);
    browser.setBackgroundColor(QColor(102, 102, 102));
    browser.show();
    platform::ValueArray groups;
    for (int i = 0; i < 4; ++i)
        groups.emplace_back(groupOf(alphaPhotos(2)));
    const struct
    {
        const char* why;
        platform::ValueArray items;
        const char* screenshot;
    } rows[] = {
        {"an empty grid", {}, "browser-message-empty"},
        {"over cells", groups, "browser-message-over-cells"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        browser.reloadWithItems(row.items, true);
        const QPoint centre = browser.viewport()->rect().center();
        const QImage without = browser.viewport()->grab().toImage();
        browser.setMessage(QStringLiteral("No duplicate groups found"));
        EXPECT_EQ(browser.message(), QStringLiteral("No duplicate groups found"));
        const QImage with = browser.viewport()->grab().toImage();
        EXPECT_NE(with.pixel(centre), without.pixel(centre)) << "the badge covers the centre";
        testsupport::writeScreenshot(&browser, QString::fromLatin1(row.screenshot));
        browser.setMessage(QString());
        EXPECT_TRUE(browser.message().isNull());
        EXPECT_EQ(browser.viewport()->grab().toImage().pixel(centre), without.pixel(centre));
    }
}

TEST_F(DuplicateGroupViewTest, theContextMenuShowsOnlyItemsThatApplyAndOnlyWhenTheDelegateAgrees)
{
    auto target = std::make_shared<MenuTarget>();
    QMenu menu;
    QObject owner;  // the interface file's items are owned by the form
    const auto separator = [&] {
        auto* item = new QAction(&owner);
        item->setSeparator(true);
        menu.addAction(item);
    };
    const auto add = [&](const char* title, const char* action) {
        QAction* item = platform::UserInterfaceItem::makeAction(QString::fromLatin1(title), QString::fromLatin1(action), &menu);
        platform::UserInterfaceItem::of(item).setTarget(target.get());
        menu.addAction(item);
    };
    separator();
    add("Move to Trash", "moveToTrash:");
    separator();
    add("Rename", "rename:");
    separator();
    separator();
    add("Trash Again", "moveToTrash:");
    separator();

    const struct
    {
        const char* why;
        std::optional<bool> answer;
        QStringList shown;  // empty: no menu
    } rows[] = {
        {"the delegate selected a photo", true, {"Move to Trash", "-", "Trash Again"}},
        {"nothing selected under the pointer", false, {}},
        {"a delegate that does not answer", std::nullopt, {"Move to Trash", "-", "Trash Again"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        auto delegate = std::make_shared<CellDelegate>();
        delegate->menuAnswer = row.answer;
        VLDuplicateBrowserView browser;
        browser.resize(500, 400);
        browser.setDelegate(delegate);
        browser.setMenu(&menu);
        browser.show();
        QTest::mousePress(browser.viewport(), Qt::RightButton, {}, QPoint(100, 100));
        EXPECT_EQ(delegate->rightClicks, 1);
        if (row.shown.isEmpty()) {
            EXPECT_EQ(browser.shownContextMenu(), nullptr);
        } else {
            ASSERT_NE(browser.shownContextMenu(), nullptr);
            EXPECT_EQ(itemsOf(*browser.shownContextMenu()), row.shown);
            browser.shownContextMenu()->close();
        }
        EXPECT_EQ(menu.actions().size(), 8) << "the view's own menu keeps every item";
    }
}

// ---- screenshots

TEST_F(DuplicateGroupViewTest, aThreePhotoGroupWithTwoBadgesOnDarkAndLight)
{
    testsupport::ScreenshotLook look;
    const std::vector<VLPhoto*> photos{photo(alpha, 1), photo(beta, 1), photo(beta, 2)};
    const auto group = groupOf(photos);
    group->addDuplicateAction(std::make_shared<VLMarkPhotoDuplicateAction>(), photo(alpha, 1));
    group->addDuplicateAction(std::make_shared<VLTrashAction>(), photo(beta, 1));
    const auto cache = std::make_shared<VLThumbnailCache>();
    const auto large = std::make_shared<VLThumbnailCache>();
    large->setCacheFullSizeImages(true);
    ASSERT_TRUE(cacheImages(*cache, photos));
    const struct
    {
        const char* name;
        QColor background;
    } rows[] = {
        {"group-dark", QColor::fromRgbF(0.25f, 0.25f, 0.25f)},
        {"group-light", QColor::fromRgbF(0.93f, 0.93f, 0.93f)},
    };
    for (const auto& row : rows) {
        auto cell = std::make_shared<VLDuplicateGroupViewController>();
        cell->view()->resize(560, 296);
        cell->setNumVisiblePhotosPerGroup(3);
        cell->duplicateGroupView()->setThumbnailCache(cache);
        cell->duplicateGroupView()->setLargeThumbnailCache(large);
        cell->setRepresentedObject(platform::Value(group));
        cell->duplicateGroupView()->setSubtitleKey(QStringLiteral("name"));
        cell->setBackgroundColor(row.background);
        cell->cellView()->setBorderMask(15);
        cell->setSelectedPhoto(photo(beta, 1));
        cell->view()->show();
        const QString path = testsupport::writeScreenshot(cell->view(), QString::fromLatin1(row.name));
        EXPECT_FALSE(path.isEmpty());
    }
}
