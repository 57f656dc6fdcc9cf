#pragma once

// Identifies a managed object across contexts and threads: its entity and a
// key. A context gives each object it inserts a temporary ID; a store gives a
// saved object a permanent one (the store's identifier and a primary key).
//
// A small value (entity, store identity, key): copy, compare and hash it
// freely, from any thread. Generated entity bases have an ID class of their
// own (`VLPhotoID`), a ManagedObjectID without members.
//
// URI forms:
//     x-objectstore:///VLPhoto/t<process token>-<key>     temporary
//     x-objectstore://<store identifier>/VLPhoto/p<key>   permanent
// A temporary URI is meaningful only in the process that made it.
//
// An ID refers to its entity description without owning it: it is valid
// while the entity's model lives. In platform::Value (key-value coding,
// notifications) an ID travels boxed in a ManagedObjectIDObject.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstddef>
#include <cstdint>

namespace platform {

class EntityDescription;
class ManagedObjectModel;

// A store's identity as permanent IDs carry it: interned once per identifier
// (without regard to case, as URI host names compare) and never freed, so
// that an ID may outlive its store.
class StoreIdentity
{
public:
    static const StoreIdentity* forIdentifier(const QString& identifier);
    const QString& identifier() const { return m_identifier; }

private:
    explicit StoreIdentity(QString identifier) : m_identifier(std::move(identifier)) {}
    QString m_identifier;
};

class ManagedObjectID
{
public:
    // The null ID, which names no object.
    ManagedObjectID() = default;

    static ManagedObjectID temporary(const EntityDescription& entity, std::uint64_t key);
    static ManagedObjectID permanent(const EntityDescription& entity, const StoreIdentity& store,
                                     std::uint64_t primaryKey);
    // The ID a URI form names (entities looked up in `model`); the null ID
    // for a malformed URI, an unknown entity, or a temporary URI of another process.
    static ManagedObjectID fromURIRepresentation(const QUrl& uri, const ManagedObjectModel& model);

    bool isNull() const { return m_entity == nullptr; }
    const EntityDescription* entity() const { return m_entity; }
    bool isTemporaryID() const { return m_entity && !m_store; }
    // Null for temporary and null IDs.
    const StoreIdentity* persistentStore() const { return m_store; }
    // The primary key of a permanent ID; the context's key of a temporary one.
    std::uint64_t key() const { return m_key; }

    QUrl URIRepresentation() const;
    QString description() const;

    // Boxed, for values; the null ID gives None.
    Value toValue() const;
    // The ID boxed in `value`; the null ID for anything else.
    static ManagedObjectID fromValue(const Value& value);

    bool operator==(const ManagedObjectID& other) const
    {
        return m_key == other.m_key && m_entity == other.m_entity && m_store == other.m_store;
    }
    bool operator!=(const ManagedObjectID& other) const { return !(*this == other); }
    std::size_t hash() const;

private:
    ManagedObjectID(const EntityDescription* entity, const StoreIdentity* store, std::uint64_t key)
        : m_entity(entity)
        , m_store(store)
        , m_key(key)
    {
    }

    const EntityDescription* m_entity = nullptr;
    const StoreIdentity* m_store = nullptr;
    std::uint64_t m_key = 0;
};

inline std::size_t qHash(const ManagedObjectID& id, std::size_t seed = 0) { return id.hash() ^ seed; }

struct ManagedObjectIDHash {
    std::size_t operator()(const ManagedObjectID& id) const { return id.hash(); }
};

// An ID as an object, for values: equal when the IDs are equal. Key-value
// coding answers "URIRepresentation" (the URI as a string), "isTemporaryID"
// and "entityName".
class ManagedObjectIDObject final : public Object
{
    PLATFORM_OBJECT(ManagedObjectIDObject, Object)
public:
    explicit ManagedObjectIDObject(const ManagedObjectID& id) : m_id(id) {}

    const ManagedObjectID& objectID() const { return m_id; }
    QString URIRepresentation() const { return m_id.URIRepresentation().toString(); }
    bool isTemporaryID() const { return m_id.isTemporaryID(); }
    QString entityName() const;

    bool isEqual(const Object& other) const override;
    std::size_t hash() const override { return m_id.hash(); }
    QString description() const override { return m_id.description(); }

private:
    ManagedObjectID m_id;
};

} // namespace platform
