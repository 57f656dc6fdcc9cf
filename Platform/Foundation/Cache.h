#pragma once

// A thread-safe cache of shared objects by string key, with a total cost limit,
// a count limit and a memory-pressure hook. The catalogue keeps its loaded
// display snapshots here, keyed by library GUID at cost 1.
//
// Limits: after every call the total cost stays within totalCostLimit() and
// the number of entries within countLimit(); 0 means no limit. Eviction takes
// the least recently used entry first: setObject() and objectForKey() both
// count as use. What was last looked at (the library on screen) is what the
// user comes back to; insertion order would throw it out just because it was
// loaded early. An object that costs more than the limit on its own is
// evicted at once, and the other entries stay.
//
// Evicting lets go of the cache's reference. When evictsObjectsWithDiscardedContent()
// is on (the default), objects that adopt DiscardableContent are also told to
// discardContentIfPossible() when evicted, and an entry whose content has been
// discarded leaves the cache: objectForKey() answers null for it.
// Explicit removal (removeObjectForKey, removeAllObjects), replacing an entry
// under its key, and destroying the cache are not evictions: they neither
// discard nor tell the eviction handler. (Replacing an archive with itself
// must not throw its content away.)
//
// Memory pressure (MemoryPressure) evicts every entry that can go: objects
// without discardable content, and discardable objects whose content is
// discarded once asked to, so an object whose content is in use (an access
// held) keeps both its content and its entry. A discard that completes later
// leaves the entry until the cache next sees the content gone.
//
// Objects in use: with keepsObjectsInUse() on (off by default), eviction to
// the limits treats discardable objects as memory pressure does: each, least
// recently used first, is asked to discard its content and leaves only when it
// did, so an entry whose content is under access keeps its place and the next
// one goes. The cache may then stay above its limits until those accesses end
// and it next evicts. (A thumbnail on screen must not be thrown out for the
// one scrolled into view.)
//
// The eviction handler is told about each evicted object after its entry has
// left the cache, while the cache still holds the object, and, on limit
// evictions, before its content is discarded.
//
// Any thread. The cache calls out (eviction handler, discard, the destructor of
// an object it lets go of) only without its lock held, so all of them may use
// the cache again. Destroying the cache waits for a memory-pressure pass under
// way on another thread.

#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class Object;

class Cache final
{
public:
    using EvictionHandler = std::function<void(const std::shared_ptr<Object>& object)>;

    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Null when there is no entry (or its content has been discarded).
    std::shared_ptr<Object> objectForKey(const QString& key);
    // Stores `object` (not null) under `key`, replacing the entry there, then
    // evicts down to the limits.
    void setObject(std::shared_ptr<Object> object, const QString& key, std::size_t cost = 0);
    void removeObjectForKey(const QString& key);
    void removeAllObjects();

    std::size_t totalCostLimit() const;
    // Evicts at once when the cache is above the new limit.
    void setTotalCostLimit(std::size_t limit);
    std::size_t countLimit() const;
    void setCountLimit(std::size_t limit);

    bool keepsObjectsInUse() const;
    void setKeepsObjectsInUse(bool keeps);

    bool evictsObjectsWithDiscardedContent() const;
    void setEvictsObjectsWithDiscardedContent(bool evicts);

    // Told about each evicted object (see above); an empty handler for none.
    void setEvictionHandler(EvictionHandler handler);

    std::size_t count() const;
    std::size_t totalCost() const;

private:
    class Private;
    std::shared_ptr<Private> d;   // shared with the memory-pressure handler while it runs
};

} // namespace platform
