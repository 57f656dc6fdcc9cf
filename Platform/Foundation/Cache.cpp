#include "Platform/Foundation/Cache.h"

#include "Platform/Foundation/DiscardableContent.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MemoryPressure.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QHash>

#include <list>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform {

namespace cache {

struct Entry
{
    QString key;
    std::shared_ptr<Object> object;
    DiscardableContent* discardable = nullptr;   // inside object, when it adopts the protocol
    std::size_t cost = 0;
};

// Entries taken out of the cache under its lock, told about and let go of
// once the lock is released.
struct Evictions
{
    std::vector<Entry> entries;
    std::shared_ptr<const Cache::EvictionHandler> handler;
    bool discard = false;

    void run()
    {
        for (const Entry& entry : entries) {
            if (handler && *handler)
                invokeCatchingExceptions([&] { (*handler)(entry.object); }, QStringLiteral("cache eviction handler"));
            if (discard && entry.discardable)
                invokeCatchingExceptions([&] { entry.discardable->discardContentIfPossible(); },
                                         QStringLiteral("discarding an evicted object's content"));
        }
        entries.clear();   // the objects' destructors, too, run without the lock
    }
};

} // namespace cache

class Cache::Private
{
public:
    using EntryList = std::list<cache::Entry>;

    mutable std::mutex mutex;
    EntryList entries;   // least recently used first
    QHash<QString, EntryList::iterator> index;
    std::size_t totalCost = 0;
    std::size_t totalCostLimit = 0;
    std::size_t countLimit = 0;
    bool evictsDiscarded = true;
    bool keepsInUse = false;
    std::shared_ptr<const EvictionHandler> handler;
    MemoryPressure::Subscription pressure;

    cache::Entry takeLocked(EntryList::iterator it)
    {
        cache::Entry entry = std::move(*it);
        index.remove(entry.key);
        entries.erase(it);
        totalCost -= entry.cost;
        return entry;
    }

    cache::Evictions beginEvictionsLocked() const { return cache::Evictions{{}, handler, evictsDiscarded}; }

    bool aboveLimitsLocked() const
    {
        return (totalCostLimit != 0 && totalCost > totalCostLimit) || (countLimit != 0 && entries.size() > countLimit);
    }

    void takeBeyondLimitsLocked(cache::Evictions& evictions)
    {
        // Objects in use are sorted out without the lock (evictKeepingInUse).
        if (keepsInUse && evictsDiscarded)
            return;
        while (!entries.empty() && aboveLimitsLocked())
            evictions.entries.push_back(takeLocked(entries.begin()));
    }

    // Evicts down to the limits, least recently used first, passing over
    // discardable objects that keep their content when asked to discard it.
    void evictKeepingInUse()
    {
        std::unordered_set<const Object*> inUse;
        for (;;) {
            cache::Entry candidate;
            cache::Evictions evictions;
            {
                std::lock_guard lock(mutex);
                if (!keepsInUse || !evictsDiscarded || !aboveLimitsLocked())
                    return;
                auto it = entries.begin();
                while (it != entries.end() && inUse.count(it->object.get()) != 0)
                    ++it;
                if (it == entries.end())
                    return;
                if (it->discardable) {
                    candidate = *it;
                } else {
                    evictions = beginEvictionsLocked();
                    evictions.entries.push_back(takeLocked(it));
                }
            }
            if (!candidate.object) {
                evictions.run();
                continue;
            }
            if (!evictIfDiscarded(candidate))
                inUse.insert(candidate.object.get());
        }
    }

    // Asks the entry's object to discard its content and evicts it when it
    // did; false when the content is in use.
    bool evictIfDiscarded(const cache::Entry& entry)
    {
        bool discarded = false;
        invokeCatchingExceptions(
            [&] {
                entry.discardable->discardContentIfPossible();
                discarded = entry.discardable->isContentDiscarded();
            },
            QStringLiteral("discarding a cached object's content to keep within the limits"));
        if (discarded)
            evictDiscarded(entry.key, entry.object);
        return discarded;
    }

    void setLimit(std::size_t Private::*which, std::size_t limit)
    {
        cache::Evictions evictions;
        {
            std::lock_guard lock(mutex);
            this->*which = limit;
            evictions = beginEvictionsLocked();
            takeBeyondLimitsLocked(evictions);
        }
        evictions.run();
        evictKeepingInUse();
    }

    // Evicts the entry under `key` when it still holds `object` (its content was
    // found discarded without the lock held).
    void evictDiscarded(const QString& key, const std::shared_ptr<Object>& object)
    {
        cache::Evictions evictions;
        {
            std::lock_guard lock(mutex);
            const auto found = index.constFind(key);
            if (found == index.cend() || found.value()->object != object)
                return;
            evictions = beginEvictionsLocked();
            evictions.discard = false;   // already gone
            evictions.entries.push_back(takeLocked(found.value()));
        }
        evictions.run();
    }

    void handlePressure()
    {
        cache::Evictions plain;
        std::vector<cache::Entry> discardable;
        {
            std::lock_guard lock(mutex);
            plain = beginEvictionsLocked();
            plain.discard = false;
            for (auto it = entries.begin(); it != entries.end();) {
                if (evictsDiscarded && it->discardable)
                    discardable.push_back(*it++);
                else
                    plain.entries.push_back(takeLocked(it++));
            }
        }
        plain.run();
        // Only the object knows whether its content is in use: ask it to
        // discard, and let the entry go when it did.
        for (const cache::Entry& entry : discardable) {
            bool discarded = false;
            invokeCatchingExceptions(
                [&] {
                    entry.discardable->discardContentIfPossible();
                    discarded = entry.discardable->isContentDiscarded();
                },
                QStringLiteral("discarding a cached object's content under memory pressure"));
            if (discarded)
                evictDiscarded(entry.key, entry.object);
        }
    }
};

Cache::Cache() : d(std::make_shared<Private>())
{
    d->pressure = MemoryPressure::subscribe([weak = std::weak_ptr<Private>(d)] {
        if (const auto self = weak.lock())
            self->handlePressure();
    });
}

Cache::~Cache()
{
    d->pressure.reset();
}

std::shared_ptr<Object> Cache::objectForKey(const QString& key)
{
    std::shared_ptr<Object> object;
    DiscardableContent* discardable = nullptr;
    {
        std::lock_guard lock(d->mutex);
        const auto found = d->index.constFind(key);
        if (found == d->index.cend())
            return {};
        d->entries.splice(d->entries.end(), d->entries, found.value());
        object = found.value()->object;
        if (d->evictsDiscarded)
            discardable = found.value()->discardable;
    }
    if (discardable && discardable->isContentDiscarded()) {
        d->evictDiscarded(key, object);
        return {};
    }
    return object;
}

void Cache::setObject(std::shared_ptr<Object> object, const QString& key, std::size_t cost)
{
    PLATFORM_ASSERT(object != nullptr);
    auto* const discardable = dynamic_cast<DiscardableContent*>(object.get());
    std::shared_ptr<Object> replaced;
    cache::Evictions evictions;
    cache::Entry oversized;   // in use-keeping mode: too costly on its own, tried first
    {
        std::lock_guard lock(d->mutex);
        auto found = d->index.find(key);
        if (found != d->index.end()) {
            auto it = found.value();
            replaced = std::exchange(it->object, std::move(object));
            d->totalCost -= it->cost;
            it->cost = cost;
            it->discardable = discardable;
            d->entries.splice(d->entries.end(), d->entries, it);
        } else {
            d->entries.push_back(cache::Entry{key, std::move(object), discardable, cost});
            d->index.insert(key, std::prev(d->entries.end()));
        }
        d->totalCost += cost;
        evictions = d->beginEvictionsLocked();
        // Too costly on its own: it goes, and the others stay.
        if (d->totalCostLimit != 0 && cost > d->totalCostLimit) {
            if (d->keepsInUse && d->evictsDiscarded && discardable)
                oversized = d->entries.back();
            else
                evictions.entries.push_back(d->takeLocked(std::prev(d->entries.end())));
        }
        d->takeBeyondLimitsLocked(evictions);
    }
    evictions.run();
    // Too costly and in use: it stays, and so do the others.
    if (oversized.object && !d->evictIfDiscarded(oversized))
        return;
    d->evictKeepingInUse();
}

void Cache::removeObjectForKey(const QString& key)
{
    cache::Entry removed;
    std::lock_guard lock(d->mutex);
    const auto found = d->index.constFind(key);
    if (found != d->index.cend())
        removed = d->takeLocked(found.value());
    // `removed` outlives the lock: its object's destructor runs without it.
}

void Cache::removeAllObjects()
{
    Private::EntryList removed;
    std::lock_guard lock(d->mutex);
    removed.swap(d->entries);
    d->index.clear();
    d->totalCost = 0;
}

std::size_t Cache::totalCostLimit() const
{
    std::lock_guard lock(d->mutex);
    return d->totalCostLimit;
}

void Cache::setTotalCostLimit(std::size_t limit)
{
    d->setLimit(&Private::totalCostLimit, limit);
}

std::size_t Cache::countLimit() const
{
    std::lock_guard lock(d->mutex);
    return d->countLimit;
}

void Cache::setCountLimit(std::size_t limit)
{
    d->setLimit(&Private::countLimit, limit);
}

bool Cache::keepsObjectsInUse() const
{
    std::lock_guard lock(d->mutex);
    return d->keepsInUse;
}

void Cache::setKeepsObjectsInUse(bool keeps)
{
    {
        std::lock_guard lock(d->mutex);
        d->keepsInUse = keeps;
    }
    if (!keeps) {
        // Back to plain limits: whatever is above them goes now.
        d->setLimit(&Private::totalCostLimit, totalCostLimit());
    }
}

bool Cache::evictsObjectsWithDiscardedContent() const
{
    std::lock_guard lock(d->mutex);
    return d->evictsDiscarded;
}

void Cache::setEvictsObjectsWithDiscardedContent(bool evicts)
{
    std::lock_guard lock(d->mutex);
    d->evictsDiscarded = evicts;
}

void Cache::setEvictionHandler(EvictionHandler handler)
{
    auto replacement = handler ? std::make_shared<const EvictionHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(d->mutex);
    d->handler.swap(replacement);
    // `replacement` now holds the old handler, released after the lock.
}

std::size_t Cache::count() const
{
    std::lock_guard lock(d->mutex);
    return d->entries.size();
}

std::size_t Cache::totalCost() const
{
    std::lock_guard lock(d->mutex);
    return d->totalCost;
}

} // namespace platform
