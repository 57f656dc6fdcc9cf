#include "Platform/ObjectStore/ManagedObjectModel.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// A failure while reading a model, with the message for the error.
struct ModelError {
    QString message;
};

[[noreturn]] void fail(const QString& message)
{
    throw ModelError{message};
}

QByteArray sha256(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

Value valueFromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return Value::null();
    case QJsonValue::Bool:
        return Value(json.toBool());
    case QJsonValue::Double: {
        constexpr qint64 NotInteger = std::numeric_limits<qint64>::min();
        const qint64 integer = json.toInteger(NotInteger);
        if (integer != NotInteger)
            return Value(static_cast<std::int64_t>(integer));
        return Value(json.toDouble());
    }
    case QJsonValue::String:
        return Value(json.toString());
    case QJsonValue::Array: {
        ValueArray array;
        for (const QJsonValue& element : json.toArray())
            array.push_back(valueFromJson(element));
        return Value(std::move(array));
    }
    case QJsonValue::Object: {
        ValueDictionary dictionary;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            dictionary.emplace(it.key(), valueFromJson(it.value()));
        return Value(std::move(dictionary));
    }
    case QJsonValue::Undefined:
        break;
    }
    return Value();
}

QString stringMember(const QJsonObject& object, const char* key, const QString& where, bool required)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(QStringLiteral("%1 has no \"%2\"").arg(where, QLatin1String(key)));
        return QString();
    }
    if (!value.isString())
        fail(QStringLiteral("\"%1\" of %2 is not a string").arg(QLatin1String(key), where));
    return value.toString();
}

bool boolMember(const QJsonObject& object, const char* key, bool fallback, const QString& where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return fallback;
    if (!value.isBool())
        fail(QStringLiteral("\"%1\" of %2 is not true or false").arg(QLatin1String(key), where));
    return value.toBool();
}

ValueDictionary userInfoMember(const QJsonObject& object, const QString& where)
{
    const QJsonValue value = object.value(QLatin1String("userInfo"));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        fail(QStringLiteral("\"userInfo\" of %1 is not an object").arg(where));
    return valueFromJson(value).dictionary();
}

QJsonArray arrayMember(const QJsonObject& object, const char* key, const QString& where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        fail(QStringLiteral("\"%1\" of %2 is not an array").arg(QLatin1String(key), where));
    return value.toArray();
}

Value defaultFromJson(const AttributeDescription& attribute, const QJsonValue& json, const QString& where)
{
    if (json.isUndefined() || json.isNull())
        return Value();
    const AttributeType type = attribute.attributeType();
    if (type == AttributeType::Transformable)
        fail(QStringLiteral("%1: a transformable attribute has no default").arg(where));
    if (type == AttributeType::Date) {
        if (!json.isDouble())
            fail(QStringLiteral("%1: a date default is a number of seconds since 2001").arg(where));
        return Value(Date(json.toDouble()));
    }
    if (type == AttributeType::Binary) {
        if (!json.isString())
            fail(QStringLiteral("%1: a binary default is a base64 string").arg(where));
        return Value(QByteArray::fromBase64(json.toString().toLatin1()));
    }
    if (type == AttributeType::String) {
        if (!json.isString())
            fail(QStringLiteral("%1: a string default is a string").arg(where));
        return Value(json.toString());
    }
    if (type == AttributeType::Boolean ? !json.isBool() : !json.isDouble())
        fail(QStringLiteral("%1: the default does not fit the type").arg(where));
    const Value value = valueFromJson(json);
    try {
        return attribute.coerceValue(value);
    } catch (const Exception&) {
        // A number beyond the attribute's width (70000 for an integer16).
        fail(QStringLiteral("%1: the default %2 does not fit the type").arg(where, value.description()));
    }
}

DeleteRule deleteRuleFromName(const QString& name, const QString& where)
{
    if (name.isEmpty() || name == QLatin1String("nullify"))
        return DeleteRule::Nullify;
    if (name == QLatin1String("noAction"))
        return DeleteRule::NoAction;
    if (name == QLatin1String("cascade"))
        return DeleteRule::Cascade;
    if (name == QLatin1String("deny"))
        return DeleteRule::Deny;
    fail(QStringLiteral("%1: unknown delete rule \"%2\"").arg(where, name));
}

} // namespace

ManagedObjectModel::ManagedObjectModel(Passkey) {}
ManagedObjectModel::~ManagedObjectModel() = default;

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::modelWithContentsOfFile(const QString& path, ErrorPtr* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, Error::create(CocoaErrorDomain, ObjectStoreErrorCode::FileReadNoSuchFile,
                                      {{LocalizedDescriptionKey,
                                        QStringLiteral("The model file \"%1\" could not be read: %2")
                                            .arg(path, file.errorString())},
                                       {FilePathErrorKey, path}}));
        return nullptr;
    }
    return modelFromJson(file.readAll(), error, path);
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::modelFromJson(const QByteArray& json, ErrorPtr* error,
                                                                      const QString& sourceName)
{
    auto model = std::make_shared<ManagedObjectModel>(Passkey());
    if (!model->load(json, sourceName, error))
        return nullptr;
    return model;
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::copy() const
{
    auto model = std::make_shared<ManagedObjectModel>(Passkey());
    const bool loaded = model->load(m_source, QString(), nullptr);
    Q_ASSERT(loaded);
    Q_UNUSED(loaded);
    return model;
}

std::map<QString, QByteArray> ManagedObjectModel::entityVersionHashesByName() const
{
    std::map<QString, QByteArray> hashes;
    for (const EntityDescription* entity : m_entityList)
        hashes.emplace(entity->name(), entity->versionHash());
    return hashes;
}

bool ManagedObjectModel::load(const QByteArray& json, const QString& sourceName, ErrorPtr* error)
{
    m_source = json;
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            fail(QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
        if (!document.isObject())
            fail(QStringLiteral("the model is not a JSON object"));
        const QJsonObject root = document.object();
        m_name = stringMember(root, "name", QStringLiteral("the model"), false);
        for (const QJsonValue& identifier : arrayMember(root, "versionIdentifiers", QStringLiteral("the model"))) {
            if (!identifier.isString())
                fail(QStringLiteral("a version identifier is not a string"));
            m_versionIdentifiers += identifier.toString();
        }

        // Entities, then their superentities, then properties in layout order.
        const QJsonArray entityArray = arrayMember(root, "entities", QStringLiteral("the model"));
        std::vector<QJsonObject> sources;
        for (const QJsonValue& value : entityArray) {
            if (!value.isObject())
                fail(QStringLiteral("an entity is not a JSON object"));
            const QJsonObject object = value.toObject();
            auto entity = std::unique_ptr<EntityDescription>(new EntityDescription());
            entity->m_name = stringMember(object, "name", QStringLiteral("an entity"), true);
            const QString where = QStringLiteral("entity %1").arg(entity->m_name);
            if (entity->m_name.isEmpty() || m_entityIndex.contains(entity->m_name))
                fail(QStringLiteral("entity name \"%1\" is empty or used twice").arg(entity->m_name));
            entity->m_ownClassName = stringMember(object, "class", where, false);
            entity->m_abstract = boolMember(object, "abstract", false, where);
            entity->m_userInfo = userInfoMember(object, where);
            entity->m_versionHashModifier = stringMember(object, "versionHashModifier", where, false);
            entity->m_model = this;
            m_entityIndex.insert(entity->m_name, entity.get());
            m_entitiesByName.emplace(entity->m_name, entity.get());
            m_entityList.push_back(entity.get());
            m_entities.push_back(std::move(entity));
            sources.push_back(object);
        }
        for (std::size_t i = 0; i < m_entities.size(); ++i) {
            EntityDescription& entity = *m_entities[i];
            const QString superName =
                stringMember(sources[i], "superentity", QStringLiteral("entity %1").arg(entity.m_name), false);
            if (superName.isEmpty())
                continue;
            const EntityDescription* super = m_entityIndex.value(superName);
            if (!super)
                fail(QStringLiteral("entity %1: unknown superentity %2").arg(entity.m_name, superName));
            entity.m_superentity = super;
            const_cast<EntityDescription*>(super)->m_subentities.push_back(&entity);
        }
        // Superentities before their subentities; a cycle never reaches depth 0.
        std::vector<std::pair<int, std::size_t>> order;
        for (std::size_t i = 0; i < m_entities.size(); ++i) {
            int depth = 0;
            for (const EntityDescription* e = m_entities[i]->m_superentity; e; e = e->m_superentity) {
                if (++depth > static_cast<int>(m_entities.size()))
                    fail(QStringLiteral("entity %1 is its own superentity").arg(m_entities[i]->m_name));
            }
            order.emplace_back(depth, i);
        }
        std::stable_sort(order.begin(), order.end());

        // Own properties, and the names of inverses to resolve once all exist.
        std::vector<std::pair<RelationshipDescription*, QString>> inverses;
        for (const auto& [depth, i] : order) {
            EntityDescription& entity = *m_entities[i];
            const QJsonObject& object = sources[i];
            const QString where = QStringLiteral("entity %1").arg(entity.m_name);
            std::vector<std::unique_ptr<AttributeDescription>> attributes;
            std::vector<std::unique_ptr<RelationshipDescription>> relationships;
            for (const QJsonValue& value : arrayMember(object, "attributes", where)) {
                if (!value.isObject())
                    fail(QStringLiteral("%1: an attribute is not a JSON object").arg(where));
                const QJsonObject a = value.toObject();
                auto attribute = std::make_unique<AttributeDescription>();
                attribute->m_name = stringMember(a, "name", where + QStringLiteral(": an attribute"), true);
                const QString at = QStringLiteral("attribute %1.%2").arg(entity.m_name, attribute->m_name);
                const QString typeName = stringMember(a, "type", at, true);
                attribute->m_type = attributeTypeForName(typeName);
                if (attribute->m_type == AttributeType::Undefined)
                    fail(QStringLiteral("%1: unknown type \"%2\"").arg(at, typeName));
                attribute->m_optional = boolMember(a, "optional", true, at);
                attribute->m_transient = boolMember(a, "transient", false, at);
                attribute->m_indexed = boolMember(a, "indexed", false, at);
                attribute->m_userInfo = userInfoMember(a, at);
                attribute->m_versionHashModifier = stringMember(a, "versionHashModifier", at, false);
                attribute->m_valueTransformerName = stringMember(a, "valueTransformerName", at, false);
                attribute->m_valueClassName = stringMember(a, "valueClass", at, false);
                attribute->m_defaultValue = defaultFromJson(*attribute, a.value(QLatin1String("default")), at);
                attribute->m_entity = &entity;
                attributes.push_back(std::move(attribute));
            }
            for (const QJsonValue& value : arrayMember(object, "relationships", where)) {
                if (!value.isObject())
                    fail(QStringLiteral("%1: a relationship is not a JSON object").arg(where));
                const QJsonObject r = value.toObject();
                auto relationship = std::make_unique<RelationshipDescription>();
                relationship->m_name = stringMember(r, "name", where + QStringLiteral(": a relationship"), true);
                const QString at = QStringLiteral("relationship %1.%2").arg(entity.m_name, relationship->m_name);
                const QString destination = stringMember(r, "destination", at, true);
                relationship->m_destination = m_entityIndex.value(destination);
                if (!relationship->m_destination)
                    fail(QStringLiteral("%1: unknown destination entity %2").arg(at, destination));
                relationship->m_toMany = boolMember(r, "toMany", false, at);
                relationship->m_deleteRule = deleteRuleFromName(stringMember(r, "deleteRule", at, false), at);
                relationship->m_optional = boolMember(r, "optional", true, at);
                relationship->m_transient = boolMember(r, "transient", false, at);
                relationship->m_indexed = boolMember(r, "indexed", false, at);
                relationship->m_userInfo = userInfoMember(r, at);
                relationship->m_versionHashModifier = stringMember(r, "versionHashModifier", at, false);
                relationship->m_entity = &entity;
                const QString inverse = stringMember(r, "inverse", at, false);
                if (!inverse.isEmpty())
                    inverses.emplace_back(relationship.get(), inverse);
                relationships.push_back(std::move(relationship));
            }
            const auto byName = [](const auto& a, const auto& b) { return a->name() < b->name(); };
            std::sort(attributes.begin(), attributes.end(), byName);
            std::sort(relationships.begin(), relationships.end(), byName);

            if (entity.m_superentity) {
                entity.m_properties = entity.m_superentity->m_properties;
                entity.m_attributes = entity.m_superentity->m_attributes;
                entity.m_relationships = entity.m_superentity->m_relationships;
                entity.m_propertyIndex = entity.m_superentity->m_propertyIndex;
            }
            const auto add = [&](std::unique_ptr<PropertyDescription> property) {
                if (property->m_name.isEmpty() || entity.m_propertyIndex.contains(property->m_name))
                    fail(QStringLiteral("%1: property name \"%2\" is empty or used twice (inherited ones included)")
                             .arg(where, property->m_name));
                property->m_index = static_cast<std::uint32_t>(entity.m_properties.size());
                property->m_versionHash = sha256(property->versionHashText());
                entity.m_properties.push_back(property.get());
                entity.m_propertyIndex.insert(property->m_name, property.get());
                entity.m_ownProperties.push_back(std::move(property));
            };
            for (auto& attribute : attributes) {
                entity.m_attributes.push_back(attribute.get());
                add(std::move(attribute));
            }
            for (auto& relationship : relationships) {
                entity.m_relationships.push_back(relationship.get());
                add(std::move(relationship));
            }
            for (const PropertyDescription* property : entity.m_properties) {
                entity.m_propertiesByName.emplace(property->name(), property);
                if (const AttributeDescription* attribute = property->asAttribute())
                    entity.m_attributesByName.emplace(attribute->name(), attribute);
                else
                    entity.m_relationshipsByName.emplace(property->name(), property->asRelationship());
            }
            entity.m_className = !entity.m_ownClassName.isEmpty() ? entity.m_ownClassName
                                 : entity.m_superentity         ? entity.m_superentity->m_className
                                                                : QStringLiteral("ManagedObject");
        }

        for (const auto& [relationship, inverseName] : inverses) {
            const QString at =
                QStringLiteral("relationship %1.%2").arg(relationship->entity()->name(), relationship->name());
            const RelationshipDescription* inverse = relationship->m_destination->relationshipForName(inverseName);
            if (!inverse)
                fail(QStringLiteral("%1: its destination has no relationship %2").arg(at, inverseName));
            // A named local, not the structured binding: clang 14 cannot capture bindings in a lambda.
            const QString relationshipName = relationship->name();
            const bool namesBack = std::any_of(inverses.begin(), inverses.end(), [&](const auto& entry) {
                return entry.first == inverse && entry.second == relationshipName;
            });
            if (!namesBack || !relationship->entity()->isKindOfEntity(*inverse->destinationEntity()))
                fail(QStringLiteral("%1: its inverse %2 does not name it back").arg(at, inverseName));
            relationship->m_inverse = inverse;
        }
        // Hashes of relationships name their inverses: compute them again now.
        for (auto& entity : m_entities) {
            for (auto& property : entity->m_ownProperties)
                property->m_versionHash = sha256(property->versionHashText());
        }
        for (const auto& [depth, i] : order) {
            EntityDescription& entity = *m_entities[i];
            entity.m_versionHash = sha256(entity.versionHashText());
        }
    } catch (const ModelError& e) {
        const QString name = sourceName.isEmpty() ? QStringLiteral("The object model")
                                                  : QStringLiteral("The model file \"%1\"").arg(sourceName);
        ValueDictionary userInfo{{LocalizedDescriptionKey, QStringLiteral("%1 is not valid: %2").arg(name, e.message)}};
        if (!sourceName.isEmpty())
            userInfo.emplace(FilePathErrorKey, sourceName);
        setError(error, Error::create(CocoaErrorDomain, ObjectStoreErrorCode::FileReadCorruptFile, std::move(userInfo)));
        return false;
    }
    return true;
}

} // namespace platform
