#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"

#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/PropertyDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <map>
#include <memory>

namespace vlentitydescriptionadditions {

QString stringValue(const platform::Value& value)
{
    return value.isString() ? value.string() : QString();
}

QString entityString(const platform::EntityDescription& entity, const QString& key)
{
    return stringValue(entity.userInfoObjectForKey(key));
}

QString propertyString(const platform::EntityDescription& entity, const QString& propertyName, const QString& key)
{
    const platform::PropertyDescription* property = entity.propertyForName(propertyName);
    if (!property)
        return QString();
    const auto found = property->userInfo().find(key);
    return found == property->userInfo().end() ? QString() : stringValue(found->second);
}

platform::Value userInfoValue(const platform::PropertyDescription& property, const QString& key)
{
    const auto found = property.userInfo().find(key);
    return found == property.userInfo().end() ? platform::Value() : found->second;
}

// The properties of `byName` whose user-info value for `key` equals `value`.
template <class Description>
std::vector<const Description*> matching(const std::map<QString, const Description*>& byName,
                                         const platform::Value& value, const QString& key)
{
    std::vector<const Description*> found;
    for (const auto& [name, property] : byName) {
        if (userInfoValue(*property, key) == value)
            found.push_back(property);
    }
    return found;
}

// The cached key sets, kept with the entity description. Two threads that
// compute one at the same time attach equal sets.
const char attributeKeysToBeCopiedKey = 0;
const char relationshipKeysToBeCopiedKey = 0;

template <class Compute>
QSet<QString> cachedKeySet(const platform::EntityDescription& entity, const void* cacheKey, Compute compute)
{
    if (auto cached = std::static_pointer_cast<const QSet<QString>>(platform::associatedValue(entity, cacheKey)))
        return *cached;
    auto computed = std::make_shared<const QSet<QString>>(compute());
    // Entity descriptions are immutable; the cache is side data kept with them.
    platform::setAssociatedValue(const_cast<platform::EntityDescription&>(entity), cacheKey,
                                 std::const_pointer_cast<QSet<QString>>(computed));
    return *computed;
}

} // namespace vlentitydescriptionadditions

QString rkTableName(const platform::EntityDescription& entity)
{
    return vlentitydescriptionadditions::entityString(entity, QStringLiteral("rkTableName"));
}

QString sqlTableName(const platform::EntityDescription& entity)
{
    return vlentitydescriptionadditions::entityString(entity, QStringLiteral("sqlTableName"));
}

QString rkColumnNameForKey(const platform::EntityDescription& entity, const QString& key)
{
    return vlentitydescriptionadditions::propertyString(entity, key, QStringLiteral("rkColumnName"));
}

QString rkValueTransformerNameForKey(const platform::EntityDescription& entity, const QString& key)
{
    return vlentitydescriptionadditions::propertyString(entity, key, QStringLiteral("rkValueTransformerName"));
}

QString sqlColumnNameForKey(const platform::EntityDescription& entity, const QString& key)
{
    return vlentitydescriptionadditions::propertyString(entity, key, QStringLiteral("sqlColumnName"));
}

QString sqlValueTransformerNameForKey(const platform::EntityDescription& entity, const QString& key)
{
    return vlentitydescriptionadditions::propertyString(entity, key, QStringLiteral("sqlValueTransformerName"));
}

QString XMLKeyForKey(const platform::EntityDescription& entity, const QString& key)
{
    return vlentitydescriptionadditions::propertyString(entity, key, QStringLiteral("XMLKey"));
}

QString XMLValueTransformerNameForKey(const platform::EntityDescription& entity, const QString& key)
{
    return vlentitydescriptionadditions::propertyString(entity, key, QStringLiteral("XMLValueTransformerName"));
}

std::vector<const platform::AttributeDescription*> attributesMatchingUserInfoValue(
    const platform::EntityDescription& entity, const platform::Value& value, const QString& key)
{
    return vlentitydescriptionadditions::matching(entity.attributesByName(), value, key);
}

std::vector<const platform::RelationshipDescription*> relationshipsMatchingUserInfoValue(
    const platform::EntityDescription& entity, const platform::Value& value, const QString& key)
{
    return vlentitydescriptionadditions::matching(entity.relationshipsByName(), value, key);
}

QSet<QString> vl_attributeKeysToBeCopied(const platform::EntityDescription& entity)
{
    return vlentitydescriptionadditions::cachedKeySet(
        entity, &vlentitydescriptionadditions::attributeKeysToBeCopiedKey, [&entity] {
            QSet<QString> keys;
            for (const platform::AttributeDescription* attribute :
                 attributesMatchingUserInfoValue(entity, platform::Value(), QStringLiteral("photoTransferDontCopy")))
                keys.insert(attribute->name());
            return keys;
        });
}

QSet<QString> vl_relationshipKeysToBeCopied(const platform::EntityDescription& entity)
{
    return vlentitydescriptionadditions::cachedKeySet(
        entity, &vlentitydescriptionadditions::relationshipKeysToBeCopiedKey, [&entity] {
            QSet<QString> keys;
            for (const platform::RelationshipDescription* relationship : relationshipsMatchingUserInfoValue(
                     entity, platform::Value(QStringLiteral("YES")), QStringLiteral("photoTransferDeepCopy")))
                keys.insert(relationship->name());
            return keys;
        });
}
