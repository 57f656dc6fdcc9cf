#include "EventGlue/CUScriptObject.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUConversions.h"
#include "EventGlue/AURecord.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUCacheOperations.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PropertyDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "ZRFoundation/ZRKeyPathUtils.h"
#include "ZRFoundation/ZRObjectAdditions.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include <mutex>

namespace cuscriptobject {

[[noreturn]] void fail(const QString& reason)
{
    platform::Exception::raise(platform::Exception::InternalInconsistency, reason);
}

platform::FourCharCode codeInUserInfo(const platform::ValueDictionary& userInfo, const QString& key)
{
    const auto found = userInfo.find(key);
    if (found == userInfo.end() || !found->second.isString())
        return CUNoCode;
    return fourCharCode(found->second.string());
}

struct Registration {
    const platform::EntityDescription* entity = nullptr;
    std::shared_ptr<AUAddress> address;
};

// Filled on the main thread at start; read from task threads afterwards.
struct Registry {
    std::mutex mutex;
    std::map<platform::FourCharCode, const platform::Class*> classesByCode;
    std::map<const platform::Class*, Registration> registrations;
    std::vector<std::shared_ptr<const platform::ManagedObjectModel>> models;
};

Registry& registry()
{
    static Registry* shared = new Registry;
    return *shared;
}

Registration registrationFor(const platform::Class& cls)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.registrations.find(&cls);
    return found == r.registrations.end() ? Registration() : found->second;
}

} // namespace cuscriptobject

// ---- model additions

platform::FourCharCode appleEventCode(const platform::PropertyDescription& property)
{
    return cuscriptobject::codeInUserInfo(property.userInfo(), QStringLiteral("appleEventCode"));
}

platform::FourCharCode descriptorType(const platform::PropertyDescription& property)
{
    return cuscriptobject::codeInUserInfo(property.userInfo(), QStringLiteral("descriptorType"));
}

platform::FourCharCode scriptObjectClass(const platform::EntityDescription& entity)
{
    return cuscriptobject::codeInUserInfo(entity.userInfo(), QStringLiteral("objectClass"));
}

AUObjectSpecifierPtr objectSpecifierForKeyPath(const platform::EntityDescription& entity, const QString& keyPath,
                                               const AUObjectSpecifierPtr& container)
{
    if (keyPath.isEmpty())
        cuscriptobject::fail(platform::format("Tried to get object specifier for empty key path from entity %@",
                                              entity.name()));
    const QString first = firstKeyPathComponent(keyPath);
    const QString rest = keyPathByDeletingFirstComponent(keyPath);
    const platform::PropertyDescription* property = entity.propertyForName(first);
    if (!property)
        cuscriptobject::fail(platform::format("Could not find property %@ in entity %@", first, entity.name()));
    if (const platform::RelationshipDescription* relationship = property->asRelationship()) {
        const platform::EntityDescription* destination = relationship->destinationEntity();
        const platform::FourCharCode objectClass = scriptObjectClass(*destination);
        if (objectClass == CUNoCode)
            cuscriptobject::fail(platform::format("Could not find object class for entity %@", destination->name()));
        const AUObjectSpecifierPtr specifier =
            relationship->isToMany()
                ? AUObjectSpecifier::ordinalSpecifierWithContainer(container, objectClass, platform::fourCC("all "))
                : AUObjectSpecifier::propertySpecifierWithContainer(container, objectClass);
        return rest.isEmpty() ? specifier : objectSpecifierForKeyPath(*destination, rest, specifier);
    }
    const platform::FourCharCode code = appleEventCode(*property);
    if (code == CUNoCode)
        cuscriptobject::fail(platform::format("Could not find Apple event code for property %@", property->name()));
    if (!rest.isEmpty())
        cuscriptobject::fail(
            platform::format("Extraneous key path components %@ found when creating object specifier", rest));
    return AUObjectSpecifier::propertySpecifierWithContainer(container, code);
}

// ---- registry

const platform::Class& CUScriptObject::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<CUScriptObject>(QStringLiteral("CUScriptObject")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(CUScriptObject);

void CUScriptObject::registerScriptModel(const std::shared_ptr<const platform::ManagedObjectModel>& model,
                                         const QString& bundleIdentifier)
{
    PLATFORM_ASSERT(model);
    cuscriptobject::Registry& r = cuscriptobject::registry();
    std::lock_guard lock(r.mutex);
    r.models.push_back(model);
    for (const platform::EntityDescription* entity : model->entities()) {
        const platform::Class* cls = platform::Class::named(entity->name());
        if (!cls || !cls->isSubclassOf(CUScriptObject::staticClass()) || !cls->canCreateInstance())
            cuscriptobject::fail(platform::format("No class found for entity %@", entity->name()));
        const platform::FourCharCode objectClass = scriptObjectClass(*entity);
        if (!entity->isAbstract() && objectClass == CUNoCode)
            cuscriptobject::fail(platform::format("No object class found in user info for entity %@", entity->name()));
        if (objectClass != CUNoCode)
            r.classesByCode[objectClass] = cls;
        r.registrations[cls] = {entity, AUAddress::addressWithBundleIdentifier(bundleIdentifier)};
    }
}

const platform::Class* CUScriptObject::scriptObjectClassForObjectClass(platform::FourCharCode objectClass)
{
    cuscriptobject::Registry& r = cuscriptobject::registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.classesByCode.find(objectClass);
    return found == r.classesByCode.end() ? nullptr : found->second;
}

const platform::EntityDescription* CUScriptObject::entityDescriptionForClass(const platform::Class& cls)
{
    return cuscriptobject::registrationFor(cls).entity;
}

std::shared_ptr<CUScriptObject> CUScriptObject::scriptObjectWithSpecifier(const AUObjectSpecifierPtr& specifier)
{
    std::shared_ptr<CUScriptObject> object;
    if (specifier)
        if (const platform::Class* cls = scriptObjectClassForObjectClass(specifier->objectClassCode()))
            object = std::dynamic_pointer_cast<CUScriptObject>(cls->createInstance());
    if (!object)
        object = std::make_shared<CUScriptObject>();
    object->setSpecifier(specifier);
    return object;
}

// ---- instances

CUScriptObject::CUScriptObject(const AUObjectSpecifierPtr& specifier)
{
    // Constructors cannot reach an override; subclasses made this way set it again.
    m_specifier = specifier;
}

CUScriptObject::~CUScriptObject() = default;

void CUScriptObject::setSpecifier(const AUObjectSpecifierPtr& specifier)
{
    m_specifier = specifier;
}

const platform::EntityDescription* CUScriptObject::entityDescription() const
{
    return entityDescriptionForClass(objectClass());
}

const platform::PropertyDescription* CUScriptObject::propertyDescriptionForKey(const QString& key) const
{
    const platform::EntityDescription* entity = entityDescription();
    return entity ? entity->propertyForName(key) : nullptr;
}

std::shared_ptr<AUAddress> CUScriptObject::address() const
{
    return cuscriptobject::registrationFor(objectClass()).address;
}

AUObjectSpecifierPtr CUScriptObject::objectSpecifierForKeyPath(const QString& keyPath) const
{
    const platform::EntityDescription* entity = entityDescription();
    if (!entity)
        cuscriptobject::fail(platform::format("No entity registered for script object %@", m_specifier));
    return ::objectSpecifierForKeyPath(*entity, keyPath, m_specifier);
}

platform::Value CUScriptObject::cachedValueForKey(const QString& key) const
{
    const auto found = m_cache.find(key);
    return found == m_cache.end() ? platform::Value() : found->second;
}

void CUScriptObject::setCachedValueForKey(const platform::Value& value, const QString& key)
{
    if (value.isNone())
        m_cache.erase(key);
    else
        m_cache.insert_or_assign(key, value);
}

void CUScriptObject::storeCachedValue(const platform::Value& value, const QString& key)
{
    setCachedValueForKey(value, key);
}

bool CUScriptObject::isValueCachedForKeyPath(const QString& keyPath) const
{
    const platform::Value value = cachedValueForKey(firstKeyPathComponent(keyPath));
    if (value.isNone())
        return false;
    const QString rest = keyPathByDeletingFirstComponent(keyPath);
    if (rest.isEmpty())
        return true;
    for (const platform::Value& element : objectAsArray(value)) {
        if (element.isNull())
            return false;
        if (const auto object = element.objectAs<CUScriptObject>(); object && !object->isValueCachedForKeyPath(rest))
            return false;
    }
    return true;
}

void CUScriptObject::cacheValue(const platform::Value& value, const QString& keyPath)
{
    const platform::EntityDescription* entity = entityDescription();
    const QString first = firstKeyPathComponent(keyPath);
    const QString rest = keyPathByDeletingFirstComponent(keyPath);
    const platform::PropertyDescription* property = entity ? entity->propertyForName(first) : nullptr;
    if (!property)
        cuscriptobject::fail(platform::format("Could not find property %@ in entity %@", first,
                                              entity ? entity->name() : QString()));
    const platform::RelationshipDescription* relationship = property->asRelationship();
    if (relationship && relationship->isToMany()) {
        if (!value.isNone() && !value.isArray())
            cuscriptobject::fail(platform::format("Tried to cache non-array value %@ for to-many relationship %@ for entity %@",
                                                  value, first, entity->name()));
        if (rest.isEmpty()) {
            storeCachedValue(value, first);
            return;
        }
        const platform::Value current = cachedValueForKey(first);
        if (current.isNone())
            return;
        const platform::ValueArray& elements = current.array();
        const platform::ValueArray& values = value.array();
        if (elements.size() != values.size())
            cuscriptobject::fail(platform::format(
                "Item count mismatch caching value for key %@ on entity %@ (expected %ld, received %ld)", first,
                entity->name(), long(elements.size()), long(values.size())));
        // Placeholders are skipped: they have nothing to hold a value.
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (const auto element = elements[i].objectAs<CUScriptObject>())
                element->cacheValue(values[i], rest);
        return;
    }
    if (rest.isEmpty()) {
        storeCachedValue(value, first);
        return;
    }
    if (const auto held = cachedValueForKey(first).objectAs<CUScriptObject>())
        held->cacheValue(value, rest);
}

std::shared_ptr<CUScriptObject> CUScriptObject::sharedScriptObject()
{
    return std::static_pointer_cast<CUScriptObject>(shared_from_this());
}

std::shared_ptr<CUCacheKeyPathOperation> CUScriptObject::operationToCacheKeyPath(const QString& keyPath)
{
    return std::make_shared<CUCacheKeyPathOperation>(sharedScriptObject(), keyPath);
}

std::shared_ptr<CUCacheCountOperation> CUScriptObject::operationToCacheCountForKey(const QString& key)
{
    return std::make_shared<CUCacheCountOperation>(sharedScriptObject(), key);
}

std::shared_ptr<CUCacheAtIndexOperation> CUScriptObject::operationToCacheValueAtIndex(std::uint64_t index,
                                                                                      const QString& key)
{
    return std::make_shared<CUCacheAtIndexOperation>(sharedScriptObject(), key, index);
}

std::shared_ptr<CUAppleEventOperation> CUScriptObject::operationToSetPropertyValue(const platform::Value& value,
                                                                                   const QString& key)
{
    const platform::EntityDescription* entity = entityDescription();
    const platform::PropertyDescription* property = propertyDescriptionForKey(key);
    if (!property || !property->isAttribute())
        cuscriptobject::fail(platform::format("Tried to set value for non-attribute %@ for entity %@", key,
                                              entity ? entity->name() : QString()));
    AUDescriptorPtr descriptor = ::convertToDescriptor(value);
    if (const platform::FourCharCode type = descriptorType(*property); type != CUNoCode && descriptor)
        descriptor = descriptor->coerceToDescriptorType(type);
    const platform::FourCharCode code = appleEventCode(*property);
    if (code == CUNoCode)
        cuscriptobject::fail(
            platform::format("Could not determine type for attribute %@ of entity %@", key, entity->name()));
    const auto target = AUObjectSpecifier::propertySpecifierWithContainer(m_specifier, code);
    return CUAppleEventOperation::operationWithAppleEvent(AUAppleEvent::setDataEventToApp(address(), target, descriptor));
}

std::shared_ptr<CUAppleEventOperation> CUScriptObject::operationToSetPropertiesWithDictionary(
    const platform::ValueDictionary& properties)
{
    auto record = std::make_shared<AURecord>();
    for (const auto& [key, value] : properties) {
        const platform::PropertyDescription* property = propertyDescriptionForKey(key);
        if (!property || !property->isAttribute())
            cuscriptobject::fail(platform::format("Key %@ in properties dictionary is not a valid attribute", key));
        record->setDescriptor(::convertToDescriptor(value), appleEventCode(*property));
    }
    const auto target = AUObjectSpecifier::propertySpecifierWithContainer(m_specifier, platform::fourCC("pALL"));
    return CUAppleEventOperation::operationWithAppleEvent(AUAppleEvent::setDataEventToApp(address(), target, record));
}

AUDescriptorPtr CUScriptObject::convertToDescriptor() const
{
    return m_specifier;
}

platform::ValueDictionary CUScriptObject::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary.insert_or_assign(QStringLiteral("specifier"), m_specifier ? platform::Value(m_specifier) : platform::Value());
    if (const platform::EntityDescription* entity = entityDescription())
        for (const auto& [name, property] : entity->propertiesByName())
            dictionary.insert_or_assign(name, cachedValueForKey(name));
    return dictionary;
}
