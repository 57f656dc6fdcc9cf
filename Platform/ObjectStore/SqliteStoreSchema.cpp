// The store file format, version 1 (PRAGMA user_version = 1).
//
// A store is one SQLite file in journal_mode=DELETE (a "-journal" beside it
// only while a save runs or after one was cut short). Every name in SQL is a
// quoted identifier; every value is a bound parameter.
//
// Tables
//  - One table per root entity (an entity without superentity), named after
//    it, holding the objects of the root and of all its subentities:
//        "_pk"      INTEGER PRIMARY KEY   the object's key (permanent IDs' p<key>)
//        "_entity"  TEXT NOT NULL         the object's entity name
//        a column per stored property of the root and its subentities, named
//        after the property; should two entities of the hierarchy declare
//        properties of one name, the later (in model order) is named
//        "<Entity>_<property>" (and a number is added until the name is free).
//    Attributes: integers and booleans INTEGER, floats and doubles REAL,
//    strings TEXT, dates REAL seconds since 2001, binary BLOB, transformable
//    BLOB (the named value transformer's data, else a binary property list).
//    No value is NULL; the empty string and empty data are not NULL.
//    To-one relationships: INTEGER, the "_pk" of the destination in the
//    destination's root table; when the destination entity has subentities,
//    also "<column>_entity" TEXT with the destination object's entity.
//    Transient properties and to-many relationships have no column.
//  - To-many relationships whose inverse is a to-one are read through that
//    to-one's column (indexed). Other to-many relationships (many-to-many, or
//    without inverse) have a join table "varndb_join_<Entity>_<relationship>"
//    named after side A, the one of the pair whose (entity, name) sorts first:
//        "a" INTEGER, "a_entity" TEXT, "b" INTEGER, "b_entity" TEXT,
//        PRIMARY KEY ("a", "b"), and an index on ("b", "a").
//    "a" is the object on side A's table, "b" the related object.
//  - Indexed attributes get an index "<table>_<column>_index".
//  - While a store is being filled (PersistentStore::beginFilling) the
//    join tables' and columns' indexes are left out and its saves journal in
//    memory; the save after finishFilling() builds the indexes in its own
//    transaction, and opening a store that lacks some builds them.
//  - "varndb_metadata" ("key" TEXT PRIMARY KEY, "value" BLOB): one row per
//    metadata key, the value as a binary property list. The store's own
//    keys: "storeUUID", "storeType" ("SQLite"), "modelVersionIdentifiers",
//    "entityVersionHashes" (entity name to SHA-256).
//
// What a save keeps true
//  1. A save is one IMMEDIATE transaction: the file holds the state before or
//     after it, never a part (a process killed mid-save leaves a hot journal
//     that the next connection rolls back).
//  2. Every inserted object gets a row, every deleted one loses its row and
//     every join row naming it; an updated object's row is rewritten whole
//     when one of its columns changed since it was saved (a value holding an
//     object always counts as changed: it can change in place), and left
//     alone when only its to-many relationships did.
//  3. Keys are never reused within a store's life in a process: they come
//     from max("_pk") at opening plus a counter.
//  4. The metadata rows are rewritten in the save that follows a change of
//     the metadata in memory, and only then.
//  5. A join row exists for a pair only once, written from side A's object.
#include "Platform/ObjectStore/SqliteStoreSchema_p.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <QtCore/QSet>

namespace platform::detail {

const QString SqliteStoreSchema::MetadataTable = QStringLiteral("varndb_metadata");

namespace {

QString storeSchemaSqlType(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Float:
    case AttributeType::Double:
    case AttributeType::Date:
        return QStringLiteral("REAL");
    case AttributeType::String:
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("BLOB");
    }
}

// The entities of the root's hierarchy, the root first, in model order.
std::vector<const EntityDescription*> storeSchemaHierarchy(const ManagedObjectModel& model,
                                                           const EntityDescription& root)
{
    std::vector<const EntityDescription*> result;
    for (const EntityDescription* entity : model.entities()) {
        if (SqliteStoreSchema::rootEntity(*entity) == &root)
            result.push_back(entity);
    }
    return result;
}

QString storeSchemaQuoted(const QString& name)
{
    return SqliteDatabase::quoteIdentifier(name);
}

} // namespace

const EntityDescription* SqliteStoreSchema::rootEntity(const EntityDescription& entity)
{
    const EntityDescription* root = &entity;
    while (root->superentity())
        root = root->superentity();
    return root;
}

SqliteStoreSchema::SqliteStoreSchema(const ManagedObjectModel& model)
{
    QHash<const EntityDescription*, StoreTable*> tableOfRoot;
    QHash<const PropertyDescription*, int> columnOfProperty;
    QHash<const PropertyDescription*, int> entityColumnOfProperty;
    const auto addIndex = [this](const QString& name, const QString& quotedTable, const QString& columns) {
        m_secondaryIndexes.push_back(
            {name, QStringLiteral("%1 ON %2 (%3)").arg(storeSchemaQuoted(name), quotedTable, columns)});
    };

    // Tables and their columns.
    for (const EntityDescription* entity : model.entities()) {
        if (entity->superentity())
            continue;
        auto table = std::make_unique<StoreTable>();
        table->root = entity;
        table->name = entity->name();
        QSet<QString> used{QStringLiteral("_pk"), QStringLiteral("_entity")};
        const auto freeName = [&](QString name, const EntityDescription& declaring) {
            if (used.contains(name))
                name = declaring.name() + QLatin1Char('_') + name;
            const QString base = name;
            for (int n = 2; used.contains(name); ++n)
                name = base + QString::number(n);
            used.insert(name);
            return name;
        };
        for (const EntityDescription* member : storeSchemaHierarchy(model, *entity)) {
            for (const PropertyDescription* property : member->properties()) {
                if (property->entity() != member || property->isTransient())
                    continue;
                const RelationshipDescription* relationship = property->asRelationship();
                if (relationship && relationship->isToMany())
                    continue;
                StoreColumn column;
                column.property = property;
                column.name = freeName(property->name(), *member);
                column.sqlType = relationship ? QStringLiteral("INTEGER")
                                              : storeSchemaSqlType(property->asAttribute()->attributeType());
                columnOfProperty.insert(property, int(table->columns.size()));
                table->columns.push_back(column);
                if (relationship && !relationship->destinationEntity()->subentities().empty()) {
                    StoreColumn entityColumn;
                    entityColumn.name = freeName(column.name + QStringLiteral("_entity"), *member);
                    entityColumn.sqlType = QStringLiteral("TEXT");
                    entityColumnOfProperty.insert(property, int(table->columns.size()));
                    table->columns.push_back(entityColumn);
                }
                if (const AttributeDescription* attribute = property->asAttribute(); attribute && attribute->isIndexed()) {
                    addIndex(table->name + QLatin1Char('_') + column.name + QStringLiteral("_index"),
                             storeSchemaQuoted(table->name), storeSchemaQuoted(column.name));
                }
            }
        }
        tableOfRoot.insert(entity, table.get());
        m_tables.push_back(std::move(table));
    }

    // Destinations of to-one columns, and the select lists.
    for (const auto& table : m_tables) {
        QStringList select{QStringLiteral("\"t\".\"_pk\""), QStringLiteral("\"t\".\"_entity\"")};
        for (const StoreColumn& column : table->columns)
            select += QStringLiteral("\"t\".") + storeSchemaQuoted(column.name);
        int result = int(select.size());
        for (StoreColumn& column : table->columns) {
            const RelationshipDescription* relationship =
                column.property ? column.property->asRelationship() : nullptr;
            if (!relationship)
                continue;
            column.destination = tableOfRoot.value(rootEntity(*relationship->destinationEntity()));
            column.existsResultIndex = result++;
            column.existsExpression =
                QStringLiteral("(\"t\".%1 IS NULL OR EXISTS (SELECT 1 FROM %2 WHERE \"_pk\" = \"t\".%1))")
                    .arg(storeSchemaQuoted(column.name), storeSchemaQuoted(column.destination->name));
            select += column.existsExpression;
            addIndex(table->name + QLatin1Char('_') + column.name + QStringLiteral("_index"),
                     storeSchemaQuoted(table->name), storeSchemaQuoted(column.name));
        }
        table->selectList = select.join(QStringLiteral(", "));
    }

    // Join tables.
    QHash<const RelationshipDescription*, const JoinTable*> joinOf;
    for (const EntityDescription* entity : model.entities()) {
        for (const RelationshipDescription* relationship : entity->relationships()) {
            if (relationship->entity() != entity || !relationship->isToMany() || relationship->isTransient())
                continue;
            const RelationshipDescription* inverse = relationship->inverseRelationship();
            if (inverse && !inverse->isToMany())
                continue;
            if (joinOf.contains(relationship))
                continue;
            const RelationshipDescription* sideA = relationship;
            const RelationshipDescription* sideB = inverse;
            if (inverse) {
                const auto keyOf = [](const RelationshipDescription* r) {
                    return r->entity()->name() + QLatin1Char('\n') + r->name();
                };
                if (keyOf(inverse) < keyOf(relationship))
                    std::swap(sideA, sideB);
            }
            auto join = std::make_unique<JoinTable>();
            join->name = QStringLiteral("varndb_join_%1_%2").arg(sideA->entity()->name(), sideA->name());
            join->sideA = sideA;
            join->sideB = sideB;
            join->tableA = tableOfRoot.value(rootEntity(*sideA->entity()));
            join->tableB = tableOfRoot.value(rootEntity(*sideA->destinationEntity()));
            joinOf.insert(sideA, join.get());
            if (sideB)
                joinOf.insert(sideB, join.get());
            addIndex(join->name + QStringLiteral("_b_index"), storeSchemaQuoted(join->name),
                     QStringLiteral("\"b\", \"a\""));
            m_joinTables.push_back(std::move(join));
        }
    }

    // Per entity, where each property is.
    for (const EntityDescription* entity : model.entities()) {
        auto storage = std::make_unique<EntityStorage>();
        storage->entity = entity;
        storage->table = tableOfRoot.value(rootEntity(*entity));
        storage->properties.resize(entity->properties().size());
        for (const PropertyDescription* property : entity->properties()) {
            PropertyStorage& where = storage->properties[property->index()];
            where.column = columnOfProperty.value(property, -1);
            where.entityColumn = entityColumnOfProperty.value(property, -1);
            const RelationshipDescription* relationship = property->asRelationship();
            if (!relationship || !relationship->isToMany() || relationship->isTransient())
                continue;
            where.targetTable = tableOfRoot.value(rootEntity(*relationship->destinationEntity()));
            const RelationshipDescription* inverse = relationship->inverseRelationship();
            if (inverse && !inverse->isToMany()) {
                where.toMany = ToManyStorage::ForeignKey;
                where.foreignKeyColumn = columnOfProperty.value(inverse, -1);
                where.foreignKeyEntityColumn = entityColumnOfProperty.value(inverse, -1);
            } else {
                where.toMany = ToManyStorage::Join;
                where.join = joinOf.value(relationship);
                where.joinSideA = where.join->sideA == relationship;
            }
        }
        m_byEntity.insert(entity, storage.get());
        m_storage.push_back(std::move(storage));
    }
}

const EntityStorage& SqliteStoreSchema::storage(const EntityDescription& entity) const
{
    const EntityStorage* storage = m_byEntity.value(&entity);
    if (!storage) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("The entity %1 is not of the store's model").arg(entity.name()));
    }
    return *storage;
}

QStringList SqliteStoreSchema::createStatements() const
{
    QStringList statements;
    for (const auto& table : m_tables) {
        QStringList columns{QStringLiteral("\"_pk\" INTEGER PRIMARY KEY"), QStringLiteral("\"_entity\" TEXT NOT NULL")};
        for (const StoreColumn& column : table->columns)
            columns += storeSchemaQuoted(column.name) + QLatin1Char(' ') + column.sqlType;
        statements += QStringLiteral("CREATE TABLE %1 (%2)").arg(storeSchemaQuoted(table->name), columns.join(QStringLiteral(", ")));
    }
    for (const auto& join : m_joinTables) {
        statements += QStringLiteral("CREATE TABLE %1 (\"a\" INTEGER NOT NULL, \"a_entity\" TEXT NOT NULL, "
                                     "\"b\" INTEGER NOT NULL, \"b_entity\" TEXT NOT NULL, PRIMARY KEY (\"a\", \"b\")) "
                                     "WITHOUT ROWID")
                          .arg(storeSchemaQuoted(join->name));
    }
    for (const SecondaryIndex& index : m_secondaryIndexes)
        statements += index.createStatement();
    statements += QStringLiteral("CREATE TABLE %1 (\"key\" TEXT PRIMARY KEY, \"value\" BLOB NOT NULL)")
                      .arg(storeSchemaQuoted(MetadataTable));
    return statements;
}

} // namespace platform::detail
