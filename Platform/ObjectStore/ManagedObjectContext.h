#pragma once

// A scratch pad of managed objects: it makes (inserts) and owns them, keeps
// track of what changed since the last save, runs delete rules, tells
// observers what changed, and answers fetches from the objects it holds.
//
//     auto context = platform::ManagedObjectContext::create(model);
//     auto* photo = VLPhoto::insertInManagedObjectContext(context.get());
//     photo->setName(QStringLiteral("Beach"));
//     context->processPendingChanges();   // objects-did-change notification
//     context->save(&error);
//
// Ownership: the context owns its objects; pointers to them stay valid until
// reset() or the context's destruction. Deleted objects stay allocated until
// then too (after a save they are invalidated: using them throws), so a
// pointer left behind never dangles while the context lives.
//
// Change tracking: insertedObjects(), updatedObjects() and deletedObjects()
// hold what changed since the last save; processPendingChanges() runs the
// delete rules of objects deleted since it last ran and posts
// ObjectsDidChangeNotification with what changed since then. Fetches and
// saves process pending changes first. A context owned by the main thread
// also processes them at the end of the main-loop pass in which they were
// made (through MainQueue), so observers hear of changes without a call.
//
// With a persistent store coordinator (create(coordinator)) the context has
// its own connection to the coordinator's store: fetches read rows into
// objects, objectWithID() answers faults that load their row on first use,
// to-many relationships load on first use each (or by prefetching), and
// save() writes every change in one transaction before committing in memory.
// Without one, save() commits in memory only: inserted and updated objects
// become saved objects (their committed values are the current ones),
// deleted objects are invalidated.
//
// Objects of a store are registered by (store, root entity, primary key), so
// an ID or URI that names a superentity finds the same object as its own.
//
// Memory: a context keeps every object it fetched until reset(); large
// imports save in batches and reset() (or refreshObject() the objects they
// keep) between batches.
//
// Threads: a context and its objects are used on one thread at a time, the
// one that made it unless it was handed over (releaseFromThread(), after
// which the next thread to use it owns it). Debug builds check every use.
// Notifications are posted on that thread through the default notification
// centre, with the context as sender. Contexts on different threads read
// their store at once, each on its own connection; a fetch reads inside one
// transaction, so it sees a save whole or not at all. Saves are written one
// at a time.
//
// Merging: another context's did-save notification carries the saved
// objects' IDs; mergeChangesFromContextDidSaveNotification() reads only
// those, so a context on another thread can merge it after the saving
// context is gone:
//
//     // an observer of ManagedObjectContextDidSaveNotification, on the saving thread:
//     platform::MainQueue::async([note] { mainContext->mergeChangesFromContextDidSaveNotification(note); });

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class EntityDescription;
class ManagedObject;
class ManagedObjectModel;
class Notification;

class PersistentStore;
class PersistentStoreCoordinator;
class SqliteDatabase;
class SqliteResultSet;
class SqliteStatement;

namespace detail {
class ObjectArena;
struct ContextStoreState;
struct StoreFetchPlan;
struct EntityStorage;
struct GraphEditor;
struct PropertyAccess;
} // namespace detail

// Posted by processPendingChanges() (and reset()): user info "inserted",
// "updated", "deleted" (sets of objects) for what changed since the last one,
// "invalidatedAll" (true) after a reset. Posted by a merge too, with
// "refreshed" and "invalidated".
extern const QString ManagedObjectContextObjectsDidChangeNotification;
// Posted by save() before and after the objects are written; the did-save
// notification's user info has "inserted", "updated" and "deleted" (the
// saving context's objects, not owned: valid while it lives) and
// "insertedObjectIDs", "updatedObjectIDs", "deletedObjectIDs" (sets of boxed
// ManagedObjectIDs, valid as long as the model lives).
extern const QString ManagedObjectContextWillSaveNotification;
extern const QString ManagedObjectContextDidSaveNotification;

extern const QString InsertedObjectsKey;        // "inserted"
extern const QString UpdatedObjectsKey;         // "updated"
extern const QString DeletedObjectsKey;         // "deleted"
extern const QString RefreshedObjectsKey;       // "refreshed"
extern const QString InvalidatedObjectsKey;     // "invalidated"
extern const QString InvalidatedAllObjectsKey;  // "invalidatedAll"
extern const QString InsertedObjectIDsKey;      // "insertedObjectIDs"
extern const QString UpdatedObjectIDsKey;       // "updatedObjectIDs"
extern const QString DeletedObjectIDsKey;       // "deletedObjectIDs"

// How a merge treats an object that has unsaved changes here and was changed
// or deleted by the save being merged.
enum class MergePolicy {
    // The merge fails with ManagedObjectMerge and changes nothing.
    Error,
    // The store's values win: the object's unsaved changes are dropped (it is
    // refreshed, or invalidated when the save deleted it).
    StoreWins,
    // The object's unsaved changes win over the saved values of the
    // properties it changed; its other properties take the saved values. An
    // object the save deleted has no row left to write to: it is invalidated.
    ObjectWins,
};

class ManagedObjectContext final : public Object
{
    PLATFORM_OBJECT(ManagedObjectContext, Object)
    struct Passkey {
    };

public:
    static std::shared_ptr<ManagedObjectContext> create(std::shared_ptr<const ManagedObjectModel> model);
    // A context on the coordinator's store, over the coordinator's model.
    static std::shared_ptr<ManagedObjectContext> create(std::shared_ptr<PersistentStoreCoordinator> coordinator);

    ManagedObjectContext(Passkey, std::shared_ptr<const ManagedObjectModel> model);
    ~ManagedObjectContext() override;

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return m_model; }
    // Null for a context without store.
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const { return m_coordinator; }

    // ---- objects

    // A new object of the entity, of the entity's class (made through the
    // class registry), with the model's defaults and a temporary ID; its
    // awakeFromInsert() has run. An abstract entity, one of another model or
    // one whose class is missing or does not match throws.
    ManagedObject* insertNewObject(const EntityDescription& entity);
    // Marks the object deleted; its delete rules run at the next
    // processPendingChanges(). An object of another context throws.
    void deleteObject(ManagedObject* object);

    // The object registered under the ID, or null.
    ManagedObject* objectRegisteredForID(const ManagedObjectID& objectID) const;
    // The object with the ID: the registered one, else (permanent IDs of the
    // context's store) a fault, registered, made without reading the store;
    // the first use of its values reads its row (and throws
    // ObjectInaccessibleException when there is none). An ID naming an
    // entity with subentities reads the object's entity first. Null when
    // there is none.
    ManagedObject* objectWithID(const ManagedObjectID& objectID);
    // objectWithID() of each ID, in order: for many IDs at once (one lookup
    // each, the object list sized once). Opening the store's connection waits, as for
    // objectWithID(), until a value is read, unless an ID names an entity
    // with subentities.
    std::vector<ManagedObject*> objectsWithIDs(const std::vector<ManagedObjectID>& objectIDs);
    // Makes memory ready for about `count` new objects of the entity, on the
    // calling thread, which may be any thread, also while the context is in
    // use on its own: fresh pages are touched here rather than by the thread
    // that makes the objects. For a batch another thread knows is coming
    // (objectsWithIDs()); what that batch leaves unused goes back when it
    // ends. The objects may be among those the context holds already: room
    // is made for `count` less as many as it holds. Nothing is prepared
    // before the first object of the entity was made (its size is learnt
    // then). The caller keeps the context alive.
    void prepareRoomForObjects(const EntityDescription& entity, std::size_t count);
    // The object with its values loaded; null and an error
    // (ManagedObjectReferentialIntegrity) when the store has no such object.
    ManagedObject* existingObjectWithID(const ManagedObjectID& objectID, ErrorPtr* error = nullptr);
    // Gives inserted objects permanent IDs now (saving keeps them). Objects
    // that have one already are left as they are. Needs a store.
    // Limit: the keys come from this store's counter in memory, outside any
    // transaction, and nothing in the file holds them until the save. Another
    // coordinator (or process) saving the same file meanwhile takes its keys
    // from max("_pk") and may hand out the same ones, and this context's save
    // then fails on the table's unique key. Use it only where this
    // coordinator is the file's one writer until the objects are saved;
    // saving without it takes keys safely, inside the save's transaction.
    bool obtainPermanentIDsForObjects(const std::vector<ManagedObject*>& objects, ErrorPtr* error = nullptr);
    // Turns a saved object back into a fault: its values are dropped and read
    // again on the next access, its to-many relationships too. Unsaved
    // changes are dropped unless `mergeChanges`, in which case an object with
    // changes is left as it is. Inserted and deleted objects, and objects of
    // a context without store, are left alone.
    void refreshObject(ManagedObject* object, bool mergeChanges);
    // The ID a URI form names in this context's model (the null ID when none).
    ManagedObjectID managedObjectIDForURIRepresentation(const QUrl& uri) const;

    // Every object the context holds, deleted ones until they are saved.
    std::vector<ManagedObject*> registeredObjects() const;
    std::size_t registeredObjectCount() const { return m_objects.size(); }

    // ---- changes

    std::vector<ManagedObject*> insertedObjects() const;
    std::vector<ManagedObject*> updatedObjects() const;
    std::vector<ManagedObject*> deletedObjects() const;
    bool hasChanges() const { return m_insertedCount + m_updatedCount + m_deletedCount > 0; }

    // Runs the delete rules of newly deleted objects and posts
    // ObjectsDidChangeNotification when anything changed since the last call.
    void processPendingChanges();

    // Processes pending changes, calls willSave() on the changed objects,
    // checks the Deny rules of deleted objects (failing with
    // ValidationRelationshipDeniedDelete and changing nothing) and that no
    // inserted or updated object relates to a deleted object or one outside
    // the context (ManagedObjectReferentialIntegrity), writes the changes to
    // the store (PersistentStoreSave and the like when that fails: nothing is
    // written and nothing changes in memory), then commits: see the class
    // comment. True when there was nothing to save; metadata changed on the
    // store is written even then.
    bool save(ErrorPtr* error = nullptr);

    // Merges another context's did-save notification (of a context on the
    // same store file, any thread, possibly destroyed since): objects this
    // context holds that the save updated are refreshed into faults (their
    // new values read on next use), those it deleted are invalidated, and
    // objects with unsaved changes here are resolved by the merge policy.
    // Posts ObjectsDidChangeNotification with "refreshed" and "invalidated".
    // False and an error (ManagedObjectMerge, "conflictList") when the policy
    // is Error and there are conflicts: then nothing changes.
    bool mergeChangesFromContextDidSaveNotification(const Notification& notification, ErrorPtr* error = nullptr);
    MergePolicy mergePolicy() const { return m_mergePolicy; }
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }

    // Forgets every object: all pointers to them become invalid. Posts
    // ObjectsDidChangeNotification with "invalidatedAll" when it held any.
    void reset();

    // ---- fetching

    // The request's objects: those in the store and those the context holds
    // (inserted ones included, deleted ones left out; registered objects keep
    // their unsaved values). An unknown entity throws. Null when the store
    // fails.
    std::optional<std::vector<ManagedObject*>> executeFetchRequest(const FetchRequest& request,
                                                                   ErrorPtr* error = nullptr);
    // The IDs of the objects the request fetches; without filter,
    // comparator, predicate and sort descriptors no object is made for them.
    std::optional<std::vector<ManagedObjectID>> executeFetchRequestForObjectIDs(const FetchRequest& request,
                                                                                ErrorPtr* error = nullptr);
    // How many objects the request would fetch.
    std::optional<std::size_t> countForFetchRequest(const FetchRequest& request, ErrorPtr* error = nullptr);

    // ---- threads

    // The owning thread gives the context up; the next thread that uses it
    // becomes its owner.
    void releaseFromThread();
    // Throws when called on a thread other than the owner (checks are made in
    // debug builds only; this one always).
    void assertOwningThread() const;

private:
    friend class ManagedObject;
    friend struct detail::GraphEditor;

    void checkThread() const
    {
#ifndef NDEBUG
        assertOwningThread();
#endif
    }

    // Bookkeeping of ManagedObject's state changes.
    void objectDidChangeFirstTime(ManagedObject& object);
    void objectDidChangeSincePending(ManagedObject& object);
    void propagateDelete(ManagedObject& object);
    bool validateDeletions(ErrorPtr* error) const;
    bool validateReferences(const std::vector<ManagedObject*>& objects, ErrorPtr* error) const;
    void unregister(ManagedObject& object);
    void destroyObjects();
    std::vector<const EntityDescription*> fetchedEntities(const FetchRequest& request) const;
    std::optional<std::vector<ManagedObject*>> fetchMatching(const FetchRequest& request, bool sorted,
                                                             ErrorPtr* error);
    void applyOffsetAndLimit(std::vector<ManagedObject*>& objects, const FetchRequest& request) const;
    // Asks the main queue to process pending changes at the end of this pass
    // when the context belongs to the main thread.
    void scheduleMainLoopPass()
    {
        if (!m_mainLoopPassScheduled.load(std::memory_order_relaxed))
            scheduleMainLoopPassSlow();
    }
    void scheduleMainLoopPassSlow();
    void invalidateMergedObject(ManagedObject& object);
    // After a save: drops the temporary IDs that are no longer held and
    // the room of change lists a large save grew.
    void releaseRoomOfSavedChanges();

    // ---- the store (ManagedObjectContextStore.cpp)
    SqliteDatabase* storeConnection(ErrorPtr* error);
    std::shared_ptr<SqliteStatement> storeStatement(const QString& sql, ErrorPtr* error);
    // Begins a read transaction for a fetch (none when one is running
    // already): its reads then see one state of the file.
    bool beginStoreRead(std::optional<SqliteTransaction>* reading, ErrorPtr* error);
    // Runs a query on the store connection, handing each row to `eachRow`.
    bool storeQuery(const QString& sql, const ValueArray& arguments,
                    const std::function<void(const SqliteResultSet& row)>& eachRow, ErrorPtr* error);
    ManagedObject* registeredStoreObject(const StoreIdentity* store, const EntityDescription& entity,
                                         std::uint64_t key) const;
    ManagedObject* storeObject(const EntityDescription& entity, const StoreIdentity& store, std::uint64_t key);
    // The fault for the ID (null when it names no object of `store`): the
    // work of objectWithID() past the registered objects.
    ManagedObject* makeStoreFault(const ManagedObjectID& objectID, const PersistentStore& store);
    // The object of a row read with the table's select list; its values are
    // filled when it was a fault.
    ManagedObject* objectForRow(const SqliteResultSet& row, const EntityDescription& root);
    void fillFromRow(ManagedObject& object, const detail::EntityStorage& storage, const SqliteResultSet& row);
    void fulfillFault(ManagedObject& object);
    bool fulfillFaults(const std::vector<ManagedObject*>& objects, ErrorPtr* error);
    void fulfillToManyFault(ManagedObject& object, const detail::PropertyAccess& access);
    bool loadToManys(const std::vector<ManagedObject*>& sources, const detail::PropertyAccess& access,
                     ErrorPtr* error);
    bool prefetch(const std::vector<ManagedObject*>& objects, const QStringList& keyPaths, ErrorPtr* error);
    // Rows of the request's entities that pass the predicate's SQL part, in
    // the sort descriptors' order when SQL can give it, else in key order:
    // objects, or IDs only. The plan says what is left for memory.
    bool fetchStoreRows(const FetchRequest& request, const std::vector<const EntityDescription*>& entities,
                        detail::StoreFetchPlan& plan, std::vector<ManagedObject*>* objects,
                        std::vector<ManagedObjectID>* ids, ErrorPtr* error);
    // Writes a save's changes in one transaction; `newKeys` receives the keys
    // given to inserted objects, to be set once the save commits.
    bool writeToStore(const std::vector<ManagedObject*>& inserted, const std::vector<ManagedObject*>& updated,
                      const std::vector<ManagedObject*>& deleted,
                      std::vector<std::pair<ManagedObject*, std::uint64_t>>* newKeys, ErrorPtr* error);
    void adoptPermanentKey(ManagedObject& object, const StoreIdentity& store, std::uint64_t key);

    std::shared_ptr<const ManagedObjectModel> m_model;
    std::uint64_t m_serial;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<detail::ContextStoreState> m_storeState;
    // The memory of every object below.
    std::unique_ptr<detail::ObjectArena> m_arena;

    // Owned: registered objects (m_registryIndex is the place here) and those
    // that left (deleted and saved, or deleted while new).
    std::vector<ManagedObject*> m_objects;
    // m_objects' size, for other threads (prepareRoomForObjects()).
    std::atomic<std::size_t> m_heldObjects{0};
    std::vector<ManagedObject*> m_leftObjects;
    // Whether an object of this context was ever deleted or unregistered
    // (turned invalid as a relationship's target): until then, what a set
    // held when its journal began is still valid (validateReferences()).
    bool m_hasLostObjects = false;
    // Temporary IDs: key = serial << 40 | sequence; m_temporary[sequence - base].
    std::vector<ManagedObject*> m_temporary;
    std::uint64_t m_temporaryBase = 1;

    // Since the last save (entries whose object's flags no longer agree are
    // skipped); the *Processed indexes mark what processPendingChanges() has seen.
    std::vector<ManagedObject*> m_inserted;
    std::vector<ManagedObject*> m_updated;
    std::vector<ManagedObject*> m_deleted;
    std::size_t m_insertedProcessed = 0;
    std::size_t m_deletedPropagated = 0;
    std::size_t m_deletedProcessed = 0;
    std::vector<ManagedObject*> m_pendingUpdated;
    std::size_t m_insertedCount = 0;
    std::size_t m_updatedCount = 0;
    std::size_t m_deletedCount = 0;

    mutable std::atomic<std::thread::id> m_owner;
    MergePolicy m_mergePolicy = MergePolicy::Error;
    // A main-loop pass is asked for; the last thread found not to be the main one.
    std::atomic<bool> m_mainLoopPassScheduled{false};
    std::thread::id m_notMainThread;
};

} // namespace platform
