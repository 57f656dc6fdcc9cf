// Screenshots of the photo grid over a fixture iPhoto 8 library read the way
// the browser reads it, three events of 12, 1 and 30 photos with their real
// JPEG thumbnails decoded by the thumbnailer: on iPhoto's grey and on white,
// with one event's photos selected, and the empty grid's message. Written
// under the build tree for a person to check.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/Panes/VLGridBrowserItem.h"
#include "Varnel/Source/Browser/Panes/VLGridHeaderLayer.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/ImageBrowserDataSource.h"

#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Photos in their events, as the grid's controller hands them to the view.
class ScreenshotGridSource : public platform::ImageBrowserDataSource
{
public:
    std::vector<std::shared_ptr<VLGridViewItem>> items;
    std::vector<platform::ImageBrowserGroup> groups;
    VLGridView* view = nullptr;

    std::size_t numberOfItemsInImageBrowser(platform::ImageBrowserView&) override { return items.size(); }
    std::shared_ptr<const platform::ImageBrowserItem> imageBrowserItemAtIndex(platform::ImageBrowserView&,
                                                                             std::size_t index) override
    {
        return std::make_shared<VLGridBrowserItem>(items.at(index));
    }
    std::size_t numberOfGroupsInImageBrowser(platform::ImageBrowserView&) override { return groups.size(); }
    platform::ImageBrowserGroup imageBrowserGroupAtIndex(platform::ImageBrowserView&, std::size_t index) override
    {
        platform::ImageBrowserGroup group = groups.at(index);
        group.headerPainter = VLGridHeaderLayer::headerLayerWithGroup(group, view);
        return group;
    }
};

fixtures::LibraryDescription threeEventLibrary()
{
    fixtures::LibraryDescription library;
    library.extension = QStringLiteral("photolibrary");
    struct EventRow {
        const char* name;
        int count;
        int month;
    } events[] = {{"Beach 2009", 12, 7}, {"Birthday", 1, 9}, {"Snow", 30, 12}};
    fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                        .name = QStringLiteral("Photos")};
    fixtures::Id photoID = 1;
    for (int e = 0; e < 3; ++e) {
        const QString eventName = QString::fromLatin1(events[e].name);
        library.events.push_back({.id = e + 1, .name = eventName, .date = fixtures::utcDate(2009, events[e].month, 1),
                                  .displayOrder = e, .keyPhoto = photoID});
        for (int i = 0; i < events[e].count; ++i, ++photoID) {
            const QString file = QStringLiteral("IMG_%1").arg(photoID, 4, 10, QLatin1Char('0'));
            library.photos.push_back(
                {.id = photoID, .name = QStringLiteral("%1 %2").arg(eventName.section(QLatin1Char(' '), 0, 0)).arg(i + 1),
                 .date = fixtures::utcDate(2009, events[e].month, 1 + i % 28, 10 + i % 8),
                 .event = e + 1,
                 .files = {fixtures::ImageFile::original(QStringLiteral("Originals/2009/%1/%2.JPG").arg(eventName, file)),
                           fixtures::ImageFile::thumbnail(QStringLiteral("Data/2009/%1/%2.jpg").arg(eventName, file))}});
            all.photos.push_back(photoID);
        }
    }
    library.albums = {all};
    return library;
}

} // namespace

using VLGridViewScreenshotTest = readertest::ReaderTest;

TEST_F(VLGridViewScreenshotTest, GridScreenshots)
{
    const fixtures::BuiltLibrary built = buildLibrary(threeEventLibrary());
    const auto library = makeLibrary(built.path, QStringLiteral("Seasons"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    ASSERT_TRUE(archive);
    library->loadDisplayArchiveIfNecessary();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return archive->isLoaded(); }, std::chrono::seconds(60)));

    testsupport::ScreenshotLook look;
    VLGridView view;
    view.resize(1200, 1000);
    view.setZoomValue(0.08f);
    view.setCellsStyleMask(platform::ImageBrowserView::CellsStyleTitled |
                           platform::ImageBrowserView::CellsStyleSubtitled);
    auto source = std::make_shared<ScreenshotGridSource>();
    source->view = &view;
    const std::size_t counts[] = {12, 1, 30};
    const char* titles[] = {"Beach 2009", "Birthday", "Snow"};
    std::int64_t id = 1;
    for (int g = 0; g < 3; ++g) {
        platform::ImageBrowserGroup group;
        group.location = source->items.size();
        group.length = counts[g];
        group.title = QString::fromLatin1(titles[g]);
        group.id = platform::Value(g + 1);
        source->groups.push_back(group);
        for (std::size_t i = 0; i < counts[g]; ++i, ++id) {
            VLPhoto* photo = archive->photoWithID(id);
            ASSERT_TRUE(photo) << id;
            auto item = std::make_shared<VLGridViewItem>(photo);
            item->setSubtitleKeyPath(QStringLiteral("date"));
            item->setImageVersion(1);
            source->items.push_back(item);
        }
    }
    view.show();
    view.setDataSource(source);

    const auto settle = [&] {
        QImage scratch(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        view.paintVisibleContent(painter);
        return platform::runMainLoopUntil([&] { return view.thumbnailLoader().pendingCount() == 0; },
                                          std::chrono::seconds(60));
    };

    // grid-dark: iPhoto's grey 0.4.
    view.setBackgroundColor(QColor::fromRgbF(0.4, 0.4, 0.4));
    ASSERT_TRUE(settle());
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_FALSE(view.thumbnailForIndex(i).isNull()) << i;
    const auto birthday = VLGridHeaderLayer::headerLayerWithGroup(view.groupAtIndex(1), &view);
    EXPECT_EQ(birthday->photoCountWidth(), 32.0);
    EXPECT_EQ(birthday->titleColor(), QColor(Qt::white));
    EXPECT_FALSE(testsupport::writeScreenshot(&view, QStringLiteral("grid-dark")).isEmpty());

    // grid-light: the same on white.
    view.setBackgroundColor(Qt::white);
    EXPECT_FALSE(testsupport::writeScreenshot(&view, QStringLiteral("grid-light")).isEmpty());

    // grid-group-selected: every photo of "Birthday", on the grey.
    view.setBackgroundColor(QColor::fromRgbF(0.4, 0.4, 0.4));
    view.setSelectionIndexes(platform::IndexSet::withRange(12, 1));
    EXPECT_TRUE(birthday->isSelected());
    EXPECT_FALSE(testsupport::writeScreenshot(&view, QStringLiteral("grid-group-selected")).isEmpty());

    // grid-message: an empty grid with the search's message.
    VLGridView empty;
    empty.resize(800, 500);
    empty.setBackgroundColor(QColor::fromRgbF(0.4, 0.4, 0.4));
    empty.setDataSource(std::make_shared<ScreenshotGridSource>());
    empty.setMessage(QStringLiteral("Search found no photos"));
    empty.show();
    EXPECT_FALSE(testsupport::writeScreenshot(&empty, QStringLiteral("grid-message")).isEmpty());
}

// Made smaller (and zoomed out, as the window does at its minimum size), the
// grid shows a picture in every visible cell once the main loop has run.
TEST_F(VLGridViewScreenshotTest, PicturesShowAfterTheGridIsMadeSmaller)
{
    const fixtures::BuiltLibrary built = buildLibrary(threeEventLibrary());
    const auto library = makeLibrary(built.path, QStringLiteral("Seasons"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    ASSERT_TRUE(archive);
    library->loadDisplayArchiveIfNecessary();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return archive->isLoaded(); }, std::chrono::seconds(60)));

    VLGridView view;
    view.resize(1200, 1000);
    view.setZoomValue(0.6f);
    auto source = std::make_shared<ScreenshotGridSource>();
    source->view = &view;
    platform::ImageBrowserGroup group;
    group.location = 0;
    group.length = 43;
    group.title = QStringLiteral("All");
    group.id = platform::Value(1);
    source->groups.push_back(group);
    for (std::int64_t id = 1; id <= 43; ++id) {
        VLPhoto* photo = archive->photoWithID(id);
        ASSERT_TRUE(photo) << id;
        auto item = std::make_shared<VLGridViewItem>(photo);
        item->setImageVersion(1);
        source->items.push_back(item);
    }
    view.show();
    view.setDataSource(source);

    const auto visiblePicturesShown = [&] {
        const QRectF visible = view.visibleRect();
        for (std::size_t i = 0; i < source->items.size(); ++i) {
            if (view.itemFrameAtIndex(i).intersects(visible) && view.thumbnailForIndex(i).isNull())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(platform::runMainLoopUntil(visiblePicturesShown, std::chrono::seconds(60)));
    view.resize(200, 300);
    view.setZoomValue(0.0f);
    EXPECT_TRUE(platform::runMainLoopUntil(visiblePicturesShown, std::chrono::seconds(20)))
        << "pending: " << view.thumbnailLoader().pendingCount();
    EXPECT_FALSE(testsupport::writeScreenshot(&view, QStringLiteral("grid-made-smaller")).isEmpty());
}
