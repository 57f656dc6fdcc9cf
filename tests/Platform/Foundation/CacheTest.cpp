#include "Platform/Foundation/Cache.h"

#include "Platform/Foundation/DiscardableContent.h"
#include "Platform/Foundation/MemoryPressure.h"
#include "Platform/Foundation/Object.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using platform::Cache;
using platform::ContentAccess;
using platform::MemoryPressure;

namespace cachetest {

// A plain cached object; runs `onDestroy` when it goes.
class Item : public platform::Object
{
public:
    explicit Item(QString name = {}, std::size_t cost = 0) : name(std::move(name)), cost(cost) {}
    ~Item() override
    {
        if (onDestroy)
            onDestroy();
    }
    const QString name;
    const std::size_t cost;
    std::function<void()> onDestroy;
    std::atomic<int> evictions{0};   // times the cache's handler was told
};

// Discardable content that is discarded at once, or later when `deferred`
// (as a snapshot does on the main thread).
class Content : public Item, public platform::DiscardableContent
{
public:
    explicit Content(QString name = {}, std::size_t cost = 0, bool deferred = false)
        : Item(std::move(name), cost), m_deferred(deferred)
    {
    }

    bool beginContentAccess() override
    {
        std::lock_guard lock(m_mutex);
        ++m_accesses;
        return true;
    }
    void endContentAccess() override
    {
        std::lock_guard lock(m_mutex);
        if (m_accesses > 0)
            --m_accesses;
    }
    void discardContentIfPossible() override
    {
        std::lock_guard lock(m_mutex);
        ++discardCalls;
        if (m_accesses == 0 && !m_discarded) {
            if (m_deferred)
                m_discardPending = true;
            else
                m_discarded = true;
        }
    }
    bool isContentDiscarded() const override
    {
        std::lock_guard lock(m_mutex);
        return m_discarded;
    }
    // The deferred discard runs.
    void completeDiscard()
    {
        std::lock_guard lock(m_mutex);
        if (m_discardPending)
            m_discarded = true;
    }

    std::atomic<int> discardCalls{0};

private:
    mutable std::mutex m_mutex;
    const bool m_deferred;
    int m_accesses = 0;
    bool m_discarded = false;
    bool m_discardPending = false;
};

// Records what the cache evicted, in order.
struct EvictionLog
{
    std::mutex mutex;
    QStringList names;

    void attach(Cache& cache)
    {
        cache.setEvictionHandler([this](const std::shared_ptr<platform::Object>& object) {
            auto* item = dynamic_cast<Item*>(object.get());
            ASSERT_NE(item, nullptr);
            ++item->evictions;
            std::lock_guard lock(mutex);
            names << item->name;
        });
    }
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(names, {});
    }
};

QStringList keysIn(Cache& cache, const QStringList& candidates)
{
    QStringList present;
    for (const QString& key : candidates)
        if (cache.objectForKey(key))
            present << key;
    return present;
}

// Runs `body` on a thread of its own and fails (rather than hangs) when it
// does not end: a deadlock in the cache.
void runWithDeadlockGuard(const std::function<void()>& body)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(threadtest::Guard) != std::future_status::ready) {
        ADD_FAILURE() << "deadlock";
        std::abort();
    }
    done.get();
}

} // namespace cachetest

using cachetest::Content;
using cachetest::Item;

TEST(CacheTest, EvictsLeastRecentlyUsedDownToItsLimits)
{
    // Ops: "+k c" stores a new item k at cost c, "?k" looks k up,
    // "$n" sets the total cost limit, "#n" the count limit.
    const struct Row {
        const char* what;
        std::size_t costLimit;
        std::size_t countLimit;
        QStringList ops;
        QStringList evicted;   // in order
        QStringList left;      // of a, b, c, d
        std::size_t totalCost;
    } rows[] = {
        {"cost limit: the least recently added goes", 2, 0, {"+a 1", "+b 1", "+c 1"}, {"a"}, {"b", "c"}, 2},
        {"a look-up counts as use", 2, 0, {"+a 1", "+b 1", "?a", "+c 1"}, {"b"}, {"a", "c"}, 2},
        {"storing again counts as use", 2, 0, {"+a 1", "+b 1", "+a 1", "+c 1"}, {"b"}, {"a", "c"}, 2},
        {"0 means no cost limit", 0, 0, {"+a 5", "+b 5", "+c 5"}, {}, {"a", "b", "c"}, 15},
        {"several go for one costly entry", 4, 0, {"+a 1", "+b 1", "+c 2", "+d 3"}, {"a", "b", "c"}, {"d"}, 3},
        {"a higher cost for an entry evicts others", 3, 0, {"+a 1", "+b 1", "+a 3"}, {"b"}, {"a"}, 3},
        {"a lower cost for an entry makes room", 3, 0, {"+a 2", "+a 1", "+b 2"}, {}, {"a", "b"}, 3},
        {"too costly on its own: it goes, the rest stay", 2, 0, {"+a 1", "+b 1", "+c 5"}, {"c"}, {"a", "b"}, 2},
        {"count limit", 0, 2, {"+a 9", "+b 9", "+c 9"}, {"a"}, {"b", "c"}, 18},
        {"0 means no count limit", 0, 0, {"+a 0", "+b 0", "+c 0", "+d 0"}, {}, {"a", "b", "c", "d"}, 0},
        {"the stricter of both limits holds", 10, 2, {"+a 1", "+b 1", "+c 1"}, {"a"}, {"b", "c"}, 2},
        {"lowering the cost limit evicts at once", 0, 0, {"+a 1", "+b 1", "+c 1", "?a", "$1"}, {"b", "c"}, {"a"}, 1},
        {"lowering the count limit evicts at once", 0, 0, {"+a 1", "+b 1", "+c 1", "#2"}, {"a"}, {"b", "c"}, 2},
        {"raising a limit brings nothing back", 1, 0, {"+a 1", "+b 1", "$5"}, {"a"}, {"b"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Cache cache;
        cache.setTotalCostLimit(row.costLimit);
        cache.setCountLimit(row.countLimit);
        cachetest::EvictionLog log;
        log.attach(cache);
        for (const QString& op : row.ops) {
            const QString key = op.mid(1, 1);
            if (op.startsWith(u'+')) {
                const auto cost = op.mid(3).toULongLong();
                cache.setObject(std::make_shared<Item>(key, cost), key, cost);
            } else if (op.startsWith(u'?')) {
                cache.objectForKey(key);
            } else if (op.startsWith(u'$')) {
                cache.setTotalCostLimit(op.mid(1).toULongLong());
            } else {
                cache.setCountLimit(op.mid(1).toULongLong());
            }
        }
        EXPECT_EQ(log.take(), row.evicted);
        EXPECT_EQ(cachetest::keysIn(cache, {"a", "b", "c", "d"}), row.left);
        EXPECT_EQ(cache.totalCost(), row.totalCost);
        EXPECT_EQ(cache.count(), static_cast<std::size_t>(row.left.size()));
    }
}

TEST(CacheTest, DiscardsEvictedContentButNotRemovedOrReplacedContent)
{
    Cache cache;
    cache.setTotalCostLimit(1);
    cachetest::EvictionLog log;
    log.attach(cache);
    auto a = std::make_shared<Content>("a", 1);
    auto b = std::make_shared<Content>("b", 1);

    cache.setObject(a, "a", 1);
    cache.setObject(b, "b", 1);   // evicts a
    EXPECT_TRUE(a->isContentDiscarded());
    EXPECT_FALSE(b->isContentDiscarded());
    EXPECT_EQ(log.take(), QStringList{"a"});

    // The catalogue stores a snapshot again under its key whenever it loads:
    // that must not throw away what was just loaded.
    cache.setObject(b, "b", 1);
    cache.setObject(std::make_shared<Item>("plain", 1), "b", 1);
    EXPECT_EQ(b->discardCalls.load(), 0);

    cache.setObject(b, "b", 1);
    cache.removeObjectForKey("b");
    auto c = std::make_shared<Content>("c", 1);
    cache.setObject(c, "c", 1);
    cache.removeAllObjects();
    EXPECT_EQ(b->discardCalls.load(), 0);
    EXPECT_EQ(c->discardCalls.load(), 0);
    EXPECT_EQ(log.take(), QStringList{}) << "removal and replacement are not evictions";
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);

    // Without the option the cache leaves content alone.
    cache.setEvictsObjectsWithDiscardedContent(false);
    auto d = std::make_shared<Content>("d", 1);
    cache.setObject(d, "d", 1);
    cache.setObject(b, "b", 1);
    EXPECT_EQ(log.take(), QStringList{"d"});
    EXPECT_EQ(d->discardCalls.load(), 0);
}

TEST(CacheTest, EvictedObjectInUseKeepsItsContent)
{
    Cache cache;
    cache.setCountLimit(1);
    auto a = std::make_shared<Content>("a");
    {
        ContentAccess access(*a);
        ASSERT_TRUE(access);
        cache.setObject(a, "a");
        cache.setObject(std::make_shared<Item>("b"), "b");
        EXPECT_EQ(a->discardCalls.load(), 1);
        EXPECT_FALSE(a->isContentDiscarded());
    }
    // The access has ended, but the cache has let go: nothing discards it now.
    EXPECT_FALSE(a->isContentDiscarded());
    EXPECT_EQ(cache.objectForKey("a"), nullptr);
}

TEST(CacheTest, EntryWhoseContentWasDiscardedLeavesTheCache)
{
    for (const bool evicts : {true, false}) {
        SCOPED_TRACE(evicts ? "evicts discarded content" : "keeps discarded content");
        Cache cache;
        cache.setEvictsObjectsWithDiscardedContent(evicts);
        cachetest::EvictionLog log;
        log.attach(cache);
        auto a = std::make_shared<Content>("a", 1);
        cache.setObject(a, "a", 1);
        a->discardContentIfPossible();   // someone else discards it

        EXPECT_EQ(cache.objectForKey("a") != nullptr, !evicts);
        EXPECT_EQ(cache.count(), evicts ? 0u : 1u);
        EXPECT_EQ(cache.totalCost(), evicts ? 0u : 1u);
        EXPECT_EQ(log.take(), evicts ? QStringList{"a"} : QStringList{});
    }
}

TEST(CacheTest, MemoryPressureEvictsEverythingWhoseContentIsNotInUse)
{
    Cache first;
    Cache second;
    cachetest::EvictionLog log;
    log.attach(first);
    auto plain = std::make_shared<Item>("plain", 1);
    auto idle = std::make_shared<Content>("idle", 1);
    auto busy = std::make_shared<Content>("busy", 1);
    auto later = std::make_shared<Content>("later", 1, true);
    auto other = std::make_shared<Item>("other", 1);
    for (const auto& object : std::vector<std::shared_ptr<Item>>{plain, idle, busy, later})
        first.setObject(object, object->name, 1);
    second.setObject(other, "other", 1);
    ContentAccess access(*busy);

    MemoryPressure::simulatePressure();

    EXPECT_EQ(log.take(), (QStringList{"plain", "idle"}));
    EXPECT_TRUE(idle->isContentDiscarded());
    EXPECT_FALSE(busy->isContentDiscarded()) << "its content is in use";
    EXPECT_EQ(busy->discardCalls.load(), 1);
    EXPECT_EQ(cachetest::keysIn(first, {"plain", "idle", "busy", "later"}), (QStringList{"busy", "later"}));
    EXPECT_EQ(first.totalCost(), 2u);
    EXPECT_EQ(second.count(), 0u) << "every cache hears the pressure";

    // The deferred discard completes: the cache sees it at the next look-up.
    later->completeDiscard();
    EXPECT_EQ(first.objectForKey("later"), nullptr);
    EXPECT_EQ(log.take(), QStringList{"later"});

    // Without the option, discardable objects are plain objects to the cache.
    first.setEvictsObjectsWithDiscardedContent(false);
    MemoryPressure::simulatePressure();
    EXPECT_EQ(log.take(), QStringList{"busy"});
    EXPECT_EQ(busy->discardCalls.load(), 1);
    EXPECT_EQ(first.count(), 0u);
}

TEST(CacheTest, CallsOutWithoutItsLockHeld)
{
    // Each call-out uses the cache again; were the lock held, the thread
    // would wait for itself.
    cachetest::runWithDeadlockGuard([] {
        auto cache = std::make_shared<Cache>();
        cache->setCountLimit(2);
        int handlerRuns = 0;
        cache->setEvictionHandler([&](const std::shared_ptr<platform::Object>& object) {
            ++handlerRuns;
            EXPECT_EQ(cache->objectForKey(static_cast<Item*>(object.get())->name), nullptr)
                << "the entry has left before the handler is told";
            cache->setObject(std::make_shared<Item>("fromHandler"), "fromHandler");
            cache->count();
        });

        auto destroyedWhileUsingCache = [&](const QString& name) {
            auto item = std::make_shared<Item>(name);
            item->onDestroy = [&] { cache->totalCost(); };
            return item;
        };
        cache->setObject(destroyedWhileUsingCache("a"), "a");
        cache->setObject(destroyedWhileUsingCache("b"), "b");
        cache->setObject(destroyedWhileUsingCache("c"), "c");   // evicts a; the handler adds one more
        EXPECT_GE(handlerRuns, 1);

        cache->setObject(destroyedWhileUsingCache("c2"), "c");   // replaces (and destroys) c
        cache->removeObjectForKey("c");
        cache->setObject(destroyedWhileUsingCache("d"), "d");
        cache->removeAllObjects();

        // A discard that reaches into the cache, under pressure and on eviction.
        class Reaching : public Content
        {
        public:
            explicit Reaching(Cache& cache) : m_cache(cache) {}
            void discardContentIfPossible() override
            {
                m_cache.objectForKey("x");
                Content::discardContentIfPossible();
            }
            bool isContentDiscarded() const override
            {
                m_cache.count();
                return Content::isContentDiscarded();
            }

        private:
            Cache& m_cache;
        };
        cache->setEvictionHandler({});
        cache->setObject(std::make_shared<Reaching>(*cache), "x");
        MemoryPressure::simulatePressure();
        cache->setObject(std::make_shared<Reaching>(*cache), "x");
        cache->setObject(std::make_shared<Item>("y"), "y");
        cache->setObject(std::make_shared<Item>("z"), "z");   // evicts x
        EXPECT_EQ(cache->count(), 2u);
    });
}

TEST(CacheTest, StaysConsistentUnderUseFromSeveralThreads)
{
    Cache cache;
    cache.setTotalCostLimit(12);
    cache.setCountLimit(6);
    std::atomic<int> handlerRuns{0};
    cache.setEvictionHandler([&](const std::shared_ptr<platform::Object>& object) {
        ++static_cast<Item*>(object.get())->evictions;
        ++handlerRuns;
    });

    constexpr int Threads = 4;
    constexpr int Rounds = 3000;
    const QStringList keys = [] {
        QStringList k;
        for (int i = 0; i < 16; ++i)
            k << QStringLiteral("k%1").arg(i);
        return k;
    }();
    std::mutex madeMutex;
    std::vector<std::shared_ptr<Item>> made;
    std::vector<std::jthread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::shared_ptr<Item>> mine;
            for (int i = 0; i < Rounds; ++i) {
                const QString& key = keys[static_cast<int>(random() % keys.size())];
                switch (random() % 8) {
                case 0: cache.removeObjectForKey(key); break;
                case 1:
                    if (t == 0)
                        MemoryPressure::simulatePressure();
                    break;
                case 2:
                case 3: cache.objectForKey(key); break;
                default: {
                    const std::size_t cost = 1 + random() % 3;
                    std::shared_ptr<Item> item = (random() % 2) ? std::make_shared<Content>(key, cost)
                                                                : std::make_shared<Item>(key, cost);
                    mine.push_back(item);
                    cache.setObject(item, key, cost);
                }
                }
            }
            std::lock_guard lock(madeMutex);
            made.insert(made.end(), mine.begin(), mine.end());
        });
    }
    threads.clear();

    std::size_t cost = 0;
    std::size_t count = 0;
    for (const QString& key : keys) {
        if (const auto object = std::static_pointer_cast<Item>(cache.objectForKey(key))) {
            EXPECT_EQ(object->name, key);
            EXPECT_EQ(object->evictions.load(), 0) << "an object in the cache was reported evicted";
            cost += object->cost;
            ++count;
        }
    }
    EXPECT_EQ(cache.totalCost(), cost);
    EXPECT_EQ(cache.count(), count);
    EXPECT_LE(cost, 12u);
    EXPECT_LE(count, 6u);
    int evictions = 0;
    for (const auto& item : made) {
        EXPECT_LE(item->evictions.load(), 1) << "evicted twice";
        evictions += item->evictions.load();
    }
    EXPECT_EQ(evictions, handlerRuns.load());
    EXPECT_GT(handlerRuns.load(), 0);
}

// Keeping objects in use: eviction to the limits passes over content under
// access, takes the next least recently used entry instead, and comes back
// for the passed-over one once its access has ended.
TEST(CacheTest, KeepingObjectsInUsePassesOverContentUnderAccess)
{
    struct Row
    {
        const char* name;
        bool countLimit;   // else a cost limit
    };
    for (const Row row : {Row{"count limit", true}, Row{"cost limit", false}}) {
        SCOPED_TRACE(row.name);
        Cache cache;
        cachetest::EvictionLog log;
        log.attach(cache);
        cache.setKeepsObjectsInUse(true);
        EXPECT_TRUE(cache.keepsObjectsInUse());
        if (row.countLimit)
            cache.setCountLimit(3);
        else
            cache.setTotalCostLimit(30);
        std::vector<std::shared_ptr<Content>> items;
        for (const char* name : {"a", "b", "c"}) {
            items.push_back(std::make_shared<Content>(name, 10));
            cache.setObject(items.back(), name, 10);
        }
        ContentAccess holdA(*items[0]);
        cache.setObject(std::make_shared<Content>("d", 10), "d", 10);
        EXPECT_EQ(log.take(), QStringList{"b"});
        EXPECT_FALSE(items[0]->isContentDiscarded());
        EXPECT_TRUE(items[1]->isContentDiscarded());
        EXPECT_EQ(cachetest::keysIn(cache, {"a", "b", "c", "d"}), (QStringList{"a", "c", "d"}));

        // Everything in use: the cache stays above its limits rather than throw out what is shown.
        ContentAccess holdC(*items[2]);
        auto d = std::dynamic_pointer_cast<Content>(cache.objectForKey("d"));
        ContentAccess holdD(*d);
        auto e = std::make_shared<Content>("e", 10);
        ContentAccess holdE(*e);
        cache.setObject(e, "e", 10);
        EXPECT_TRUE(log.take().isEmpty());
        EXPECT_EQ(cache.count(), 4u);

        // Once an access ends, the next eviction takes it.
        holdA.reset();
        cache.setObject(std::make_shared<Item>("f", 10), "f", 10);
        EXPECT_EQ(log.take(), (QStringList{"a", "f"}));
    }
}

TEST(CacheTest, KeepingObjectsInUseKeepsAnOversizedObjectOnlyWhileInUse)
{
    Cache cache;
    cache.setKeepsObjectsInUse(true);
    cache.setTotalCostLimit(10);
    cache.setObject(std::make_shared<Content>("small", 5), "small", 5);
    auto big = std::make_shared<Content>("big", 50);
    {
        ContentAccess hold(*big);
        cache.setObject(big, "big", 50);
        EXPECT_EQ(cachetest::keysIn(cache, {"small", "big"}), (QStringList{"small", "big"}));
    }
    auto bigger = std::make_shared<Content>("bigger", 60);
    cache.setObject(bigger, "bigger", 60);
    EXPECT_TRUE(bigger->isContentDiscarded());
    EXPECT_EQ(cache.objectForKey("bigger"), nullptr);
}
