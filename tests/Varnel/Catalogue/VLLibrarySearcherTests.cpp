#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLSearchOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DiscardableContent.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace vllibrarysearchertests {

using namespace std::chrono_literals;

// Bounds every wait, so that a fault fails instead of hanging.
constexpr auto Patience = std::chrono::milliseconds(60s);

// Holds each search at the start of its work, inside a thread of the shared
// queue, until the test lets it go; records the order in which searches
// started and how many of the queue's searches were running each time.
class SearchHold
{
public:
    SearchHold()
        : m_state(std::make_shared<State>())
    {
        // The hook keeps the state alive: a search may still be in it after the hold has gone.
        m_previous = VLSearchOperation::setRunHookForTesting(
            [state = m_state](VLSearchOperation& search) { state->enter(search); });
    }
    ~SearchHold()
    {
        openAll();
        VLSearchOperation::setRunHookForTesting(m_previous);
    }
    SearchHold(const SearchHold&) = delete;
    SearchHold& operator=(const SearchHold&) = delete;

    void release(const VLSearchOperation* search)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released.insert(search);
        m_state->condition.notify_all();
    }
    void openAll()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->condition.notify_all();
    }
    // Runs the main loop until `count` searches have started.
    bool waitForStarted(std::size_t count)
    {
        return platform::runMainLoopUntil([&] { return startedCount() >= count; }, Patience);
    }
    std::size_t startedCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->started.size();
    }
    std::vector<const VLSearchOperation*> started() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->started;
    }
    int mostRunningAtOnce() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->mostRunning;
    }

private:
    struct State
    {
        void enter(VLSearchOperation& search)
        {
            int running = 0;
            for (const auto& operation : VLLibrarySearcher::sharedQueue()->operations())
                running += operation->isExecuting() ? 1 : 0;
            std::unique_lock lock(mutex);
            started.push_back(&search);
            mostRunning = std::max(mostRunning, running);
            condition.wait_for(lock, Patience, [&] { return open || released.count(&search) > 0; });
        }

        std::mutex mutex;
        std::condition_variable condition;
        std::vector<const VLSearchOperation*> started;
        std::set<const VLSearchOperation*> released;
        bool open = false;
        int mostRunning = 0;
    };

    std::shared_ptr<State> m_state;
    VLSearchOperation::RunHook m_previous;
};

// Warnings of the searcher's logging category while one exists.
class SearcherLogCapture
{
public:
    SearcherLogCapture()
    {
        std::lock_guard lock(mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&SearcherLogCapture::capture);
    }
    ~SearcherLogCapture() { qInstallMessageHandler(previous()); }
    QStringList messages() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "varnel.catalogue.librarysearcher") {
            std::lock_guard lock(mutex());
            lines().append(message);
            return;
        }
        if (previous())
            previous()(type, context, message);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

class RecordedLines : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

platform::PredicatePtr predicate(const QString& format)
{
    return platform::predicateWithFormatArguments(format, {});
}

std::vector<std::int64_t> idsOf(const std::vector<VLPhoto*>& photos)
{
    std::vector<std::int64_t> ids;
    for (VLPhoto* photo : photos)
        ids.push_back(photo->idValue());
    std::sort(ids.begin(), ids.end());
    return ids;
}

class SearcherTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};

    void SetUp() override
    {
        static const bool ready = [] {
            registerVarnEntityClasses();
            ZRRegisterValueTransformerClasses();
            VLRegisterModelValueTransformerClasses();
            VLInitializeModelValueTransformers();
            registerReaderClasses();
            platform::ErrorPtr error;
            EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(
                *platform::Bundle::main(), &error))
                << "Defaults.plist beside the tests";
            return true;
        }();
        (void)ready;
        VLLibrarySearcher::resetSharedQueueForTesting();
    }

    void TearDown() override
    {
        // Searches still queued end before the libraries and folders go.
        const auto queue = VLLibrarySearcher::sharedQueue();
        queue->cancelAllOperations();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return queue->operationCount() == 0; }, Patience));
        pump();
        m_libraries.clear();
        pump();
        VLLibrarySearcher::resetSharedQueueForTesting();
    }

    // The sample iPhoto 9 library under `name`: photos 1 "Cliffs" (rating 5),
    // 2 "Harbour", 3 "Tree" and 4 "Tree" (in the trash, so not visible).
    std::shared_ptr<VLLibrary> makeLibrary(const QString& name)
    {
        fixtures::LibraryDescription description = fixtures::sampleVersion9Library();
        description.name = name;
        const QString parent = folder.filePath(QStringLiteral("libraries"));
        QDir().mkpath(parent);
        const auto library = VLLibrary::create(fixtures::LibraryBuilder::build(description, parent).path);
        EXPECT_NE(library, nullptr);
        m_libraries.push_back(library);
        return library;
    }

    static void pump()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([ran] { ran->store(true); });
        EXPECT_TRUE(platform::runMainLoopUntil([ran] { return ran->load(); }, Patience));
    }

    static bool pumpUntil(const std::function<bool()>& done) { return platform::runMainLoopUntil(done, Patience); }

    // Sets the predicate and runs the main loop until the searcher is done.
    static void searchAndWait(VLLibrarySearcher& searcher, const platform::PredicatePtr& filter)
    {
        searcher.setFilterPredicate(filter);
        EXPECT_TRUE(pumpUntil([&] { return !searcher.isSearching(); }));
        pump();
    }

    // Whether nothing but the searcher may still hold the snapshot: the test
    // holds one access of its own around `path`, so that an access ended twice
    // shows as a discard while the test's is still held, and one never ended
    // as a snapshot that cannot be discarded once the test's is gone.
    static void expectAccessesBalanced(const std::shared_ptr<VLArchive>& archive, const std::function<void()>& path)
    {
        ASSERT_TRUE(archive->isLoaded());
        {
            platform::ContentAccess mine(*archive);
            path();
            pump();
            archive->discardContentIfPossible();
            pump();
            EXPECT_TRUE(archive->isLoaded()) << "the test's own access was ended by the searcher";
        }
        archive->discardContentIfPossible();
        pump();
        EXPECT_FALSE(archive->isLoaded()) << "the searcher still holds an access";
    }

    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
};


TEST_F(SearcherTest, searchesEndInTheFoundState)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    const struct
    {
        const char* format;
        std::vector<std::int64_t> ordered;
        std::vector<std::int64_t> visible;
        const char* badge;
    } cases[] = {
        {"rating == 5", {1}, {1}, "1"},
        // Photo 4 is in the trash: found, but neither visible nor counted.
        {"name == 'Tree'", {3, 4}, {3}, "1"},
        {"rating >= 0", {1, 2, 3, 4}, {1, 2, 3}, "3"},
        // Nothing found is a result: the badge "0".
        {"name == 'Nowhere'", {}, {}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto searcher = std::make_shared<VLLibrarySearcher>(library);
        searchAndWait(*searcher, predicate(QString::fromUtf8(c.format)));
        ASSERT_TRUE(searcher->orderedPhotos().has_value());
        EXPECT_EQ(idsOf(*searcher->orderedPhotos()), c.ordered);
        EXPECT_EQ(idsOf(searcher->visiblePhotos()), c.visible);
        EXPECT_EQ(searcher->badgeString(), QString::fromUtf8(c.badge));
        EXPECT_FALSE(searcher->isSearching());
        EXPECT_EQ(searcher->searchError(), nullptr);
        EXPECT_EQ(library->operation(), nullptr);
        EXPECT_FALSE(library->badgeIcon().isNull());
        // The photos are the display snapshot's own.
        const std::vector<VLPhoto*> found = *searcher->orderedPhotos();
        for (VLPhoto* photo : found)
            EXPECT_EQ(library->displayArchive()->photoWithID(photo->idValue()), photo);
    }
}

TEST_F(SearcherTest, theSameOrAnEqualPredicateStartsNoSecondSearch)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    auto searcher = std::make_shared<VLLibrarySearcher>(library);
    SearchHold hold;
    hold.openAll();
    const auto first = predicate(QStringLiteral("rating == 5"));
    searchAndWait(*searcher, first);
    searchAndWait(*searcher, first);
    searchAndWait(*searcher, predicate(QStringLiteral("rating == 5")));
    EXPECT_EQ(hold.startedCount(), 1u);
    EXPECT_EQ(searcher->badgeString(), "1");
    searchAndWait(*searcher, predicate(QStringLiteral("rating == 4")));
    EXPECT_EQ(hold.startedCount(), 2u);
    EXPECT_EQ(searcher->badgeString(), "0");
}

TEST_F(SearcherTest, nilWhileSearchingStopsWithoutResultOrBadge)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    auto searcher = std::make_shared<VLLibrarySearcher>(library);
    SearchHold hold;
    searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
    const auto search = searcher->searchOperation();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(searcher->isSearching());
    // The row shows the search while it runs.
    EXPECT_EQ(library->operation(), search);
    ASSERT_TRUE(hold.waitForStarted(1));

    searcher->setFilterPredicate(nullptr);
    EXPECT_FALSE(searcher->isSearching());
    EXPECT_TRUE(search->isCancelled());
    EXPECT_FALSE(searcher->orderedPhotos().has_value());
    EXPECT_TRUE(library->badgeIcon().isNull());
    EXPECT_EQ(library->operation(), nullptr);

    hold.openAll();
    EXPECT_TRUE(pumpUntil([&] { return search->isFinished(); }));
    pump();
    // The cancelled search's end brings nothing back.
    EXPECT_FALSE(searcher->orderedPhotos().has_value());
    EXPECT_TRUE(library->badgeIcon().isNull());
    EXPECT_EQ(searcher->searchError(), nullptr);
}

TEST_F(SearcherTest, aLibraryBusyWithAnotherTaskKeepsItWhileItIsSearched)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    const auto merge = std::make_shared<VLOperation>();
    library->setOperation(merge);
    auto searcher = std::make_shared<VLLibrarySearcher>(library);
    SearchHold hold;
    searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
    ASSERT_TRUE(hold.waitForStarted(1));
    EXPECT_EQ(library->operation(), merge);
    hold.openAll();
    EXPECT_TRUE(pumpUntil([&] { return !searcher->isSearching(); }));
    EXPECT_EQ(library->operation(), merge);
    EXPECT_EQ(searcher->badgeString(), "1");
    EXPECT_FALSE(library->badgeIcon().isNull());

    // A slot that holds an earlier search is taken over by the next.
    auto other = std::make_shared<VLLibrarySearcher>(library);
    library->setOperation(nullptr);
    other->setFilterPredicate(predicate(QStringLiteral("rating == 4")));
    const auto firstSearch = other->searchOperation();
    EXPECT_EQ(library->operation(), firstSearch);
    searcher->setFilterPredicate(predicate(QStringLiteral("rating == 3")));
    EXPECT_EQ(library->operation(), searcher->searchOperation());
    EXPECT_TRUE(pumpUntil([&] { return !searcher->isSearching() && !other->isSearching(); }));
}

TEST_F(SearcherTest, aNewPredicateWhileTheOldCompletionRunsGivesOnlyTheNewResult)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    auto searcher = std::make_shared<VLLibrarySearcher>(library);

    std::mutex mutex;
    std::condition_variable condition;
    bool inCompletion = false;
    bool letGo = false;
    const VLSearchOperation* held = nullptr;
    const auto previous = VLLibrarySearcher::setCompletionHookForTesting([&](VLSearchOperation& search) {
        std::unique_lock lock(mutex);
        if (held)
            return;
        held = &search;
        inCompletion = true;
        condition.notify_all();
        condition.wait_for(lock, Patience, [&] { return letGo; });
    });

    searcher->setFilterPredicate(predicate(QStringLiteral("name == 'Tree'")));
    const auto oldSearch = searcher->searchOperation();
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(mutex);
        return inCompletion;
    }));
    // The old search has finished its work and its completion is under way.
    EXPECT_TRUE(oldSearch->isFinished());
    searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
    {
        std::lock_guard lock(mutex);
        letGo = true;
        condition.notify_all();
    }
    EXPECT_TRUE(pumpUntil([&] { return !searcher->isSearching(); }));
    pump();
    VLLibrarySearcher::setCompletionHookForTesting(previous);
    ASSERT_TRUE(searcher->orderedPhotos().has_value());
    EXPECT_EQ(idsOf(*searcher->orderedPhotos()), std::vector<std::int64_t>{1});
    EXPECT_EQ(searcher->badgeString(), "1");
    EXPECT_EQ(held, oldSearch.get());
}

TEST_F(SearcherTest, idsCountUpAndAreNeverReused)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    auto first = std::make_shared<VLLibrarySearcher>(library);
    auto second = std::make_shared<VLLibrarySearcher>(library);
    EXPECT_EQ(second->idNumber(), first->idNumber() + 1);
    const std::uint64_t last = second->idNumber();
    first.reset();
    second.reset();
    auto third = std::make_shared<VLLibrarySearcher>(library);
    EXPECT_EQ(third->idNumber(), last + 1);
    EXPECT_EQ(third->id(), platform::Value(third->idNumber()));
    // The grid group is named after the library.
    EXPECT_EQ(third->name(), "Coast");
    EXPECT_EQ(third->displayName(), "Coast");
}

TEST_F(SearcherTest, atMostTwoOfFiveSearchesRunAtOnce)
{
    ASSERT_EQ(VLLibrarySearcher::sharedQueue()->maxConcurrentOperationCount(), 2);
    SearchHold hold;
    std::vector<std::shared_ptr<VLLibrarySearcher>> searchers;
    for (int i = 0; i < 5; ++i)
        searchers.push_back(std::make_shared<VLLibrarySearcher>(makeLibrary(QStringLiteral("Library %1").arg(i))));
    for (const auto& searcher : searchers)
        searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
    // Let them go one at a time: each freed slot starts exactly one more.
    for (std::size_t released = 0; released < 5; ++released) {
        ASSERT_TRUE(hold.waitForStarted(std::min<std::size_t>(released + 2, 5)));
        hold.release(hold.started()[released]);
    }
    EXPECT_TRUE(pumpUntil([&] {
        return std::none_of(searchers.begin(), searchers.end(), [](const auto& s) { return s->isSearching(); });
    }));
    EXPECT_EQ(hold.mostRunningAtOnce(), 2);
    for (const auto& searcher : searchers)
        EXPECT_EQ(searcher->badgeString(), "1");
}

TEST_F(SearcherTest, highPriorityMovesAQueuedSearchAhead)
{
    SearchHold hold;
    std::vector<std::shared_ptr<VLLibrarySearcher>> searchers;
    for (int i = 0; i < 5; ++i)
        searchers.push_back(std::make_shared<VLLibrarySearcher>(makeLibrary(QStringLiteral("Library %1").arg(i))));
    // On an idle searcher it changes nothing.
    searchers[4]->makeHighPriority();
    EXPECT_FALSE(searchers[4]->isSearching());

    for (const auto& searcher : searchers)
        searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
    ASSERT_TRUE(hold.waitForStarted(2));
    const auto last = searchers[4]->searchOperation();
    searchers[4]->makeHighPriority();
    EXPECT_EQ(last->queuePriority(), platform::Operation::QueuePriority::VeryHigh);
    EXPECT_DOUBLE_EQ(last->threadPriority(), 1.0);
    hold.release(hold.started()[0]);
    ASSERT_TRUE(hold.waitForStarted(3));
    EXPECT_EQ(hold.started()[2], last.get());

    // Back to normal, and the rest in the order they were queued.
    searchers[3]->makeHighPriority();
    searchers[3]->makeNormalPriority();
    EXPECT_EQ(searchers[3]->searchOperation()->queuePriority(), platform::Operation::QueuePriority::Normal);
    EXPECT_DOUBLE_EQ(searchers[3]->searchOperation()->threadPriority(), 0.5);
    hold.release(hold.started()[1]);
    ASSERT_TRUE(hold.waitForStarted(4));
    EXPECT_EQ(hold.started()[3], searchers[2]->searchOperation().get());
    hold.openAll();
}

TEST_F(SearcherTest, snapshotAccessesAreBalancedAfterEveryPath)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    const auto archive = library->displayArchive();
    // Loaded once, as the library pane would have it.
    {
        auto loader = std::make_shared<VLLibrarySearcher>(library);
        searchAndWait(*loader, predicate(QStringLiteral("rating == 5")));
    }
    pump();

    const struct
    {
        const char* path;
        std::function<void(std::shared_ptr<VLLibrarySearcher>&)> run;
    } paths[] = {
        {"found, then let go",
         [](std::shared_ptr<VLLibrarySearcher>& searcher) {
             searchAndWait(*searcher, predicate(QStringLiteral("rating == 5")));
             EXPECT_EQ(searcher->badgeString(), "1");
             searcher->setFilterPredicate(nullptr);
         }},
        {"found nothing",
         [](std::shared_ptr<VLLibrarySearcher>& searcher) {
             searchAndWait(*searcher, predicate(QStringLiteral("rating == 1")));
             EXPECT_EQ(searcher->badgeString(), "0");
         }},
        {"stopped while held",
         [](std::shared_ptr<VLLibrarySearcher>& searcher) {
             SearchHold hold;
             searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
             ASSERT_TRUE(hold.waitForStarted(1));
             searcher->setFilterPredicate(nullptr);
             hold.openAll();
             EXPECT_TRUE(pumpUntil([] { return VLLibrarySearcher::sharedQueue()->operationCount() == 0; }));
         }},
        {"replaced while held",
         [](std::shared_ptr<VLLibrarySearcher>& searcher) {
             SearchHold hold;
             searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
             ASSERT_TRUE(hold.waitForStarted(1));
             searcher->setFilterPredicate(predicate(QStringLiteral("rating == 2")));
             hold.openAll();
             EXPECT_TRUE(pumpUntil([&] { return !searcher->isSearching(); }));
             EXPECT_EQ(searcher->badgeString(), "0");
         }},
        {"failed",
         [](std::shared_ptr<VLLibrarySearcher>& searcher) {
             searchAndWait(*searcher, predicate(QStringLiteral("noSuchKey == 1")));
             EXPECT_NE(searcher->searchError(), nullptr);
         }},
        {"searcher gone while searching",
         [](std::shared_ptr<VLLibrarySearcher>& searcher) {
             SearchHold hold;
             searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
             ASSERT_TRUE(hold.waitForStarted(1));
             searcher.reset();
             hold.openAll();
             EXPECT_TRUE(pumpUntil([] { return VLLibrarySearcher::sharedQueue()->operationCount() == 0; }));
         }},
        {"searcher gone after finding",
         [](std::shared_ptr<VLLibrarySearcher>& searcher) {
             searchAndWait(*searcher, predicate(QStringLiteral("rating >= 0")));
             EXPECT_EQ(searcher->badgeString(), "3");
             searcher.reset();
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        // Each path starts from a loaded snapshot.
        if (!archive->isLoaded()) {
            auto loader = std::make_shared<VLLibrarySearcher>(library);
            searchAndWait(*loader, predicate(QStringLiteral("rating == 5")));
        }
        auto searcher = std::make_shared<VLLibrarySearcher>(library);
        expectAccessesBalanced(archive, [&] { path.run(searcher); });
    }
}

TEST_F(SearcherTest, foundPhotosKeepTheirSnapshotUntilLetGo)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    const auto archive = library->displayArchive();
    auto searcher = std::make_shared<VLLibrarySearcher>(library);
    searchAndWait(*searcher, predicate(QStringLiteral("name == 'Tree'")));
    ASSERT_EQ(searcher->orderedPhotos()->size(), 2u);
    // A discard under memory pressure must not take the photos from under the searcher.
    archive->discardContentIfPossible();
    pump();
    EXPECT_TRUE(archive->isLoaded());
    EXPECT_EQ(searcher->orderedPhotos()->front()->name(), "Tree");
    searcher->setFilterPredicate(nullptr);
    archive->discardContentIfPossible();
    pump();
    EXPECT_FALSE(archive->isLoaded());
}

TEST_F(SearcherTest, aSearchThatFailsIsLoggedAndShowsNoBadge)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    const struct
    {
        const char* why;
        std::function<platform::PredicatePtr()> prepare;
    } cases[] = {
        {"a key the snapshot lacks", [] { return predicate(QStringLiteral("noSuchKey == 1")); }},
        {"a damaged store",
         [&] {
             // Loaded first, then the store file ruined under the snapshot.
             auto loader = std::make_shared<VLLibrarySearcher>(library);
             searchAndWait(*loader, predicate(QStringLiteral("rating == 5")));
             const QString store = library->sqlStoreURL().toLocalFile();
             EXPECT_FALSE(store.isEmpty());
             QFile file(store);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(4096, 'x'));
             file.close();
             return predicate(QStringLiteral("rating == 4"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const platform::PredicatePtr filter = c.prepare();
        SearcherLogCapture log;
        auto searcher = std::make_shared<VLLibrarySearcher>(library);
        searchAndWait(*searcher, filter);
        EXPECT_NE(searcher->searchError(), nullptr);
        EXPECT_FALSE(searcher->orderedPhotos().has_value());
        EXPECT_TRUE(library->badgeIcon().isNull()) << "a failure must not look like no matches";
        EXPECT_EQ(library->operation(), nullptr);
        const QStringList messages = log.messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Searching the library Coast failed: ")))
            << messages.front().toStdString();
        // The next search that works clears the error.
        if (library->displayArchive()->isLoaded() && QString::fromUtf8(c.why) == "a key the snapshot lacks") {
            searchAndWait(*searcher, predicate(QStringLiteral("rating == 5")));
            EXPECT_EQ(searcher->searchError(), nullptr);
            EXPECT_EQ(searcher->badgeString(), "1");
        }
    }
}

TEST_F(SearcherTest, aLibraryRemovedFromTheCatalogueWhileSearchedEndsCleanly)
{
    const auto catalogue = std::make_shared<VLLibraryManager>();
    catalogue->setAutosave(false);
    const auto library = makeLibrary(QStringLiteral("Coast"));
    catalogue->addLibrary(library);
    auto searcher = std::make_shared<VLLibrarySearcher>(library);
    SearchHold hold;
    searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
    ASSERT_TRUE(hold.waitForStarted(1));
    catalogue->removeObjectFromLibrariesAtIndex(0);
    EXPECT_TRUE(catalogue->libraries().empty());
    hold.openAll();
    EXPECT_TRUE(pumpUntil([&] { return !searcher->isSearching(); }));
    EXPECT_EQ(library->operation(), nullptr);
    // Found or failed, never a crash: the one thing it may not be is a silent "0".
    if (searcher->searchError())
        EXPECT_TRUE(library->badgeIcon().isNull());
    else
        EXPECT_EQ(searcher->badgeString(), "1");
}

TEST_F(SearcherTest, theSearchLoadsTheSnapshotAndReportsItsProgress)
{
    const auto library = makeLibrary(QStringLiteral("Coast"));
    ASSERT_FALSE(library->displayArchive()->isLoaded());
    const auto recorded = std::make_shared<RecordedLines>();
    const auto previous = VLSearchOperation::setRunHookForTesting([recorded](VLSearchOperation& search) {
        search.setLogger(std::make_shared<ZRLogger>(recorded, nullptr, std::make_shared<ZRPassAllLogFilter>()));
    });
    auto searcher = std::make_shared<VLLibrarySearcher>(library);
    searcher->setFilterPredicate(predicate(QStringLiteral("rating == 5")));
    EXPECT_EQ(library->operation(), searcher->searchOperation());
    EXPECT_TRUE(pumpUntil([&] { return !searcher->isSearching(); }));
    VLSearchOperation::setRunHookForTesting(previous);
    EXPECT_TRUE(library->displayArchive()->isLoaded());
    EXPECT_EQ(searcher->badgeString(), "1");
    EXPECT_FALSE(recorded->lines().filter(QStringLiteral("Loading data for library Coast…")).isEmpty())
        << recorded->lines().join(u'\n').toStdString();
}

TEST_F(SearcherTest, theQueueWidthComesFromTheSettingAndIsAtLeastOne)
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const struct
    {
        std::int64_t setting;
        int width;
    } cases[] = {{2, 2}, {4, 4}, {1, 1}, {0, 1}, {-3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        defaults->setInteger(c.setting, QStringLiteral("multiSearchMaxConcurrent"));
        VLLibrarySearcher::resetSharedQueueForTesting();
        const auto queue = VLLibrarySearcher::sharedQueue();
        EXPECT_EQ(queue->name(), "com.quillfen.VLLibrarySearcher");
        EXPECT_EQ(queue->maxConcurrentOperationCount(), c.width);
        // Read once: a later change waits for the next start.
        defaults->setInteger(c.setting + 5, QStringLiteral("multiSearchMaxConcurrent"));
        EXPECT_EQ(VLLibrarySearcher::sharedQueue()->maxConcurrentOperationCount(), c.width);
    }
    // A setting of 0 still searches.
    defaults->setInteger(0, QStringLiteral("multiSearchMaxConcurrent"));
    VLLibrarySearcher::resetSharedQueueForTesting();
    auto searcher = std::make_shared<VLLibrarySearcher>(makeLibrary(QStringLiteral("Coast")));
    searchAndWait(*searcher, predicate(QStringLiteral("rating == 5")));
    EXPECT_EQ(searcher->badgeString(), "1");
    defaults->removeObjectForKey(QStringLiteral("multiSearchMaxConcurrent"));
}

} // namespace vllibrarysearchertests
