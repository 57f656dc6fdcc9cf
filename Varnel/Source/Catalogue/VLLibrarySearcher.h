#pragma once

// The search of one catalogued library for the search across all libraries:
// the library, the current predicate, and the photos of the library's
// display snapshot that match it. Every change of predicate stops the
// running search and queues a new VLSearchOperation on the one queue that all
// searchers share; when it ends, the photos are made from its identifiers
// here, on the main thread, and the library's row gets a count badge of the
// visible matches. The photo grid shows a searcher as one group.
//
// States:
//   | state             | searchOperation() | orderedPhotos() | searchError() | library badge    |
//   | without predicate | null              | none            | null          | none             |
//   | searching         | the search        | none            | null          | none             |
//   | found             | null              | photos (maybe 0)| null          | visible count    |
//   | failed            | null              | none            | the error     | none             |
//   | stopped           | null              | none            | null          | none             |
// A different predicate goes from any state to searching (through stopped);
// the end of the current search goes to found or failed; null goes to
// without predicate; the searcher's end goes through stopped. A failed search
// is logged to the application log: it must not look like a library without
// matches ("0"). While searching, the library's task slot shows the search
// (its snapshot-loading progress) when the slot was free or held another
// search; any other task keeps the slot and the search runs all the same.
//
// Snapshot access (one lease per started search):
//   1. starting a search begins one content access on the snapshot it
//      searches;
//   2. the access is ended exactly once: by the stop of that search, or by
//      its end when it leaves no photos (cancelled, failed, nothing found);
//   3. found photos keep the access until they are let go (a new search, a
//      null predicate, the searcher's end), so that the snapshot is neither
//      discarded nor has its stack released while the photos are held.
//
// Threads: main thread, except the search's completion, which runs on the
// queue's worker, looks only at its own search and the lease, and hands the
// rest to the main thread. The completion refers to the searcher weakly:
// after the searcher has gone, or its search was replaced, it only ends its
// access.
//
// Observable keys: "orderedPhotos", "visiblePhotos" (follows
// "orderedPhotos"), "searchOperation", "isSearching" (follows
// "searchOperation"), "library", "filterPredicate" is not observable. Held as
// std::shared_ptr (make_shared): the completion needs a weak reference.

#include "Varnel/Source/Model/VLGridViewGroup.h"

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Predicate.h"

#include <QtGui/QIcon>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class OperationQueue;
} // namespace platform

class VLLibrary;
class VLPhoto;
class VLSearchOperation;

class VLLibrarySearcher : public ZRObject, public VLGridViewGroup
{
    PLATFORM_OBJECT(VLLibrarySearcher, ZRObject)

public:
    // Runs on the worker as each search's completion begins; for tests.
    using CompletionHook = std::function<void(VLSearchOperation& search)>;

    // No predicate, no result, the next id.
    explicit VLLibrarySearcher(const std::shared_ptr<VLLibrary>& library);
    // Stops the search in progress and gives its access back.
    ~VLLibrarySearcher() override;

    // The queue of every search, "com.quillfen.VLLibrarySearcher", made on
    // first use (any thread). Its width is "multiSearchMaxConcurrent" as read
    // then; below 1 counts as 1, since a queue of width 0 would run nothing.
    static std::shared_ptr<platform::OperationQueue> sharedQueue();
    // Forgets the queue, so that the next use reads the setting again; for tests.
    static void resetSharedQueueForTesting();
    static CompletionHook setCompletionHookForTesting(CompletionHook hook);

    // ---- searching (main thread)

    platform::PredicatePtr filterPredicate() const { return m_filterPredicate; }
    // The same predicate, or an equal one, changes nothing; anything else
    // stops the search in progress and starts one for the new predicate
    // (null: none, and no result).
    void setFilterPredicate(const platform::PredicatePtr& predicate);
    void startSearch();
    void stopSearch();
    // The main-thread ends of a search: the photos of its identifiers, then
    // the library's slot and badge. collectSearchResults() on another thread
    // raises an internal inconsistency.
    void collectSearchResults();
    void updateStatusAfterSearchCompletion();
    // The search in progress first in the queue (queue priority very high,
    // thread priority 1.0), or back to normal (0, 0.5). Nothing without a
    // search; a later search starts at normal.
    void makeHighPriority();
    void makeNormalPriority();

    // ---- state

    std::shared_ptr<VLLibrary> library() const;
    void setLibrary(const std::shared_ptr<VLLibrary>& library);
    // None: no result (no search, searching, stopped or failed); an empty
    // list: the search found nothing. Main thread.
    std::optional<std::vector<VLPhoto*>> orderedPhotos() const { return m_orderedPhotos; }
    void setOrderedPhotos(const std::optional<std::vector<VLPhoto*>>& photos);
    // The search in progress; any thread.
    std::shared_ptr<VLSearchOperation> searchOperation() const;
    void setSearchOperation(const std::shared_ptr<VLSearchOperation>& search);
    bool isSearching() const { return searchOperation() != nullptr; }
    // Why the last search could not be made; null unless failed.
    platform::ErrorPtr searchError() const { return m_searchError; }
    std::uint64_t idNumber() const { return m_idNumber; }

    // ---- the grid group

    // The found photos whose "visible" is true, in order; empty without result.
    std::vector<VLPhoto*> visiblePhotos() const override;
    QString displayName() const override { return name(); }
    // When the library's display snapshot last read the library.
    std::optional<platform::Date> date() const override;
    // The library's name.
    QString name() const override;
    // idNumber() as an unsigned integer.
    platform::Value id() const override;

    // ---- badge

    // The number of visible photos found ("%ld").
    QString badgeString() const;
    // A count badge of badgeString(), sized as the badge is; null without result.
    QIcon badgeIcon() const;

private:
    struct SearchLease;

    // Ends the lease of the stopped search; the current one is kept.
    void giveBackLease();
    // Does stopSearch()'s work; `notify` is off in the destructor.
    void stopSearchNow(bool notify);

    mutable std::mutex m_mutex;
    std::shared_ptr<VLSearchOperation> m_searchOperation;
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<SearchLease> m_lease;

    platform::PredicatePtr m_filterPredicate;
    std::optional<std::vector<VLPhoto*>> m_orderedPhotos;
    // Whether each found photo is visible, as the search read it; empty when not known.
    std::vector<bool> m_orderedPhotosVisible;
    platform::ErrorPtr m_searchError;
    const std::uint64_t m_idNumber;
};
