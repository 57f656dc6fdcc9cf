#pragma once

// One library's contents as an object graph in an SQLite-backed store: a
// snapshot. Browsing, searching, transfers, merges, duplicate analysis and
// comparisons read snapshots instead of the library's own files. The
// snapshot does not read libraries itself: a reader (VLArchiveLoadOperation)
// fills a store, and the snapshot adopts the reader's stack.
//
// Kinds (archiveType()): 0 display snapshot of a catalogued library, store
// "Library Data/<library name>.varndb", kept between runs and published to
// the library as its sqlStoreURL; 1 transfer or preview snapshot and 2
// import scan, store "Preview Cache/<UUID>.varndb", deleted with the
// snapshot. Names are made unique in their folder under one process-wide lock.
//
// Load cycle (invariants kept by the loading lock, which is never held while
// a reader runs or while waiting for another thread):
//   1. At most one load is claimed at a time. A request while one is claimed
//      is dropped (and logged) unless forced; a forced request cancels the
//      running load and runs once it has been finished, the last forced
//      request replacing earlier ones.
//   2. A claimed load is published as currentLoadOperation() (isLoading())
//      on the main thread for snapshots with alwaysCreateContextOnMainThread()
//      (display snapshots), else on the requesting thread; the claim itself
//      is taken at once, so a request on the main thread never waits for a
//      worker and a worker never holds the lock while it waits for the main
//      thread.
//   3. A load is finished on the main thread for display snapshots and for
//      every background load, else on the requesting thread: a cancelled
//      reader changes nothing; a reader with new data hands over its stack
//      (or, in load mode 1, its save notification) and observers of
//      "isLoaded" are told, even when it was set already; a reader without new
//      data leaves the stack, records its error and clears isLoaded(). Then
//      the claim ends and a pending forced request starts.
//   4. A stack that is replaced (by a finished load, a discard or
//      resetManagedObjectContext()) is released only after observers of
//      isLoaded() were told, on the main thread at the end of the main-loop
//      pass, and not while any content access is held.
//
// Objects of the snapshot belong to its context: a pointer stays valid until
// the stack is released (4). Code that keeps snapshot objects beyond the
// current main-loop pass holds a content access (beginContentAccess() or a
// platform::ContentAccess): while one is held the content is not discarded
// and no replaced stack is released.
//
// A pane that shows the snapshot and fetches again whenever "isLoaded" is
// announced holds its access on discardProtection() instead: the content is
// not discarded while it is held, but replaced stacks are still released, so
// each reload of a shown snapshot frees the one before.
//
// Discardable content: discardContentIfPossible() (the catalogue's cache
// calls it on eviction and under memory pressure) drops a loaded snapshot
// that nobody uses, later on the main thread, checking again there that no
// access is held and no load runs.
//
// Lookups (photos(), photoWithID(), albumForPath(), ...) answer from
// per-entity caches of id -> object filled by one fetch of the entity; they
// answer nothing while the snapshot is not loaded. They take no lock: a
// display snapshot is used on the main thread only, any other snapshot by
// the one task thread that owns it.
//
// Held as std::shared_ptr (make_shared): readers and the store coordinator
// refer back to it weakly.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DiscardableContent.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
class PersistentStore;
class PersistentStoreCoordinator;
} // namespace platform

class VLAlbum;
class VLAlbumGroup;
class VLArchiveLoadOperation;
class VLContainer;
class VLEvent;
class VLKeyword;
class VLLibrary;
class VLLibraryManager;
class VLNamedFace;
class VLPhoto;
class VLPlace;
class ZROperation;
class ZRVersionNumber;

enum VLArchiveType : std::int32_t {
    VLArchiveTypeDisplay = 0,
    VLArchiveTypeTransfer = 1,
    VLArchiveTypeImportScan = 2,
};

// Entity name -> (id -> object).
using VLArchiveObjectCache = QHash<QString, QHash<std::int64_t, platform::ManagedObject*>>;

class VLArchive : public ZRObject, public platform::DiscardableContent
{
    PLATFORM_OBJECT(VLArchive, ZRObject)

public:
    using LoaderPreparationBlock = std::function<void(VLArchiveLoadOperation& loader)>;

    // A snapshot of no library (init).
    VLArchive();
    // Of kind 1, not loaded and without stack; libraryManager() and
    // libraryType() taken from the library.
    explicit VLArchive(const std::shared_ptr<VLLibrary>& library);
    ~VLArchive() override;

    // A new snapshot of the same library (kind 1, not loaded, no stack) with
    // a copy of the loader prototype and the same catalogue.
    std::shared_ptr<VLArchive> copyWithZone() const;
    // The base entries plus "library".
    platform::ValueDictionary debugDictionary() const override;

    // ---- identity

    // The catalogued library, or null. A snapshot its library owns refers
    // to it without owning it (see setOwnedByLibrary()); any other snapshot
    // keeps its library alive.
    std::shared_ptr<VLLibrary> library() const;
    // Also sets libraryManager() to the library's catalogue.
    void setLibrary(const std::shared_ptr<VLLibrary>& library);
    // A snapshot that its library owns (a display snapshot, or the snapshot
    // a virtual library shows) refers back without owning it.
    bool isOwnedByLibrary() const;
    void setOwnedByLibrary(bool ownedByLibrary);
    // The catalogue of the library; not owned (the catalogue outlives its snapshots).
    std::shared_ptr<VLLibraryManager> libraryManager() const;
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);
    std::int32_t archiveType() const;
    void setArchiveType(std::int32_t archiveType);
    // 0 iPhoto, 1 Aperture; the library's at creation.
    std::int32_t libraryType() const;
    // Read by the readers only.
    bool useSQLiteStore() const;
    void setUseSQLiteStore(bool useSQLiteStore);
    bool alwaysCreateContextOnMainThread() const;
    void setAlwaysCreateContextOnMainThread(bool always);

    // ---- load state (observable: "isLoading", "isLoaded", "versionNumber",
    // "archiveModificationDate"; the last two tell observers on the thread
    // that sets them, the main thread for a display snapshot's load, and only
    // when the value changes)

    bool isLoading() const;
    bool isLoaded() const { return m_isLoaded.load(std::memory_order_acquire); }
    void setIsLoaded(bool isLoaded);
    // The error of the last load that ran to its end; null after a clean load.
    platform::ErrorPtr loadError() const;
    void setLoadError(const platform::ErrorPtr& error);
    std::shared_ptr<ZRVersionNumber> versionNumber() const;
    void setVersionNumber(std::shared_ptr<ZRVersionNumber> versionNumber);
    // The library data's date when the last load read it; none when not loaded.
    std::optional<platform::Date> archiveModificationDate() const;
    void setArchiveModificationDate(std::optional<platform::Date> date);
    // When set, every default load runs a copy of it.
    std::shared_ptr<VLArchiveLoadOperation> loaderPrototype() const;
    void setLoaderPrototype(std::shared_ptr<VLArchiveLoadOperation> loaderPrototype);
    // The load that is running, as published (see the class comment).
    std::shared_ptr<VLArchiveLoadOperation> currentLoadOperation() const;
    // The snapshot's own: publishes the load and tells observers of "isLoading".
    void setCurrentLoadOperation(std::shared_ptr<VLArchiveLoadOperation> operation);

    // ---- stack

    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext() const;
    std::shared_ptr<platform::PersistentStore> persistentStore() const;
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator() const;
    // Makes the snapshot work from the store file at `path`, a copy of its
    // store as last saved (same identifier, so its objects stay valid),
    // opened on its coordinator in place of the store. The file is the
    // user's: no reload removes it and the library never records it as its
    // cached store. False with the error, the snapshot keeping its store.
    // Main thread.
    bool adoptPersistentStoreAtPath(const QString& path, platform::ErrorPtr* error);
    // The adopted file while the snapshot works from it; empty otherwise.
    QString userStorePath() const;

    // Adds a new store file (see the class comment) to the coordinator; null
    // and the coordinator's error when that fails. Any thread.
    std::shared_ptr<platform::PersistentStore> createNewPersistentStoreForCoordinator(
        platform::PersistentStoreCoordinator& coordinator, platform::ErrorPtr* error = nullptr);
    // Replaces the stack with an empty one on a new store file and empties
    // the caches; answers the store error (the stack then has no store).
    platform::ErrorPtr createNewCoreDataStack();
    // A new context on the same coordinator and store; empties the caches.
    void resetManagedObjectContext();
    // Removes the store file (and its journal) of a snapshot that is not a
    // display snapshot when it lies inside the "Preview Cache" folder.
    void deletePreviewSQLStoreFile();
    bool hasUncommittedChanges() const;
    // Writes the context's changes to the log; a debugging aid.
    void printChanges() const;

    // ---- loading

    // Loads with a copy of loaderPrototype(), else the readers' default
    // reader; a display snapshot's reader skips place and detected-face
    // attributes, image adjustments and smart-album filters. `prepare` sees
    // the reader before it runs. No reader at all: internal inconsistency
    // "No loader could be created for library at %@".
    void loadWithDefaultOperationInBackground(bool inBackground, bool onlyIfModified, bool force,
                                              const LoaderPreparationBlock& prepare);
    void loadWithDefaultOperationInBackground(bool inBackground, bool onlyIfModified,
                                              const LoaderPreparationBlock& prepare);
    // The load request (see the class comment). In the background it returns
    // at once; otherwise the reader runs on this thread (as a sub-operation
    // of `parent` with `percentDuration` of its progress, when given) and the
    // request returns once the load was finished.
    void loadWithOperation(const std::shared_ptr<VLArchiveLoadOperation>& loader,
                           const std::shared_ptr<ZROperation>& parent, float percentDuration, bool inBackground,
                           bool onlyIfModified, bool force);
    void loadWithOperation(const std::shared_ptr<VLArchiveLoadOperation>& loader,
                           const std::shared_ptr<ZROperation>& parent, float percentDuration, bool inBackground,
                           bool onlyIfModified);
    // Adopts what the reader left; the snapshot's own. Off the main thread
    // for a snapshot that finishes there: internal inconsistency "Not
    // finishing loading in main thread for archive %@".
    void finishLoadWithOperation(const std::shared_ptr<VLArchiveLoadOperation>& loader);
    // Cancels the running load; a pending forced request stays pending.
    void cancelAllLoadOperations();
    bool hasLoadOperationExecutingInThread(std::thread::id thread) const;

    // ---- discardable content (any thread)

    // Always true: a discarded snapshot can be loaded again.
    bool beginContentAccess() override;
    void endContentAccess() override;
    void discardContentIfPossible() override;
    bool isContentDiscarded() const override;
    // Accesses on this keep the content from being discarded and nothing
    // else: replaced stacks are released while they are held (see the class
    // comment). The same lifetime as the snapshot.
    platform::DiscardableContent& discardProtection() { return m_discardProtection; }

    // ---- fetching

    const platform::EntityDescription* entityForName(const QString& entityName) const;
    // All objects of the entity and its subentities, fully loaded, in the
    // given order; none when not loaded or when the fetch fails.
    std::optional<std::vector<platform::ManagedObject*>> fetchAllObjectsForEntityName(
        const QString& entityName, const platform::SortDescriptors& sortDescriptors = {}) const;
    // The relationships fetched with the entity's objects: "childAlbums" for
    // album groups. Only key paths the model has are given; a key path the
    // model lacks is cut back to the part it has, and logged once.
    QStringList relationshipKeyPathsToPrefetchForEntityName(const QString& entityName) const;

    // ---- caches

    // Fills the caches of the entity unless they hold it already.
    void cacheObjectsForEntityName(const QString& entityName);
    // Whether the caches hold the entity already; fetches nothing.
    bool hasCachedObjectsForEntityName(const QString& entityName) const { return m_objectCache.contains(entityName); }
    // The same, in one fetch that also loads the given relationships of every
    // object (those the model has), for a pass that reads them all; with the
    // caches already filled (or caching off) only that fetch is made. False
    // when not loaded or the fetch fails.
    bool cacheObjectsForEntityNamePrefetching(const QString& entityName, const QStringList& keyPaths);
    // id -> object; none when not loaded (or the fetch failed).
    std::optional<QHash<std::int64_t, platform::ManagedObject*>> cachedObjectsForEntityName(const QString& entityName);
    // Ascending id; none when not loaded (or the fetch failed).
    std::optional<std::vector<platform::ManagedObject*>> orderedCachedObjectsForEntityName(const QString& entityName);
    platform::ManagedObject* objectWithEntityName(const QString& entityName, std::int64_t objectID);
    bool objectCachingEnabled() const { return m_objectCachingEnabled; }
    // Switching it off empties the caches; while off, lookups fetch every time.
    void setObjectCachingEnabled(bool enabled);
    // The caches keep what a lookup found and take no object inserted since:
    // who inserts an object that later lookups must list (a new album, before
    // a commit) empties them, and they fill again at the next lookup.
    void emptyObjectCaches();
    const VLArchiveObjectCache& objectCache() const { return m_objectCache; }
    void setObjectCache(const VLArchiveObjectCache& objectCache);

    // ---- collections (none when not loaded)

    std::optional<std::vector<VLPhoto*>> photos();
    // Every album kind, the special albums included.
    std::optional<std::vector<VLAlbum*>> albums();
    std::optional<std::vector<VLEvent*>> events();
    std::optional<std::vector<VLKeyword*>> keywords();
    std::optional<std::vector<VLPlace*>> places();
    // Caches the albums first, so that the groups' children are in memory.
    std::optional<std::vector<VLAlbumGroup*>> albumGroups();
    // Fetched every time, in no particular order.
    std::optional<std::vector<VLNamedFace*>> namedFaces();
    // The snapshot as the album outline's root: its album groups.
    std::optional<std::vector<VLAlbumGroup*>> children() { return albumGroups(); }
    bool isLeaf() const { return false; }

    // ---- single objects (null when none or not loaded)

    VLPhoto* photoWithID(std::int64_t photoID);
    VLAlbum* albumWithID(std::int64_t albumID);
    VLEvent* eventWithID(std::int64_t eventID);
    // The photo whose id is the string's 32-bit integer value (0 for no number).
    VLPhoto* objectInPhotosMatchingValueForIdString(const QString& idString);
    // The first album of type 'aral', 'tral', 'flag'.
    VLAlbum* libraryAlbum();
    VLAlbum* trashAlbum();
    VLAlbum* flaggedAlbum();
    // The events in the library's display order: the ordered children of
    // album group 2; none without that group.
    std::optional<std::vector<VLContainer*>> orderedEvents();
    // Through the context's identifier lookup, loaded or not.
    VLKeyword* keywordForName(const QString& name);
    VLNamedFace* namedFaceWithName(const QString& name);
    // The album's path: group id, folder names from the top, own name.
    platform::ValueArray pathForAlbum(VLAlbum& album) const;
    // The album group (one element) or album at a path; null for an empty
    // path or when a step finds nothing. Among siblings of one name the first wins.
    platform::ManagedObject* albumForPath(const platform::ValueArray& path);

    // ---- temporary identifiers

    // -1, -2, ... never the same twice; not reset by loads or discards.
    std::int64_t createTemporaryObjectID();
    std::int64_t uniqueTemporaryObjectID() const;
    void setUniqueTemporaryObjectID(std::int64_t objectID);

    // ---- album groups

    // Inserts the container into its album group's ordered children at the
    // group's default index, in `context` (the snapshot's when null). No such
    // group: logged "Couldn't find album group for %@". No index: internal
    // inconsistency "Could not find insertion index for container %@ into group %@".
    void addContainerToGroup(VLContainer& container);
    void addContainerToGroup(VLContainer& container, platform::ManagedObjectContext* context);

private:
    struct Stack;

    // Forwards to the snapshot's protection counter.
    class DiscardProtection : public platform::DiscardableContent
    {
    public:
        explicit DiscardProtection(VLArchive& archive) : m_archive(archive) {}
        bool beginContentAccess() override;
        void endContentAccess() override;
        void discardContentIfPossible() override;
        bool isContentDiscarded() const override;

    private:
        VLArchive& m_archive;
    };

    // With m_fieldsMutex held.
    void updateOwningLibraryReference();

    std::shared_ptr<platform::ManagedObjectContext> makeContext(
        const std::shared_ptr<platform::PersistentStoreCoordinator>& coordinator) const;
    // The caches of one entity, filled when needed; null when the fetch failed.
    const QHash<std::int64_t, platform::ManagedObject*>* identifierCache(const QString& entityName);
    template <class T>
    std::optional<std::vector<T*>> typedOrderedObjects(const QString& entityName);
    template <class T>
    T* typedObject(const QString& entityName, std::int64_t objectID);
    VLAlbum* firstAlbumOfType(std::uint32_t type);

    void runOrDispatchToMainThread(std::function<void()> block);
    // Ends the claimed load: publishes none and starts a pending request.
    void endLoad(const std::shared_ptr<VLArchiveLoadOperation>& loader);
    // Replaces the stack; the old one is released later (see the class comment).
    void replaceStack(Stack stack);
    void retireStack(Stack stack);
    void scheduleRetiredStackRelease();
    void releaseRetiredStacks();
    void discardContentNow();
    bool isInsidePreviewFolder(const QString& path) const;

    // Plain fields; never held while calling out.
    mutable std::mutex m_fieldsMutex;
    std::weak_ptr<VLLibrary> m_library;
    std::shared_ptr<VLLibrary> m_owningLibraryReference;
    bool m_ownedByLibrary = false;
    std::weak_ptr<VLLibraryManager> m_libraryManager;
    std::int32_t m_archiveType = VLArchiveTypeTransfer;
    std::int32_t m_libraryType = 0;
    bool m_useSQLiteStore = false;
    bool m_alwaysCreateContextOnMainThread = false;
    platform::ErrorPtr m_loadError;
    std::shared_ptr<ZRVersionNumber> m_versionNumber;
    std::optional<platform::Date> m_archiveModificationDate;
    std::shared_ptr<VLArchiveLoadOperation> m_loaderPrototype;
    std::shared_ptr<VLArchiveLoadOperation> m_currentLoadOperation;
    std::shared_ptr<platform::ManagedObjectContext> m_managedObjectContext;
    std::shared_ptr<platform::PersistentStore> m_persistentStore;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    QString m_userStorePath;

    std::atomic<bool> m_isLoaded{false};

    // The loading lock: the claimed load and the pending forced request.
    mutable std::recursive_mutex m_loadingMutex;
    std::shared_ptr<VLArchiveLoadOperation> m_loadClaim;
    std::function<void()> m_pendingLoadBlock;

    // The monitor of the discardable content: accesses and replaced stacks.
    mutable std::mutex m_contentMutex;
    std::uint64_t m_contentAccessCounter = 0;
    // Accesses on m_discardProtection: they keep the content, not retired stacks.
    std::uint64_t m_discardProtectionCounter = 0;
    DiscardProtection m_discardProtection{*this};
    std::vector<std::shared_ptr<Stack>> m_retiredStacks;
    bool m_retiredStackReleaseScheduled = false;

    // Lookups (no lock: see the class comment).
    bool m_objectCachingEnabled = true;
    VLArchiveObjectCache m_objectCache;
    QHash<QString, std::vector<platform::ManagedObject*>> m_orderedObjectCache;
    std::atomic<std::int64_t> m_uniqueTemporaryObjectID{-1};
};
