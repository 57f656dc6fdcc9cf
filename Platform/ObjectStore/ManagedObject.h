#pragma once

// An object of an object graph: an instance of an entity, owned by the
// context that inserted (or, with a store, fetched) it, and used through
// plain pointers that stay valid while the context holds the object (until
// the context is reset or destroyed; deleted objects stay valid, though
// unusable once saved, until then).
//
// Its values live in the typed members of its generated base (or, for
// properties without one, in generic storage); generated accessors read and
// write them, tell key-value observers, keep inverse relationships in step
// and record the change in the context. Key-value coding reaches every
// property of the entity, with or without a generated accessor.
//
// States, each flag cleared by save() unless said otherwise:
//   inserted   new in the context and not yet saved
//   updated    saved before and changed since; the values as last saved are
//              kept (taken on the first change) for committedValuesForKeys()
//   deleted    deleteObject() was called; delete rules run at the next
//              processPendingChanges(); an object that was new vanishes then
//   fault      values not loaded: the first access loads them from the store
//              (fireFault(), the hook stores fill in)
//   invalidated  deleted and saved, or left behind: any access raises
//              ObjectInaccessibleException
//
// Threads: an object is used only on the thread that owns its context; debug
// builds check every access.
//
// For generated code (protected): willRead()/willWrite() before touching a
// member, and the relationship editors, which do the notification and the
// inverse upkeep themselves.

#include "Platform/Foundation/MutableSetProxy.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/EntityClass.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/ManagedObjectSet.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace platform {

class EntityDescription;
class ManagedObjectContext;
class PropertyDescription;
class RelationshipDescription;

namespace detail {
struct ObjectExtra;
struct PropertyAccess;
struct GraphEditor;
} // namespace detail

class ManagedObject : public Object
{
    PLATFORM_ENTITY(ManagedObject, Object)
public:
    ~ManagedObject() override;

    const EntityDescription* entity() const { return m_entity; }
    // Null once the object has left its context.
    ManagedObjectContext* managedObjectContext() const;
    ManagedObjectID objectID() const;

    bool isInserted() const { return m_state & Inserted; }
    // Changed since last saved (not for inserted or deleted objects).
    bool isUpdated() const { return (m_state & (Updated | Deleted)) == Updated; }
    bool isDeleted() const { return m_state & Deleted; }
    bool isFault() const { return m_state & Fault; }
    bool hasChanges() const { return m_state & (Inserted | Updated | Deleted); }
    // Whether reading the relationship would go to the store: the object is
    // a fault, or the to-many relationship has not been loaded yet. False for
    // a key that names no relationship. Fires nothing.
    bool hasFaultForRelationshipNamed(const QString& key) const;

    // The properties whose value differs from the one last saved, with their
    // current value (null for none): for an inserted object every property
    // that holds a value; empty for an object without changes.
    ValueDictionary changedValues() const;
    // The values of `keys` as last saved (null where none was saved); to-many
    // relationships as sets of objects. Empty for an object never saved.
    // Keys that name no property are left out.
    ValueDictionary committedValuesForKeys(const QStringList& keys) const;
    // The same for every property.
    ValueDictionary committedValues() const;

    // The stored value without notification or change tracking; relationships
    // as objects (to-one) or sets (to-many). Setting a relationship this way
    // does not touch its inverse. An unknown key throws like valueForKey().
    Value primitiveValueForKey(const QString& key) const;
    void setPrimitiveValue(const Value& value, const QString& key);

    // Around reading a property by other means than its accessor: fires a fault.
    void willAccessValueForKey(const QString& key) const;
    void didAccessValueForKey(const QString& key) const;

    // ---- hooks (the defaults do nothing)

    // Once, right after insertion; changes made here count as part of the insertion.
    virtual void awakeFromInsert();
    // When a store has loaded the object's values.
    virtual void awakeFromFetch();
    // Before a save writes the object (inserted, updated or deleted); changes
    // made here are saved with it.
    virtual void willSave();
    virtual void didSave();
    // From deleteObject(), before delete rules run.
    virtual void prepareForDeletion();
    // Around dropping the object's values (a refresh, or a deletion being saved).
    virtual void willTurnIntoFault();
    virtual void didTurnIntoFault();
    // After one of the object's to-many relationships gained (`added`) or
    // lost `member` through any graph edit: its own accessors, the inverse
    // side, a delete rule. Not called when a store fills the object from its
    // rows or fires a fault.
    virtual void toManyRelationshipDidChange(const RelationshipDescription& relationship, ManagedObject* member,
                                             bool added);

    // ---- key-value coding of properties without generated accessors

    Value valueForUndefinedKey(const QString& key) const override;
    // Attributes take the value as their type holds it (an integer out of the
    // type's range is refused with an invalid-argument exception, never wrapped).
    void setValue(const Value& value, const QString& key) override;
    void setValueForUndefinedKey(const Value& value, const QString& key) override;

    // A key looked up once on an object's entity and class, for setting it on
    // many objects of both: setValue(value, prepared) does what
    // setValue(value, key) does without looking the key up again. An object
    // of another entity or class takes the plain path.
    class PreparedKey
    {
    public:
        PreparedKey() = default;
        PreparedKey(const ManagedObject& object, const QString& key);
        const QString& key() const { return m_key; }

    private:
        friend class ManagedObject;
        QString m_key;
        const EntityDescription* m_entity = nullptr;
        const Class* m_class = nullptr;
        const detail::PropertyAccess* m_access = nullptr;
        const Property* m_property = nullptr;
    };
    void setValue(const Value& value, const PreparedKey& key);

    // "<VLPhoto: 0x...> (entity: VLPhoto; id: x-objectstore:///...; data: {...})",
    // "data: <fault>" for faults.
    QString description() const override;

    // The factory of plain managed objects (entities without a class of their own).
    static ManagedObject* makePlainObject();

    // Objects live in their context's memory (made only while the context
    // makes one), given back all at once when the context lets go of its
    // objects: deleting one runs its destructor only.
    static void* operator new(std::size_t size);
    static void operator delete(ManagedObject* object, std::destroying_delete_t);
    // For a constructor that threw: the memory stays with the context.
    static void operator delete(void*) {}

protected:
    // Only a context makes managed objects: entity and context are set before
    // a subclass's constructor runs.
    ManagedObject();

    void willRead() const
    {
        if (Q_UNLIKELY(m_state & (Fault | Invalidated)))
            fireFault();
#ifndef NDEBUG
        assertOwningThread();
#endif
    }
    // Before reading a to-many relationship (stores may load those apart).
    void willReadToMany(std::uint32_t index) const
    {
        willRead();
        if (Q_UNLIKELY(m_state & ToManyFaults))
            fireToManyFault(index);
    }
    // Before changing a member: fires a fault and records the change.
    void willWrite()
    {
        if (Q_UNLIKELY(!(m_state & (PendingInsert | PendingUpdate))))
            recordChange();
#ifndef NDEBUG
        assertOwningThread();
#endif
    }

    // Relationship editors for generated setters: `index` is the
    // relationship's index in the entity. They check the objects' entity and
    // context, record the changes, keep the inverse in step and tell
    // observers of both sides.
    void setToOneRelationship(std::uint32_t index, ManagedObject* object);
    void setToManyRelationship(std::uint32_t index, const std::vector<ManagedObject*>& objects);
    void addToManyRelationshipObject(std::uint32_t index, ManagedObject* object);
    void removeToManyRelationshipObject(std::uint32_t index, ManagedObject* object);

private:
    friend class ManagedObjectContext;
    friend struct detail::GraphEditor;

    enum StateFlag : std::uint16_t {
        Inserted = 1 << 0,
        Updated = 1 << 1,
        Deleted = 1 << 2,
        DeletedWhileNew = 1 << 3,   // deleted before its first save: vanishes
        PendingInsert = 1 << 4,     // inserted since the last processPendingChanges()
        PendingUpdate = 1 << 5,     // changed since then
        HasSnapshot = 1 << 6,       // m_extra holds the values as last saved
        Fault = 1 << 7,
        ToManyFaults = 1 << 8,      // some to-many relationship is still to be loaded (m_unloadedToManys)
        Invalidated = 1 << 9,
        Unregistered = 1 << 10,     // no longer in the context's registry
    };

    [[noreturn]] void throwInaccessible() const;
    void fireFault() const;
    void fireToManyFault(std::uint32_t index) const;
    void recordChange();
    void assertOwningThread() const;

    // Keeps the values as they are now as the committed ones.
    void takeSnapshot();
    // Forgets the values as last saved (after a save, or when values go).
    void dropSnapshot();
    // The values of every property as they are now (for snapshots).
    std::vector<Value> currentValues() const;
    Value currentValue(const detail::PropertyAccess& access) const;
    Value committedValue(const detail::PropertyAccess& access) const;
    const detail::PropertyAccess& accessForKey(const QString& key, const char* selector) const;
    const detail::PropertyAccess* findAccess(const QString& key) const;
    // Drops every value (faults, invalidated objects).
    void clearValues();

    ManagedObjectContext* m_context = nullptr;
    const EntityDescription* m_entity = nullptr;
    const StoreIdentity* m_store = nullptr;
    std::uint64_t m_key = 0;
    // To-many relationships the store has still to load (PropertyAccess::toManyBit).
    std::uint64_t m_unloadedToManys = 0;
    std::uint32_t m_registryIndex = 0;
    std::uint16_t m_state = 0;
    std::unique_ptr<detail::ObjectExtra> m_extra;
};

} // namespace platform
