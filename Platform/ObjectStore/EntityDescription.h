#pragma once

// An entity of a model: its name, the class of its objects, its superentity
// and subentities, its properties (inherited ones first) and user info.
//
// Entities belong to their model (ManagedObjectModel) and are immutable once
// it is loaded, so they may be read from any thread. The first insertion of
// an object of an entity binds the entity to its class (the class registered
// under managedObjectClassName()); binding checks that the class's generated
// storage matches the entity and is thread-safe.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class AttributeDescription;
class EntityClass;
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PropertyDescription;
class RelationshipDescription;

namespace detail {
struct EntityBinding;
struct GraphEditor;
} // namespace detail

class EntityDescription final : public Object
{
    PLATFORM_OBJECT(EntityDescription, Object)
public:
    ~EntityDescription() override;

    // The entity of that name in the context's model; null when there is none.
    static const EntityDescription* entityForName(const QString& entityName, const ManagedObjectContext* context);
    // A new object of the named entity, inserted into the context (see
    // ManagedObjectContext::insertNewObject). An unknown name throws an
    // invalid-argument exception.
    static ManagedObject* insertNewObjectForEntityForName(const QString& entityName, ManagedObjectContext* context);

    const QString& name() const { return m_name; }
    // The class of the entity's objects: the model's "class", else the
    // superentity's class, else "ManagedObject".
    const QString& managedObjectClassName() const { return m_className; }
    bool isAbstract() const { return m_abstract; }
    const EntityDescription* superentity() const { return m_superentity; }
    // Direct subentities, in the order of the model file.
    const std::vector<const EntityDescription*>& subentities() const { return m_subentities; }
    // True for the entity itself and for its subentities at any depth.
    bool isKindOfEntity(const EntityDescription& entity) const;
    const ManagedObjectModel* managedObjectModel() const { return m_model; }

    const ValueDictionary& userInfo() const { return m_userInfo; }
    // The entity's own user-info value for the key, else the nearest
    // superentity's; None when no entity up the chain has one.
    Value userInfoObjectForKey(const QString& key) const;

    const QString& versionHashModifier() const { return m_versionHashModifier; }
    // SHA-256 over the entity's canonical form (name, abstract flag,
    // superentity and every property's canonical line, inherited ones
    // included, by name); user info, classes, defaults, indexes and delete
    // rules do not count. Equal hashes mean a store's data fits the entity.
    const QByteArray& versionHash() const { return m_versionHash; }

    // Every property, inherited ones first, in layout order (PropertyDescription::index()).
    const std::vector<const PropertyDescription*>& properties() const { return m_properties; }
    // Attributes and relationships alone, in the same order.
    const std::vector<const AttributeDescription*>& attributes() const { return m_attributes; }
    const std::vector<const RelationshipDescription*>& relationships() const { return m_relationships; }
    // By name, sorted.
    const std::map<QString, const PropertyDescription*>& propertiesByName() const { return m_propertiesByName; }
    const std::map<QString, const AttributeDescription*>& attributesByName() const { return m_attributesByName; }
    const std::map<QString, const RelationshipDescription*>& relationshipsByName() const { return m_relationshipsByName; }

    // Null when the entity has no such property.
    const PropertyDescription* propertyForName(const QString& name) const { return m_propertyIndex.value(name); }
    const AttributeDescription* attributeForName(const QString& name) const;
    const RelationshipDescription* relationshipForName(const QString& name) const;
    // The relationships whose destination is `entity` or one of its superentities.
    std::vector<const RelationshipDescription*> relationshipsWithDestinationEntity(const EntityDescription& entity) const;

    // The canonical form hashed for versionHash().
    QString versionHashText() const;

    QString description() const override;

private:
    friend class ManagedObjectModel;
    friend class ManagedObject;
    friend class ManagedObjectContext;
    friend struct detail::GraphEditor;

    EntityDescription();

    // The binding to the entity's class, made on first use; throws when the
    // class is missing or does not match.
    const detail::EntityBinding& binding() const;

    QString m_name;
    QString m_className;
    QString m_ownClassName;
    bool m_abstract = false;
    const EntityDescription* m_superentity = nullptr;
    std::vector<const EntityDescription*> m_subentities;
    const ManagedObjectModel* m_model = nullptr;
    ValueDictionary m_userInfo;
    QString m_versionHashModifier;
    QByteArray m_versionHash;

    std::vector<std::unique_ptr<PropertyDescription>> m_ownProperties;
    std::vector<const PropertyDescription*> m_properties;
    std::vector<const AttributeDescription*> m_attributes;
    std::vector<const RelationshipDescription*> m_relationships;
    QHash<QString, const PropertyDescription*> m_propertyIndex;
    std::map<QString, const PropertyDescription*> m_propertiesByName;
    std::map<QString, const AttributeDescription*> m_attributesByName;
    std::map<QString, const RelationshipDescription*> m_relationshipsByName;

    mutable std::mutex m_bindingMutex;
    mutable std::unique_ptr<detail::EntityBinding> m_binding;
    mutable std::atomic<const detail::EntityBinding*> m_boundBinding{nullptr};
};

} // namespace platform
