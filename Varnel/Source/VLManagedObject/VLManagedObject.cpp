#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/CUScriptObject.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PropertyDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"
#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"
#include "Varnel/Source/VLScriptObject/VLScriptObject.h"

#include <atomic>
#include <mutex>

PLATFORM_DEFINE_ENTITY_CLASS(VLManagedObject);

namespace vlmanagedobject {

[[noreturn]] void fail(const QString& reason)
{
    platform::Exception::raise(platform::Exception::InternalInconsistency, reason);
}

QString entityString(const platform::EntityDescription& entity, const QString& key)
{
    const platform::Value value = entity.userInfoObjectForKey(key);
    return value.isString() ? value.string() : QString();
}

// Made on the first request; a load that fails throws and is tried again on
// the next one. (A mutex rather than std::call_once, whose exceptional path
// is not reliable with every standard library.)
const VLManagedObjectModels& sharedModels()
{
    static std::mutex mutex;
    static std::atomic<bool> loaded{false};
    static VLManagedObjectModels models;
    if (loaded.load(std::memory_order_acquire))
        return models;
    std::lock_guard lock(mutex);
    if (loaded.load(std::memory_order_relaxed))
        return models;
    const QString path = platform::Bundle::main()->pathForResource(QStringLiteral("Varn"), QStringLiteral("mom"));
    if (path.isEmpty())
        fail(QStringLiteral("Could not find the snapshot model resource \"Varn.mom\""));
    platform::ErrorPtr error;
    VLManagedObjectModels made = VLManagedObject::loadManagedObjectModels(path, &error);
    if (!made.transfer)
        fail(platform::format("Could not load the snapshot model %@: %@", path,
                              error ? error->localizedDescription() : QString()));
    models = std::move(made);
    loaded.store(true, std::memory_order_release);
    return models;
}

} // namespace vlmanagedobject

// ---- object models

std::shared_ptr<const platform::ManagedObjectModel> VLManagedObject::transferManagedObjectModel()
{
    return vlmanagedobject::sharedModels().transfer;
}

std::shared_ptr<const platform::ManagedObjectModel> VLManagedObject::displayManagedObjectModel()
{
    return vlmanagedobject::sharedModels().display;
}

VLManagedObjectModels VLManagedObject::loadManagedObjectModels(const QString& path, platform::ErrorPtr* error)
{
    std::shared_ptr<const platform::ManagedObjectModel> transfer =
        platform::ManagedObjectModel::modelWithContentsOfFile(path, error);
    if (!transfer)
        return {};
    return {transfer, transfer->copy()};
}

// ---- entity key information

platform::Value VLManagedObject::entityKeyInfo(const platform::Class& cls)
{
    return VLEntityKeyInfo::shared().entityKeyInfo(cls.name());
}

QString VLManagedObject::localizedNameForKey(const platform::Class& cls, const QString& key)
{
    return VLEntityKeyInfo::shared().localizedNameForKey(cls.name(), key);
}

std::shared_ptr<platform::Formatter> VLManagedObject::formatterForKey(const platform::Class& cls, const QString& key)
{
    return VLEntityKeyInfo::shared().formatterForKey(cls.name(), key);
}

// ---- copying

QSet<QString> VLManagedObject::attributeKeysToBeCopied() const
{
    return vl_attributeKeysToBeCopied(*entity());
}

QSet<QString> VLManagedObject::relationshipKeysToBeCopied() const
{
    return vl_relationshipKeysToBeCopied(*entity());
}

// ---- identity and annotations

QString VLManagedObject::identifierKey() const
{
    return vlmanagedobject::entityString(*entity(), QStringLiteral("identifierKey"));
}

std::shared_ptr<VLArchive> VLManagedObject::archive() const
{
    const platform::ManagedObjectContext* context = managedObjectContext();
    if (!context || !context->persistentStoreCoordinator())
        return nullptr;
    return ::archive(*context->persistentStoreCoordinator());
}

QString VLManagedObject::archiveRelationship() const
{
    return vlmanagedobject::entityString(*entity(), QStringLiteral("archiveRelationship"));
}

platform::Value VLManagedObject::identifier() const
{
    const QString key = identifierKey();
    if (key.isEmpty())
        vlmanagedobject::fail(platform::format("Entity %@ has no identifier key", entity()->name()));
    return valueForKey(key);
}

QString VLManagedObject::idString() const
{
    const platform::Value id = valueForKey(QStringLiteral("id"));
    return id.isNumber() ? QString::number(id.toInt64()) : QString();
}

bool VLManagedObject::hasTemporaryID() const
{
    // Identifiers are 64-bit: reading them as 32-bit would take a key of
    // 2^31 or more for a temporary one.
    return valueForKey(QStringLiteral("id")).toInt64() < 0;
}

QString VLManagedObject::sqlTableName() const
{
    return ::sqlTableName(*entity());
}

QString VLManagedObject::sqlColumnNameForKey(const QString& key) const
{
    return ::sqlColumnNameForKey(*entity(), key);
}

QString VLManagedObject::sqlValueTransformerNameForKey(const QString& key) const
{
    return ::sqlValueTransformerNameForKey(*entity(), key);
}

QString VLManagedObject::localizedObjectType() const
{
    const QString key = vlmanagedobject::entityString(*entity(), QStringLiteral("localizedObjectType"));
    if (key.isEmpty())
        return QStringLiteral("");
    return platform::Bundle::main()->localizedStringForKey(key, QString());
}

bool VLManagedObject::isAttribute(const QString& key, const platform::Object& other) const
{
    return isAttributeValue(key, valueForKey(key), other.valueForKey(key));
}

bool VLManagedObject::isAttributeValue(const QString& key, const platform::Value& mine,
                                       const platform::Value& theirs) const
{
    (void)key;
    const bool mineAbsent = mine.isNone() || mine.isNull();
    const bool theirsAbsent = theirs.isNone() || theirs.isNull();
    if (mineAbsent || theirsAbsent)
        return mineAbsent && theirsAbsent;
    return mine == theirs;
}

// ---- scripting proxy

const platform::Class* VLManagedObject::scriptClass() const
{
    const platform::Class* application = CUScriptObject::scriptObjectClassForObjectClass(platform::fourCC("capp"));
    if (!application)
        vlmanagedobject::fail(
            QStringLiteral("Could not find scripting application class when trying to create a script object"));
    const QString key = archiveRelationship();
    const platform::EntityDescription* applicationEntity = CUScriptObject::entityDescriptionForClass(*application);
    const platform::PropertyDescription* property = applicationEntity ? applicationEntity->propertyForName(key) : nullptr;
    if (!property)
        vlmanagedobject::fail(platform::format("Could not find archive relationship description for key \"%@\" when "
                                               "trying to create a script object of class %@",
                                               key, className()));
    const platform::RelationshipDescription* relationship = property->asRelationship();
    if (!relationship)
        vlmanagedobject::fail(platform::format(
            "Property for archive relationship key \"%@\" for class %@ is not a relationship", key, className()));
    return CUScriptObject::scriptObjectClassForObjectClass(scriptObjectClass(*relationship->destinationEntity()));
}

void VLManagedObject::createScriptObject()
{
    const platform::Class* proxyClass = scriptClass();
    const QString key = identifierKey();
    const platform::EntityDescription* proxyEntity =
        proxyClass ? CUScriptObject::entityDescriptionForClass(*proxyClass) : nullptr;
    const platform::PropertyDescription* property = proxyEntity ? proxyEntity->propertyForName(key) : nullptr;
    if (!property)
        vlmanagedobject::fail(platform::format("Could not find property description for identifier key \"%@\" when "
                                               "trying to create a script object for an object of class %@",
                                               key, className()));
    const platform::FourCharCode form = appleEventCode(*property);
    const platform::FourCharCode objectClass = scriptObjectClass(*proxyEntity);
    AUObjectSpecifierPtr specifier;
    if (form == platform::fourCC("ID  ")) {
        const auto* identifierClass = dynamic_cast<const VLScriptObjectClass*>(proxyClass);
        const platform::Value managedIdentifier = identifier();
        specifier = AUObjectSpecifier::uniqueIDSpecifierWithContainer(
            nullptr, objectClass,
            identifierClass ? identifierClass->scriptIdentifierForManagedIdentifier(managedIdentifier)
                              : managedIdentifier);
    } else if (form == platform::fourCC("pnam")) {
        specifier = AUObjectSpecifier::nameSpecifierWithContainer(nullptr, objectClass, identifier());
    } else {
        vlmanagedobject::fail(platform::format("Unsupported specifier form '%@' for identifier key %@ of class %@",
                                               form.toString(), key, className()));
    }
    setScriptObject(specifier->objectValue().objectAs<VLScriptObject>());
}

std::shared_ptr<VLScriptObject> VLManagedObject::scriptObject()
{
    if (!m_scriptObject)
        createScriptObject();
    return m_scriptObject;
}

void VLManagedObject::setScriptObject(std::shared_ptr<VLScriptObject> scriptObject)
{
    const platform::Class* proxyClass = scriptClass();
    if (!scriptObject || !proxyClass || !scriptObject->isKindOfClass(*proxyClass))
        vlmanagedobject::fail(platform::format("Script object %@ of %@ is not an instance of its script class %@",
                                               scriptObject ? scriptObject->description() : QString(), className(),
                                               proxyClass ? proxyClass->name() : QString()));
    m_scriptObject = std::move(scriptObject);
}
