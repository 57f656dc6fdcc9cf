#pragma once

// One background search of one library: loads the library's display snapshot
// when it is not loaded, then fetches the identifiers of the photos that
// match the predicate. Made and queued by VLLibrarySearcher, whose shared
// queue runs it.
//
// The worker never makes photos of the display snapshot: the fetch runs in a
// context of its own on the snapshot's store (its own SQLite connection), and
// only identifiers leave the thread; the searcher turns them into photos on
// the main thread.
//
// Steps (performOperationWithError(), on a thread of the queue):
//   1. the cancellation point (waits while paused);
//   2. the snapshot's load through the task framework, without detected-face
//      and place attributes and without image adjustments (a search needs
//      none of them); nothing but the cancellation point when it is loaded;
//   3. the fetch of the "VLPhoto" identifiers matching the predicate, no
//      order, no limit.
// The result is matchingPhotoIDs() (and operationResult(), the same boxed);
// any failure leaves both empty and gives the error.
//
// Never takes the operation lock, so searches run beside every other task.
// Held as std::shared_ptr (makeWithLibraryPredicate()).

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Predicate.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class EntityDescription;
class PersistentStoreCoordinator;
} // namespace platform

class VLArchive;
class VLLibrary;

class VLSearchOperation : public VLOperation
{
    PLATFORM_OBJECT(VLSearchOperation, VLOperation)

public:
    // Called on the worker as each search begins its work; for tests that
    // hold searches in the queue's threads.
    using RunHook = std::function<void(VLSearchOperation& search)>;

    VLSearchOperation();
    ~VLSearchOperation() override;

    // A search of the library's display snapshot as it is now (main thread:
    // the library's snapshot slot belongs to it). The operation lock is off.
    static std::shared_ptr<VLSearchOperation> makeWithLibraryPredicate(const std::shared_ptr<VLLibrary>& library,
                                                                       const platform::PredicatePtr& predicate);

    std::shared_ptr<VLLibrary> targetLibrary() const;
    void setTargetLibrary(const std::shared_ptr<VLLibrary>& library);
    platform::PredicatePtr filterPredicate() const;
    void setFilterPredicate(const platform::PredicatePtr& predicate);
    // The snapshot searched: the library's display snapshot when the search was made.
    std::shared_ptr<VLArchive> targetArchive() const;
    void setTargetArchive(const std::shared_ptr<VLArchive>& archive);

    // The matching photos' identifiers in fetch order, and whether each is
    // visible (its "visible" attribute), so that counting them never reads the
    // photos again on the main thread; empty until the search has succeeded.
    // Any thread once the search has finished.
    std::vector<platform::ManagedObjectID> matchingPhotoIDs() const;
    std::vector<bool> matchingPhotosVisible() const;

    // The search's fetch, in a context of its own on the coordinator: the
    // identifiers of the "VLPhoto" objects matching the predicate, and their
    // visibility. None and *error when the store fails.
    static std::optional<std::vector<platform::ManagedObjectID>> fetchMatchingPhotos(
        const std::shared_ptr<platform::PersistentStoreCoordinator>& coordinator,
        const platform::EntityDescription& photoEntity, const platform::PredicatePtr& predicate,
        std::vector<bool>* visible, platform::ErrorPtr* error);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // Replaces the hook (null: none); answers the one replaced.
    static RunHook setRunHookForTesting(RunHook hook);

private:
    mutable std::mutex m_fieldsMutex;
    std::shared_ptr<VLLibrary> m_targetLibrary;
    platform::PredicatePtr m_filterPredicate;
    std::shared_ptr<VLArchive> m_targetArchive;
    std::vector<platform::ManagedObjectID> m_matchingPhotoIDs;
    std::vector<bool> m_matchingPhotosVisible;
};
