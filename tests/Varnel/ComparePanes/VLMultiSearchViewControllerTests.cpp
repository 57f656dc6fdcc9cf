// The search across all libraries: a real catalogue of fixture iPhoto 8
// libraries, the real multi-library searcher with its per-library searchers
// on their shared queue, and the multi-search pane in a window with the real
// photo browser, grid and list. What is checked: one searcher per catalogued
// library through additions, removals and a sort; group names following
// library names; an equal predicate starting nothing; priority and scrolling
// on selection; the grid's set-up; the search keys offered; the stored
// configuration; and that leaving the pane gives every snapshot access back.
// A screenshot of a search over three libraries of camera-sized photos.
//
// Each library holds one event of photos named "<Library> <n>": the photos of
// every library hold an "s"; only Coast's hold an "o".

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLSearchOperation.h"
#include "Varnel/Source/Compare/Panes/VLCompareInterfaceStartUp.h"
#include "Varnel/Source/Compare/Panes/VLMultiSearchViewController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/DiscardableContent.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace multisearchtests {

using namespace contentpanetest;
using platform::Value;

platform::PredicatePtr predicate(const QString& format)
{
    return platform::predicateWithFormatArguments(format, {});
}

// Holds searches at the start of their work until the test opens the gate;
// counts the searches started.
class SearchGate
{
public:
    SearchGate()
        : m_state(std::make_shared<State>())
    {
        m_previous = VLSearchOperation::setRunHookForTesting([state = m_state](VLSearchOperation&) {
            std::unique_lock lock(state->mutex);
            ++state->started;
            state->condition.wait_for(lock, std::chrono::seconds(60), [&] { return state->open; });
        });
    }
    ~SearchGate()
    {
        open();
        VLSearchOperation::setRunHookForTesting(m_previous);
    }
    void open()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->condition.notify_all();
    }
    int started() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->started;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable condition;
        bool open = false;
        int started = 0;
    };
    std::shared_ptr<State> m_state;
    VLSearchOperation::RunHook m_previous;
};

class MultiSearchTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        startShell();
        VLCompareInterfaceStartUp();
        VLLibrarySearcher::resetSharedQueueForTesting();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(VLMultiSearchViewController::configurationKey());
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
    }

    void TearDown() override
    {
        m_window.reset();
        m_pane.reset();
        m_searcher.reset();
        const auto queue = VLLibrarySearcher::sharedQueue();
        queue->cancelAllOperations();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return queue->operationCount() == 0; }, Patience));
        pump();
        m_manager.reset();
        pump();
        VLLibrarySearcher::resetSharedQueueForTesting();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(VLMultiSearchViewController::configurationKey());
        ReaderTest::TearDown();
    }

    // A library of `count` photos "<name> 1" ... in one event; with camera
    // photos, each original and thumbnail a 4000 x 3000 JPEG of `colour`.
    QString buildNamedLibrary(const QString& name, int count, bool cameraPhotos = false, QColor colour = Qt::blue)
    {
        fixtures::LibraryDescription library;
        library.name = name;
        library.extension = QStringLiteral("photolibrary");
        fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                            .name = QStringLiteral("Photos")};
        library.events.push_back({.id = 1, .name = name + QStringLiteral(" trip"), .date = fixtures::utcDate(2011, 5, 1),
                                  .displayOrder = 0, .keyPhoto = 1});
        QStringList files;
        for (int i = 1; i <= count; ++i) {
            const QString file = QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString original = QStringLiteral("Originals/2011/Trip/%1.JPG").arg(file);
            const QString thumbnail = QStringLiteral("Data/2011/Trip/%1.jpg").arg(file);
            files << original << thumbnail;
            library.photos.push_back({.id = i, .name = QStringLiteral("%1 %2").arg(name).arg(i),
                                      .date = fixtures::utcDate(2011, 5, 1 + i % 27, 10), .event = 1,
                                      .files = {fixtures::ImageFile::original(original),
                                                fixtures::ImageFile::thumbnail(thumbnail)}});
            all.photos.push_back(i);
        }
        library.albums = {all};
        const QString path = buildLibrary(library).path;
        if (cameraPhotos) {
            int shade = 0;
            for (const QString& file : files) {
                fixtures::CameraPhoto photo;
                photo.size = QSize(4000, 3000);
                photo.colour = colour.darker(100 + 12 * (shade++ / 2));
                QFile out(QDir(path).filePath(file));
                EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(fixtures::cameraPhotoBytes(photo));
            }
        }
        return path;
    }

    // Catalogues the libraries (in that order) in the test's catalogue.
    void catalogue(const std::vector<std::pair<QString, QString>>& namesAndPaths)
    {
        platform::ValueArray entries;
        for (const auto& [name, path] : namesAndPaths)
            entries.push_back(Value(platform::ValueDictionary{{QStringLiteral("path"), Value(path)},
                                                               {QStringLiteral("name"), Value(name)}}));
        m_manager->loadLibraries(entries, false);
    }

    std::shared_ptr<VLLibrary> libraryNamed(const QString& name) const
    {
        for (const auto& library : m_manager->libraries())
            if (library->name() == name)
                return library;
        return nullptr;
    }

    // The main window's steps: the searcher gets the predicate, the pane the
    // searcher, then the selected library; the pane is shown.
    void showPane(const QString& selected, const platform::PredicatePtr& filter, int width = 900, int height = 560)
    {
        if (!m_searcher)
            m_searcher = VLMultiLibrarySearcher::create(m_manager);
        m_searcher->setFilterPredicate(filter);
        m_window = std::make_unique<PaneWindow>(width, height);
        m_pane = std::make_shared<VLMultiSearchViewController>(m_window->windowController);
        m_pane->setMultiLibrarySearcher(m_searcher);
        m_window->show(m_pane, libraryNamed(selected));
        pump();
    }

    // The main window leaving the pane.
    void leavePane()
    {
        m_window.reset();
        m_pane.reset();
        pump();
    }

    bool searchesDone() const
    {
        return platform::runMainLoopUntil(
            [&] {
                for (const auto& searcher : m_searcher->librarySearchers())
                    if (searcher->isSearching())
                        return false;
                return true;
            },
            std::chrono::seconds(60));
    }

    QStringList searcherLibraries() const
    {
        QStringList names;
        for (const auto& searcher : m_searcher->librarySearchers())
            names << (searcher->library() ? searcher->library()->name() : QStringLiteral("?"));
        return names;
    }

    QStringList groupTitles() const
    {
        QStringList titles;
        const auto browser = m_pane->browserController();
        const auto grid = browser ? browser->gridViewController() : nullptr;
        if (grid && grid->filteredGroups())
            for (const auto& group : *grid->filteredGroups())
                titles << group.title;
        return titles;
    }

    QStringList shownPhotoNames() const
    {
        QStringList names;
        const auto browser = m_pane->browserController();
        for (VLPhoto* photo : browser ? browser->browserPhotos() : std::vector<VLPhoto*>())
            names << photo->name();
        return names;
    }

    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLMultiLibrarySearcher> m_searcher;
    std::unique_ptr<PaneWindow> m_window;
    std::shared_ptr<VLMultiSearchViewController> m_pane;
};

} // namespace multisearchtests

using namespace multisearchtests;

// The searchers follow the catalogue: one per library, in its order, and the
// browser's groups with them.
TEST_F(MultiSearchTest, OneSearcherPerCatalogedLibraryInItsOrder)
{
    const QString coast = buildNamedLibrary(QStringLiteral("Coast"), 3);
    const QString hills = buildNamedLibrary(QStringLiteral("Hills"), 2);
    const QString marsh = buildNamedLibrary(QStringLiteral("Marsh"), 2);
    const QString bay = buildNamedLibrary(QStringLiteral("Bays"), 1);

    // An empty catalogue: no searchers, an empty browser.
    showPane(QString(), predicate(QStringLiteral("name CONTAINS 's'")));
    EXPECT_TRUE(m_searcher->librarySearchers().empty());
    EXPECT_TRUE(shownPhotoNames().isEmpty());
    EXPECT_TRUE(groupTitles().isEmpty());

    catalogue({{QStringLiteral("Coast"), coast}, {QStringLiteral("Marsh"), marsh}, {QStringLiteral("Hills"), hills}});
    ASSERT_TRUE(searchesDone());
    pump();
    EXPECT_EQ(searcherLibraries(), (QStringList{"Coast", "Marsh", "Hills"}));
    EXPECT_EQ(groupTitles(), (QStringList{"Coast", "Marsh", "Hills"}));
    EXPECT_EQ(shownPhotoNames(),
              (QStringList{"Coast 1", "Coast 2", "Coast 3", "Marsh 1", "Marsh 2", "Hills 1", "Hills 2"}));
    const auto searchers = m_searcher->librarySearchers();

    const struct
    {
        const char* what;
        std::function<void()> change;
        QStringList order;
        // Which searchers of the three above are kept (by their old index).
        std::vector<int> kept;
    } rows[] = {
        {"the second of three removed",
         [&] { m_manager->removeObjectFromLibrariesAtIndex(1); }, {"Coast", "Hills"}, {0, 2}},
        {"a library added searches at once at its index",
         [&] {
             const auto library = VLLibrary::create(bay);
             library->setName(QStringLiteral("Bays"));
             m_manager->insertObjectInLibrariesAtIndex(library, 1);
         },
         {"Coast", "Bays", "Hills"}, {0, -1, 2}},
        {"sorted by name",
         [&] {
             auto sorted = m_manager->libraries();
             std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
             m_manager->setLibraries(sorted);
         },
         // Coast stays in place; Bay and Hills moved and search anew.
         {"Bays", "Coast", "Hills"}, {-1, 0, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        EXPECT_EQ(searcherLibraries(), row.order);
        ASSERT_EQ(m_searcher->librarySearchers().size(), row.kept.size());
        for (std::size_t i = 0; i < row.kept.size(); ++i) {
            const auto now = m_searcher->librarySearchers()[i];
            if (row.kept[i] >= 0) {
                EXPECT_EQ(now, searchers[row.kept[i]]) << "kept with its results: " << i;
                EXPECT_TRUE(now->orderedPhotos().has_value() || now->isSearching()) << i;
            } else {
                EXPECT_EQ(now->filterPredicate(), m_searcher->filterPredicate()) << "given the predicate: " << i;
            }
        }
        ASSERT_TRUE(searchesDone());
        pump();
        EXPECT_EQ(groupTitles(), row.order);
    }
    EXPECT_EQ(shownPhotoNames(), (QStringList{"Bays 1", "Coast 1", "Coast 2", "Coast 3", "Hills 1", "Hills 2"}));
}

// A renamed library renames its group; an equal predicate starts nothing;
// "libraryName" is never offered while the pane is shown.
TEST_F(MultiSearchTest, GroupsFollowNamesAndEqualPredicatesStartNothing)
{
    catalogue({{QStringLiteral("Coast"), buildNamedLibrary(QStringLiteral("Coast"), 2)},
               {QStringLiteral("Hills"), buildNamedLibrary(QStringLiteral("Hills"), 2)}});
    SearchGate gate;
    gate.open();
    showPane(QStringLiteral("Coast"), predicate(QStringLiteral("name CONTAINS 's'")));
    ASSERT_TRUE(searchesDone());
    pump();
    EXPECT_EQ(gate.started(), 2);
    EXPECT_EQ(groupTitles(), (QStringList{"Coast", "Hills"}));

    libraryNamed(QStringLiteral("Hills"))->setName(QStringLiteral("Uplands"));
    pump();
    EXPECT_EQ(groupTitles(), (QStringList{"Coast", "Uplands"}));

    m_pane->setFilterPredicate(predicate(QStringLiteral("name CONTAINS 's'")));
    ASSERT_TRUE(searchesDone());
    EXPECT_EQ(gate.started(), 2) << "an equal predicate starts no search";
    m_pane->setFilterPredicate(predicate(QStringLiteral("name CONTAINS '1'")));
    ASSERT_TRUE(searchesDone());
    pump();
    EXPECT_EQ(gate.started(), 4);
    EXPECT_EQ(shownPhotoNames(), (QStringList{"Coast 1", "Hills 1"}));

    EXPECT_TRUE(m_pane->canMultiSearch());
    EXPECT_EQ(m_pane->allowedSearchKeys({"name", "libraryName", "keywords"}), (QStringList{"name", "keywords"}));
    EXPECT_TRUE(m_pane->allowedSearchKeys({"libraryName"}).isEmpty());
}

// Selecting a library raises its search; the one selected before goes back
// to normal. A library whose search has ended has its group scrolled to.
TEST_F(MultiSearchTest, SelectionRaisesPriorityAndScrollsToFinishedGroups)
{
    catalogue({{QStringLiteral("Coast"), buildNamedLibrary(QStringLiteral("Coast"), 40)},
               {QStringLiteral("Hills"), buildNamedLibrary(QStringLiteral("Hills"), 40)},
               {QStringLiteral("Marsh"), buildNamedLibrary(QStringLiteral("Marsh"), 3)}});
    SearchGate gate;
    showPane(QStringLiteral("Coast"), predicate(QStringLiteral("name != 'x'")), 700, 400);
    const auto searchers = m_searcher->librarySearchers();
    ASSERT_EQ(searchers.size(), 3u);
    const auto coastSearch = searchers[0]->searchOperation();
    const auto marshSearch = searchers[2]->searchOperation();
    ASSERT_TRUE(coastSearch && marshSearch);
    EXPECT_EQ(coastSearch->queuePriority(), platform::Operation::QueuePriority::VeryHigh) << "the shown library's first";

    // Marsh still searching: raised, Coast back to normal, nothing scrolls.
    m_pane->setRepresentedObject(Value(std::static_pointer_cast<platform::Object>(libraryNamed("Marsh"))));
    EXPECT_EQ(marshSearch->queuePriority(), platform::Operation::QueuePriority::VeryHigh);
    EXPECT_DOUBLE_EQ(marshSearch->threadPriority(), 1.0);
    EXPECT_EQ(coastSearch->queuePriority(), platform::Operation::QueuePriority::Normal);
    EXPECT_DOUBLE_EQ(coastSearch->threadPriority(), 0.5);

    gate.open();
    ASSERT_TRUE(searchesDone());
    pump();
    const auto grid = m_pane->browserController()->gridViewController();
    ASSERT_TRUE(grid && grid->imageBrowserView());
    QScrollBar* scroller = grid->imageBrowserView()->verticalScrollBar();
    ASSERT_GT(scroller->maximum(), 0) << "two groups of 40 photos are taller than the pane";
    EXPECT_EQ(scroller->value(), 0) << "not scrolled while Marsh was searching";

    // Selected again after its search has ended: its group comes into view.
    m_pane->setRepresentedObject(Value(std::static_pointer_cast<platform::Object>(libraryNamed("Coast"))));
    m_pane->setRepresentedObject(Value(std::static_pointer_cast<platform::Object>(libraryNamed("Marsh"))));
    pump();
    EXPECT_GT(scroller->value(), 0);
}

// The grid is set up for libraries once it exists, also when the browser
// starts in list mode; the configuration is written on leaving and on
// quitting and read back by the next pane; a stored value that does not read
// back leaves the browser's defaults.
TEST_F(MultiSearchTest, GridSetUpAndStoredConfiguration)
{
    catalogue({{QStringLiteral("Coast"), buildNamedLibrary(QStringLiteral("Coast"), 2)}});
    showPane(QStringLiteral("Coast"), predicate(QStringLiteral("name CONTAINS 'o'")));
    ASSERT_TRUE(searchesDone());
    const auto checkGrid = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto browser = m_pane->browserController();
        ASSERT_TRUE(browser);
        EXPECT_TRUE(browser->multiLibraryMode());
        EXPECT_TRUE(browser->allowDragging());
        const auto grid = browser->gridViewController();
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->localizedGroupTypeName(), QStringLiteral("Library"));
        EXPECT_TRUE(grid->displayEventGroups());
        EXPECT_EQ(grid->subtitleKey(), QStringLiteral("libraryName"));
    };
    checkGrid("a grid from the start");

    // The list shown, then the pane left: the state goes to the defaults.
    m_pane->browserController()->setViewMode(1);
    pump();
    leavePane();
    const Value stored = platform::UserDefaults::standardUserDefaults()->objectForKey(
        VLMultiSearchViewController::configurationKey());
    ASSERT_TRUE(stored.isDictionary()) << "written on leaving";

    // The next pane starts in the list; switching to the grid sets it up.
    showPane(QStringLiteral("Coast"), predicate(QStringLiteral("name CONTAINS 'o'")));
    ASSERT_TRUE(m_pane->browserController());
    EXPECT_EQ(m_pane->browserController()->viewMode(), 1) << "read back";
    EXPECT_EQ(m_pane->browserController()->gridViewController(), nullptr);
    m_pane->browserController()->setViewMode(0);
    pump();
    checkGrid("a grid after the list");

    // Quitting while shown writes it too.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(VLMultiSearchViewController::configurationKey());
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()
                    ->objectForKey(VLMultiSearchViewController::configurationKey())
                    .isDictionary())
        << "written on quitting";
    leavePane();

    // Values that do not read back: the browser's defaults (the grid).
    const Value unreadable[] = {
        Value(QStringLiteral("list")),
        Value(platform::ValueDictionary{{QStringLiteral("class"), Value(QStringLiteral("VLLibraryManager"))},
                                        {QStringLiteral("properties"), Value(platform::ValueDictionary{})}}),
    };
    for (const Value& value : unreadable) {
        platform::UserDefaults::standardUserDefaults()->setObject(value, VLMultiSearchViewController::configurationKey());
        showPane(QStringLiteral("Coast"), predicate(QStringLiteral("name CONTAINS 'o'")));
        ASSERT_TRUE(m_pane->browserController());
        EXPECT_EQ(m_pane->browserController()->viewMode(), 0);
        checkGrid("after a stored value that does not read back");
        leavePane();
    }
}

// While shown the pane holds every searcher's snapshot; after it has gone
// (and the search is cleared) every snapshot can be discarded again.
TEST_F(MultiSearchTest, LeavingThePaneGivesEverySnapshotAccessBack)
{
    catalogue({{QStringLiteral("Coast"), buildNamedLibrary(QStringLiteral("Coast"), 2)},
               {QStringLiteral("Hills"), buildNamedLibrary(QStringLiteral("Hills"), 2)},
               {QStringLiteral("Marsh"), buildNamedLibrary(QStringLiteral("Marsh"), 2)}});
    showPane(QStringLiteral("Coast"), predicate(QStringLiteral("name CONTAINS 'o'")));
    ASSERT_TRUE(searchesDone());
    pump();
    EXPECT_EQ(m_pane->heldContentAccessCount(), 3u);
    std::vector<std::shared_ptr<VLArchive>> archives;
    for (const auto& library : m_manager->libraries())
        archives.push_back(library->displayArchive());

    // Cleared while shown: the searchers let go, the pane still holds them.
    m_pane->setFilterPredicate(nullptr);
    pump();
    for (const auto& archive : archives) {
        archive->discardContentIfPossible();
        pump();
        EXPECT_TRUE(archive->isLoaded()) << "held by the pane";
    }

    // A library removed while shown: its access goes with its searcher.
    m_manager->removeObjectFromLibrariesAtIndex(2);
    pump();
    EXPECT_EQ(m_pane->heldContentAccessCount(), 2u);
    archives[2]->discardContentIfPossible();
    pump();
    EXPECT_FALSE(archives[2]->isLoaded());

    leavePane();
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(archives[i]->isLoaded());
        archives[i]->discardContentIfPossible();
        pump();
        EXPECT_FALSE(archives[i]->isLoaded()) << "an access is still held: " << i;
    }
}

// A search over three libraries of camera-sized photos, for a person.
TEST_F(MultiSearchTest, SearchScreenshot)
{
    catalogue({{QStringLiteral("Coast"), buildNamedLibrary(QStringLiteral("Coast"), 5, true, QColor(40, 110, 200))},
               {QStringLiteral("Hills"), buildNamedLibrary(QStringLiteral("Hills"), 3, true, QColor(60, 150, 70))},
               {QStringLiteral("Marsh"), buildNamedLibrary(QStringLiteral("Marsh"), 4, true, QColor(190, 120, 40))}});
    testsupport::ScreenshotLook look;
    showPane(QStringLiteral("Hills"), predicate(QStringLiteral("name CONTAINS ' '")), 1000, 640);
    ASSERT_TRUE(searchesDone());
    pump();
    EXPECT_EQ(groupTitles(), (QStringList{"Coast", "Hills", "Marsh"}));
    // Small enough for the three groups to share the pane, as a user sets it.
    m_pane->setZoomValue(0.15f);
    pump();
    const auto grid = m_pane->browserController()->gridViewController();
    ASSERT_TRUE(grid && grid->imageBrowserView());
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            grid->imageBrowserView()->viewport()->repaint();
            return grid->imageBrowserView()->thumbnailLoader().pendingCount() == 0;
        },
        std::chrono::seconds(60)));
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(m_window->window, QStringLiteral("multi-search-three-libraries")).isEmpty());
}
