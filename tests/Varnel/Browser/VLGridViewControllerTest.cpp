// The photo grid's controller over display snapshots of fixture iPhoto 8
// libraries read by the registry's readers, with a data source standing for
// the photo browser that hands over the snapshot's photos and its events as
// groups. The grid view is the form's, at a fixed size, offscreen.
//
// The fixture library "Trips" (ids in brackets, dates 2009, 10:00 UTC):
//   event "Alps"     (Dec 1):  Ski [1] Dec 5, Sled [2] Dec 6, Cabin [3] Dec 7
//   event "Beach"    (Jul 1):  Sand [4] Jul 3, Wave [5] Jul 2, Shell [6] Jul 2, Sand [7] Jul 1
//   event "Birthday" (Sep 1):  Cake [8] Sep 1, Candles [9] Sep 1, Twin [10] Oct 1, Twin [11] Oct 1
// Same names and same dates are there to show the tie-breaks; the source
// hands the photos over in descending id order, so that no order the test
// expects is the source's own.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/VLBasicGridViewGroup.h"
#include "Varnel/Source/Browser/VLEventGridViewGroup.h"
#include "Varnel/Source/Browser/Panes/VLGridHeaderLayer.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Model/VLGridViewGroup.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/PreviewPanel.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QMimeData>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace vlgridviewcontrollertest {

const QString ManualKey = QStringLiteral("VLContentManualSortKey");
const QString Compare = QStringLiteral("varnStandardCompare:");

// A group whose photos the test changes behind the grid's back.
class ChangingGroup : public VLGridViewGroup
{
public:
    std::vector<VLPhoto*> photos;
    std::vector<VLPhoto*> visiblePhotos() const override { return photos; }
    QString displayName() const override { return QStringLiteral("Changing"); }
    std::optional<platform::Date> date() const override { return std::nullopt; }
    QString name() const override { return QStringLiteral("Changing"); }
    platform::Value id() const override { return platform::Value(99); }
};

// The photo browser's part: photos, groups, drops.
class GridSource : public VLImageViewModeDataSource
{
public:
    std::vector<VLPhoto*> browserPhotos() override { return photos; }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return groups; }
    platform::DragOperation viewControllerValidateDrop(VLImageViewModeController& controller,
                                                       const platform::DraggingInfo&) override
    {
        validatedBy = &controller;
        return dropOperation;
    }
    bool viewControllerAcceptDrop(VLImageViewModeController& controller, const platform::DraggingInfo&,
                                  platform::ErrorPtr*) override
    {
        acceptedBy = &controller;
        return true;
    }

    std::vector<VLPhoto*> photos;
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> groups;
    platform::DragOperation dropOperation = platform::DragOperation::None;
    VLImageViewModeController* validatedBy = nullptr;
    VLImageViewModeController* acceptedBy = nullptr;
};

struct PhotoRow {
    fixtures::Id id;
    const char* name;
    int month;
    int day;
};

fixtures::LibraryDescription tripsLibrary()
{
    struct EventRow {
        fixtures::Id id;
        const char* name;
        int month;
        std::vector<PhotoRow> photos;
    };
    const std::vector<EventRow> events = {
        {1, "Alps", 12, {{1, "Ski", 12, 5}, {2, "Sled", 12, 6}, {3, "Cabin", 12, 7}}},
        {2, "Beach", 7, {{4, "Sand", 7, 3}, {5, "Wave", 7, 2}, {6, "Shell", 7, 2}, {7, "Sand", 7, 1}}},
        {3, "Birthday", 9, {{8, "Cake", 9, 1}, {9, "Candles", 9, 1}, {10, "Twin", 10, 1}, {11, "Twin", 10, 1}}},
    };
    fixtures::LibraryDescription library;
    library.extension = QStringLiteral("photolibrary");
    fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                        .name = QStringLiteral("Photos")};
    int order = 0;
    for (const EventRow& event : events) {
        const QString eventName = QString::fromLatin1(event.name);
        library.events.push_back({.id = event.id, .name = eventName, .date = fixtures::utcDate(2009, event.month, 1),
                                  .displayOrder = order++, .keyPhoto = event.photos.front().id});
        for (const PhotoRow& row : event.photos) {
            const QString file = QStringLiteral("IMG_%1").arg(row.id, 4, 10, QLatin1Char('0'));
            library.photos.push_back(
                {.id = row.id, .name = QString::fromLatin1(row.name),
                 .date = fixtures::utcDate(2009, row.month, row.day, 10), .event = event.id,
                 .files = {fixtures::ImageFile::original(QStringLiteral("Originals/2009/%1/%2.JPG").arg(eventName, file)),
                           fixtures::ImageFile::thumbnail(QStringLiteral("Data/2009/%1/%2.jpg").arg(eventName, file))}});
            all.photos.push_back(row.id);
        }
    }
    library.albums = {all};
    return library;
}

class VLGridViewControllerTest : public readertest::ReaderTest
{
public:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        m_source = std::make_shared<GridSource>();
    }

    void TearDown() override
    {
        m_controllers.clear();
        readertest::ReaderTest::TearDown();
    }

    // The display snapshot of a fixture library, loaded.
    std::shared_ptr<VLArchive> loadLibrary(const fixtures::LibraryDescription& description, const QString& name)
    {
        const fixtures::BuiltLibrary built = buildLibrary(description);
        const auto library = makeLibrary(built.path, name);
        library->createDisplayArchive();
        const auto archive = library->displayArchive();
        EXPECT_TRUE(archive);
        if (!archive)
            return nullptr;
        library->loadDisplayArchiveIfNecessary();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return archive->isLoaded(); }, std::chrono::seconds(60)));
        return archive;
    }

    // Trips (read once per test), its photos in descending id order, its
    // events as groups in id order.
    void loadTrips()
    {
        if (!m_trips)
            m_trips = loadLibrary(tripsLibrary(), QStringLiteral("Trips"));
        ASSERT_TRUE(m_trips && m_trips->photos() && m_trips->events());
        m_source = std::make_shared<GridSource>();
        m_source->photos = *m_trips->photos();
        std::sort(m_source->photos.begin(), m_source->photos.end(),
                  [](VLPhoto* a, VLPhoto* b) { return a->idValue() > b->idValue(); });
        std::vector<std::shared_ptr<VLGridViewGroup>> groups = VLEventGridViewGroup::groupsForEvents(*m_trips->events());
        std::sort(groups.begin(), groups.end(),
                  [](const auto& a, const auto& b) { return a->id().toInt64() < b->id().toInt64(); });
        m_source->groups = groups;
    }

    VLPhoto* photo(std::int64_t id) { return m_trips->photoWithID(id); }
    std::shared_ptr<VLGridViewGroup> group(std::size_t index) { return m_source->groups->at(index); }

    // A grid with its view loaded and laid out.
    std::shared_ptr<VLGridViewController> makeGrid(bool withSource = true)
    {
        auto grid = std::make_shared<VLGridViewController>(nullptr);
        m_controllers.push_back(grid);
        QWidget* view = grid->view();
        EXPECT_TRUE(grid->imageBrowserView());
        view->resize(900, 600);
        view->show();
        if (withSource)
            grid->setDataSource(m_source);
        return grid;
    }

    static std::vector<std::int64_t> ids(const std::vector<VLPhoto*>& photos)
    {
        std::vector<std::int64_t> made;
        for (VLPhoto* p : photos)
            made.push_back(p ? p->idValue() : -1);
        return made;
    }

    static std::vector<std::pair<std::size_t, std::size_t>> ranges(
        const std::optional<std::vector<VLGridViewController::GroupDescription>>& groups)
    {
        std::vector<std::pair<std::size_t, std::size_t>> made;
        for (const auto& g : groups.value_or(std::vector<VLGridViewController::GroupDescription>()))
            made.emplace_back(g.location, g.length);
        return made;
    }

    static QStringList titles(const std::optional<std::vector<VLGridViewController::GroupDescription>>& groups)
    {
        QStringList made;
        for (const auto& g : groups.value_or(std::vector<VLGridViewController::GroupDescription>()))
            made << g.title;
        return made;
    }

    std::shared_ptr<GridSource> m_source;
    std::shared_ptr<VLArchive> m_trips;
    std::vector<std::shared_ptr<VLGridViewController>> m_controllers;
};

using Ids = std::vector<std::int64_t>;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

TEST_F(VLGridViewControllerTest, EdgeCases)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    struct Case {
        const char* scenario;
        std::function<void(VLGridViewControllerTest&)> check;
    };
    const auto predicate = [](const char* format) { return platform::predicateWithFormat(QString::fromUtf8(format)); };
    const Case cases[] = {
        {"a filter without match shows the message",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             grid->setFilterPredicate(predicate("name == 'zzz'"));
             EXPECT_TRUE(grid->filteredPhotos().empty());
             EXPECT_EQ(grid->imageBrowserView()->message(), QStringLiteral("Search found no photos"));
             grid->setFilterPredicate(nullptr);
             EXPECT_EQ(grid->filteredPhotos().size(), 11u);
             EXPECT_TRUE(grid->imageBrowserView()->message().isEmpty());
         }},
        {"an empty album without a filter shows no message, nor do zero photos grouped",
         [&](VLGridViewControllerTest& t) {
             auto empty = std::make_shared<GridSource>();
             auto grid = t.makeGrid(false);
             grid->setDataSource(empty);
             EXPECT_EQ(grid->imageBrowserView()->numberOfItems(), 0u);
             EXPECT_TRUE(grid->imageBrowserView()->message().isEmpty());
             empty->groups = std::vector<std::shared_ptr<VLGridViewGroup>>{};
             grid->setDisplayEventGroups(true);
             EXPECT_EQ(ranges(grid->filteredGroups()), Ranges{});
             EXPECT_TRUE(grid->imageBrowserView()->message().isEmpty());
         }},
        {"a predicate on a key the photos lack matches nothing and throws nothing",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             EXPECT_NO_THROW(grid->setFilterPredicate(predicate("noSuchKey == 'x'")));
             EXPECT_TRUE(grid->filteredPhotos().empty());
             EXPECT_EQ(grid->imageBrowserView()->message(), QStringLiteral("Search found no photos"));
         }},
        {"grouping with a filter: groups without matches go, the ranges stay contiguous from 0",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             grid->setDisplayEventGroups(true);
             EXPECT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 3}, {3, 4}, {7, 4}}));
             grid->setFilterPredicate(predicate("name BEGINSWITH 'S'"));
             EXPECT_EQ(titles(grid->filteredGroups()), (QStringList{"Alps", "Beach"}));
             EXPECT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 2}, {2, 3}}));
             // Each group's matches in the group's own order.
             std::vector<VLPhoto*> expected;
             for (std::size_t g = 0; g < 2; ++g)
                 for (VLPhoto* p : t.group(g)->visiblePhotos())
                     if (p->name().startsWith(QLatin1Char('S')))
                         expected.push_back(p);
             EXPECT_EQ(grid->filteredPhotos(), expected);
             EXPECT_EQ(grid->imageBrowserView()->numberOfGroups(), 2u);
             EXPECT_EQ(grid->imageBrowserView()->groupAtIndex(1).location, 2u);
             // The grid's own headers count the photos shown.
             grid->setUseCustomGroupHeaders(true);
             const auto header = std::dynamic_pointer_cast<VLGridHeaderLayer>(
                 grid->imageBrowserView()->groupAtIndex(1).headerPainter);
             ASSERT_TRUE(header);
             EXPECT_EQ(header->groupRange().location, 2u);
             EXPECT_EQ(header->photoCountString(), QStringLiteral("3"));
         }},
        {"the manual group order keeps the source's order and skips an empty group without a gap",
         [&](VLGridViewControllerTest& t) {
             t.m_source->groups = std::vector<std::shared_ptr<VLGridViewGroup>>{
                 t.group(2), std::make_shared<VLBasicGridViewGroup>(QStringLiteral("Nothing"), std::vector<VLPhoto*>{}),
                 t.group(0), t.group(1)};
             auto grid = t.makeGrid();
             grid->setDisplayEventGroups(true);
             EXPECT_EQ(titles(grid->filteredGroups()), (QStringList{"Birthday", "Alps", "Beach"}));
             EXPECT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 4}, {4, 3}, {7, 4}}));
             EXPECT_TRUE(grid->isSortedManually());
             // Sorted by date, then by name.
             grid->setEventSortDescriptor(platform::SortDescriptor(QStringLiteral("date"), true, Compare));
             EXPECT_EQ(titles(grid->filteredGroups()), (QStringList{"Beach", "Birthday", "Alps"}));
             grid->setEventSortDescriptor(platform::SortDescriptor(QStringLiteral("name"), false, Compare));
             EXPECT_EQ(titles(grid->filteredGroups()), (QStringList{"Birthday", "Beach", "Alps"}));
             EXPECT_FALSE(grid->isSortedManually());
         }},
        {"photos by name are broken by id only; by date by name, then id",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{7, 6, 5, 4, 8, 9, 10, 11, 1, 2, 3}));
             grid->setPhotoSortDescriptor(platform::SortDescriptor(QStringLiteral("name"), true, Compare));
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{3, 8, 9, 4, 7, 6, 1, 2, 10, 11, 5}));
             grid->setPhotoSortDescriptor(platform::SortDescriptor(ManualKey, true, Compare));
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
             grid->setPhotoSortDescriptor(platform::SortDescriptor(ManualKey, false, Compare));
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
         }},
        {"after typing into the search field the same photos stay selected, not the same positions",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             grid->setSelectedPhotos({t.photo(4), t.photo(5)});
             EXPECT_EQ(ids(grid->selectedPhotos()), (Ids{5, 4}));
             grid->setFilterPredicate(predicate("name CONTAINS[c] 'a'"));
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{7, 5, 4, 8, 9, 3}));
             EXPECT_EQ(ids(grid->selectedPhotos()), (Ids{5, 4}));
             EXPECT_EQ(grid->imageBrowserView()->selectionIndexes(), platform::IndexSet::withRange(1, 2));
             grid->setFilterPredicate(predicate("name CONTAINS[c] 'an'"));
             EXPECT_EQ(ids(grid->selectedPhotos()), (Ids{4}));
             // An equal predicate changes nothing: a selection made now stays.
             grid->setSelectedPhotos({t.photo(9)});
             grid->setFilterPredicate(predicate("name CONTAINS[c] 'an'"));
             EXPECT_EQ(ids(grid->selectedPhotos()), (Ids{9}));
         }},
        {"groups on with a source that has no groups shows the photos ungrouped",
         [&](VLGridViewControllerTest& t) {
             t.m_source->groups.reset();
             auto grid = t.makeGrid();
             grid->setDisplayEventGroups(true);
             EXPECT_FALSE(grid->filteredGroups());
             EXPECT_EQ(grid->imageBrowserView()->numberOfGroups(), 0u);
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{7, 6, 5, 4, 8, 9, 10, 11, 1, 2, 3}));
         }},
        {"\"libraryName\" is offered as subtitle and sort key only in multi-library mode",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             const auto offered = [&] {
                 QMenu menu;
                 EXPECT_TRUE(grid->buildShowMenu(menu));
                 QStringList keys;
                 for (QAction* action : menu.actions()) {
                     if (action->isSeparator())
                         continue;
                     const platform::Value key = platform::UserInterfaceItem::of(action).representedObject();
                     keys << (key.isString() ? key.string() : QStringLiteral("<none>"));
                 }
                 return keys;
             };
             const QStringList subtitles{"date", "rating", "eventName", "fileSize", "localizedKindString",
                                         "keywordsString", "placeName"};
             EXPECT_EQ(offered(), QStringList{"<none>"} + subtitles);
             EXPECT_FALSE(grid->availableSortKeys().contains(QStringLiteral("libraryName")));
             grid->setMultiLibraryMode(true);
             EXPECT_EQ(offered(), QStringList({"<none>", "libraryName"}) + subtitles);
             EXPECT_EQ(grid->availableSortKeys(), (QStringList{"displayName", "date", "rating", ManualKey, "libraryName"}));
             grid->setDisplayEventGroups(true);
             EXPECT_EQ(grid->availableSortKeys(), (QStringList{"displayName", "date", ManualKey}));
         }},
        {"a view state without \"scrollPosition\" leaves the scroll position alone",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             grid->setZoomValue(0.8f);
             VLGridView* view = grid->imageBrowserView();
             view->scrollPoint(QPointF(0, 200));
             const double before = view->visibleRect().top();
             ASSERT_GT(before, 0.0);
             platform::ValueDictionary state = grid->currentViewState();
             EXPECT_EQ(state.at(QStringLiteral("scrollPosition")).toDouble(), before);
             state.erase(QStringLiteral("scrollPosition"));
             grid->loadViewState(state);
             EXPECT_EQ(view->visibleRect().top(), before);
             view->scrollPoint(QPointF(0, 0));
             EXPECT_FALSE(grid->currentViewState().count(QStringLiteral("scrollPosition")));
         }},
        {"\"collapsedGroupIDs\" while groups are off changes nothing",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             grid->loadViewState({{QStringLiteral("collapsedGroupIDs"), platform::ValueArray{platform::Value(2)}}});
             grid->setDisplayEventGroups(true);
             EXPECT_TRUE(grid->collapsedGroupIDs().empty());
             grid->loadViewState({{QStringLiteral("collapsedGroupIDs"), platform::ValueArray{platform::Value(2)}}});
             EXPECT_EQ(grid->collapsedGroupIDs(), platform::ValueArray{platform::Value(std::int64_t(2))});
             EXPECT_FALSE(grid->imageBrowserView()->isGroupExpandedAtIndex(1));
         }},
        {"a group whose photos change between reload and filtering keeps the photos it was read with",
         [&](VLGridViewControllerTest& t) {
             auto changing = std::make_shared<ChangingGroup>();
             changing->photos = {t.photo(1), t.photo(2), t.photo(3)};
             t.m_source->groups = std::vector<std::shared_ptr<VLGridViewGroup>>{changing, t.group(1)};
             auto grid = t.makeGrid();
             grid->setDisplayEventGroups(true);
             ASSERT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 3}, {3, 4}}));
             changing->photos = {t.photo(9)};
             grid->setFilterPredicate(predicate("name BEGINSWITH 'S'"));
             EXPECT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 2}, {2, 3}}));
             const std::vector<VLPhoto*> shown = grid->filteredPhotos();
             ASSERT_EQ(shown.size(), 5u);
             EXPECT_EQ(ids(std::vector<VLPhoto*>(shown.begin(), shown.begin() + 2)), (Ids{1, 2}));
             // The next reload reads the group again.
             grid->reloadData();
             EXPECT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 3}}));
         }},
        {"a saved view state with values of the wrong kind is applied key by key",
         [&](VLGridViewControllerTest& t) {
             auto grid = t.makeGrid();
             const platform::ValueDictionary properties{
                 {QStringLiteral("subtitleKey"), platform::Value(12)},
                 {QStringLiteral("displayPhotoTitles"), platform::Value(QStringLiteral("NO"))},
                 {QStringLiteral("displayEventGroups"), platform::Value(true)},
                 {QStringLiteral("zoomValue"), platform::Value(QStringLiteral("big"))},
                 {QStringLiteral("eventSortDescriptor"), platform::Value(QStringLiteral("date"))},
                 {QStringLiteral("photoSortDescriptor"),
                  platform::Value(platform::ValueDictionary{{QStringLiteral("key"), platform::Value(QStringLiteral("name"))},
                                                            {QStringLiteral("ascending"), platform::Value(false)}})}};
             grid->loadViewState({{VLGridViewController::viewStatePropertiesKey(), platform::Value(properties)},
                                  {QStringLiteral("collapsedGroupIDs"), platform::Value(QStringLiteral("1,2"))},
                                  {QStringLiteral("scrollPosition"), platform::Value(QStringLiteral("top"))}});
             EXPECT_TRUE(grid->subtitleKey().isNull());
             EXPECT_TRUE(grid->displayPhotoTitles());
             EXPECT_TRUE(grid->displayEventGroups());
             EXPECT_EQ(grid->zoomValue(), 0.5f);
             EXPECT_EQ(grid->eventSortDescriptor()->key(), ManualKey);
             EXPECT_EQ(grid->photoSortDescriptor()->key(), QStringLiteral("name"));
             EXPECT_FALSE(grid->photoSortDescriptor()->ascending());
             EXPECT_TRUE(grid->collapsedGroupIDs().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Each case starts from the whole library.
        ASSERT_NO_FATAL_FAILURE(loadTrips());
        c.check(*this);
    }
}

// Two libraries' photos with the same ids, shown together: selecting one
// keeps only that one selected across reloads and searches.
TEST_F(VLGridViewControllerTest, ASelectionIsKeptByLibraryAndId)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    fixtures::LibraryDescription second = tripsLibrary();
    second.name = QStringLiteral("Trips Copy");
    const auto copy = loadLibrary(second, QStringLiteral("Trips Copy"));
    ASSERT_TRUE(copy && copy->photos());
    std::vector<VLPhoto*> both = *m_trips->photos();
    const std::vector<VLPhoto*> copied = *copy->photos();
    both.insert(both.end(), copied.begin(), copied.end());
    m_source->photos = both;
    auto grid = makeGrid();
    grid->setMultiLibraryMode(true);
    grid->setPhotoSortDescriptor(platform::SortDescriptor(QStringLiteral("libraryName"), true, Compare));
    VLPhoto* chosen = copy->photoWithID(5);
    grid->setSelectedPhotos({chosen});
    ASSERT_EQ(grid->selectedPhotos(), std::vector<VLPhoto*>{chosen});

    grid->reloadData();
    EXPECT_EQ(grid->selectedPhotos(), std::vector<VLPhoto*>{chosen});
    grid->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("name == 'Wave'")));
    EXPECT_EQ(grid->filteredPhotos().size(), 2u);
    EXPECT_EQ(grid->selectedPhotos(), std::vector<VLPhoto*>{chosen});
    grid->setPhotoSortDescriptor(platform::SortDescriptor(QStringLiteral("libraryName"), false, Compare));
    EXPECT_EQ(grid->selectedPhotos(), std::vector<VLPhoto*>{chosen});
    EXPECT_EQ(grid->imageBrowserView()->selectionIndexes(), platform::IndexSet(0));

    // A new data source forgets what was remembered.
    grid->saveSelection();
    ASSERT_TRUE(grid->savedSelectedPhotoKeys());
    EXPECT_EQ(grid->savedSelectedPhotoKeys()->size(), 1u);
    grid->setDataSource(std::make_shared<GridSource>());
    EXPECT_FALSE(grid->savedSelectedPhotoKeys());
}

// The view state through the info-dictionary form and a property list, into
// a new grid.
TEST_F(VLGridViewControllerTest, TheViewStateGoesThroughTheInfoDictionaryForm)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    auto grid = makeGrid();
    EXPECT_EQ(grid->viewStatePropertyKeyPaths(),
              (QStringList{"subtitleKey", "displayPhotoTitles", "displayEventGroups", "zoomValue",
                           "eventSortDescriptor", "photoSortDescriptor"}));
    grid->setSubtitleKey(QStringLiteral("date"));
    grid->setDisplayPhotoTitles(false);
    grid->setDisplayEventGroups(true);
    grid->setZoomValue(0.75f);
    grid->setEventSortDescriptor(platform::SortDescriptor(QStringLiteral("date"), false, Compare));
    grid->setPhotoSortDescriptor(platform::SortDescriptor(QStringLiteral("name"), true, Compare));
    grid->imageBrowserView()->collapseGroupAtIndex(0);  // Alps, the last by date descending
    grid->imageBrowserView()->collapseGroupAtIndex(1);
    const platform::ValueArray collapsed = grid->collapsedGroupIDs();
    ASSERT_EQ(collapsed.size(), 2u);
    grid->imageBrowserView()->scrollPoint(QPointF(0, 40));
    const double position = grid->imageBrowserView()->visibleRect().top();
    ASSERT_GT(position, 0.0);

    const platform::Value stored = convertToInfoDictionary(platform::Value(grid->currentViewState()));
    platform::ErrorPtr error;
    const QByteArray data = platform::dataFromPropertyList(stored, platform::PropertyListFormat::Binary, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->localizedDescription().toStdString() : "");
    const platform::Value read =
        convertFromInfoDictionary(platform::propertyListFromData(data, nullptr, &error));
    ASSERT_TRUE(read.isDictionary());
    const platform::ValueDictionary properties =
        read.value(VLGridViewController::viewStatePropertiesKey()).dictionary();
    EXPECT_EQ(properties.at(QStringLiteral("eventSortDescriptor")).value(QStringLiteral("key")).string(),
              QStringLiteral("date"));

    auto restored = makeGrid();
    restored->loadViewState(read.dictionary());
    EXPECT_EQ(restored->subtitleKey(), QStringLiteral("date"));
    EXPECT_FALSE(restored->displayPhotoTitles());
    EXPECT_TRUE(restored->displayEventGroups());
    EXPECT_FLOAT_EQ(restored->zoomValue(), 0.75f);
    EXPECT_EQ(restored->eventSortDescriptor(), platform::SortDescriptor(QStringLiteral("date"), false, Compare));
    EXPECT_EQ(restored->photoSortDescriptor(), platform::SortDescriptor(QStringLiteral("name"), true, Compare));
    EXPECT_EQ(restored->collapsedGroupIDs(), collapsed);
    EXPECT_EQ(restored->imageBrowserView()->visibleRect().top(), position);
    EXPECT_EQ(titles(restored->filteredGroups()), (QStringList{"Alps", "Birthday", "Beach"}));

    // A new grid's state.
    auto fresh = makeGrid();
    const platform::ValueDictionary state = fresh->currentViewState();
    const platform::ValueDictionary defaults = state.at(VLGridViewController::viewStatePropertiesKey()).dictionary();
    EXPECT_FALSE(defaults.count(QStringLiteral("subtitleKey")));
    EXPECT_TRUE(defaults.at(QStringLiteral("displayPhotoTitles")).toBool());
    EXPECT_FALSE(defaults.at(QStringLiteral("displayEventGroups")).toBool());
    EXPECT_EQ(defaults.at(QStringLiteral("zoomValue")).toDouble(), 0.5);
    EXPECT_EQ(defaults.at(QStringLiteral("eventSortDescriptor")).value(QStringLiteral("key")).string(), ManualKey);
    EXPECT_EQ(defaults.at(QStringLiteral("photoSortDescriptor")).value(QStringLiteral("key")).string(),
              QStringLiteral("date"));
    EXPECT_EQ(state.at(QStringLiteral("collapsedGroupIDs")), platform::Value(platform::ValueArray{}));
    EXPECT_FALSE(state.count(QStringLiteral("scrollPosition")));
}

// Items are made lazily, carry the reload's version, the subtitle and the
// source's badges; the menus and cell styles follow the settings.
TEST_F(VLGridViewControllerTest, ItemsMenusAndCellStyles)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    auto grid = makeGrid();
    VLGridView* view = grid->imageBrowserView();
    const std::size_t shownBefore = grid->createdBrowserItemCount();
    EXPECT_LE(shownBefore, 11u);
    const std::uint64_t version = grid->browserItemVersion();
    grid->reloadData();
    EXPECT_EQ(grid->browserItemVersion(), version + 1);
    EXPECT_EQ(grid->createdBrowserItemCount(), 0u);
    const auto item = grid->browserItemAtIndex(3);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->photo()->idValue(), 4);
    EXPECT_EQ(item->imageVersion(), version + 1);
    EXPECT_EQ(grid->browserItemAtIndex(3), item);
    EXPECT_FALSE(grid->browserItemAtIndex(11));

    const unsigned shadowed = platform::ImageBrowserView::CellsStyleShadowed;
    view->setCellsStyleMask(view->cellsStyleMask() | shadowed);
    EXPECT_EQ(view->cellsStyleMask(), shadowed | platform::ImageBrowserView::CellsStyleTitled);
    QAction date;
    platform::UserInterfaceItem& dateItem = platform::UserInterfaceItem::of(&date);
    dateItem.setAction(QStringLiteral("changeSubtitle:"));
    dateItem.setRepresentedObject(platform::Value(QStringLiteral("date")));
    QAction none;
    platform::UserInterfaceItem& noneItem = platform::UserInterfaceItem::of(&none);
    noneItem.setAction(QStringLiteral("changeSubtitle:"));
    EXPECT_TRUE(grid->validateMenuItem(&noneItem));
    EXPECT_TRUE(noneItem.state());
    grid->changeSubtitle(platform::Value::fromObject(&dateItem));
    EXPECT_EQ(grid->subtitleKey(), QStringLiteral("date"));
    EXPECT_EQ(item->subtitleKeyPath(), QStringLiteral("date"));
    EXPECT_EQ(view->cellsStyleMask(),
              shadowed | platform::ImageBrowserView::CellsStyleTitled | platform::ImageBrowserView::CellsStyleSubtitled);
    EXPECT_TRUE(grid->validateMenuItem(&dateItem));
    EXPECT_TRUE(dateItem.state());
    EXPECT_TRUE(grid->validateMenuItem(&noneItem));
    EXPECT_FALSE(noneItem.state());

    QAction photoTitles;
    platform::UserInterfaceItem& titlesItem = platform::UserInterfaceItem::of(&photoTitles);
    titlesItem.setAction(QStringLiteral("toggleDisplayPhotoTitles:"));
    EXPECT_TRUE(grid->validateMenuItem(&titlesItem));
    EXPECT_TRUE(titlesItem.state());
    grid->toggleDisplayPhotoTitles(platform::Value());
    EXPECT_EQ(view->cellsStyleMask(), shadowed | platform::ImageBrowserView::CellsStyleSubtitled);

    QAction eventTitles;
    platform::UserInterfaceItem& eventItem = platform::UserInterfaceItem::of(&eventTitles);
    eventItem.setAction(QStringLiteral("toggleDisplayEventTitles:"));
    EXPECT_FALSE(grid->validateMenuItem(&eventItem));
    EXPECT_EQ(eventItem.title(), QStringLiteral("Event Titles"));
    grid->setCanDisplayEventGroups(true);
    grid->setLocalizedGroupTypeName(QStringLiteral("Library"));
    EXPECT_TRUE(grid->validateMenuItem(&eventItem));
    EXPECT_EQ(eventItem.title(), QStringLiteral("Library Titles"));
    grid->toggleDisplayEventTitles(platform::Value());
    EXPECT_TRUE(grid->displayEventGroups());
    EXPECT_EQ(grid->localizedTitleForKey(ManualKey), QStringLiteral("Manual"));
}

// 100,000 photos in one group: one range, placeholders only, a search over
// all of them.
TEST_F(VLGridViewControllerTest, OneHundredThousandPhotosInOneGroup)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    std::vector<VLPhoto*> many;
    many.reserve(100000);
    const std::vector<VLPhoto*> all = *m_trips->photos();
    for (std::size_t i = 0; i < 100000; ++i)
        many.push_back(all[i % all.size()]);
    m_source->groups = std::vector<std::shared_ptr<VLGridViewGroup>>{
        std::make_shared<VLBasicGridViewGroup>(QStringLiteral("Everything"), many)};
    auto grid = makeGrid();
    grid->setDisplayEventGroups(true);
    EXPECT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 100000}}));
    EXPECT_EQ(grid->imageBrowserView()->numberOfItems(), 100000u);
    EXPECT_LT(grid->createdBrowserItemCount(), 1000u);
    grid->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("name == 'Ski'")));
    EXPECT_EQ(ranges(grid->filteredGroups()), (Ranges{{0, 9091}}));
}

// The catalogue's part in writing references: a snapshot's library is catalogued.
class CataloguedServices : public VLContainerServices
{
public:
    QString libraryGUIDForObject(const VLManagedObject& object) const override
    {
        const auto archive = object.archive();
        return archive && archive->library() ? archive->library()->GUID() : QString();
    }
};

// Drags write the photos only when dragging is allowed; drops go to the
// data source with the grid as the pane.
TEST_F(VLGridViewControllerTest, DraggingAndDropping)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    VLContainerServices::setShared(std::make_shared<CataloguedServices>());
    const std::shared_ptr<void> restore(nullptr, [](void*) { VLContainerServices::setShared(nullptr); });
    auto grid = makeGrid();
    VLGridView* view = grid->imageBrowserView();
    QMimeData pasteboard;
    pasteboard.setText(QStringLiteral("stale"));
    EXPECT_EQ(grid->imageBrowserWriteItemsAtIndexesToPasteboard(*view, platform::IndexSet{0, 1}, pasteboard), 0u);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("stale"));
    grid->setAllowDragging(true);
    EXPECT_EQ(grid->imageBrowserWriteItemsAtIndexesToPasteboard(*view, platform::IndexSet{0, 1}, pasteboard), 2u);
    EXPECT_FALSE(pasteboard.formats().contains(QStringLiteral("text/plain")));
    const QList<QUrl> urls = platform::Pasteboard::fileURLs(pasteboard);
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(photo(7)->image()->path()));
    EXPECT_EQ(platform::Pasteboard::readItems(pasteboard, VLPhoto::pasteboardType()).size(), 2);

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    const platform::DraggingInfo info(dropped);
    EXPECT_EQ(grid->draggingEntered(*view, info), platform::DragOperation::None);
    EXPECT_EQ(m_source->validatedBy, grid.get());
    EXPECT_EQ(view->dropIndex(), platform::ImageBrowserView::NoDropIndex);
    m_source->dropOperation = platform::DragOperation::Copy;
    EXPECT_EQ(grid->draggingUpdated(*view, info), platform::DragOperation::Copy);
    EXPECT_EQ(view->dropIndex(), -1);
    EXPECT_TRUE(grid->prepareForDragOperation(*view, info));
    EXPECT_TRUE(grid->performDragOperation(*view, info));
    EXPECT_EQ(m_source->acceptedBy, grid.get());

    auto sourceless = makeGrid(false);
    EXPECT_EQ(sourceless->draggingUpdated(*sourceless->imageBrowserView(), info), platform::DragOperation::None);
    EXPECT_FALSE(sourceless->performDragOperation(*sourceless->imageBrowserView(), info));
}

// The background follows iPhoto's preference live; scrolling to a group
// leaves its header in sight.
TEST_F(VLGridViewControllerTest, BackgroundAndScrollingToAGroup)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    auto grid = makeGrid();
    VLGridView* view = grid->imageBrowserView();
    const auto prefs = VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath());
    ASSERT_TRUE(prefs && prefs->browserBackgroundColor());
    EXPECT_EQ(view->backgroundColor(), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    prefs->setBrowserBackgroundColor(platform::Color::calibratedRGB(1.0, 1.0, 1.0));
    EXPECT_EQ(view->backgroundColor(), QColor(Qt::white));
    prefs->setBrowserBackgroundColor(platform::Color::calibratedRGB(0.4, 0.4, 0.4));

    grid->setZoomValue(0.81f);  // cells of 326 points
    grid->scrollGroupToVisible(*group(2));
    EXPECT_EQ(view->visibleRect().top(), 0.0);  // groups are off
    grid->setDisplayEventGroups(true);
    grid->scrollGroupToVisible(*group(1));
    const QRectF first = view->itemFrameAtIndex(3);
    EXPECT_DOUBLE_EQ(view->visibleRect().top(), first.top() - VLGridViewController::GroupScrollMargin);
    EXPECT_TRUE(view->visibleRect().contains(view->groupHeaderFrameAtIndex(1)));
    grid->scrollGroupToVisible(VLBasicGridViewGroup(QStringLiteral("Gone"), {}));
    EXPECT_DOUBLE_EQ(view->visibleRect().top(), first.top() - VLGridViewController::GroupScrollMargin);
    grid->scrollGroupToVisible(*group(0));
    EXPECT_TRUE(view->visibleRect().contains(view->itemFrameAtIndex(0)));
    // A collapsed group is scrolled to as the first is: by its first item,
    // which it hides, so the view stays.
    const double top = view->visibleRect().top();
    view->collapseGroupAtIndex(2);
    grid->scrollGroupToVisible(*group(2));
    EXPECT_EQ(view->visibleRect().top(), top);
}

} // namespace vlgridviewcontrollertest

namespace vlgridviewcontrollertest {

// "Clips": a movie and a photo whose original is gone, with no thumbnail.
fixtures::LibraryDescription clipsLibrary()
{
    fixtures::LibraryDescription library;
    library.name = QStringLiteral("Clips");
    library.extension = QStringLiteral("photolibrary");
    library.events.push_back({.id = 1, .name = QStringLiteral("Clips"), .date = fixtures::utcDate(2010, 3, 1),
                              .keyPhoto = 1});
    fixtures::ImageFile movie = fixtures::ImageFile::original(QStringLiteral("Originals/2010/Clips/clip.avi"));
    movie.content.kind = fixtures::ContentKind::MotionJpegMovie;
    fixtures::ImageFile gone = fixtures::ImageFile::original(QStringLiteral("Originals/2010/Clips/gone.jpg"));
    gone.present = false;
    library.photos = {{.id = 1, .name = QStringLiteral("Clip"), .date = fixtures::utcDate(2010, 3, 1, 10), .event = 1,
                       .files = {movie}},
                      {.id = 2, .name = QStringLiteral("Gone"), .date = fixtures::utcDate(2010, 3, 2, 10), .event = 1,
                       .files = {gone}}};
    library.albums = {{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                       .name = QStringLiteral("Photos"), .photos = {1, 2}}};
    return library;
}

bool waitForPicture(platform::PreviewPanel& panel)
{
    return platform::runMainLoopUntil([&] { return panel.content() != platform::PreviewPanel::Content::Loading; },
                                      std::chrono::seconds(20));
}

// The space bar and double-clicks on the grid's view drive the panel; while
// the grid controls it, the panel follows the selection.
TEST_F(VLGridViewControllerTest, TheGridDrivesThePreviewPanel)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    platform::PreviewPanel panel;
    auto grid = makeGrid();
    grid->setPreviewPanel(&panel);
    VLGridView* view = grid->imageBrowserView();
    grid->setSelectedPhotos({photo(5), photo(4)});

    // Space opens, space closes.
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.dataSource().get(), static_cast<platform::PreviewPanelDataSource*>(grid.get()));
    EXPECT_EQ(panel.numberOfPreviewItems(), 2u);
    ASSERT_TRUE(panel.currentPreviewItem());
    EXPECT_EQ(panel.currentPreviewItem()->previewItemTitle, QStringLiteral("Wave"));
    EXPECT_EQ(panel.currentPreviewItem()->previewItemURL, QUrl::fromLocalFile(photo(5)->image()->path()));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());

    // A double-click opens and never closes.
    const QPoint cell = (view->itemFrameAtIndex(2).center() - view->visibleRect().topLeft()).toPoint();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_TRUE(panel.isVisible());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.numberOfPreviewItems(), 2u);

    // The selection changes what the panel shows while the grid controls it.
    grid->setSelectedPhotos({photo(1), photo(2), photo(3)});
    EXPECT_EQ(panel.numberOfPreviewItems(), 3u);
    panel.setCurrentPreviewItemIndex(2);
    EXPECT_EQ(panel.currentPreviewItem()->previewItemTitle, QStringLiteral("Cabin"));

    // The source frame is the photo's cell on screen.
    const QRectF frame = panel.sourceFrameOnScreen();
    ASSERT_FALSE(frame.isNull());
    const QPointF centre = view->contentPoint(view->viewport()->mapFromGlobal(frame.center().toPoint()));
    EXPECT_EQ(view->indexOfItemAtPoint(centre), 10u);
    platform::PreviewItem foreign;
    EXPECT_TRUE(grid->previewPanelSourceFrameOnScreenForPreviewItem(panel, foreign).isNull());

    // Another grid takes the panel: the first one's selection no longer reaches it.
    auto other = makeGrid();
    other->setPreviewPanel(&panel);
    other->setSelectedPhotos({photo(8)});
    other->imageBrowserCellWasDoubleClickedAtIndex(*other->imageBrowserView(), 4);
    EXPECT_EQ(panel.dataSource().get(), static_cast<platform::PreviewPanelDataSource*>(other.get()));
    grid->setSelectedPhotos({photo(1), photo(2)});
    EXPECT_EQ(panel.numberOfPreviewItems(), 1u);
    // Its space bar opens the panel for itself rather than closing it.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.dataSource().get(), static_cast<platform::PreviewPanelDataSource*>(grid.get()));
    EXPECT_EQ(panel.numberOfPreviewItems(), 2u);
    panel.orderOut();
}

// Typed text as a keyboard sends it, all of it after a pause longer than the
// keyboard interval since the clock's last key.
void typeAfterAPause(QWidget& view, const QString& text, std::uint64_t& clock)
{
    clock += std::uint64_t(QApplication::keyboardInputInterval()) + 1;
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        press.setTimestamp(clock);
        QApplication::sendEvent(&view, &press);
        clock += 40;
    }
}

// The grid's keys over the photos of the events, two columns at the default
// zoom: Alps (Ski Sled / Cabin), Beach (Sand Wave / Shell Sand), Birthday
// (Cake Candles / Twin Twin). Each row starts from the photo the controller
// selected (as a reload or a switch from the list leaves it) and ends with
// the photos selected, so that the grid's own selection handling and the
// controller's following of it are seen together.
TEST_F(VLGridViewControllerTest, KeysMoveAndExtendTheSelectionOverThePhotos)
{
    ASSERT_NO_FATAL_FAILURE(loadTrips());
    platform::PreviewPanel panel;
    auto grid = makeGrid();
    grid->setPreviewPanel(&panel);
    grid->setDisplayEventGroups(true);
    grid->setZoomValue(0.75f);  // cells of 283 points: two to a row
    VLGridView* view = grid->imageBrowserView();
    ASSERT_EQ(ids(grid->filteredPhotos()), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(view->numberOfColumns(), 2u);
    // One row of these cells fills the page: Page Down moves one row.
    ASSERT_LT(view->viewport()->height(), 2 * int(view->itemFrameAtIndex(0).height()));

    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct KeyStroke {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = {};
    };
    struct Row {
        const char* what;
        std::int64_t from;
        std::vector<KeyStroke> keys;
        const char* typed;  // after the keys, following a pause
        Ids selected;
    } rows[] = {
        {"right", 1, {{Qt::Key_Right}}, "", {2}},
        {"down into a shorter row", 2, {{Qt::Key_Down}}, "", {3}},
        {"down into the next event, same column", 3, {{Qt::Key_Down}}, "", {4}},
        {"end", 5, {{Qt::Key_End}}, "", {11}},
        {"home", 9, {{Qt::Key_Home}}, "", {1}},
        {"page down", 1, {{Qt::Key_PageDown}}, "", {3}},
        {"page up into the last row of the event before", 4, {{Qt::Key_PageUp}}, "", {3}},
        {"shift down three times ranges from the anchor across events", 2,
         {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}, {Qt::Key_Down, shift}}, "", {2, 3, 4, 5, 6}},
        {"shift down and back up leaves the anchor alone", 1, {{Qt::Key_Down, shift}, {Qt::Key_Up, shift}}, "", {1}},
        {"shift right, then left past the anchor", 5,
         {{Qt::Key_Right, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}}, "", {4, 5}},
        {"shift end", 6, {{Qt::Key_End, shift}}, "", {6, 7, 8, 9, 10, 11}},
        {"shift home", 5, {{Qt::Key_Home, shift}}, "", {1, 2, 3, 4, 5}},
        {"shift page down", 1, {{Qt::Key_PageDown, shift}}, "", {1, 2, 3}},
        {"a title's first letters", 1, {}, "cab", {3}},
        {"the next title with them", 1, {}, "can", {9}},
        {"the same letter again goes on", 10, {}, "t", {11}},
        {"select all", 4, {{Qt::Key_A, Qt::ControlModifier}}, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    std::uint64_t clock = 1'000'000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        grid->setSelectedPhotos({photo(row.from)});
        for (const KeyStroke& stroke : row.keys)
            QTest::keyClick(view, stroke.key, stroke.modifiers);
        if (*row.typed)
            typeAfterAPause(*view, QString::fromLatin1(row.typed), clock);
        Ids selected = ids(grid->selectedPhotos());
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, row.selected);
        EXPECT_FALSE(panel.isVisible());
    }

    // Return opens the focused photo as a double-click does: the preview.
    grid->setSelectedPhotos({photo(5)});
    QTest::keyClick(view, Qt::Key_Right, shift);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.dataSource().get(), static_cast<platform::PreviewPanelDataSource*>(grid.get()));
    EXPECT_EQ(panel.numberOfPreviewItems(), 2u);
    panel.orderOut();

    // A Shift range over a collapsed event selects none of its photos.
    view->collapseGroupAtIndex(1);
    grid->setSelectedPhotos({photo(3)});
    QTest::keyClick(view, Qt::Key_Down, shift);
    Ids selected = ids(grid->selectedPhotos());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (Ids{3, 8}));

    // Assistive technologies see every photo by name, its date as the
    // description and the selection the keys made, whether titles are drawn
    // or not; the collapsed event's photos are there but not shown.
    QAction date;
    platform::UserInterfaceItem& dateItem = platform::UserInterfaceItem::of(&date);
    dateItem.setAction(QStringLiteral("changeSubtitle:"));
    dateItem.setRepresentedObject(platform::Value(QStringLiteral("date")));
    grid->changeSubtitle(platform::Value::fromObject(&dateItem));
    grid->toggleDisplayPhotoTitles(platform::Value());
    ASSERT_FALSE(view->cellsStyleMask() & platform::ImageBrowserView::CellsStyleTitled);
    QAccessibleInterface* photos = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->text(QAccessible::Name), QStringLiteral("Photos"));
    ASSERT_EQ(photos->childCount(), 11);
    const std::vector<VLPhoto*> shown = grid->filteredPhotos();
    for (int index = 0; index < 11; ++index) {
        SCOPED_TRACE(index);
        QAccessibleInterface* cell = photos->child(index);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text(QAccessible::Name), shown[std::size_t(index)]->name());
        const auto item = view->itemAtIndex(std::size_t(index));
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->subtitle.isEmpty());
        EXPECT_EQ(cell->text(QAccessible::Description), item->subtitle);
        EXPECT_EQ(bool(cell->state().selected), index == 2 || index == 7);
        EXPECT_EQ(bool(cell->state().invisible), index >= 3 && index <= 6);
    }
}

// A movie shows its poster frame; a photo whose file is gone the "missing" picture.
TEST_F(VLGridViewControllerTest, ThePanelShowsAMoviesPosterAndTheMissingPicture)
{
    const auto clips = loadLibrary(clipsLibrary(), QStringLiteral("Clips"));
    ASSERT_TRUE(clips && clips->photos());
    m_source->photos = *clips->photos();
    platform::PreviewPanel panel;
    auto grid = makeGrid();
    grid->setPreviewPanel(&panel);

    grid->setSelectedPhotos({clips->photoWithID(1)});
    grid->showPreviewPanel();
    ASSERT_TRUE(waitForPicture(panel));
    EXPECT_EQ(panel.content(), platform::PreviewPanel::Content::MoviePoster);
    EXPECT_EQ(panel.displayedImage().size(), QSize(64, 48));

    grid->setSelectedPhotos({clips->photoWithID(2)});
    ASSERT_TRUE(waitForPicture(panel));
    const QUrl url = panel.currentPreviewItem()->previewItemURL;
    EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral("/missing.png"))) << url.toString().toStdString();
    const QImage missing(url.toLocalFile());
    ASSERT_FALSE(missing.isNull());
    EXPECT_EQ(panel.displayedImage().convertToFormat(QImage::Format_ARGB32),
              missing.convertToFormat(QImage::Format_ARGB32));
    panel.orderOut();
}

// 60 photos of a fixture library in 4 events with their real JPEG
// thumbnails, event titles on, the date as subtitle, two photos selected, on
// iPhoto's grey; then the same searched for "zzz".
TEST_F(VLGridViewControllerTest, Screenshots)
{
    // The subtitle shows the date as the interface formats it.
    VLInterfaceStartUp();
    fixtures::LibraryDescription library;
    library.name = QStringLiteral("Seasons");
    library.extension = QStringLiteral("photolibrary");
    struct EventRow {
        const char* name;
        int count;
        int month;
    } rows[] = {{"Beach 2009", 18, 7}, {"Birthday", 6, 9}, {"Harvest", 14, 10}, {"Snow", 22, 12}};
    fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                        .name = QStringLiteral("Photos")};
    fixtures::Id id = 1;
    for (int e = 0; e < 4; ++e) {
        const QString eventName = QString::fromLatin1(rows[e].name);
        library.events.push_back({.id = e + 1, .name = eventName, .date = fixtures::utcDate(2009, rows[e].month, 1),
                                  .displayOrder = e, .keyPhoto = id});
        for (int i = 0; i < rows[e].count; ++i, ++id) {
            const QString file = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
            library.photos.push_back(
                {.id = id, .name = QStringLiteral("%1 %2").arg(eventName.section(QLatin1Char(' '), 0, 0)).arg(i + 1),
                 .date = fixtures::utcDate(2009, rows[e].month, 1 + i % 28, 9 + i % 9), .event = e + 1,
                 .files = {fixtures::ImageFile::original(QStringLiteral("Originals/2009/%1/%2.JPG").arg(eventName, file)),
                           fixtures::ImageFile::thumbnail(QStringLiteral("Data/2009/%1/%2.jpg").arg(eventName, file))}});
            all.photos.push_back(id);
        }
    }
    library.albums = {all};
    const auto seasons = loadLibrary(library, QStringLiteral("Seasons"));
    ASSERT_TRUE(seasons && seasons->photos() && seasons->events());
    ASSERT_EQ(seasons->photos()->size(), 60u);
    m_source->photos = *seasons->photos();
    m_source->groups = VLEventGridViewGroup::groupsForEvents(*seasons->events());

    testsupport::ScreenshotLook look;
    auto grid = makeGrid();
    VLGridView* view = grid->imageBrowserView();
    grid->view()->resize(1100, 900);
    grid->setZoomValue(0.1f);
    grid->setCanDisplayEventGroups(true);
    grid->setDisplayEventGroups(true);
    grid->setSubtitleKey(QStringLiteral("date"));
    grid->setEventSortDescriptor(platform::SortDescriptor(QStringLiteral("date"), true, Compare));
    grid->setSelectedPhotos({seasons->photoWithID(3), seasons->photoWithID(20)});
    ASSERT_EQ(grid->selectedPhotos().size(), 2u);
    view->scrollPoint(QPointF(0, 0));
    EXPECT_EQ(view->backgroundColor(), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    EXPECT_EQ(titles(grid->filteredGroups()), (QStringList{"Beach 2009", "Birthday", "Harvest", "Snow"}));

    QImage scratch(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    view->paintVisibleContent(painter);
    painter.end();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->thumbnailLoader().pendingCount() == 0; },
                                           std::chrono::seconds(60)));
    EXPECT_FALSE(view->thumbnailForIndex(2).isNull());
    EXPECT_FALSE(testsupport::writeScreenshot(grid->view(), QStringLiteral("photo-grid")).isEmpty());

    grid->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("name CONTAINS[cd] %@"), "zzz"));
    EXPECT_EQ(view->message(), QStringLiteral("Search found no photos"));
    EXPECT_EQ(view->numberOfItems(), 0u);
    EXPECT_FALSE(testsupport::writeScreenshot(grid->view(), QStringLiteral("photo-grid-search")).isEmpty());
}

} // namespace vlgridviewcontrollertest
