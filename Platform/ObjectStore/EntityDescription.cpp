#include "Platform/ObjectStore/EntityDescription.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityBinding_p.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <QtCore/QStringList>

#include <bit>

namespace platform {

namespace {

const QString PlainClassName = QStringLiteral("ManagedObject");

[[noreturn]] void throwBinding(const EntityDescription& entity, const QString& reason)
{
    throw Exception(Exception::InternalInconsistency,
                    QStringLiteral("Cannot use class %1 for entity %2: %3")
                        .arg(entity.managedObjectClassName(), entity.name(), reason));
}

const EntityClass& resolveClass(const EntityDescription& entity)
{
    const Class* cls = entity.managedObjectClassName() == PlainClassName
                           ? &ManagedObject::staticClass()
                           : Class::named(entity.managedObjectClassName());
    if (!cls)
        throwBinding(entity, QStringLiteral("no class of that name is registered (is it linked and registered?)"));
    const auto* entityClass = dynamic_cast<const EntityClass*>(cls);
    if (!entityClass || !cls->isSubclassOf(ManagedObject::staticClass()))
        throwBinding(entity, QStringLiteral("it is not a managed-object class declared with PLATFORM_ENTITY"));
    return *entityClass;
}

void checkSlot(const EntityDescription& entity, const PropertyDescription& property, const PropertySlot& slot)
{
    const auto mismatch = [&](const QString& what) {
        throwBinding(entity, QStringLiteral("the generated property %1 does not match the model (%2); regenerate "
                                            "the entity bases from the model the program loads")
                                 .arg(slot.name, what));
    };
    if (slot.index != property.index())
        mismatch(QStringLiteral("index %1, model %2").arg(slot.index).arg(property.index()));
    if (const AttributeDescription* attribute = property.asAttribute()) {
        if (slot.kind != PropertySlot::Kind::Attribute || slot.attributeType != attribute->attributeType())
            mismatch(QStringLiteral("type"));
        if (slot.defaultValue != attribute->defaultValue())
            mismatch(QStringLiteral("default value"));
        return;
    }
    const RelationshipDescription* relationship = property.asRelationship();
    const PropertySlot::Kind kind = relationship->isToMany() ? PropertySlot::Kind::ToMany : PropertySlot::Kind::ToOne;
    if (slot.kind != kind)
        mismatch(QStringLiteral("to-one or to-many"));
    if (slot.destinationEntityName != relationship->destinationEntity()->name())
        mismatch(QStringLiteral("destination entity"));
}

} // namespace

EntityDescription::EntityDescription() = default;
EntityDescription::~EntityDescription() = default;

const Class& EntityDescription::staticClass()
{
    static const Class cls(
        ClassBuilder<EntityDescription>(QStringLiteral("EntityDescription"))
            .attribute<&EntityDescription::name>(QStringLiteral("name"))
            .attribute<&EntityDescription::managedObjectClassName>(QStringLiteral("managedObjectClassName"))
            .attribute<&EntityDescription::isAbstract>(QStringLiteral("isAbstract"))
            .attribute<&EntityDescription::userInfo>(QStringLiteral("userInfo"))
            .toOne<&EntityDescription::superentity>(QStringLiteral("superentity")));
    return cls;
}
PLATFORM_REGISTER_CLASS(EntityDescription);

const EntityDescription* EntityDescription::entityForName(const QString& entityName,
                                                          const ManagedObjectContext* context)
{
    PLATFORM_ASSERT(context);
    return context->managedObjectModel()->entityForName(entityName);
}

ManagedObject* EntityDescription::insertNewObjectForEntityForName(const QString& entityName,
                                                                  ManagedObjectContext* context)
{
    PLATFORM_ASSERT(context);
    const EntityDescription* entity = context->managedObjectModel()->entityForName(entityName);
    if (!entity) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("+entityForName: could not locate an entity named '%1' in this model.")
                            .arg(entityName));
    }
    return context->insertNewObject(*entity);
}

bool EntityDescription::isKindOfEntity(const EntityDescription& entity) const
{
    for (const EntityDescription* e = this; e; e = e->m_superentity) {
        if (e == &entity)
            return true;
    }
    return false;
}

Value EntityDescription::userInfoObjectForKey(const QString& key) const
{
    for (const EntityDescription* e = this; e; e = e->m_superentity) {
        const auto it = e->m_userInfo.find(key);
        if (it != e->m_userInfo.end() && it->second.hasValue())
            return it->second;
    }
    return Value();
}

const AttributeDescription* EntityDescription::attributeForName(const QString& name) const
{
    const PropertyDescription* property = propertyForName(name);
    return property ? property->asAttribute() : nullptr;
}

const RelationshipDescription* EntityDescription::relationshipForName(const QString& name) const
{
    const PropertyDescription* property = propertyForName(name);
    return property ? property->asRelationship() : nullptr;
}

std::vector<const RelationshipDescription*> EntityDescription::relationshipsWithDestinationEntity(
    const EntityDescription& entity) const
{
    std::vector<const RelationshipDescription*> result;
    for (const RelationshipDescription* relationship : m_relationships) {
        if (entity.isKindOfEntity(*relationship->destinationEntity()))
            result.push_back(relationship);
    }
    return result;
}

QString EntityDescription::versionHashText() const
{
    QStringList lines;
    lines += QStringLiteral("entity ") + m_name;
    lines += QStringLiteral("abstract=") + QString::number(m_abstract ? 1 : 0);
    lines += QStringLiteral("superentity=") + (m_superentity ? m_superentity->name() : QString());
    lines += QStringLiteral("modifier=") + m_versionHashModifier;
    for (const auto& [name, property] : m_propertiesByName)
        lines += property->versionHashText();
    return lines.join(QLatin1Char('\n'));
}

QString EntityDescription::description() const
{
    return QStringLiteral("(<EntityDescription: %1>) name %2, managedObjectClassName %3")
        .arg(addressString(this), m_name, m_className);
}

const detail::EntityBinding& EntityDescription::binding() const
{
    if (const detail::EntityBinding* bound = m_boundBinding.load(std::memory_order_acquire))
        return *bound;

    std::lock_guard lock(m_bindingMutex);
    if (m_binding)
        return *m_binding;

    auto binding = std::make_unique<detail::EntityBinding>();
    const EntityClass& cls = resolveClass(*this);
    binding->objectClass = &cls;
    if (!m_abstract && !cls.canCreateManagedObject())
        throwBinding(*this, QStringLiteral("the class has no factory (PLATFORM_DEFINE_ENTITY_CLASS)"));
    for (const EntityDescription* super = m_superentity; super; super = super->m_superentity) {
        const EntityClass& superClass = resolveClass(*super);
        if (!cls.isSubclassOf(superClass))
            throwBinding(*this, QStringLiteral("it is no subclass of %1, the class of superentity %2")
                                    .arg(superClass.name(), super->name()));
    }

    binding->properties.resize(m_properties.size());
    for (const PropertyDescription* property : m_properties) {
        detail::PropertyAccess& access = binding->properties[property->index()];
        access.property = property;
        access.attribute = property->asAttribute();
        access.relationship = property->asRelationship();
        access.slot = cls.propertySlotForName(property->name());
        if (access.slot) {
            checkSlot(*this, *property, *access.slot);
        } else if (access.attribute) {
            access.genericIndex = binding->genericValues++;
        } else if (access.relationship->isToMany()) {
            access.genericIndex = binding->genericToManys++;
        } else {
            access.genericIndex = binding->genericToOnes++;
        }
        if (access.relationship && access.relationship->isToMany()) {
            const int bit = std::popcount(binding->toManyMask);
            if (bit >= 64)
                throwBinding(*this, QStringLiteral("it has more than 64 to-many relationships"));
            access.toManyBit = std::uint64_t(1) << bit;
            binding->toManyMask |= access.toManyBit;
        }
    }
    for (const PropertySlot* slot : cls.propertySlots()) {
        if (!m_propertyIndex.contains(slot->name))
            throwBinding(*this, QStringLiteral("the class has a property %1 that the entity lacks").arg(slot->name));
    }

    m_binding = std::move(binding);
    m_boundBinding.store(m_binding.get(), std::memory_order_release);
    return *m_binding;
}

} // namespace platform
