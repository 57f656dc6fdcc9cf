// The photo list over display snapshots of a fixture iPhoto 8 library read
// by the registry's readers, with a data source standing for the photo
// browser. The table is the form's, at a fixed size, offscreen.
//
// The fixture library "Shelf" (ids in brackets, July 2009 at 10:00 UTC,
// rating, keywords):
//   Pier [1] Jul 3 ★3 Beach    Dune [2] Jul 1 ★5          Gull [3] Jul 2 ★3 Beach
//   Kite [4] Jul 2 ★0          Pier [5] Jul 5 ★1          Sand [6] Jul 4 ★5 Sun
//   Wave [7] Jul 6 ★3
// Gull and Kite share a date, the two Piers a name: the tie-breaks show.
// The source hands the photos over in descending id order, which is the
// order the manual key keeps, so no sorted order the test expects is the
// source's own.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/Panes/VLImageListArrayController.h"
#include "Varnel/Source/Browser/Panes/VLImageListTableView.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Browser/Panes/VLListViewController.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Browser/VLThumbnailCacheOperation.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/PreviewPanel.h"
#include "Platform/UI/TableViewColumn.h"

#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

namespace vllistviewcontrollertest {

using namespace std::chrono_literals;
using Ids = std::vector<std::int64_t>;

const QString ManualKey = QStringLiteral("VLContentManualSortKey");
const QString Compare = QStringLiteral("varnStandardCompare:");

platform::SortDescriptor descriptor(const char* key, bool ascending = true)
{
    return platform::SortDescriptor(QString::fromLatin1(key), ascending, Compare);
}

// The photo browser's part: the photos, drops.
class ListSource : public VLImageViewModeDataSource
{
public:
    std::vector<VLPhoto*> browserPhotos() override { return photos; }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return std::nullopt; }
    platform::DragOperation viewControllerValidateDrop(VLImageViewModeController&, const platform::DraggingInfo&) override
    {
        return dropOperation;
    }
    bool viewControllerAcceptDrop(VLImageViewModeController&, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        ++accepted;
        return true;
    }

    std::vector<VLPhoto*> photos;
    platform::DragOperation dropOperation = platform::DragOperation::None;
    int accepted = 0;
};

// Holds every picture in the making until the test lets them go.
class Gate
{
public:
    void waitUntilOpen()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool waitForWaiters(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_waiting >= count; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

class GatedOperation : public VLThumbnailCacheOperation
{
public:
    GatedOperation(std::shared_ptr<VLThumbnailCache> cache, platform::ManagedObjectID id, QStringList paths,
                   std::shared_ptr<Gate> gate)
        : VLThumbnailCacheOperation(std::move(cache), std::move(id), std::move(paths)), m_gate(std::move(gate))
    {
    }
    QImage createImageForPhotoAtPath(const QString& path, bool fullSize) override
    {
        m_gate->waitUntilOpen();
        // A handler can still be added only while the requests stand.
        if (addCompletionHandler([](const QImage&) {}))
            ++*withHandlers;
        ++*finished;
        return VLThumbnailCacheOperation::createImageForPhotoAtPath(path, fullSize);
    }

    std::shared_ptr<std::atomic<int>> withHandlers;
    std::shared_ptr<std::atomic<int>> finished;

private:
    std::shared_ptr<Gate> m_gate;
};

class GatedCache : public VLThumbnailCache
{
public:
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<int>> withHandlers = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);

protected:
    std::shared_ptr<VLThumbnailCacheOperation> makeOperation(const platform::ManagedObjectID& id,
                                                             const QStringList& paths) override
    {
        auto operation = std::make_shared<GatedOperation>(sharedThumbnailCache(), id, paths, gate);
        operation->withHandlers = withHandlers;
        operation->finished = finished;
        return operation;
    }
};

// Photos of the catalogued libraries write their references.
class CataloguedServices : public VLContainerServices
{
public:
    QString libraryGUIDForObject(const VLManagedObject& object) const override
    {
        const auto archive = object.archive();
        return archive && archive->library() ? archive->library()->GUID() : QString();
    }
};

// Records the contextual menu instead of showing it.
class RecordingList : public VLListViewController
{
public:
    using VLListViewController::VLListViewController;
    int menusShown = 0;

protected:
    void popUpContextualMenu(QMenu&, const QPoint&) override { ++menusShown; }
};

struct PhotoRow {
    fixtures::Id id;
    const char* name;
    int day;
    int rating;
    std::vector<fixtures::Id> keywords;
};

fixtures::LibraryDescription shelfLibrary()
{
    const std::vector<PhotoRow> rows = {
        {1, "Pier", 3, 3, {1}}, {2, "Dune", 1, 5, {}}, {3, "Gull", 2, 3, {1}}, {4, "Kite", 2, 0, {}},
        {5, "Pier", 5, 1, {}},  {6, "Sand", 4, 5, {2}}, {7, "Wave", 6, 3, {}},
    };
    fixtures::LibraryDescription library;
    library.name = QStringLiteral("Shelf");
    library.extension = QStringLiteral("photolibrary");
    library.keywords = {{.id = 1, .title = QStringLiteral("Beach")}, {.id = 2, .title = QStringLiteral("Sun")}};
    library.events.push_back({.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2009, 7, 1),
                              .displayOrder = 0, .keyPhoto = 1});
    fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                        .name = QStringLiteral("Photos")};
    for (const PhotoRow& row : rows) {
        const QString file = QStringLiteral("IMG_%1").arg(row.id, 4, 10, QLatin1Char('0'));
        library.photos.push_back(
            {.id = row.id, .name = QString::fromLatin1(row.name), .date = fixtures::utcDate(2009, 7, row.day, 10),
             .rating = row.rating, .event = 1, .keywords = row.keywords,
             .files = {fixtures::ImageFile::original(QStringLiteral("Originals/2009/Coast/%1.JPG").arg(file)),
                       fixtures::ImageFile::thumbnail(QStringLiteral("Data/2009/Coast/%1.jpg").arg(file))}});
        all.photos.push_back(row.id);
    }
    library.albums = {all};
    return library;
}

class VLListViewControllerTest : public readertest::ReaderTest
{
public:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        // Formatters (the rating's stars, dates) come with the interface.
        VLInterfaceStartUp();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("showObjectIDs"));
        m_source = std::make_shared<ListSource>();
    }

    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("showObjectIDs"));
        m_lists.clear();
        readertest::ReaderTest::TearDown();
    }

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

    // Shelf, its photos in descending id order.
    void loadShelf()
    {
        if (!m_shelf)
            m_shelf = loadLibrary(shelfLibrary(), QStringLiteral("Shelf"));
        ASSERT_TRUE(m_shelf && m_shelf->photos());
        m_source->photos = *m_shelf->photos();
        std::sort(m_source->photos.begin(), m_source->photos.end(),
                  [](VLPhoto* a, VLPhoto* b) { return a->idValue() > b->idValue(); });
        ASSERT_EQ(m_source->photos.size(), 7u);
    }

    VLPhoto* photo(std::int64_t id) { return m_shelf->photoWithID(id); }

    template <class List = VLListViewController>
    std::shared_ptr<List> makeList(QSize size = QSize(700, 400), std::shared_ptr<VLThumbnailCache> cache = nullptr)
    {
        auto list = std::make_shared<List>(nullptr);
        if (cache)
            list->setThumbnailCache(cache);
        m_lists.push_back(list);
        QWidget* view = list->view();
        EXPECT_TRUE(list->imageListTableView());
        view->resize(size);
        view->show();
        pump();  // the layout gives the table its size
        list->setDataSource(m_source);
        pump();  // and the rows their scroll range
        return list;
    }

    static Ids ids(const std::vector<VLPhoto*>& photos)
    {
        Ids made;
        for (VLPhoto* p : photos)
            made.push_back(p ? p->idValue() : -1);
        return made;
    }

    static QStringList keys(const platform::SortDescriptors& descriptors)
    {
        QStringList made;
        for (const auto& d : descriptors)
            made << d.key();
        return made;
    }

    static QStringList visibleColumns(VLImageListTableView& table)
    {
        QStringList made;
        for (const auto& column : table.tableColumns())
            if (!column->isHidden())
                made << column->identifier();
        return made;
    }

    static QTableView& tableView(VLListViewController& list)
    {
        return *static_cast<QTableView*>(list.imageListTableView()->view());
    }

    static QString cellText(VLListViewController& list, int row, const QString& identifier)
    {
        VLImageListTableView& table = *list.imageListTableView();
        const int column = table.columnWithIdentifier(identifier);
        const QModelIndex index = tableView(list).model()->index(row, column);
        auto* cellDelegate = tableView(list).itemDelegateForColumn(column);
        return cellDelegate ? static_cast<QStyledItemDelegate*>(cellDelegate)->displayText(index.data(), QLocale::c())
                            : index.data().toString();
    }

    // The centre of a row in the viewport.
    static QPoint rowCentre(VLListViewController& list, int row)
    {
        return list.imageListTableView()->rectOfRow(row).center();
    }

    std::shared_ptr<ListSource> m_source;
    std::shared_ptr<VLArchive> m_shelf;
    std::vector<std::shared_ptr<VLListViewController>> m_lists;
};

TEST_F(VLListViewControllerTest, EdgeCases)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    struct Case {
        const char* scenario;
        std::function<void(VLListViewControllerTest&)> check;
    };
    const auto predicate = [](const char* format) { return platform::predicateWithFormat(QString::fromUtf8(format)); };
    const Case cases[] = {
        {"rows are 17 points at zoom 0 and 100 at zoom 1, the image column square, the top row kept",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList(QSize(600, 60));
             QTableView& view = tableView(*list);
             VLImageListTableView& table = *list->imageListTableView();
             const auto imageWidth = [&] { return table.tableColumnWithIdentifier(QStringLiteral("image"))->width(); };
             EXPECT_EQ(view.rowHeight(0), 17);
             EXPECT_EQ(imageWidth(), 17.0);
             view.verticalScrollBar()->setValue(view.verticalHeader()->sectionPosition(3));
             ASSERT_EQ(table.rowAtPoint(QPoint(0, 0)), 3);
             list->setZoomValue(1.0f);
             EXPECT_EQ(view.rowHeight(0), 100);
             EXPECT_EQ(imageWidth(), 100.0);
             EXPECT_EQ(table.rowAtPoint(QPoint(0, 0)), 3);
             EXPECT_EQ(view.rowViewportPosition(3), 0);
             list->setZoomValue(0.5f);
             EXPECT_EQ(view.rowHeight(0), 59);  // 17 + 41.5, rounded
             EXPECT_EQ(table.rowAtPoint(QPoint(0, 0)), 3);
         }},
        {"the chain grows from [displayName] and keeps earlier keys between the new one and the tie-breaks",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             const auto& arrays = *list->photosArrayController();
             EXPECT_EQ(keys(arrays.sortDescriptors()), QStringList({"displayName"}));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{2, 3, 4, 5, 1, 6, 7}));
             list->setPhotoSortDescriptor(descriptor("date"));
             EXPECT_EQ(keys(arrays.sortDescriptors()), QStringList({"date", "displayName", "id"}));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{2, 3, 4, 1, 6, 5, 7}));
             list->setPhotoSortDescriptor(descriptor("rating"));
             EXPECT_EQ(keys(arrays.sortDescriptors()), QStringList({"rating", "date", "displayName", "id"}));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{4, 5, 3, 1, 7, 2, 6}));
             list->setPhotoSortDescriptor(descriptor("date"));
             EXPECT_EQ(keys(arrays.sortDescriptors()), QStringList({"date", "rating", "displayName", "id"}));
             // Kite (no stars) now goes before Gull on the day they share.
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{2, 4, 3, 1, 6, 5, 7}));
         }},
        {"a header click sorts by its column, a second click reverses it, and the header shows it",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             QHeaderView& header = *tableView(*list).horizontalHeader();
             const int dateColumn = list->imageListTableView()->columnWithIdentifier(QStringLiteral("date"));
             emit header.sectionClicked(dateColumn);
             EXPECT_EQ(list->photoSortDescriptor(), descriptor("date"));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{2, 3, 4, 1, 6, 5, 7}));
             EXPECT_TRUE(header.isSortIndicatorShown());
             EXPECT_EQ(header.sortIndicatorSection(), dateColumn);
             EXPECT_EQ(header.sortIndicatorOrder(), Qt::AscendingOrder);
             emit header.sectionClicked(dateColumn);
             EXPECT_EQ(list->photoSortDescriptor(), descriptor("date", false));
             EXPECT_EQ(keys(list->photosArrayController()->sortDescriptors()), QStringList({"date", "displayName", "id"}));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{7, 5, 6, 1, 3, 4, 2}));
             EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
         }},
        {"hiding the sorted column moves the sort to the next key of the chain",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             list->setPhotoSortDescriptor(descriptor("date"));
             list->setPhotoSortDescriptor(descriptor("rating"));
             list->imageListTableView()->tableColumnWithIdentifier(QStringLiteral("rating"))->setHidden(true);
             EXPECT_EQ(list->photoSortDescriptor(), descriptor("date"));
             EXPECT_EQ(keys(list->photosArrayController()->sortDescriptors()),
                       QStringList({"date", "rating", "displayName", "id"}));
                          // The image column (no title) sorts by the source's order.
             EXPECT_EQ(list->availableSortKeys(), QStringList({"VLContentManualSortKey", "date", "displayName", "fileSize"}));
         }},
        {"hiding the sorted column of a one-key chain sorts by the name column",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             list->photosArrayController()->platform::ArrayController::setSortDescriptors({});
             list->setPhotoSortDescriptor(descriptor("rating"));
             list->photosArrayController()->platform::ArrayController::setSortDescriptors({descriptor("rating")});
             list->imageListTableView()->tableColumnWithIdentifier(QStringLiteral("rating"))->setHidden(true);
             EXPECT_EQ(list->photoSortDescriptor(), descriptor("displayName"));
             EXPECT_EQ(keys(list->photosArrayController()->sortDescriptors()).front(), QStringLiteral("displayName"));
         }},
        {"the manual key keeps the source's order, reversed when descending",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             list->setPhotoSortDescriptor(platform::SortDescriptor(ManualKey, true, Compare));
             EXPECT_TRUE(list->isSortedManually());
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{7, 6, 5, 4, 3, 2, 1}));
             list->setPhotoSortDescriptor(platform::SortDescriptor(ManualKey, false, Compare));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{1, 2, 3, 4, 5, 6, 7}));
             // Sorting by another key afterwards drops the manual key from the chain.
             list->setPhotoSortDescriptor(descriptor("date"));
             EXPECT_EQ(keys(list->photosArrayController()->sortDescriptors()), QStringList({"date", "displayName", "id"}));
         }},
        {"a search with nothing found shows the message; clearing it or an empty list without one shows none",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             VLImageListTableView& table = *list->imageListTableView();
             EXPECT_TRUE(table.message().isNull());
             list->setFilterPredicate(predicate("name == 'zzz'"));
             EXPECT_TRUE(list->filteredPhotos().empty());
             EXPECT_EQ(table.message(), QStringLiteral("Search found no photos"));
             EXPECT_EQ(list->statusMessage(), QStringLiteral("Found 0 matches in 7 photos"));
             list->setFilterPredicate(nullptr);
             EXPECT_TRUE(table.message().isNull());
             EXPECT_EQ(list->filteredPhotos().size(), 7u);
             t.m_source->photos.clear();
             list->reloadData();
             EXPECT_TRUE(table.message().isNull());
             EXPECT_EQ(list->statusMessage(), QStringLiteral("0 photos"));
         }},
        {"\"library\" is offered only in multi-library mode, \"id\" only with showObjectIDs, \"displayName\" stays",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             VLImageListTableView& table = *list->imageListTableView();
             QStringList allowed = *list->tableViewAllowedColumnIdentifiers(table);
             EXPECT_FALSE(allowed.contains(QStringLiteral("library")));
             EXPECT_FALSE(allowed.contains(QStringLiteral("id")));
             list->setMultiLibraryMode(true);
             platform::UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("showObjectIDs"));
             allowed = *list->tableViewAllowedColumnIdentifiers(table);
             EXPECT_TRUE(allowed.contains(QStringLiteral("library")));
             EXPECT_TRUE(allowed.contains(QStringLiteral("id")));
             EXPECT_FALSE(list->tableViewShouldEnableChoiceForColumnIdentifier(table, QStringLiteral("displayName")));
             EXPECT_TRUE(list->tableViewShouldEnableChoiceForColumnIdentifier(table, QStringLiteral("date")));
             // The Show menu: one item per allowed column; the name's cannot be unchecked.
             QMenu menu;
             EXPECT_TRUE(list->buildShowMenu(menu));
             int found = 0;
             for (QAction* action : menu.actions()) {
                 if (action->text() == QStringLiteral("Name")) {
                     ++found;
                     EXPECT_FALSE(action->isEnabled());
                     EXPECT_TRUE(action->isChecked());
                 }
             }
             EXPECT_EQ(found, 1);
             EXPECT_EQ(menu.actions().size(), allowed.size());
         }},
        {"a stored \"id\" column stays hidden while showObjectIDs is off",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList();
             const platform::ValueArray stored = {
                 platform::Value(platform::ValueDictionary{{"identifier", platform::Value(QStringLiteral("id"))},
                                                           {"width", platform::Value(70.0)},
                                                           {"hidden", platform::Value(false)}})};
             list->setColumnConfiguration(platform::Value(stored));
             VLImageListTableView& table = *list->imageListTableView();
             EXPECT_TRUE(table.tableColumnWithIdentifier(QStringLiteral("id"))->isHidden());
             EXPECT_EQ(table.tableColumns().front()->identifier(), QStringLiteral("id"));
             platform::UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("showObjectIDs"));
             list->setColumnConfiguration(platform::Value(stored));
             EXPECT_FALSE(table.tableColumnWithIdentifier(QStringLiteral("id"))->isHidden());
             EXPECT_EQ(table.tableColumnWithIdentifier(QStringLiteral("id"))->width(), 70.0);
         }},
        {"a right click on an unselected row acts on that row alone, on a selected row on the selection",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList<RecordingList>();
             QWidget* viewport = tableView(*list).viewport();
             list->setSelectedPhotos({t.photo(2), t.photo(3)});  // rows 0 and 1 by name
             QTest::mouseClick(viewport, Qt::RightButton, {}, rowCentre(*list, 4));
             EXPECT_EQ(ids(list->clickedPhotos()), (Ids{1}));
             EXPECT_EQ(ids(list->selectedPhotos()), (Ids{2, 3}));
             QTest::mouseClick(viewport, Qt::RightButton, {}, rowCentre(*list, 1));
             EXPECT_EQ(ids(list->clickedPhotos()), (Ids{2, 3}));
             QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(5, viewport->height() - 2));
             EXPECT_EQ(ids(list->clickedPhotos()), (Ids{2, 3}));
             EXPECT_EQ(list->menusShown, 0);  // no contextual menu was given
         }},
        {"the scroll position 0 is not stored; a state without one leaves the table where it is",
         [&](VLListViewControllerTest& t) {
             auto list = t.makeList(QSize(600, 60));
             EXPECT_FALSE(list->currentViewState().count(QStringLiteral("scrollPosition")));
             QScrollBar& bar = *tableView(*list).verticalScrollBar();
             bar.setValue(34);
             const platform::ValueDictionary state = list->currentViewState();
             ASSERT_TRUE(state.count(QStringLiteral("scrollPosition")));
             EXPECT_EQ(state.at(QStringLiteral("scrollPosition")).toDouble(), 34.0);
             bar.setValue(0);
             list->loadViewState(state);
             EXPECT_EQ(bar.value(), 34);
             platform::ValueDictionary without = state;
             without.erase(QStringLiteral("scrollPosition"));
             bar.setValue(17);
             list->loadViewState(without);
             EXPECT_EQ(bar.value(), 17);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Each case starts from the whole library and the defaults.
        ASSERT_NO_FATAL_FAILURE(loadShelf());
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("showObjectIDs"));
        c.check(*this);
        m_lists.clear();
    }
}

// The manual key and a search: only the matches show, in the source's order
// or its reverse, and the status text counts what is shown.
TEST_F(VLListViewControllerTest, TheManualOrderShowsOnlyWhatTheSearchFound)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    list->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("rating >= 3")));
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        list->setPhotoSortDescriptor(platform::SortDescriptor(ManualKey, ascending, Compare));
        EXPECT_EQ(ids(list->filteredPhotos()), ascending ? (Ids{7, 6, 3, 2, 1}) : (Ids{1, 2, 3, 6, 7}));
        EXPECT_EQ(tableView(*list).model()->rowCount(), 5);
        EXPECT_EQ(list->statusMessage(), QStringLiteral("Found 5 matches in 7 photos"));
    }
}

// A key some photos lack (keywords: none for four of them) sorts those
// first; a key no photo has leaves the tie-breaks in charge; a filter on a
// key the photos lack matches none of them.
TEST_F(VLListViewControllerTest, MissingValuesSortFirstAndUnknownKeysDoNoHarm)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    list->setPhotoSortDescriptor(descriptor("keywordsString"));
    EXPECT_EQ(ids(list->filteredPhotos()), (Ids{2, 4, 5, 7, 3, 1, 6}));
    // [noSuchKey, keywordsString, displayName, id]: the keywords decide.
    list->setPhotoSortDescriptor(descriptor("noSuchKey"));
    EXPECT_EQ(ids(list->filteredPhotos()), (Ids{2, 4, 5, 7, 3, 1, 6}));
    list->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("noSuchKey == 1")));
    EXPECT_TRUE(list->filteredPhotos().empty());
}

// Cells show the photo keys' formatted values.
TEST_F(VLListViewControllerTest, CellsShowTheFormattedValues)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    list->setPhotoSortDescriptor(descriptor("date"));  // Dune, Gull, Kite, ...
    EXPECT_EQ(cellText(*list, 0, QStringLiteral("displayName")), QStringLiteral("Dune"));
    EXPECT_EQ(cellText(*list, 0, QStringLiteral("rating")), QStringLiteral(u"\u2605\u2605\u2605\u2605\u2605 "));
    EXPECT_EQ(cellText(*list, 1, QStringLiteral("rating")), QStringLiteral(u"\u2605\u2605\u2605 \u0387 \u0387"));
    EXPECT_EQ(cellText(*list, 2, QStringLiteral("rating")), QStringLiteral(u"\u0387 \u0387 \u0387 \u0387 \u0387"));
    EXPECT_EQ(cellText(*list, 1, QStringLiteral("keywordsString")), QStringLiteral("Beach"));
    EXPECT_FALSE(cellText(*list, 0, QStringLiteral("date")).isEmpty());
    EXPECT_NE(cellText(*list, 0, QStringLiteral("date")), tableView(*list).model()->index(0, 2).data().toString());
}

// The view state: the three properties and the scroll position; a stored
// configuration of columns that no longer exist, and values of the wrong
// kind, are skipped while the rest applies.
TEST_F(VLListViewControllerTest, ViewStateRoundTripAndBadInput)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    VLImageListTableView& table = *list->imageListTableView();
    const auto entry = [](const char* identifier, double width, bool hidden) {
        return platform::Value(platform::ValueDictionary{{"identifier", platform::Value(QString::fromLatin1(identifier))},
                                                         {"width", platform::Value(width)},
                                                         {"hidden", platform::Value(hidden)}});
    };
    const platform::ValueArray configuration = {
        entry("rating", 90, false), entry("gone", 50, false), platform::Value(QStringLiteral("junk")),
        entry("date", 120, false), entry("displayName", 210, false), entry("fileSize", 70, true)};
    platform::ValueDictionary properties{
        {"columnConfiguration", platform::Value(configuration)},
        {"zoomValue", platform::Value(QStringLiteral("big"))},
        {"photoSortDescriptor", platform::Value(infoDictionary(descriptor("rating", false)))}};
    list->loadViewState({{VLListViewController::viewStatePropertiesKey(), platform::Value(properties)}});

    const QStringList order = [&] {
        QStringList made;
        for (const auto& column : table.tableColumns())
            made << column->identifier();
        return made;
    }();
    EXPECT_EQ(order.mid(0, 4), QStringList({"rating", "date", "displayName", "fileSize"}));
    // The others follow in their previous order.
    EXPECT_EQ(order.mid(4), QStringList({"image", "name", "keywordsString", "comment", "eventName",
                                         "localizedKindString", "library", "id"}));
    EXPECT_EQ(table.tableColumnWithIdentifier(QStringLiteral("rating"))->width(), 90.0);
    EXPECT_TRUE(table.tableColumnWithIdentifier(QStringLiteral("fileSize"))->isHidden());
    EXPECT_EQ(list->zoomValue(), 0.0f);
    EXPECT_EQ(list->photoSortDescriptor(), descriptor("rating", false));
    EXPECT_EQ(ids(list->filteredPhotos()).front(), 2);

    // A header dragged to another place moves its column; the header's
    // sections stay in the columns' order.
    QHeaderView& header = *tableView(*list).horizontalHeader();
    header.moveSection(0, 2);
    EXPECT_EQ(table.tableColumns()[2]->identifier(), QStringLiteral("rating"));
    EXPECT_EQ(table.tableColumns()[0]->identifier(), QStringLiteral("date"));
    for (int section = 0; section < header.count(); ++section)
        EXPECT_EQ(header.visualIndex(section), section);
    EXPECT_EQ(list->columnConfiguration()[2].value(QStringLiteral("identifier")).toString(), QStringLiteral("rating"));

    // What is stored comes back as it was.
    list->setZoomValue(0.25f);
    const platform::ValueDictionary state = list->currentViewState();
    auto other = makeList();
    other->loadViewState(state);
    EXPECT_EQ(other->columnConfiguration(), list->columnConfiguration());
    EXPECT_EQ(other->zoomValue(), 0.25f);
    EXPECT_EQ(other->photoSortDescriptor(), list->photoSortDescriptor());
    EXPECT_EQ(ids(other->filteredPhotos()), ids(list->filteredPhotos()));
}

// Selection: the table's and the array controller's are one; the preview
// panel opens and closes with the space bar through the key bindings and
// shows the selection.
TEST_F(VLListViewControllerTest, SelectionAndThePreviewPanel)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    platform::PreviewPanel panel;
    list->setPreviewPanel(&panel);
    QTableView& view = tableView(*list);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowCentre(*list, 2));
    EXPECT_EQ(ids(list->selectedPhotos()), (Ids{4}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(*list, 4));
    EXPECT_EQ(ids(list->selectedPhotos()), (Ids{4, 5, 1}));
    EXPECT_EQ(list->statusMessage(), QStringLiteral("7 photos, 3 selected"));

    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(list->controlsVisiblePreviewPanel());
    EXPECT_EQ(panel.numberOfPreviewItems(), 3u);
    EXPECT_EQ(panel.currentPreviewItem()->previewItemTitle, QStringLiteral("Kite"));
    list->setSelectedPhotos({photo(7)});
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(panel.numberOfPreviewItems(), 1u);
    EXPECT_FALSE(list->previewPanelSourceFrameOnScreenForPreviewItem(panel, *panel.currentPreviewItem()).isNull());
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());
    // Arrows still move the selection: the bindings leave them to the table.
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(ids(list->selectedPhotos()), (Ids{6}));
    // A double click opens the panel again.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, rowCentre(*list, 0));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rowCentre(*list, 0));
    EXPECT_TRUE(panel.isVisible());
    panel.orderOut();
}

// Dragging writes the photos' references and files, only when allowed;
// drops go to the data source, retargeted to the whole table.
TEST_F(VLListViewControllerTest, DraggingAndDropping)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    VLContainerServices::setShared(std::make_shared<CataloguedServices>());
    const std::shared_ptr<void> restore(nullptr, [](void*) { VLContainerServices::setShared(nullptr); });
    auto list = makeList();
    VLImageListTableView& table = *list->imageListTableView();
    QMimeData pasteboard;
    EXPECT_FALSE(list->tableViewWriteRowsWithIndexesToPasteboard(table, platform::IndexSet{0, 1}, pasteboard));
    list->setAllowDragging(true);
    EXPECT_FALSE(list->tableViewWriteRowsWithIndexesToPasteboard(table, platform::IndexSet{40}, pasteboard));
    ASSERT_TRUE(list->tableViewWriteRowsWithIndexesToPasteboard(table, platform::IndexSet{0, 1}, pasteboard));
    EXPECT_EQ(platform::Pasteboard::readItems(pasteboard, VLPhoto::pasteboardType()).size(), 2);
    ASSERT_EQ(pasteboard.urls().size(), 2);
    EXPECT_TRUE(pasteboard.urls().front().toLocalFile().endsWith(QStringLiteral("IMG_0002.JPG")));

    const platform::DraggingInfo info(pasteboard);
    EXPECT_EQ(list->tableViewValidateDropProposedRowProposedDropOperation(table, info, 3), platform::DragOperation::None);
    m_source->dropOperation = platform::DragOperation::Copy;
    table.setDropRow(3, VLImageListTableView::DropOperation::Above);
    EXPECT_EQ(list->tableViewValidateDropProposedRowProposedDropOperation(table, info, 3), platform::DragOperation::Copy);
    EXPECT_EQ(table.dropRow(), -1);
    EXPECT_EQ(table.dropOperation(), VLImageListTableView::DropOperation::On);
    EXPECT_TRUE(list->tableViewAcceptDropRowDropOperation(table, info, -1));
    EXPECT_EQ(m_source->accepted, 1);
    list->setDataSource(nullptr);
    EXPECT_FALSE(list->tableViewAcceptDropRowDropOperation(table, info, -1));

    // More photos than one drag carries: refused, rather than a drag of
    // their files alone, which a library would import as new photos.
    const std::vector<VLPhoto*> seven = m_source->photos;
    m_source->photos.clear();
    while (m_source->photos.size() <= std::size_t(platform::Pasteboard::maximumItemCount))
        m_source->photos.insert(m_source->photos.end(), seven.begin(), seven.end());
    list->setDataSource(m_source);
    QMimeData many;
    EXPECT_FALSE(list->tableViewWriteRowsWithIndexesToPasteboard(
        table, platform::IndexSet::withRange(0, m_source->photos.size()), many));
    EXPECT_TRUE(many.formats().isEmpty());
    EXPECT_TRUE(list->tableViewWriteRowsWithIndexesToPasteboard(
        table, platform::IndexSet::withRange(0, std::size_t(platform::Pasteboard::maximumItemCount)), many));
}

// The drag image: the pressed row's picture and the count on the badge
// chosen by its number of digits, the pointer at (16, 0).
TEST_F(VLListViewControllerTest, DragImagesCountTheRows)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    VLImageListTableView& table = *list->imageListTableView();
    struct Row {
        std::size_t count;
        const char* badge;
    } rows[] = {{7, "dragBadge1-2"}, {123, "dragBadge3"}, {1234, "dragBadge4"}, {12345, "dragBadge5"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        const QImage badge(platform::Bundle::main()->pathForResource(QString::fromLatin1(row.badge), QStringLiteral("png")));
        ASSERT_FALSE(badge.isNull());
        QPoint offset;
        const QImage image = table.dragImageForRowsWithIndexes(platform::IndexSet::withRange(0, row.count), 0, &offset);
        EXPECT_EQ(offset, QPoint(16, 0));
        EXPECT_EQ(image.size(), QSize(badge.width() + 32, 32));
    }
    // The count is written on the badge: 7 and 8 rows differ only there.
    const QImage seven = table.dragImageForRowsWithIndexes(platform::IndexSet::withRange(0, 7), 0, nullptr);
    const QImage eight = table.dragImageForRowsWithIndexes(platform::IndexSet::withRange(0, 8), 0, nullptr);
    EXPECT_EQ(seven, table.dragImageForRowsWithIndexes(platform::IndexSet::withRange(1, 7), 0, nullptr));
    EXPECT_NE(seven, eight);
    EXPECT_EQ(seven.copy(0, 0, 24, 32), eight.copy(0, 0, 24, 32));
    EXPECT_EQ(VLImageListTableView::dragBadgeImageForCountText(QStringLiteral("7")).width(), 24);
    EXPECT_EQ(VLImageListTableView::dragBadgeImageForCountText(QStringLiteral("99")).width(), 24);
    EXPECT_EQ(VLImageListTableView::dragBadgeImageForCountText(QStringLiteral("123456")).width(), 46);
}

// Thumbnails: asked for as rows are drawn; each one made reloads its own
// cell once; a change of content empties the cache.
TEST_F(VLListViewControllerTest, EachThumbnailReloadsOneCell)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    QTableView& view = tableView(*list);
    const int imageColumn = list->imageListTableView()->columnWithIdentifier(QStringLiteral("image"));
    std::vector<std::pair<int, int>> reloads;
    QObject::connect(view.model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         reloads.emplace_back(from.row(), from == to && from.column() == imageColumn ? 1 : 0);
                     });
    (void)view.viewport()->grab();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reloads.size() >= 7; }, 60s));
    pump();
    std::vector<int> rows;
    for (const auto& [row, single] : reloads) {
        EXPECT_EQ(single, 1) << "row " << row;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    for (VLPhoto* p : m_source->photos)
        EXPECT_TRUE(list->thumbnailCache()->isImageCachedForPhoto(p));
    // Drawn again: every picture is there, nothing more to reload.
    reloads.clear();
    (void)view.viewport()->grab();
    pump();
    EXPECT_TRUE(reloads.empty());
    // New content: the cache holds nothing of the old.
    m_source->photos.resize(3);
    list->reloadData();
    EXPECT_FALSE(list->thumbnailCache()->isImageCachedForPhoto(m_source->photos.front()));
}

// A list that goes away while pictures are being made: the requests are
// cancelled (their handlers detached) and no cell reload follows.
TEST_F(VLListViewControllerTest, AListThatGoesAwayGetsNoReload)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto cache = std::make_shared<GatedCache>();
    auto list = makeList(QSize(700, 400), cache);
    QTableView& view = tableView(*list);
    int reloads = 0;
    QObject::connect(view.model(), &QAbstractItemModel::dataChanged, [&] { ++reloads; });
    (void)view.viewport()->grab();
    ASSERT_TRUE(cache->gate->waitForWaiters(7));
    EXPECT_EQ(reloads, 0);
    m_lists.clear();
    list.reset();
    cache->gate->open();
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    pump();
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(cache->withHandlers->load(), 0);
    EXPECT_EQ(cache->finished->load(), 7);
}

// A picture made while the list is sorted again reloads the row its photo
// has now: that row was drawn meanwhile with the placeholder.
TEST_F(VLListViewControllerTest, APictureReloadsThePhotosRowAfterAResort)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto cache = std::make_shared<GatedCache>();
    auto list = makeList(QSize(700, 400), cache);
    QTableView& view = tableView(*list);
    (void)view.viewport()->grab();
    ASSERT_TRUE(cache->gate->waitForWaiters(7));
    // By name the other way round: Dune, Gull, Kite, Pier [1], Pier [5], Sand,
    // Wave become Wave, Sand, Pier [1], Pier [5], Kite, Gull, Dune; no photo
    // keeps its row.
    list->setPhotoSortDescriptor(descriptor("displayName", false));
    EXPECT_EQ(ids(list->filteredPhotos()), (Ids{7, 6, 1, 5, 4, 3, 2}));
    (void)view.viewport()->grab();
    const int imageColumn = list->imageListTableView()->columnWithIdentifier(QStringLiteral("image"));
    std::set<int> reloaded;
    QObject::connect(view.model(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex&) {
        if (from.column() == imageColumn)
            reloaded.insert(from.row());
    });
    cache->gate->open();
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reloaded.size() >= 7; }, 10s));
    EXPECT_EQ(reloaded, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The pane's widgets can go before the list (a closing window deletes
// them): what reaches the list afterwards touches no widget, and the
// columns stay as they were for the view state.
TEST_F(VLListViewControllerTest, AListWhoseWidgetsAreGoneTouchesNoWidget)
{
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList();
    auto* pane = new QWidget;
    list->view()->setParent(pane);
    list->setSelectedPhotos({photo(3)});
    const platform::ValueArray columns = list->columnConfiguration();
    delete pane;
    ASSERT_TRUE(list->imageListTableView());
    EXPECT_FALSE(list->imageListTableView()->view());
    m_source->photos.resize(3);
    list->reloadData();
    EXPECT_EQ(ids(list->filteredPhotos()), (Ids{5, 6, 7}));
    list->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("name CONTAINS[cd] %@"), "zzz"));
    EXPECT_TRUE(list->filteredPhotos().empty());
    list->setFilterPredicate(nullptr);
    list->setZoomValue(0.5f);
    list->setPhotoSortDescriptor(descriptor("date"));
    EXPECT_EQ(ids(list->filteredPhotos()), (Ids{6, 5, 7}));
    list->setSelectedPhotos({photo(6)});
    EXPECT_EQ(ids(list->selectedPhotos()), (Ids{6}));
    list->setColumnConfiguration(platform::Value(columns));
    EXPECT_EQ(list->columnConfiguration(), columns);
    pump();
}

// The screenshots: the list at zoom 0.5 sorted by date with two rows
// selected; the empty search; the drag images for 7 and 123 rows.
TEST_F(VLListViewControllerTest, Screenshots)
{
    testsupport::ScreenshotLook look;
    ASSERT_NO_FATAL_FAILURE(loadShelf());
    auto list = makeList(QSize(760, 480));
    VLImageListTableView& table = *list->imageListTableView();
    list->setZoomValue(0.5f);
    list->setPhotoSortDescriptor(descriptor("date"));
    list->setSelectedPhotos({photo(3), photo(6)});
    EXPECT_EQ(visibleColumns(table), QStringList({"image", "displayName", "date", "rating", "fileSize"}));
    EXPECT_EQ(tableView(*list).rowHeight(0), 59);
    (void)tableView(*list).viewport()->grab();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            for (VLPhoto* p : m_source->photos)
                if (!list->thumbnailCache()->isImageCachedForPhoto(p))
                    return false;
            return true;
        },
        60s));
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(list->view(), QStringLiteral("photo-list")).isEmpty());

    list->setFilterPredicate(platform::predicateWithFormat(QStringLiteral("name CONTAINS[cd] %@"), "zzz"));
    EXPECT_EQ(table.message(), QStringLiteral("Search found no photos"));
    EXPECT_EQ(tableView(*list).model()->rowCount(), 0);
    EXPECT_FALSE(testsupport::writeScreenshot(list->view(), QStringLiteral("photo-list-search")).isEmpty());
    list->setFilterPredicate(nullptr);

    QWidget panel;
    panel.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&panel);
    for (const std::size_t count : {std::size_t(7), std::size_t(123)}) {
        const QImage image = table.dragImageForRowsWithIndexes(platform::IndexSet::withRange(0, count), 0, nullptr);
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(image.scaled(image.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        layout->addWidget(label);
    }
    panel.resize(360, 130);
    EXPECT_FALSE(testsupport::writeScreenshot(&panel, QStringLiteral("photo-list-drag")).isEmpty());
}

} // namespace vllistviewcontrollertest
