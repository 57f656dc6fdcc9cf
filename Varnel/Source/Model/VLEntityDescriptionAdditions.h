#pragma once

// The snapshot model's annotations, read from the user info of its entities
// and properties: where each entity and attribute lives in the photo
// application's three formats (iPhoto 8's tables, "sql" keys; the iPhoto 9 /
// Aperture tables, "rk" keys; AlbumData.xml, "XML" keys), and what a photo
// transfer copies.
//
// Entity-level keys ("sqlTableName", "rkTableName", "identifierKey", ...) are
// inherited: an entity without one takes the nearest superentity's
// (EntityDescription::userInfoObjectForKey). Property-level keys are read from
// the property's own user info only; a property inherited from a superentity
// carries the user info the superentity gave it.
//
// Values are strings; a key that is absent, or holds something else, reads as
// a null string. Any thread (models are immutable once loaded).

#include "Platform/Foundation/Value.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

namespace platform {
class AttributeDescription;
class EntityDescription;
class RelationshipDescription;
} // namespace platform

// ---- entity level (inherited)

QString rkTableName(const platform::EntityDescription& entity);
QString sqlTableName(const platform::EntityDescription& entity);

// ---- property level (the named property of the entity, inherited ones
// included; null when there is no such property or it lacks the key)

QString rkColumnNameForKey(const platform::EntityDescription& entity, const QString& key);
QString rkValueTransformerNameForKey(const platform::EntityDescription& entity, const QString& key);
QString sqlColumnNameForKey(const platform::EntityDescription& entity, const QString& key);
QString sqlValueTransformerNameForKey(const platform::EntityDescription& entity, const QString& key);
QString XMLKeyForKey(const platform::EntityDescription& entity, const QString& key);
QString XMLValueTransformerNameForKey(const platform::EntityDescription& entity, const QString& key);

// The entity's attributes (relationships), in the order of their names,
// whose user-info value for `key` equals `value`: a None value matches the
// properties that lack the key.
std::vector<const platform::AttributeDescription*> attributesMatchingUserInfoValue(
    const platform::EntityDescription& entity, const platform::Value& value, const QString& key);
std::vector<const platform::RelationshipDescription*> relationshipsMatchingUserInfoValue(
    const platform::EntityDescription& entity, const platform::Value& value, const QString& key);

// ---- what a photo transfer copies

// The names of the entity's attributes (inherited ones included) without a
// "photoTransferDontCopy" entry, whatever its value.
QSet<QString> vl_attributeKeysToBeCopied(const platform::EntityDescription& entity);
// The names of the entity's relationships whose "photoTransferDeepCopy" is
// the string "YES" (not "yes", not 1).
// Both are worked out once per entity description and kept with it, so each
// model (the display model is a copy) keeps its own.
QSet<QString> vl_relationshipKeysToBeCopied(const platform::EntityDescription& entity);
