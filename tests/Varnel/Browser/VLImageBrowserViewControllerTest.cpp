// The photo browser with its real grid and list over display snapshots of
// fixture iPhoto 8 libraries read by the registry's readers, offscreen.
//
// The fixture library "Coast" (ids in brackets, 2010 at 10:00 UTC):
//   event "Harbour" (Jun 1): Boat [15] Jun 3, Pier [16] Jun 1, Gull [17] Jun 2
//   event "Dunes"   (Jul 1): Sand [18] Jul 5, Grass [19] Jul 4, Kite [20] Jul 6, Shell [21] Jul 3
// "Hills" holds other photos under the same ids (15 to 21), as two libraries
// searched together do. The source hands photos and events over in
// descending id order, so that no sorted order a check expects is the
// source's own.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/VLEventGridViewGroup.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserDelegate.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageListTableView.h"
#include "Varnel/Source/Browser/Panes/VLListViewController.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/UI/Application.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "Platform/UI/TableViewColumn.h"

#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

namespace vlimagebrowserviewcontrollertest {

using namespace std::chrono_literals;
using Ids = std::vector<std::int64_t>;

const QString Compare = QStringLiteral("varnStandardCompare:");

// The embedding pane's part: photos, groups, drops, and who asked.
class Source : public VLImageBrowserDataSource
{
public:
    std::vector<VLPhoto*> browserPhotos() override
    {
        ++photosAsked;
        return photos;
    }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return groups; }
    platform::DragOperation viewControllerValidateDrop(ZRViewController& pane, const platform::DraggingInfo&) override
    {
        validatedBy = &pane;
        return dropOperation;
    }
    bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        acceptedBy = &pane;
        return true;
    }

    std::vector<VLPhoto*> photos;
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> groups;
    platform::DragOperation dropOperation = platform::DragOperation::Copy;
    ZRViewController* validatedBy = nullptr;
    ZRViewController* acceptedBy = nullptr;
    int photosAsked = 0;
};

// The library browser's part: shows events, or (reveals off) does not.
class Delegate : public VLImageBrowserDelegate
{
public:
    explicit Delegate(bool reveals) : m_reveals(reveals) {}
    bool respondsToImageBrowserControllerRevealEventForPhoto() const override { return m_reveals; }
    void imageBrowserController(VLImageBrowserViewController& browser, VLPhoto* photo) override
    {
        revealed.emplace_back(&browser, photo);
    }

    std::vector<std::pair<VLImageBrowserViewController*, VLPhoto*>> revealed;

private:
    bool m_reveals;
};

// The catalogue's part in writing dragged photos: a snapshot's library is catalogued.
class CataloguedServices : public VLContainerServices
{
public:
    QString libraryGUIDForObject(const VLManagedObject& object) const override
    {
        const auto archive = object.archive();
        return archive && archive->library() ? archive->library()->GUID() : QString();
    }
};

// A content pane whose one tab is the browser, as the multi-library search
// shows its results: the Sort menu is built from it and its items travel the
// window's responder chain.
class ResultsPane : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(ResultsPane, VLContentViewController, VLContentViewControllerClass)

public:
    using VLContentViewController::VLContentViewController;

    std::shared_ptr<VLImageBrowserViewController> browser() const
    {
        return std::dynamic_pointer_cast<VLImageBrowserViewController>(currentViewController());
    }

    std::shared_ptr<VLImageBrowserDataSource> source;

protected:
    void zr_viewDidLoad() override
    {
        VLContentViewController::zr_viewDidLoad();
        auto item = ZRTabViewItem::create<VLImageBrowserViewController>(QStringLiteral("browser"));
        const std::weak_ptr<VLImageBrowserDataSource> weakSource = source;
        item->setViewControllerDidLoadBlock([weakSource](ZRTabViewItem& loaded) {
            if (auto browser = std::dynamic_pointer_cast<VLImageBrowserViewController>(loaded.viewController()))
                browser->setDataSource(weakSource.lock());
        });
        addTabItem(item);
        setSelectedTabItem(item);
    }
};

struct PhotoRow {
    fixtures::Id id;
    const char* name;
    int month;
    int day;
};

struct EventRow {
    fixtures::Id id;
    const char* name;
    int month;
    std::vector<PhotoRow> photos;
};

fixtures::LibraryDescription libraryWithEvents(const QString& libraryName, const std::vector<EventRow>& events)
{
    fixtures::LibraryDescription library;
    library.name = libraryName;
    library.extension = QStringLiteral("photolibrary");
    fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                        .name = QStringLiteral("Photos")};
    int order = 0;
    for (const EventRow& event : events) {
        const QString eventName = QString::fromLatin1(event.name);
        library.events.push_back({.id = event.id, .name = eventName, .date = fixtures::utcDate(2010, event.month, 1),
                                  .displayOrder = order++, .keyPhoto = event.photos.front().id,
                                  .guid = fixtures::uuidString(libraryName + QStringLiteral("-event"), event.id)});
        for (const PhotoRow& row : event.photos) {
            const QString file = QStringLiteral("IMG_%1").arg(row.id, 4, 10, QLatin1Char('0'));
            library.photos.push_back(
                {.id = row.id, .name = QString::fromLatin1(row.name),
                 .date = fixtures::utcDate(2010, row.month, row.day, 10),
                 .guid = fixtures::uuidString(libraryName + QStringLiteral("-photo"), row.id), .event = event.id,
                 .files = {fixtures::ImageFile::original(QStringLiteral("Originals/2010/%1/%2.JPG").arg(eventName, file)),
                           fixtures::ImageFile::thumbnail(QStringLiteral("Data/2010/%1/%2.jpg").arg(eventName, file))}});
            all.photos.push_back(row.id);
        }
    }
    library.albums = {all};
    return library;
}

fixtures::LibraryDescription coastLibrary()
{
    return libraryWithEvents(
        QStringLiteral("Coast"),
        {{1, "Harbour", 6, {{15, "Boat", 6, 3}, {16, "Pier", 6, 1}, {17, "Gull", 6, 2}}},
         {2, "Dunes", 7, {{18, "Sand", 7, 5}, {19, "Grass", 7, 4}, {20, "Kite", 7, 6}, {21, "Shell", 7, 3}}}});
}

fixtures::LibraryDescription hillsLibrary()
{
    return libraryWithEvents(
        QStringLiteral("Hills"),
        {{1, "Ridge", 8, {{15, "Fern", 8, 3}, {16, "Moss", 8, 1}, {17, "Hawk", 8, 2}}},
         {2, "Valley", 9, {{18, "Brook", 9, 5}, {19, "Stone", 9, 4}, {20, "Oak", 9, 6}, {21, "Reed", 9, 3}}}});
}

class VLImageBrowserViewControllerTest : public readertest::ReaderTest
{
public:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        VLInterfaceStartUp();
        m_source = std::make_shared<Source>();
    }

    void TearDown() override
    {
        // The panes and their items go before the snapshots they show.
        m_browsers.clear();
        m_windows.clear();
        readertest::ReaderTest::TearDown();
    }

    // The display snapshot of a fixture library, loaded.
    std::shared_ptr<VLArchive> loadLibrary(const fixtures::LibraryDescription& description)
    {
        const fixtures::BuiltLibrary built = buildLibrary(description);
        const auto library = makeLibrary(built.path, description.name);
        library->createDisplayArchive();
        const auto archive = library->displayArchive();
        EXPECT_TRUE(archive);
        if (!archive)
            return nullptr;
        library->loadDisplayArchiveIfNecessary();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return archive->isLoaded(); }, 60s));
        return archive;
    }

    static std::vector<VLPhoto*> descendingPhotos(VLArchive& archive)
    {
        std::vector<VLPhoto*> photos = archive.photos() ? *archive.photos() : std::vector<VLPhoto*>();
        std::sort(photos.begin(), photos.end(), [](VLPhoto* a, VLPhoto* b) { return a->idValue() > b->idValue(); });
        return photos;
    }

    // Coast (read once per test): its photos, its events as groups, both in
    // descending id order.
    void loadCoast()
    {
        if (!m_coast)
            m_coast = loadLibrary(coastLibrary());
        ASSERT_TRUE(m_coast && m_coast->photos() && m_coast->events());
        m_source->photos = descendingPhotos(*m_coast);
        ASSERT_EQ(m_source->photos.size(), 7u);
        std::vector<std::shared_ptr<VLGridViewGroup>> groups = VLEventGridViewGroup::groupsForEvents(*m_coast->events());
        std::sort(groups.begin(), groups.end(),
                  [](const auto& a, const auto& b) { return a->id().toInt64() > b->id().toInt64(); });
        m_source->groups = groups;
    }

    VLPhoto* photo(std::int64_t id) { return m_coast->photoWithID(id); }
    std::vector<VLPhoto*> photos(const Ids& ids)
    {
        std::vector<VLPhoto*> made;
        for (const std::int64_t id : ids)
            made.push_back(photo(id));
        return made;
    }

    // A browser over the source (none: without one) whose view is loaded,
    // shown and laid out; the view mode is set before the view loads, as
    // the embedding panes do.
    std::shared_ptr<VLImageBrowserViewController> makeBrowser(std::int32_t viewMode = 0, bool withSource = true,
                                                              QSize size = QSize(900, 520))
    {
        auto browser = std::make_shared<VLImageBrowserViewController>(nullptr);
        m_browsers.push_back(browser);
        if (withSource)
            browser->setDataSource(m_source);
        browser->setViewMode(viewMode);
        QWidget* view = browser->view();
        view->resize(size);
        view->show();
        pump();
        return browser;
    }

    static Ids ids(const std::vector<VLPhoto*>& photos)
    {
        Ids made;
        for (VLPhoto* p : photos)
            made.push_back(p ? p->idValue() : -1);
        return made;
    }
    static Ids sortedIds(const std::vector<VLPhoto*>& photos)
    {
        Ids made = ids(photos);
        std::sort(made.begin(), made.end());
        return made;
    }

    std::shared_ptr<Source> m_source;
    std::shared_ptr<VLArchive> m_coast;
    std::vector<std::shared_ptr<VLImageBrowserViewController>> m_browsers;
    std::vector<std::shared_ptr<void>> m_windows;
};

// Counts the notices of one key of an object.
struct NoticeCounter
{
    NoticeCounter(platform::Object& object, const QString& key)
        : token(platform::observe(object, key, {}, [this](platform::Object&, const platform::KeyValueChange&) { ++count; }))
    {
    }
    int count = 0;
    platform::ObservationToken token;
};

// The Sort menu as the content pane builds it, validated for the window:
// each item's title with a check mark ("✓") when it carries one.
QStringList checkedTitles(QMenu& menu)
{
    QStringList titles;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            titles << action->text() + (action->isChecked() ? QStringLiteral(" ✓") : QString());
    }
    return titles;
}

QAction* itemTitled(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

} // namespace vlimagebrowserviewcontrollertest

using namespace vlimagebrowserviewcontrollertest;

const VLContentViewControllerClass& vlimagebrowserviewcontrollertest::ResultsPane::staticClass()
{
    static const VLContentViewControllerClassOf<ResultsPane> cls(
        platform::ClassBuilder<ResultsPane>(QStringLiteral("TestBrowserResultsPane")));
    return cls;
}

// A window holding a content pane whose tab is a browser over the source;
// the Sort menu comes from the content pane and its items go through the
// window's responder chain, as the main window's menu bar sends them.
struct SortMenuWindow
{
    explicit SortMenuWindow(const std::shared_ptr<Source>& source)
        : window(new QWidget)
        , windowController(std::make_shared<ZRWindowController>(window))
        , pane(std::make_shared<ResultsPane>(windowController))
    {
        pane->source = source;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane->view());
        windowController->addSubcontroller(pane, QStringLiteral("content"));
        window->resize(900, 520);
        window->show();
        ReaderTest_pump();
    }
    ~SortMenuWindow() { windowController->removeSubcontrollerForKey(QStringLiteral("content")); }

    static void ReaderTest_pump()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([ran] { ran->store(true); });
        platform::runMainLoopUntil([ran] { return ran->load(); }, 20s);
    }

    std::shared_ptr<VLImageBrowserViewController> browser() const { return pane->browser(); }

    // The Sort menu, freshly built and validated.
    QStringList openSortMenu()
    {
        EXPECT_TRUE(pane->buildSortMenu(menu));
        platform::Application::shared().validateMenu(&menu, window);
        return checkedTitles(menu);
    }
    // Chooses the item: validated, then sent through the responder chain.
    void choose(const QString& title)
    {
        QAction* action = itemTitled(menu, title);
        ASSERT_NE(action, nullptr);
        platform::UserInterfaceItem& item = platform::UserInterfaceItem::of(action);
        ASSERT_TRUE(platform::Application::shared().validateItem(item, QStringLiteral("validateMenuItem:"), window));
        EXPECT_EQ(platform::Application::shared().targetForAction(item.action(), nullptr, window), browser().get())
            << "the browser takes the Sort menu's items";
        ASSERT_TRUE(platform::Application::shared().sendAction(item.action(), nullptr, platform::Value::fromObject(&item),
                                                               window));
    }

    QWidget* window;
    std::shared_ptr<ZRWindowController> windowController;
    std::shared_ptr<ResultsPane> pane;
    QMenu menu;
};

// The browser's edge cases, one row each, over Coast.
TEST_F(VLImageBrowserViewControllerTest, EdgeCases)
{
    ASSERT_NO_FATAL_FAILURE(loadCoast());
    struct Case {
        const char* scenario;
        std::function<void(VLImageBrowserViewControllerTest&)> check;
    };
    const Case cases[] = {
        {"three photos selected in the grid stay selected in the list and back, with the focus, and the grid's "
         "zoom, subtitle and collapsed groups are as they were",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser();
             auto grid = browser->gridViewController();
             ASSERT_TRUE(grid);
             EXPECT_EQ(browser->currentContentController(), grid);
             EXPECT_FALSE(browser->listViewController());
             EXPECT_EQ(grid->dataSource().get(), static_cast<VLImageViewModeDataSource*>(browser.get()));
             grid->setCanDisplayEventGroups(true);
             grid->setDisplayEventGroups(true);
             browser->setZoomValue(0.8f);
             grid->setSubtitleKey(QStringLiteral("date"));
             // Dunes first (the source's order), Harbour collapsed.
             const auto& groups = grid->filteredGroups();
             ASSERT_TRUE(groups && groups->size() == 2u);
             const platform::ValueArray collapsed{groups->at(1).id};
             grid->setCollapsedGroupIDs(collapsed);
             ASSERT_EQ(grid->collapsedGroupIDs(), collapsed);
             grid->setSelectedPhotos(t.photos({18, 20, 21}));
             grid->makeImageViewFirstResponder();
             ASSERT_TRUE(grid->imageViewIsFirstResponder());

             browser->setViewMode(1);
             auto list = browser->listViewController();
             ASSERT_TRUE(list);
             EXPECT_FALSE(browser->gridViewController());
             EXPECT_EQ(sortedIds(list->selectedPhotos()), (Ids{18, 20, 21}));
             EXPECT_EQ(sortedIds(browser->selectedPhotos()), (Ids{18, 20, 21}));
             EXPECT_TRUE(list->imageViewIsFirstResponder()) << "the focus stays on the photos";
             EXPECT_EQ(list->dataSource().get(), static_cast<VLImageViewModeDataSource*>(browser.get()));

             browser->setViewMode(0);
             grid = browser->gridViewController();
             ASSERT_TRUE(grid);
             EXPECT_EQ(sortedIds(grid->selectedPhotos()), (Ids{18, 20, 21}));
             EXPECT_TRUE(grid->imageViewIsFirstResponder());
             EXPECT_FLOAT_EQ(grid->zoomValue(), 0.8f);
             EXPECT_FLOAT_EQ(browser->zoomValue(), 0.8f);
             EXPECT_EQ(grid->subtitleKey(), QStringLiteral("date"));
             EXPECT_TRUE(grid->displayEventGroups());
             EXPECT_TRUE(grid->canDisplayEventGroups()) << "carried from the grid that left";
             EXPECT_EQ(grid->collapsedGroupIDs(), collapsed);

             // Without the focus on the photos, a switch leaves it where it is.
             grid->imageBrowserView()->clearFocus();
             browser->setViewMode(1);
             EXPECT_FALSE(browser->listViewController()->imageViewIsFirstResponder());
         }},
        {"grouping by event, allowed through the browser, reaches the grid shown and every later grid",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser();
             EXPECT_FALSE(browser->canDisplayEventGroups());
             browser->setCanDisplayEventGroups(true);
             EXPECT_TRUE(browser->gridViewController()->canDisplayEventGroups());
             browser->setViewMode(1);
             EXPECT_FALSE(browser->listViewController()->canDisplayEventGroups()) << "the list groups nothing";
             browser->setCanDisplayEventGroups(false);
             browser->setViewMode(0);
             EXPECT_FALSE(browser->gridViewController()->canDisplayEventGroups()) << "set while the list was shown";
             browser->setCanDisplayEventGroups(true);
             browser->gridViewController()->setDisplayEventGroups(true);
             EXPECT_TRUE(browser->isDisplayingEventGroups());
             browser->setViewMode(1);
             EXPECT_FALSE(browser->isDisplayingEventGroups()) << "the list shows no groups";
         }},
        {"the state given before the view loads is reported as it is and reaches the grid",
         [&](VLImageBrowserViewControllerTest& t) {
             using platform::Value;
             using platform::ValueDictionary;
             auto browser = std::make_shared<VLImageBrowserViewController>(nullptr);
             t.m_browsers.push_back(browser);
             const ValueDictionary gridState{
                 {ZRViewController::viewStatePropertiesKey(), Value(ValueDictionary{{"zoomValue", Value(0.9f)}})}};
             const ValueDictionary saved{{VLImageBrowserViewController::gridTabIdentifier(), Value(gridState)}};
             browser->setSavedViewState(saved);
             EXPECT_EQ(browser->currentViewState(), saved) << "nothing lost before the tabs exist";
             browser->setDataSource(t.m_source);
             browser->view()->show();
             ASSERT_TRUE(browser->gridViewController());
             EXPECT_FLOAT_EQ(browser->zoomValue(), 0.9f);
             const ValueDictionary live = browser->currentViewState();
             EXPECT_EQ(live.count(VLImageBrowserViewController::gridTabIdentifier()), 1u);
             EXPECT_EQ(live.count(VLImageBrowserViewController::listTabIdentifier()), 0u) << "the list has no state yet";
             // The view mode rides beside the tabs' states, so a stored state reopens in it.
             const auto properties = live.find(ZRViewController::viewStatePropertiesKey());
             ASSERT_NE(properties, live.end());
             EXPECT_EQ(properties->second.dictionary().at(QStringLiteral("viewMode")).toInt64(), 0);
             EXPECT_EQ(live.size(), 2u);
         }},
        {"setting the view mode it has changes nothing; any non-zero value shows the list",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser();
             const auto grid = browser->gridViewController();
             ASSERT_TRUE(grid);
             grid->setSelectedPhotos(t.photos({16, 19}));
             NoticeCounter tabs(*browser, QStringLiteral("selectedTabItem"));
             const int asked = t.m_source->photosAsked;
             browser->setViewMode(0);
             EXPECT_EQ(browser->currentContentController(), grid);
             EXPECT_EQ(tabs.count, 0);
             EXPECT_EQ(t.m_source->photosAsked, asked) << "nothing reloaded";
             EXPECT_EQ(sortedIds(grid->selectedPhotos()), (Ids{16, 19}));

             browser->setViewMode(7);
             const auto list = browser->listViewController();
             ASSERT_TRUE(list);
             EXPECT_EQ(sortedIds(list->selectedPhotos()), (Ids{16, 19}));
             browser->setViewMode(1);
             browser->setViewMode(1);
             EXPECT_EQ(browser->listViewController(), list) << "still the same list";
             EXPECT_EQ(sortedIds(list->selectedPhotos()), (Ids{16, 19}));
             browser->setViewMode(-1);
             EXPECT_EQ(browser->listViewController(), list);
         }},
        {"a reload after a reorder keeps the same photos selected; after a removal, only the others",
         [&](VLImageBrowserViewControllerTest& t) {
             for (const std::int32_t mode : {0, 1}) {
                 SCOPED_TRACE(mode);
                 t.loadCoast();
                 auto browser = t.makeBrowser(mode);
                 auto pane = browser->currentContentController();
                 ASSERT_TRUE(pane);
                 pane->setSelectedPhotos(t.photos({15, 17, 20}));
                 std::reverse(t.m_source->photos.begin(), t.m_source->photos.end());
                 browser->reloadData();
                 EXPECT_EQ(ids(browser->browserPhotos()), (Ids{15, 16, 17, 18, 19, 20, 21}));
                 EXPECT_EQ(sortedIds(pane->selectedPhotos()), (Ids{15, 17, 20}));
                 EXPECT_FALSE(browser->savedSelectedPhotoKeys()) << "held only during the reload";

                 std::erase(t.m_source->photos, t.photo(17));
                 browser->reloadData();
                 EXPECT_EQ(sortedIds(pane->selectedPhotos()), (Ids{15, 20}));
                 EXPECT_EQ(pane->photos().size(), 6u);
             }
         }},
        {"the shown pane's zoom, status and selection are the browser's, and its observers hear of them",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser();
             NoticeCounter zoom(*browser, QStringLiteral("zoomValue"));
             NoticeCounter status(*browser, QStringLiteral("statusMessage"));
             NoticeCounter selection(*browser, QStringLiteral("selectedPhotos"));
             browser->currentContentController()->setZoomValue(0.3f);
             EXPECT_GE(zoom.count, 1);
             EXPECT_FLOAT_EQ(browser->zoomValue(), 0.3f);
             browser->currentContentController()->setSelectedPhotos(t.photos({15}));
             EXPECT_GE(selection.count, 1);
             EXPECT_GE(status.count, 1);
             EXPECT_EQ(browser->statusMessage(), QStringLiteral("7 photos, 1 selected"));
             const int before = zoom.count;
             browser->setViewMode(1);
             EXPECT_GT(zoom.count, before) << "a switch changes the pane answering";
             EXPECT_FLOAT_EQ(browser->zoomValue(), 0.0f) << "the list's own zoom";
             EXPECT_EQ(browser->statusMessage(), QStringLiteral("7 photos, 1 selected"));
         }},
        {"the Sort menu checks the key and the direction in force; Descending reverses the order, the checked "
         "direction changes nothing",
         [&](VLImageBrowserViewControllerTest& t) {
             SortMenuWindow shown(t.m_source);
             const auto grid = shown.browser() ? shown.browser()->gridViewController() : nullptr;
             ASSERT_TRUE(grid);
             grid->makeImageViewFirstResponder();
             EXPECT_EQ(shown.openSortMenu(),
                       (QStringList{"Name", "Date ✓", "Rating", "Manual", "Ascending ✓", "Descending"}));
             const Ids byDate{16, 17, 15, 21, 19, 18, 20};
             EXPECT_EQ(ids(grid->filteredPhotos()), byDate);
             shown.choose(QStringLiteral("Ascending"));
             EXPECT_EQ(ids(grid->filteredPhotos()), byDate) << "the checked direction changes nothing";
             shown.choose(QStringLiteral("Descending"));
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{20, 18, 19, 21, 15, 17, 16}));
             EXPECT_EQ(shown.openSortMenu(),
                       (QStringList{"Name", "Date ✓", "Rating", "Manual", "Ascending", "Descending ✓"}));
             shown.choose(QStringLiteral("Name"));
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{21, 18, 16, 20, 17, 19, 15})) << "by name, still descending";
             EXPECT_EQ(shown.openSortMenu(),
                       (QStringList{"Name ✓", "Date", "Rating", "Manual", "Ascending", "Descending ✓"}));
         }},
        {"while the grid shows event groups the Sort menu orders the groups and leaves the photos' order alone",
         [&](VLImageBrowserViewControllerTest& t) {
             SortMenuWindow shown(t.m_source);
             const auto browser = shown.browser();
             const auto grid = browser ? browser->gridViewController() : nullptr;
             ASSERT_TRUE(grid);
             grid->makeImageViewFirstResponder();
             grid->setCanDisplayEventGroups(true);
             grid->setDisplayEventGroups(true);
             ASSERT_TRUE(browser->isDisplayingEventGroups());
             const platform::SortDescriptor photoOrder = *grid->photoSortDescriptor();
             EXPECT_EQ(shown.openSortMenu(), (QStringList{"Title", "Date", "Manual ✓", "Ascending ✓", "Descending"}));
             const auto groupTitles = [&] {
                 QStringList titles;
                 for (const auto& group :
                      grid->filteredGroups().value_or(std::vector<VLGridViewController::GroupDescription>()))
                     titles << group.title;
                 return titles;
             };
             EXPECT_EQ(groupTitles(), (QStringList{"Dunes", "Harbour"})) << "the source's order";
             shown.choose(QStringLiteral("Date"));
             EXPECT_EQ(groupTitles(), (QStringList{"Harbour", "Dunes"}));
             EXPECT_EQ(grid->eventSortDescriptor()->key(), QStringLiteral("date"));
             EXPECT_EQ(*grid->photoSortDescriptor(), photoOrder);
             shown.choose(QStringLiteral("Descending"));
             EXPECT_EQ(groupTitles(), (QStringList{"Dunes", "Harbour"}));
             EXPECT_EQ(*grid->photoSortDescriptor(), photoOrder);
             EXPECT_EQ(shown.openSortMenu(), (QStringList{"Title", "Date ✓", "Manual", "Ascending", "Descending ✓"}));
         }},
        {"in the list the Sort menu orders the photos, whatever the grid showed; other actions are not the browser's",
         [&](VLImageBrowserViewControllerTest& t) {
             SortMenuWindow shown(t.m_source);
             const auto browser = shown.browser();
             ASSERT_TRUE(browser && browser->gridViewController());
             browser->setCanDisplayEventGroups(true);
             browser->gridViewController()->setDisplayEventGroups(true);
             browser->setViewMode(1);
             const auto list = browser->listViewController();
             ASSERT_TRUE(list);
             EXPECT_FALSE(browser->isDisplayingEventGroups());
             list->makeImageViewFirstResponder();
             const QStringList listMenu = shown.openSortMenu();
             EXPECT_TRUE(listMenu.contains(QStringLiteral("Name ✓"))) << listMenu.join(u',').toStdString();
             EXPECT_TRUE(listMenu.contains(QStringLiteral("Ascending ✓")));
             shown.choose(QStringLiteral("Date"));
             EXPECT_EQ(list->photoSortDescriptor()->key(), QStringLiteral("date"));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{16, 17, 15, 21, 19, 18, 20}));
             shown.choose(QStringLiteral("Descending"));
             EXPECT_EQ(ids(list->filteredPhotos()), (Ids{20, 18, 19, 21, 15, 17, 16}));

             QAction other(QStringLiteral("Other"));
             platform::UserInterfaceItem& otherItem = platform::UserInterfaceItem::of(&other);
             otherItem.setAction(QStringLiteral("frobnicate:"));
             EXPECT_FALSE(browser->validateMenuItem(&otherItem));
             otherItem.setAction(QStringLiteral("sortSubmenuAction:"));
             EXPECT_TRUE(browser->validateMenuItem(&otherItem));
         }},
        {"a filter set while the list is shown is in force in the grid",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser(1);
             const auto filter = platform::predicateWithFormat(QStringLiteral("name CONTAINS[cd] %@"), "a");
             browser->setFilterPredicate(filter);
             EXPECT_EQ(sortedIds(browser->listViewController()->filteredPhotos()), (Ids{15, 18, 19}));
             browser->setViewMode(0);
             const auto grid = browser->gridViewController();
             ASSERT_TRUE(grid);
             ASSERT_TRUE(grid->filterPredicate());
             EXPECT_EQ(grid->filterPredicate()->predicateFormat(), filter->predicateFormat());
             EXPECT_EQ(ids(grid->filteredPhotos()), (Ids{15, 19, 18})) << "Boat, Grass, Sand by date";
             browser->setFilterPredicate(nullptr);
             EXPECT_EQ(grid->filteredPhotos().size(), 7u);
         }},
        {"a drop on the grid or the list reaches the data source with that view mode as the pane",
         [&](VLImageBrowserViewControllerTest& t) {
             QMimeData dropped;
             dropped.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
             const platform::DraggingInfo info(dropped);
             auto browser = t.makeBrowser();
             const auto grid = browser->gridViewController();
             ASSERT_TRUE(grid);
             EXPECT_EQ(grid->draggingUpdated(*grid->imageBrowserView(), info), platform::DragOperation::Copy);
             EXPECT_EQ(t.m_source->validatedBy, grid.get());
             EXPECT_TRUE(grid->performDragOperation(*grid->imageBrowserView(), info));
             EXPECT_EQ(t.m_source->acceptedBy, grid.get());

             browser->setViewMode(1);
             const auto list = browser->listViewController();
             ASSERT_TRUE(list);
             t.m_source->dropOperation = platform::DragOperation::Link;
             EXPECT_EQ(list->tableViewValidateDropProposedRowProposedDropOperation(*list->imageListTableView(), info, 2),
                       platform::DragOperation::Link);
             EXPECT_EQ(t.m_source->validatedBy, list.get());
             EXPECT_TRUE(list->tableViewAcceptDropRowDropOperation(*list->imageListTableView(), info, -1));
             EXPECT_EQ(t.m_source->acceptedBy, list.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        loadCoast();
        m_source->dropOperation = platform::DragOperation::Copy;
        c.check(*this);
        m_browsers.clear();
    }
}

// Two libraries' photos with id 17, one of them selected: after a reload and
// after switches it is still the only one selected.
// After a switch between the grid and the list with the focus on the photos,
// the first arrow moves on from the photo that was selected, in the order
// the arriving pane shows, and typing selects by title in the list
// whichever column the keyboard is in.
TEST_F(VLImageBrowserViewControllerTest, TheFirstKeysAfterASwitchMoveFromTheSelectedPhoto)
{
    ASSERT_NO_FATAL_FAILURE(loadCoast());
    auto browser = makeBrowser();
    QApplication::setActiveWindow(browser->view()->window());
    auto grid = browser->gridViewController();
    ASSERT_TRUE(grid);
    const std::vector<VLPhoto*> gridOrder = grid->filteredPhotos();
    ASSERT_EQ(gridOrder.size(), 7u);
    grid->setSelectedPhotos({gridOrder[2]});
    grid->makeImageViewFirstResponder();
    ASSERT_TRUE(grid->imageViewIsFirstResponder());

    browser->setViewMode(1);
    pump();
    auto list = browser->listViewController();
    ASSERT_TRUE(list && list->imageViewIsFirstResponder());
    std::size_t row = 0;
    while (row < 7 && list->arrangedPhotoAtRow(row) != gridOrder[2])
        ++row;
    ASSERT_LT(row, 6u) << "the photo is not on the list's last row";
    QWidget* table = QApplication::focusWidget();
    ASSERT_TRUE(table);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(ids(list->selectedPhotos()), ids({list->arrangedPhotoAtRow(row + 1)})) << "the first arrow moves";

    // Typing from the date column selects by title.
    auto* itemView = dynamic_cast<QAbstractItemView*>(table);
    ASSERT_TRUE(itemView);
    itemView->setCurrentIndex(itemView->model()->index(0, 2));
    VLPhoto* target = list->arrangedPhotoAtRow(4);
    QTest::keyClicks(table, target->name().left(3));
    EXPECT_EQ(ids(list->selectedPhotos()), ids({target})) << target->name().toStdString();

    // Controls without text of their own are named for assistive technologies.
    const QAbstractItemModel* model = itemView->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty())
            continue;
        SCOPED_TRACE(column);
        EXPECT_FALSE(model->headerData(column, Qt::Horizontal, Qt::AccessibleTextRole).toString().isEmpty());
    }
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(itemView)->text(QAccessible::Name).isEmpty());

    // And back to the grid.
    list->setSelectedPhotos({gridOrder[4]});
    browser->setViewMode(0);
    pump();
    grid = browser->gridViewController();
    ASSERT_TRUE(grid && grid->imageViewIsFirstResponder());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(ids(grid->selectedPhotos()), ids({grid->filteredPhotos()[5]}));
    QAccessibleInterface* photos = QAccessible::queryAccessibleInterface(grid->imageBrowserView());
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->text(QAccessible::Name), QStringLiteral("Photos"));
    EXPECT_EQ(photos->childCount(), 7);
}

// The first arrow after a switch from the grid moves from the selected photo
// whichever of the list's columns are hidden: the thumbnails' column, where
// the keyboard would start, hidden too. Typing still selects by title with
// the titles' column hidden.
TEST_F(VLImageBrowserViewControllerTest, TheFirstArrowInTheListMovesWithColumnsHidden)
{
    ASSERT_NO_FATAL_FAILURE(loadCoast());
    auto browser = makeBrowser(1);
    QApplication::setActiveWindow(browser->view()->window());
    struct Row {
        const char* what;
        QStringList hidden;
        Qt::Key key;
        int moved;
    } rows[] = {
        {"every column shown", {}, Qt::Key_Down, 1},
        {"the thumbnails hidden", {QStringLiteral("image")}, Qt::Key_Down, 1},
        {"the thumbnails and titles hidden", {QStringLiteral("image"), QStringLiteral("displayName")}, Qt::Key_Up, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        browser->setViewMode(1);
        pump();
        auto list = browser->listViewController();
        ASSERT_TRUE(list);
        VLImageListTableView* table = list->imageListTableView();
        ASSERT_TRUE(table);
        for (const auto& column : table->tableColumns())
            column->setHidden(row.hidden.contains(column->identifier()));
        VLPhoto* chosen = list->arrangedPhotoAtRow(3);
        ASSERT_TRUE(chosen);

        browser->setViewMode(0);
        pump();
        auto grid = browser->gridViewController();
        ASSERT_TRUE(grid);
        grid->setSelectedPhotos({chosen});
        grid->makeImageViewFirstResponder();
        browser->setViewMode(1);
        pump();
        list = browser->listViewController();
        ASSERT_TRUE(list && list->imageViewIsFirstResponder());
        ASSERT_EQ(ids(list->selectedPhotos()), ids({chosen}));
        QTest::keyClick(QApplication::focusWidget(), row.key);
        EXPECT_EQ(ids(list->selectedPhotos()), ids({list->arrangedPhotoAtRow(std::size_t(3 + row.moved))}));
    }
    auto list = browser->listViewController();
    VLPhoto* target = list->arrangedPhotoAtRow(5);
    QTest::keyClicks(QApplication::focusWidget(), target->name());
    EXPECT_EQ(ids(list->selectedPhotos()), ids({target})) << target->name().toStdString();
}

TEST_F(VLImageBrowserViewControllerTest, PhotosOfTwoLibrariesWithTheSameIDAreSelectedApart)
{
    ASSERT_NO_FATAL_FAILURE(loadCoast());
    const auto hills = loadLibrary(hillsLibrary());
    ASSERT_TRUE(hills && hills->photos());
    VLPhoto* coastGull = m_coast->photoWithID(17);
    VLPhoto* hillsHawk = hills->photoWithID(17);
    ASSERT_TRUE(coastGull && hillsHawk);
    ASSERT_NE(coastGull->archive()->library()->path(), hillsHawk->archive()->library()->path());
    m_source->photos = descendingPhotos(*m_coast);
    const std::vector<VLPhoto*> more = descendingPhotos(*hills);
    m_source->photos.insert(m_source->photos.end(), more.begin(), more.end());
    m_source->groups.reset();

    auto browser = std::make_shared<VLImageBrowserViewController>(nullptr);
    m_browsers.push_back(browser);
    browser->setDataSource(m_source);
    browser->setMultiLibraryMode(true);
    browser->view()->resize(900, 520);
    browser->view()->show();
    ASSERT_TRUE(browser->gridViewController());
    EXPECT_TRUE(browser->gridViewController()->multiLibraryMode());
    browser->currentContentController()->setSelectedPhotos({coastGull});
    const std::vector<VLPhoto*> onlyGull{coastGull};

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a reload in the grid", [&] { browser->reloadData(); }},
        {"a switch to the list", [&] { browser->setViewMode(1); }},
        {"a reload in the list", [&] { browser->reloadData(); }},
        {"the source's photos reversed and reloaded",
         [&] {
             std::reverse(m_source->photos.begin(), m_source->photos.end());
             browser->reloadData();
         }},
        {"a switch back to the grid", [&] { browser->setViewMode(0); }},
        {"another reload in the grid", [&] { browser->reloadData(); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        EXPECT_EQ(browser->selectedPhotos(), onlyGull);
        EXPECT_TRUE(browser->currentContentController()->multiLibraryMode());
    }
}

// What the browser gets wrong from outside: no data source, a delegate
// without the reveal operation, a snapshot loaded again between reloads.
TEST_F(VLImageBrowserViewControllerTest, BadInput)
{
    ASSERT_NO_FATAL_FAILURE(loadCoast());
    struct Case {
        const char* scenario;
        std::function<void(VLImageBrowserViewControllerTest&)> check;
    };
    const Case cases[] = {
        {"without a data source: no tab, no photos, drops refused, until a source and a new view mode come",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser(0, false);
             EXPECT_FALSE(browser->currentContentController());
             EXPECT_EQ(browser->tabItems().size(), 2u);
             browser->setViewMode(1);
             EXPECT_FALSE(browser->currentContentController()) << "no switching without a source";
             browser->reloadData();
             EXPECT_TRUE(browser->browserPhotos().empty());
             EXPECT_FALSE(browser->browserGroups());
             EXPECT_TRUE(browser->selectedPhotos().empty());
             EXPECT_EQ(browser->zoomValue(), 0.0f);
             EXPECT_TRUE(browser->availableSortKeys().isEmpty());
             browser->setZoomValue(0.7f);
             browser->applySortKey(QStringLiteral("date"));

             const auto elsewhere = std::make_shared<VLGridViewController>(nullptr);
             QMimeData dropped;
             dropped.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
             const platform::DraggingInfo info(dropped);
             EXPECT_EQ(browser->viewControllerValidateDrop(*elsewhere, info), platform::DragOperation::None);
             platform::ErrorPtr error;
             EXPECT_FALSE(browser->viewControllerAcceptDrop(*elsewhere, info, &error));
             EXPECT_EQ(t.m_source->validatedBy, nullptr);

             browser->setDataSource(t.m_source);
             browser->setViewMode(0);
             ASSERT_TRUE(browser->gridViewController());
             EXPECT_EQ(browser->gridViewController()->photos().size(), 7u);
         }},
        {"a delegate that does not show events: the request is dropped and Show Event is off",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser();
             const auto grid = browser->gridViewController();
             ASSERT_TRUE(grid);
             grid->setSelectedPhotos(t.photos({19}));
             EXPECT_FALSE(grid->validate_showEvent(nullptr)) << "no delegate at all";
             auto silent = std::make_shared<Delegate>(false);
             browser->setDelegate(silent);
             EXPECT_FALSE(grid->validate_showEvent(nullptr));
             grid->showEvent(platform::Value());
             browser->imageViewModeControllerRevealEventForPhoto(*grid, t.photo(19));
             EXPECT_TRUE(silent->revealed.empty());

             auto shower = std::make_shared<Delegate>(true);
             browser->setDelegate(shower);
             EXPECT_TRUE(grid->validate_showEvent(nullptr));
             grid->showEvent(platform::Value());
             ASSERT_EQ(shower->revealed.size(), 1u);
             EXPECT_EQ(shower->revealed.front().first, browser.get());
             EXPECT_EQ(shower->revealed.front().second, t.photo(19));
         }},
        {"a snapshot loaded again hands over new objects: the same photos stay selected through them",
         [&](VLImageBrowserViewControllerTest& t) {
             auto browser = t.makeBrowser(1);
             const auto list = browser->listViewController();
             ASSERT_TRUE(list);
             list->setSelectedPhotos(t.photos({16, 21}));
             VLPhoto* before = t.photo(16);
             // As the library browser does: reload when the snapshot's load
             // ends, while the old objects are still there.
             bool reloaded = false;
             auto token = platform::observe(*t.m_coast, QStringLiteral("isLoading"), {},
                                            [&](platform::Object&, const platform::KeyValueChange&) {
                                                if (t.m_coast->isLoading() || t.m_coast->photoWithID(16) == before)
                                                    return;
                                                t.m_source->photos = descendingPhotos(*t.m_coast);
                                                browser->reloadData();
                                                reloaded = true;
                                            });
             t.m_coast->library()->loadDisplayArchiveIgnoringCache();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return reloaded; }, 60s));
             token.reset();
             VLPhoto* after = t.photo(16);
             ASSERT_NE(after, before);
             const std::vector<VLPhoto*> selected = list->selectedPhotos();
             EXPECT_EQ(sortedIds(selected), (Ids{16, 21}));
             EXPECT_TRUE(std::find(selected.begin(), selected.end(), after) != selected.end()) << "the new object";
             // And a photo replaced by another one drops out.
             std::replace(t.m_source->photos.begin(), t.m_source->photos.end(), t.photo(21), t.photo(15));
             browser->reloadData();
             EXPECT_EQ(sortedIds(list->selectedPhotos()), (Ids{16}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        loadCoast();
        c.check(*this);
        m_browsers.clear();
    }
}

// More photos than one drag carries: both view modes refuse the drag rather
// than drag the files alone, which a library would import as new photos.
TEST_F(VLImageBrowserViewControllerTest, BothViewModesRefuseDragsBeyondThePasteboardLimit)
{
    ASSERT_NO_FATAL_FAILURE(loadCoast());
    VLContainerServices::setShared(std::make_shared<CataloguedServices>());
    const std::shared_ptr<void> restore(nullptr, [](void*) { VLContainerServices::setShared(nullptr); });
    const std::vector<VLPhoto*> seven = m_source->photos;
    m_source->photos.clear();
    while (m_source->photos.size() <= std::size_t(platform::Pasteboard::maximumItemCount))
        m_source->photos.insert(m_source->photos.end(), seven.begin(), seven.end());
    m_source->groups.reset();
    const std::size_t limit = std::size_t(platform::Pasteboard::maximumItemCount);

    const struct {
        std::int32_t viewMode;
        std::function<std::size_t(VLImageBrowserViewController&, std::size_t, QMimeData&)> drag;
    } modes[] = {
        {0,
         [](VLImageBrowserViewController& browser, std::size_t count, QMimeData& pasteboard) {
             auto grid = browser.gridViewController();
             return grid->imageBrowserWriteItemsAtIndexesToPasteboard(*grid->imageBrowserView(),
                                                                      platform::IndexSet::withRange(0, count), pasteboard);
         }},
        {1,
         [](VLImageBrowserViewController& browser, std::size_t count, QMimeData& pasteboard) {
             auto list = browser.listViewController();
             const bool written = list->tableViewWriteRowsWithIndexesToPasteboard(
                 *list->imageListTableView(), platform::IndexSet::withRange(0, count), pasteboard);
             return written ? count : std::size_t(0);
         }},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.viewMode);
        auto browser = makeBrowser(mode.viewMode);
        browser->setAllowDragging(true);
        ASSERT_TRUE(browser->currentContentController());
        EXPECT_TRUE(browser->currentContentController()->allowDragging());
        QMimeData many;
        EXPECT_EQ(mode.drag(*browser, limit + 1, many), 0u);
        EXPECT_TRUE(many.formats().isEmpty());
        QMimeData most;
        EXPECT_EQ(mode.drag(*browser, limit, most), limit);
        EXPECT_EQ(platform::Pasteboard::readItems(most, VLPhoto::pasteboardType()).size(), qsizetype(limit));
        m_browsers.clear();
    }
}

// The screenshots: Coast in the grid and in the list with the same three
// photos selected; the Sort menu open over the grid.
TEST_F(VLImageBrowserViewControllerTest, Screenshots)
{
    testsupport::ScreenshotLook look;
    ASSERT_NO_FATAL_FAILURE(loadCoast());
    auto browser = makeBrowser(0, true, QSize(760, 420));
    auto grid = browser->gridViewController();
    ASSERT_TRUE(grid);
    grid->setCanDisplayEventGroups(true);
    grid->setDisplayEventGroups(true);
    browser->setZoomValue(0.1f);
    grid->setSelectedPhotos(photos({15, 18, 21}));
    grid->imageBrowserView()->scrollPoint(QPointF(0, 0));
    VLGridView* view = grid->imageBrowserView();
    QImage scratch(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    view->paintVisibleContent(painter);
    painter.end();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->thumbnailLoader().pendingCount() == 0; }, 60s));
    EXPECT_FALSE(testsupport::writeScreenshot(browser->view(), QStringLiteral("browser-grid-selection")).isEmpty());

    browser->setViewMode(1);
    const auto list = browser->listViewController();
    ASSERT_TRUE(list);
    list->setZoomValue(0.35f);
    EXPECT_EQ(sortedIds(list->selectedPhotos()), (Ids{15, 18, 21}));
    (void)list->view()->grab();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            for (VLPhoto* p : m_source->photos)
                if (!list->thumbnailCache()->isImageCachedForPhoto(p))
                    return false;
            return true;
        },
        60s));
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(browser->view(), QStringLiteral("browser-list-selection")).isEmpty());
    m_browsers.clear();

    SortMenuWindow shown(m_source);
    shown.window->resize(760, 420);
    ASSERT_TRUE(shown.browser() && shown.browser()->gridViewController());
    shown.browser()->setZoomValue(0.1f);
    EXPECT_EQ(shown.openSortMenu(),
              (QStringList{"Name", "Date ✓", "Rating", "Manual", "Ascending ✓", "Descending"}));
    VLGridView* shownGrid = shown.browser()->gridViewController()->imageBrowserView();
    QImage warm(shownGrid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter warmPainter(&warm);
    shownGrid->paintVisibleContent(warmPainter);
    warmPainter.end();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return shownGrid->thumbnailLoader().pendingCount() == 0; }, 60s));
    shown.menu.ensurePolished();
    shown.menu.adjustSize();
    auto* open = new QLabel(shown.window);
    open->setPixmap(shown.menu.grab());
    open->setFrameShape(QFrame::Box);
    open->adjustSize();
    open->move(40, 12);
    open->show();
    open->raise();
    EXPECT_FALSE(testsupport::writeScreenshot(shown.window, QStringLiteral("browser-sort-menu")).isEmpty());
    delete open;
}
