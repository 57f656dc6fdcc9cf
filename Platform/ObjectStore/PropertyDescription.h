#pragma once

// What attributes and relationships of an entity have in common: a name, the
// entity that declares it, flags and user info. Descriptions belong to their
// model (ManagedObjectModel), are immutable once the model is loaded, and may
// be read from any thread.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

namespace platform {

class AttributeDescription;
class EntityDescription;
class ManagedObjectModel;
class RelationshipDescription;

class PropertyDescription : public Object
{
    PLATFORM_OBJECT(PropertyDescription, Object)
public:
    ~PropertyDescription() override;

    const QString& name() const { return m_name; }
    // The entity that declares the property; subentities inherit it as it is.
    const EntityDescription* entity() const { return m_entity; }
    bool isOptional() const { return m_optional; }
    // Kept in memory only, never written to a store.
    bool isTransient() const { return m_transient; }
    // A hint for stores: look objects up by this property quickly.
    bool isIndexed() const { return m_indexed; }
    const ValueDictionary& userInfo() const { return m_userInfo; }
    const QString& versionHashModifier() const { return m_versionHashModifier; }
    // SHA-256 of the property's canonical form (see versionHashText()); user
    // info, indexing and defaults do not count.
    const QByteArray& versionHash() const { return m_versionHash; }

    virtual bool isAttribute() const { return false; }
    virtual bool isRelationship() const { return false; }
    const AttributeDescription* asAttribute() const;
    const RelationshipDescription* asRelationship() const;

    // The property's place in the layout of its entity, which subentities
    // share: the superentity's properties first, then the entity's own
    // attributes by name, then its own relationships by name.
    std::uint32_t index() const { return m_index; }

    // The line hashed for versionHash() (and, with the entity's, for the
    // entity's version hash).
    virtual QString versionHashText() const = 0;

protected:
    PropertyDescription() = default;

private:
    friend class ManagedObjectModel;

    QString m_name;
    const EntityDescription* m_entity = nullptr;
    bool m_optional = true;
    bool m_transient = false;
    bool m_indexed = false;
    ValueDictionary m_userInfo;
    QString m_versionHashModifier;
    QByteArray m_versionHash;
    std::uint32_t m_index = 0;
};

} // namespace platform
