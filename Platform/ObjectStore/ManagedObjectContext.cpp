// The context's bookkeeping.
//
// Invariants:
//  1. The context owns m_objects (each registered object at its
//     m_registryIndex) and m_leftObjects (those that left: deleted and saved,
//     or deleted while new); both are freed only by reset() and destruction,
//     their memory (m_arena) all at once after every one was destroyed.
//  2. m_inserted, m_updated and m_deleted list each object at most once since
//     the last save; entries whose flags no longer agree are skipped, and the
//     m_*Count counters are what hasChanges() answers from.
//  3. An object flagged PendingInsert is in m_inserted[m_insertedProcessed..];
//     one flagged PendingUpdate is in m_pendingUpdated. ManagedObject's
//     willWrite() skips recording for such objects, so a freshly inserted
//     object's setters cost one test.
//  4. m_deleted[m_deletedPropagated..] still have their delete rules to run,
//     m_deleted[m_deletedProcessed..] are still to be announced.
//  5. m_temporary[s - m_temporaryBase] is the object with temporary sequence s
//     (null once it left); sequences are never reused, not even after reset().
//  6. A registered object with a permanent ID is in m_storeState->registry
//     under (store, root entity, key), and is nowhere in m_temporary.
//  7. Nothing of a save changes in memory before the store committed it: a
//     save that fails leaves flags, IDs and change lists as they were.
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/ContextStoreState_p.h"
#include "Platform/ObjectStore/EntityBinding_p.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectArena_p.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/PredicateSqlTranslator_p.h"
#include "Platform/ObjectStore/SqliteStoreSchema_p.h"
#include "Platform/ObjectStore/StoreAccess_p.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <unordered_set>

namespace platform {

const QString ManagedObjectContextObjectsDidChangeNotification =
    QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");
const QString ManagedObjectContextWillSaveNotification = QStringLiteral("NSManagedObjectContextWillSaveNotification");
const QString ManagedObjectContextDidSaveNotification = QStringLiteral("NSManagedObjectContextDidSaveNotification");

const QString InsertedObjectsKey = QStringLiteral("inserted");
const QString UpdatedObjectsKey = QStringLiteral("updated");
const QString DeletedObjectsKey = QStringLiteral("deleted");
const QString RefreshedObjectsKey = QStringLiteral("refreshed");
const QString InvalidatedObjectsKey = QStringLiteral("invalidated");
const QString InvalidatedAllObjectsKey = QStringLiteral("invalidatedAll");
const QString InsertedObjectIDsKey = QStringLiteral("insertedObjectIDs");
const QString UpdatedObjectIDsKey = QStringLiteral("updatedObjectIDs");
const QString DeletedObjectIDsKey = QStringLiteral("deletedObjectIDs");

namespace {

// Temporary keys: the context's serial number above the sequence number, so
// that a temporary ID names its context's object and no other.
constexpr int SequenceBits = 40;
constexpr std::uint64_t SequenceMask = (std::uint64_t(1) << SequenceBits) - 1;
constexpr std::uint64_t SerialMask = (std::uint64_t(1) << (64 - SequenceBits)) - 1;
std::atomic<std::uint64_t> g_lastSerial{0};

std::uint64_t nextSerial()
{
    std::uint64_t serial = 0;
    while (serial == 0)
        serial = ++g_lastSerial & SerialMask;
    return serial;
}

ValueSet objectSet(const std::vector<ManagedObject*>& objects)
{
    ValueArray values;
    values.reserve(objects.size());
    for (ManagedObject* object : objects)
        values.push_back(Value::fromObject(object));
    return ValueSet::fromDistinctValues(std::move(values));
}

ValueDictionary changeInfo(const std::vector<ManagedObject*>& inserted, const std::vector<ManagedObject*>& updated,
                           const std::vector<ManagedObject*>& deleted)
{
    ValueDictionary info;
    if (!inserted.empty())
        info.emplace(InsertedObjectsKey, Value(objectSet(inserted)));
    if (!updated.empty())
        info.emplace(UpdatedObjectsKey, Value(objectSet(updated)));
    if (!deleted.empty())
        info.emplace(DeletedObjectsKey, Value(objectSet(deleted)));
    return info;
}

// The objects' IDs, boxed straight from the objects (no list of IDs first).
ValueSet objectIDSet(const std::vector<ManagedObject*>& objects)
{
    ValueArray values;
    values.reserve(objects.size());
    for (const ManagedObject* object : objects)
        values.push_back(object->objectID().toValue());
    return ValueSet::fromDistinctValues(std::move(values));
}

// The IDs boxed in a notification's set (or array) under `key`.
std::vector<ManagedObjectID> contextObjectIDsIn(const ValueDictionary& info, const QString& key)
{
    std::vector<ManagedObjectID> ids;
    const auto it = info.find(key);
    if (it == info.end())
        return ids;
    const auto add = [&](const Value& member) {
        const ManagedObjectID id = ManagedObjectID::fromValue(member);
        if (!id.isNull())
            ids.push_back(id);
    };
    if (it->second.isSet()) {
        for (const Value& member : it->second.set())
            add(member);
    } else if (it->second.isArray()) {
        for (const Value& member : it->second.array())
            add(member);
    }
    return ids;
}

} // namespace

const Class& ManagedObjectContext::staticClass()
{
    static const Class cls(ClassBuilder<ManagedObjectContext>(QStringLiteral("ManagedObjectContext")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ManagedObjectContext);

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(std::shared_ptr<const ManagedObjectModel> model)
{
    return std::make_shared<ManagedObjectContext>(Passkey(), std::move(model));
}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(
    std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    PLATFORM_ASSERT(coordinator);
    auto context = std::make_shared<ManagedObjectContext>(Passkey(), coordinator->managedObjectModel());
    context->m_coordinator = std::move(coordinator);
    return context;
}

ManagedObjectContext::ManagedObjectContext(Passkey, std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
    , m_serial(nextSerial())
    , m_storeState(std::make_unique<detail::ContextStoreState>())
    , m_arena(std::make_unique<detail::ObjectArena>())
    , m_owner(std::this_thread::get_id())
{
    PLATFORM_ASSERT(m_model);
}

ManagedObjectContext::~ManagedObjectContext()
{
    // A worker may still be writing this context's last save on its connection.
    if (m_storeState->store)
        (void)detail::StoreAccess::finishWritesBehind(*m_storeState->store, nullptr);
    destroyObjects();
}

void ManagedObjectContext::destroyObjects()
{
    std::vector<ManagedObject*> objects;
    objects.swap(m_objects);
    m_heldObjects.store(0, std::memory_order_relaxed);
    objects.insert(objects.end(), m_leftObjects.begin(), m_leftObjects.end());
    m_leftObjects.clear();
    m_temporaryBase += m_temporary.size();
    m_temporary.clear();
    m_storeState->registry.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_pendingUpdated.clear();
    m_insertedProcessed = m_deletedPropagated = m_deletedProcessed = 0;
    m_insertedCount = m_updatedCount = m_deletedCount = 0;
    for (ManagedObject* object : objects)
        delete object;
    m_arena->release();
}

// ---- threads

void ManagedObjectContext::assertOwningThread() const
{
    const std::thread::id current = std::this_thread::get_id();
    std::thread::id owner = m_owner.load(std::memory_order_acquire);
    if (owner == current)
        return;
    if (owner == std::thread::id() && m_owner.compare_exchange_strong(owner, current))
        return;
    if (owner == current)
        return;
    throw Exception(Exception::InternalInconsistency,
                    QStringLiteral("The context %1 and its objects belong to another thread; hand it over with "
                                   "releaseFromThread() first")
                        .arg(shortDescription()));
}

void ManagedObjectContext::releaseFromThread()
{
    assertOwningThread();
    m_owner.store(std::thread::id(), std::memory_order_release);
}

void ManagedObjectContext::scheduleMainLoopPassSlow()
{
    const std::thread::id current = std::this_thread::get_id();
    if (current == m_notMainThread)
        return;
    if (!QCoreApplication::instance() || !MainQueue::isMainThread()) {
        m_notMainThread = current;
        return;
    }
    m_mainLoopPassScheduled.store(true, std::memory_order_relaxed);
    const std::weak_ptr<Object> weak = weak_from_this();
    MainQueue::async([weak] {
        const std::shared_ptr<Object> strong = weak.lock();
        if (!strong)
            return;
        auto* context = static_cast<ManagedObjectContext*>(strong.get());
        context->m_mainLoopPassScheduled.store(false, std::memory_order_relaxed);
        // Handed to another thread since: that thread processes its changes.
        // Released and not taken yet (release builds take no ownership on
        // use): the main thread made the changes, so it takes it.
        const std::thread::id current = std::this_thread::get_id();
        std::thread::id owner = context->m_owner.load(std::memory_order_acquire);
        if (owner != current
            && !(owner == std::thread::id() && context->m_owner.compare_exchange_strong(owner, current))) {
            return;
        }
        context->processPendingChanges();
    });
}

// ---- objects

ManagedObject* ManagedObjectContext::insertNewObject(const EntityDescription& entity)
{
    checkThread();
    if (entity.managedObjectModel() != m_model.get()) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("The entity %1 is not of this context's model").arg(entity.name()));
    }
    if (entity.isAbstract()) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("Cannot create an instance of the abstract entity %1").arg(entity.name()));
    }
    const detail::EntityBinding& binding = entity.binding();
    std::unique_ptr<ManagedObject> object(detail::GraphEditor::construct(*this, entity, binding));
    const std::uint64_t sequence = m_temporaryBase + m_temporary.size();
    PLATFORM_ASSERT(sequence <= SequenceMask);
    object->m_key = (m_serial << SequenceBits) | sequence;
    object->m_registryIndex = static_cast<std::uint32_t>(m_objects.size());
    object->m_state = ManagedObject::Inserted | ManagedObject::PendingInsert;
    m_objects.push_back(object.get());
    try {
        m_temporary.push_back(object.get());
        m_inserted.push_back(object.get());
    } catch (...) {
        m_objects.pop_back();
        if (m_temporary.size() > sequence - m_temporaryBase)
            m_temporary.pop_back();
        throw;
    }
    ManagedObject* inserted = object.release();
    m_heldObjects.store(m_objects.size(), std::memory_order_relaxed);
    ++m_insertedCount;
    scheduleMainLoopPass();
    inserted->awakeFromInsert();
    return inserted;
}

void ManagedObjectContext::deleteObject(ManagedObject* object)
{
    checkThread();
    PLATFORM_ASSERT(object);
    if (object->m_context != this || (object->m_state & ManagedObject::Unregistered)) {
        if (object->m_state & ManagedObject::Deleted)
            return;
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("An object of another context cannot be deleted: %1")
                            .arg(object->shortDescription()));
    }
    if (object->m_state & ManagedObject::Deleted)
        return;
    // The snapshot below and the delete rules need the saved values.
    if (object->m_state & ManagedObject::Fault)
        object->fireFault();
    object->prepareForDeletion();
    if (object->m_state & ManagedObject::Inserted) {
        object->m_state = (object->m_state & ~ManagedObject::Inserted) | ManagedObject::Deleted
                          | ManagedObject::DeletedWhileNew;
        --m_insertedCount;
    } else {
        if (object->m_state & ManagedObject::Updated)
            --m_updatedCount;
        // Delete rules are about to clear its relationships: keep what was saved.
        if (!(object->m_state & ManagedObject::HasSnapshot))
            object->takeSnapshot();
        object->m_state |= ManagedObject::Deleted;
        ++m_deletedCount;
    }
    m_hasLostObjects = true;
    m_deleted.push_back(object);
    scheduleMainLoopPass();
}

ManagedObject* ManagedObjectContext::objectRegisteredForID(const ManagedObjectID& objectID) const
{
    checkThread();
    if (objectID.isNull() || objectID.entity()->managedObjectModel() != m_model.get())
        return nullptr;
    if (!objectID.isTemporaryID())
        return registeredStoreObject(objectID.persistentStore(), *objectID.entity(), objectID.key());
    if ((objectID.key() >> SequenceBits) != m_serial)
        return nullptr;
    const std::uint64_t sequence = objectID.key() & SequenceMask;
    if (sequence < m_temporaryBase || sequence - m_temporaryBase >= m_temporary.size())
        return nullptr;
    ManagedObject* object = m_temporary[sequence - m_temporaryBase];
    return object && object->objectID() == objectID ? object : nullptr;
}

ManagedObject* ManagedObjectContext::existingObjectWithID(const ManagedObjectID& objectID, ErrorPtr* error)
{
    setError(error, nullptr);
    ManagedObject* object = objectWithID(objectID);
    if (object && (object->m_state & ManagedObject::Fault)) {
        if (!fulfillFaults({object}, error))
            return nullptr;
        if (object->m_state & ManagedObject::Fault)
            object = nullptr;
    }
    if (object && (object->m_state & ManagedObject::Invalidated))
        object = nullptr;
    if (!object) {
        setError(error, Error::create(CocoaErrorDomain, ObjectStoreErrorCode::ManagedObjectReferentialIntegrity,
                                      {{LocalizedDescriptionKey,
                                        QStringLiteral("The object with ID %1 is not in the context")
                                            .arg(objectID.URIRepresentation().toString())}}));
    }
    return object;
}

void ManagedObjectContext::adoptPermanentKey(ManagedObject& object, const StoreIdentity& store, std::uint64_t key)
{
    if (object.m_store)
        return;
    const std::uint64_t sequence = object.m_key & SequenceMask;
    if (sequence >= m_temporaryBase && sequence - m_temporaryBase < m_temporary.size())
        m_temporary[sequence - m_temporaryBase] = nullptr;
    object.m_store = &store;
    object.m_key = key;
    m_storeState->registry.assign(
        detail::ContextStoreKey{object.m_store, detail::SqliteStoreSchema::rootEntity(*object.m_entity), object.m_key},
        &object);
}

ManagedObjectID ManagedObjectContext::managedObjectIDForURIRepresentation(const QUrl& uri) const
{
    return ManagedObjectID::fromURIRepresentation(uri, *m_model);
}

std::vector<ManagedObject*> ManagedObjectContext::registeredObjects() const
{
    checkThread();
    return m_objects;
}

void ManagedObjectContext::unregister(ManagedObject& object)
{
    const std::uint32_t index = object.m_registryIndex;
    PLATFORM_ASSERT(index < m_objects.size() && m_objects[index] == &object);
    ManagedObject* last = m_objects.back();
    m_objects[index] = last;
    last->m_registryIndex = index;
    m_objects.pop_back();
    m_heldObjects.store(m_objects.size(), std::memory_order_relaxed);
    object.m_state |= ManagedObject::Unregistered;
    m_hasLostObjects = true;
    m_leftObjects.push_back(&object);
    if (object.m_store) {
        m_storeState->registry.erase(
            detail::ContextStoreKey{object.m_store, detail::SqliteStoreSchema::rootEntity(*object.m_entity), object.m_key});
    } else {
        const std::uint64_t sequence = object.m_key & SequenceMask;
        if (sequence >= m_temporaryBase && sequence - m_temporaryBase < m_temporary.size())
            m_temporary[sequence - m_temporaryBase] = nullptr;
    }
}

// ---- changes

namespace {

// The tracked objects that still pass `stillTracked`: the lists keep entries
// that later edits took out of a change set, so that removal costs nothing.
template <class List, class Predicate>
std::vector<ManagedObject*> trackedObjects(const List& list, std::size_t expected, Predicate stillTracked)
{
    std::vector<ManagedObject*> objects;
    objects.reserve(expected);
    for (ManagedObject* object : list) {
        if (stillTracked(object))
            objects.push_back(object);
    }
    return objects;
}

} // namespace

std::vector<ManagedObject*> ManagedObjectContext::insertedObjects() const
{
    checkThread();
    return trackedObjects(m_inserted, m_insertedCount,
                          [](const ManagedObject* o) { return (o->m_state & ManagedObject::Inserted) != 0; });
}

std::vector<ManagedObject*> ManagedObjectContext::updatedObjects() const
{
    checkThread();
    return trackedObjects(m_updated, m_updatedCount, [](const ManagedObject* o) { return o->isUpdated(); });
}

std::vector<ManagedObject*> ManagedObjectContext::deletedObjects() const
{
    checkThread();
    return trackedObjects(m_deleted, m_deletedCount, [](const ManagedObject* o) {
        return (o->m_state & (ManagedObject::Deleted | ManagedObject::DeletedWhileNew)) == ManagedObject::Deleted;
    });
}

void ManagedObjectContext::objectDidChangeFirstTime(ManagedObject& object)
{
    m_updated.push_back(&object);
    ++m_updatedCount;
}

void ManagedObjectContext::objectDidChangeSincePending(ManagedObject& object)
{
    m_pendingUpdated.push_back(&object);
    scheduleMainLoopPass();
}

void ManagedObjectContext::propagateDelete(ManagedObject& object)
{
    // Every rule runs even when one throws (an observer, a store that cannot
    // load a relationship); the first exception is raised once all have run.
    std::exception_ptr failure;
    for (const detail::PropertyAccess& access : object.m_entity->binding().properties) {
        if (!access.relationship)
            continue;
        const DeleteRule rule = access.relationship->deleteRule();
        if (rule == DeleteRule::Deny || rule == DeleteRule::NoAction)
            continue;
        try {
            for (ManagedObject* target : detail::GraphEditor::related(object, access)) {
                try {
                    if (rule == DeleteRule::Cascade && detail::GraphEditor::isLive(target))
                        deleteObject(target);
                    detail::GraphEditor::unlink(object, access, target);
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ManagedObjectContext::processPendingChanges()
{
    checkThread();
    while (m_deletedPropagated < m_deleted.size())
        propagateDelete(*m_deleted[m_deletedPropagated++]);

    std::vector<ManagedObject*> inserted;
    std::vector<ManagedObject*> updated;
    std::vector<ManagedObject*> deleted;

    for (std::size_t i = m_deletedProcessed; i < m_deleted.size(); ++i) {
        ManagedObject* object = m_deleted[i];
        if (object->m_state & ManagedObject::DeletedWhileNew) {
            // Observers that heard of its insertion hear of its deletion;
            // either way it leaves the context now.
            if (!(object->m_state & ManagedObject::PendingInsert))
                deleted.push_back(object);
            if (!(object->m_state & ManagedObject::Unregistered))
                unregister(*object);
        } else {
            deleted.push_back(object);
        }
    }
    m_deletedProcessed = m_deleted.size();

    for (std::size_t i = m_insertedProcessed; i < m_inserted.size(); ++i) {
        ManagedObject* object = m_inserted[i];
        if (object->m_state & ManagedObject::Inserted)
            inserted.push_back(object);
        object->m_state &= ~ManagedObject::PendingInsert;
    }
    m_insertedProcessed = m_inserted.size();

    for (ManagedObject* object : m_pendingUpdated) {
        if (!(object->m_state & ManagedObject::PendingUpdate))
            continue;
        object->m_state &= ~ManagedObject::PendingUpdate;
        if (!(object->m_state & ManagedObject::Deleted))
            updated.push_back(object);
    }
    m_pendingUpdated.clear();

    if (inserted.empty() && updated.empty() && deleted.empty())
        return;
    NotificationCenter::defaultCenter()->postNotification(ManagedObjectContextObjectsDidChangeNotification, this,
                                                          changeInfo(inserted, updated, deleted));
}

bool ManagedObjectContext::validateDeletions(ErrorPtr* error) const
{
    for (ManagedObject* object : m_deleted) {
        if ((object->m_state & (ManagedObject::Deleted | ManagedObject::DeletedWhileNew)) != ManagedObject::Deleted)
            continue;
        for (const detail::PropertyAccess& access : object->m_entity->binding().properties) {
            if (!access.relationship || access.relationship->deleteRule() != DeleteRule::Deny)
                continue;
            if (detail::GraphEditor::related(*object, access).empty())
                continue;
            setError(error,
                     Error::create(CocoaErrorDomain, ObjectStoreErrorCode::ValidationRelationshipDeniedDelete,
                                   {{LocalizedDescriptionKey,
                                     QStringLiteral("%1 cannot be deleted while its relationship \"%2\" holds objects.")
                                         .arg(object->shortDescription(), access.property->name())},
                                    {ValidationObjectErrorKey, Value::fromObject(object)},
                                    {ValidationKeyErrorKey, access.property->name()}}));
            return false;
        }
    }
    return true;
}

bool ManagedObjectContext::validateReferences(const std::vector<ManagedObject*>& objects, ErrorPtr* error) const
{
    for (ManagedObject* object : objects) {
        for (const detail::PropertyAccess& access : object->m_entity->binding().properties) {
            if (!access.relationship || access.relationship->isTransient())
                continue;
            // A to-many relationship not loaded holds what was saved, which is whole.
            if (access.isToMany() && (object->m_unloadedToManys & access.toManyBit))
                continue;
            // The set itself, not a copy: nothing here changes it.
            ManagedObject* const* first = nullptr;
            ManagedObject* const* last = nullptr;
            if (access.isToMany()) {
                const ManagedObjectSet* set = &detail::GraphEditor::toMany(*object, access);
                // What a journaling set held at its start was saved or read
                // from the store since, so it was valid then; while no object
                // of the context was deleted or unregistered, it still is, and
                // what the set gained is all there is to check (a keyword
                // gaining photos save after save is not checked whole again).
                if (set->isJournaling() && !m_hasLostObjects)
                    set = set->addedSetSinceJournal();
                first = set->begin();
                last = set->end();
            } else {
                first = &detail::GraphEditor::toOne(*object, access);
                last = first + 1;
            }
            for (ManagedObject* const* it = first; it != last; ++it) {
                ManagedObject* target = *it;
                if (!target)
                    continue;
                const bool inContext = target->m_context == this
                                       && !(target->m_state & (ManagedObject::Unregistered | ManagedObject::Invalidated));
                if (inContext && !(target->m_state & ManagedObject::Deleted))
                    continue;
                setError(error, Error::create(
                                    CocoaErrorDomain, ObjectStoreErrorCode::ManagedObjectReferentialIntegrity,
                                    {{LocalizedDescriptionKey,
                                      QStringLiteral("%1 cannot be saved: its relationship \"%2\" holds %3, which is %4.")
                                          .arg(object->shortDescription(), access.property->name(),
                                               target->shortDescription(),
                                               inContext ? QStringLiteral("deleted")
                                                         : QStringLiteral("not in the context"))},
                                     {ValidationObjectErrorKey, Value::fromObject(object)},
                                     {ValidationKeyErrorKey, access.property->name()}}));
                return false;
            }
        }
    }
    return true;
}

bool ManagedObjectContext::save(ErrorPtr* error)
{
    checkThread();
    setError(error, nullptr);
    processPendingChanges();
    if (!hasChanges()) {
        // Metadata set on the store still goes with this save.
        if (m_coordinator) {
            std::vector<std::pair<ManagedObject*, std::uint64_t>> none;
            return writeToStore({}, {}, {}, &none, error);
        }
        return true;
    }

    NotificationCenter::defaultCenter()->postNotification(ManagedObjectContextWillSaveNotification, this);
    {
        std::vector<ManagedObject*> changed = insertedObjects();
        const std::vector<ManagedObject*> updated = updatedObjects();
        const std::vector<ManagedObject*> deleted = deletedObjects();
        changed.insert(changed.end(), updated.begin(), updated.end());
        changed.insert(changed.end(), deleted.begin(), deleted.end());
        for (ManagedObject* object : changed)
            object->willSave();
    }
    processPendingChanges();
    if (!validateDeletions(error))
        return false;

    const std::vector<ManagedObject*> inserted = insertedObjects();
    const std::vector<ManagedObject*> updated = updatedObjects();
    const std::vector<ManagedObject*> deleted = deletedObjects();
    if (!validateReferences(inserted, error) || !validateReferences(updated, error))
        return false;

    // The store writes the changes in one transaction; when it fails, nothing
    // below happens. Inserted objects take their permanent IDs once it committed.
    if (m_coordinator) {
        std::vector<std::pair<ManagedObject*, std::uint64_t>> newKeys;
        if (!writeToStore(inserted, updated, deleted, &newKeys, error))
            return false;
        // Room for the new keys in one step (the registry grows by doubling).
        m_storeState->registry.reserve(m_storeState->registry.size() + newKeys.size());
        for (const auto& [object, key] : newKeys)
            adoptPermanentKey(*object, m_storeState->store->identity(), key);
    }

    constexpr std::uint16_t Pending = ManagedObject::PendingInsert | ManagedObject::PendingUpdate;
    for (ManagedObject* object : inserted)
        object->m_state &= ~(ManagedObject::Inserted | Pending);
    for (ManagedObject* object : updated) {
        object->dropSnapshot();
        object->m_state &= ~(ManagedObject::Updated | Pending);
    }
    for (ManagedObject* object : deleted) {
        object->willTurnIntoFault();
        object->clearValues();
        object->m_state = ManagedObject::Deleted | ManagedObject::Fault | ManagedObject::Invalidated;
        unregister(*object);
        object->didTurnIntoFault();
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_pendingUpdated.clear();
    m_insertedProcessed = m_deletedPropagated = m_deletedProcessed = 0;
    m_insertedCount = m_updatedCount = m_deletedCount = 0;
    releaseRoomOfSavedChanges();

    for (ManagedObject* object : inserted)
        object->didSave();
    for (ManagedObject* object : updated)
        object->didSave();
    for (ManagedObject* object : deleted)
        object->didSave();
    // The IDs let other contexts merge this save after this context is gone.
    ValueDictionary info = changeInfo(inserted, updated, deleted);
    const auto addIDs = [&](const QString& key, const std::vector<ManagedObject*>& objects) {
        if (!objects.empty())
            info.emplace(key, Value(objectIDSet(objects)));
    };
    addIDs(InsertedObjectIDsKey, inserted);
    addIDs(UpdatedObjectIDsKey, updated);
    addIDs(DeletedObjectIDsKey, deleted);
    NotificationCenter::defaultCenter()->postNotification(ManagedObjectContextDidSaveNotification, this,
                                                          std::move(info));
    return true;
}

void ManagedObjectContext::releaseRoomOfSavedChanges()
{
    // Temporary IDs whose objects took permanent ones or left: the table
    // starts past them (their sequences are never given again).
    std::size_t gone = 0;
    while (gone < m_temporary.size() && !m_temporary[gone])
        ++gone;
    if (gone > 0 && gone * 2 >= m_temporary.size()) {
        m_temporary.erase(m_temporary.begin(), m_temporary.begin() + std::ptrdiff_t(gone));
        m_temporaryBase += gone;
    }
    // Lists a large save grew give their room back before the save's
    // notification is made, which for such a save is about as large again.
    constexpr std::size_t KeptRoom = 64 * 1024;
    for (std::vector<ManagedObject*>* list : {&m_temporary, &m_inserted, &m_updated, &m_deleted, &m_pendingUpdated}) {
        if (list->capacity() > KeptRoom && list->size() < list->capacity() / 4)
            list->shrink_to_fit();
    }
}

void ManagedObjectContext::invalidateMergedObject(ManagedObject& object)
{
    if (object.m_state & ManagedObject::Updated)
        --m_updatedCount;
    object.willTurnIntoFault();
    object.clearValues();
    object.m_unloadedToManys = 0;
    object.m_state = ManagedObject::Fault | ManagedObject::Invalidated;
    unregister(object);
    object.didTurnIntoFault();
}

bool ManagedObjectContext::mergeChangesFromContextDidSaveNotification(const Notification& notification,
                                                                       ErrorPtr* error)
{
    checkThread();
    setError(error, nullptr);
    // Only the IDs are read: the saving context and its objects may be gone.
    const ValueDictionary& info = notification.userInfo();
    std::vector<ManagedObjectID> changedIDs = contextObjectIDsIn(info, UpdatedObjectIDsKey);
    {
        // Objects inserted there may be held here already, through objectWithID().
        const std::vector<ManagedObjectID> inserted = contextObjectIDsIn(info, InsertedObjectIDsKey);
        changedIDs.insert(changedIDs.end(), inserted.begin(), inserted.end());
    }
    const std::vector<ManagedObjectID> deletedIDs = contextObjectIDsIn(info, DeletedObjectIDsKey);

    // The objects held here. Objects deleted or inserted here are left as they
    // are: a deletion still stands, and an inserted object has no saved row.
    constexpr std::uint16_t Untouched = ManagedObject::Inserted | ManagedObject::Deleted | ManagedObject::Unregistered
                                        | ManagedObject::Invalidated;
    std::vector<ManagedObject*> changed;
    std::vector<ManagedObject*> removed;
    std::vector<ManagedObject*> conflicts;
    std::unordered_set<const ManagedObject*> seen;
    const auto collect = [&](const std::vector<ManagedObjectID>& ids, std::vector<ManagedObject*>& into) {
        for (const ManagedObjectID& id : ids) {
            if (id.isTemporaryID())
                continue;
            ManagedObject* object = objectRegisteredForID(id);
            if (!object || (object->m_state & Untouched) || !seen.insert(object).second)
                continue;
            into.push_back(object);
            if (object->m_state & ManagedObject::Updated)
                conflicts.push_back(object);
        }
    };
    collect(deletedIDs, removed);
    collect(changedIDs, changed);

    if (!conflicts.empty() && m_mergePolicy == MergePolicy::Error) {
        ValueArray list;
        for (ManagedObject* object : conflicts)
            list.push_back(Value::fromObject(object));
        setError(error, Error::create(CocoaErrorDomain, ObjectStoreErrorCode::ManagedObjectMerge,
                                      {{LocalizedDescriptionKey,
                                        QStringLiteral("The changes of %1 objects conflict with a save being merged")
                                            .arg(conflicts.size())},
                                       {MergeConflictListErrorKey, Value(std::move(list))}}));
        return false;
    }

    // Object wins: what it changed is put back on the saved values.
    std::vector<std::pair<ManagedObject*, ValueDictionary>> kept;
    if (m_mergePolicy == MergePolicy::ObjectWins) {
        for (ManagedObject* object : changed) {
            if (object->m_state & ManagedObject::Updated)
                kept.emplace_back(object, object->changedValues());
        }
    }
    for (ManagedObject* object : removed)
        invalidateMergedObject(*object);
    for (ManagedObject* object : changed)
        refreshObject(object, false);
    for (auto& [object, values] : kept) {
        for (const auto& [key, value] : values)
            object->setValue(value, key);
    }

    if (!changed.empty() || !removed.empty()) {
        ValueDictionary didChange;
        if (!changed.empty())
            didChange.emplace(RefreshedObjectsKey, Value(objectSet(changed)));
        if (!removed.empty())
            didChange.emplace(InvalidatedObjectsKey, Value(objectSet(removed)));
        NotificationCenter::defaultCenter()->postNotification(ManagedObjectContextObjectsDidChangeNotification, this,
                                                              std::move(didChange));
    }
    return true;
}

void ManagedObjectContext::reset()
{
    checkThread();
    const bool hadObjects = !m_objects.empty() || !m_leftObjects.empty();
    destroyObjects();
    if (hadObjects) {
        NotificationCenter::defaultCenter()->postNotification(ManagedObjectContextObjectsDidChangeNotification, this,
                                                              {{InvalidatedAllObjectsKey, Value(true)}});
    }
}

// ---- fetching

std::vector<const EntityDescription*> ManagedObjectContext::fetchedEntities(const FetchRequest& request) const
{
    const EntityDescription* entity =
        request.entity() ? request.entity() : m_model->entityForName(request.entityName());
    if (!entity) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("A fetch request needs an entity of the context's model; there is no entity "
                                       "named '%1'")
                            .arg(request.entityName()));
    }
    if (entity->managedObjectModel() != m_model.get()) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("The entity %1 of the fetch request is not of this context's model")
                            .arg(entity->name()));
    }
    std::vector<const EntityDescription*> entities{entity};
    if (request.includesSubentities()) {
        for (std::size_t i = 0; i < entities.size(); ++i) {
            for (const EntityDescription* sub : entities[i]->subentities())
                entities.push_back(sub);
        }
    }
    return entities;
}

void ManagedObjectContext::applyOffsetAndLimit(std::vector<ManagedObject*>& objects, const FetchRequest& request) const
{
    const std::size_t offset = std::min(request.fetchOffset(), objects.size());
    objects.erase(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(offset));
    if (request.fetchLimit() > 0 && objects.size() > request.fetchLimit())
        objects.resize(request.fetchLimit());
}

std::optional<std::vector<ManagedObject*>> ManagedObjectContext::fetchMatching(const FetchRequest& request,
                                                                             bool sorted, ErrorPtr* error)
{
    checkThread();
    const std::vector<const EntityDescription*> entities = fetchedEntities(request);
    processPendingChanges();
    const FetchRequest::Filter& filter = request.filter();
    const auto wanted = [&](const ManagedObject* object) {
        return !(object->m_state & ManagedObject::Deleted)
               && std::find(entities.begin(), entities.end(), object->m_entity) != entities.end();
    };
    const auto passes = [&](ManagedObject* object, const Predicate* predicate) {
        return (!predicate || predicate->evaluateWithObject(Value::fromObject(object))) && (!filter || filter(*object));
    };
    const Predicate* predicate = request.predicate().get();

    std::vector<ManagedObject*> result;
    // Whether the result is in the sort descriptors' order already, and cut to the offset and limit.
    bool inOrder = false;
    bool limited = false;
    // One read transaction for the rows, the faults a filter fires and the
    // prefetched relationships: they all see the same save.
    std::optional<SqliteTransaction> reading;
    if (m_coordinator) {
        if (!beginStoreRead(&reading, error))
            return std::nullopt;
        detail::StoreFetchPlan plan;
        plan.hasUpdatedObjects = m_updatedCount > 0;
        // The store applies offset and limit itself when nothing else can change the rows' order or number.
        plan.mayLimit = sorted && !filter && !request.sortComparator() && m_insertedCount == 0
                        && m_deletedCount == 0
                        && (m_updatedCount == 0 || (!predicate && request.sortDescriptors().empty()));
        std::vector<ManagedObject*> rows;
        if (!fetchStoreRows(request, entities, plan, &rows, nullptr, error))
            return std::nullopt;
        bool addedInMemory = false;
        for (ManagedObject* object : rows) {
            // A changed object's row may have passed or failed SQL on values it no longer holds.
            const Predicate* check =
                plan.filteredInSql && (object->m_state & ManagedObject::Updated) ? predicate : plan.residual.get();
            if (wanted(object) && passes(object, check))
                result.push_back(object);
        }
        if (plan.filteredInSql && m_updatedCount > 0) {
            std::unordered_set<const ManagedObject*> seen(rows.begin(), rows.end());
            for (ManagedObject* object : m_updated) {
                if ((object->m_state & ManagedObject::Updated) && !(object->m_state & ManagedObject::Inserted)
                    && wanted(object) && seen.insert(object).second && passes(object, predicate)) {
                    result.push_back(object);
                    addedInMemory = true;
                }
            }
        }
        for (ManagedObject* object : m_inserted) {
            if ((object->m_state & ManagedObject::Inserted) && wanted(object) && passes(object, predicate)) {
                result.push_back(object);
                addedInMemory = true;
            }
        }
        inOrder = plan.sortedInSql && !addedInMemory && m_updatedCount == 0;
        limited = plan.limited;
    } else {
        for (ManagedObject* object : m_objects) {
            if (wanted(object) && passes(object, predicate))
                result.push_back(object);
        }
    }
    if (!sorted)
        return result;
    if (const FetchRequest::Comparator& comparator = request.sortComparator()) {
        std::stable_sort(result.begin(), result.end(),
                         [&](const ManagedObject* a, const ManagedObject* b) { return comparator(*a, *b); });
    } else if (!request.sortDescriptors().empty() && !inOrder) {
        ValueArray values;
        values.reserve(result.size());
        for (ManagedObject* object : result)
            values.push_back(Value::fromObject(object));
        sortValues(values, request.sortDescriptors());
        for (std::size_t i = 0; i < values.size(); ++i)
            result[i] = static_cast<ManagedObject*>(values[i].object().get());
    }
    if (!limited)
        applyOffsetAndLimit(result, request);
    if (m_coordinator && !request.relationshipKeyPathsForPrefetching().isEmpty()
        && !prefetch(result, request.relationshipKeyPathsForPrefetching(), error)) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::vector<ManagedObject*>> ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                                                                     ErrorPtr* error)
{
    setError(error, nullptr);
    return fetchMatching(request, true, error);
}

std::optional<std::vector<ManagedObjectID>> ManagedObjectContext::executeFetchRequestForObjectIDs(
    const FetchRequest& request, ErrorPtr* error)
{
    setError(error, nullptr);
    std::vector<ManagedObjectID> ids;
    // Keys only, when SQL answers the predicate and order whole: no object is
    // made for rows the context does not hold. Changed objects may answer
    // the predicate or sort otherwise than their rows, and inserted ones
    // would have to be sorted in.
    const bool keysOnly = m_coordinator && !request.filter() && !request.sortComparator()
                          && !((request.predicate() || !request.sortDescriptors().empty()) && m_updatedCount > 0)
                          && (request.sortDescriptors().empty() || m_insertedCount == 0);
    if (keysOnly) {
        checkThread();
        const std::vector<const EntityDescription*> entities = fetchedEntities(request);
        processPendingChanges();
        std::vector<ManagedObjectID> stored;
        detail::StoreFetchPlan plan;
        plan.onlyComplete = true;
        std::optional<SqliteTransaction> reading;
        if (!beginStoreRead(&reading, error) || !fetchStoreRows(request, entities, plan, nullptr, &stored, error))
            return std::nullopt;
        if (!plan.incomplete) {
            for (const ManagedObjectID& id : stored) {
                const ManagedObject* object = objectRegisteredForID(id);
                if (!object || !(object->m_state & ManagedObject::Deleted))
                    ids.push_back(id);
            }
            for (ManagedObject* object : m_inserted) {
                if ((object->m_state & ManagedObject::Inserted)
                    && std::find(entities.begin(), entities.end(), object->m_entity) != entities.end()
                    && (!request.predicate() || request.predicate()->evaluateWithObject(Value::fromObject(object)))) {
                    ids.push_back(object->objectID());
                }
            }
            const std::size_t offset = std::min(request.fetchOffset(), ids.size());
            ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(offset));
            if (request.fetchLimit() > 0 && ids.size() > request.fetchLimit())
                ids.resize(request.fetchLimit());
            return ids;
        }
    }
    FetchRequest plain = request;
    plain.setRelationshipKeyPathsForPrefetching({});
    const std::optional<std::vector<ManagedObject*>> objects = fetchMatching(plain, true, error);
    if (!objects)
        return std::nullopt;
    ids.reserve(objects->size());
    for (const ManagedObject* object : *objects)
        ids.push_back(object->objectID());
    return ids;
}

std::optional<std::size_t> ManagedObjectContext::countForFetchRequest(const FetchRequest& request, ErrorPtr* error)
{
    setError(error, nullptr);
    std::size_t count = 0;
    if (m_coordinator && !request.filter()) {
        FetchRequest all = request;
        all.setFetchOffset(0);
        all.setFetchLimit(0);
        const std::optional<std::vector<ManagedObjectID>> ids = executeFetchRequestForObjectIDs(all, error);
        if (!ids)
            return std::nullopt;
        count = ids->size();
    } else {
        const std::optional<std::vector<ManagedObject*>> objects = fetchMatching(request, false, error);
        if (!objects)
            return std::nullopt;
        count = objects->size();
    }
    const std::size_t offset = std::min(request.fetchOffset(), count);
    count -= offset;
    if (request.fetchLimit() > 0)
        count = std::min(count, request.fetchLimit());
    return count;
}

} // namespace platform
