#pragma once

// Where a model's objects live in a store file: tables, columns and join
// tables, worked out once per model (the file format is described atop
// SqliteStoreSchema.cpp). Immutable once built; shared between threads.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace platform {

class AttributeDescription;
class EntityDescription;
class ManagedObjectModel;
class PropertyDescription;
class RelationshipDescription;

namespace detail {

struct StoreTable;

struct StoreColumn {
    QString name;
    QString sqlType;  // INTEGER, REAL, TEXT, BLOB
    const PropertyDescription* property = nullptr;  // null for a to-one's entity column
    // To-one columns: the table of the destination; its row-exists flag in a row read.
    const StoreTable* destination = nullptr;
    int existsResultIndex = -1;
    // To-one columns: the expression of that flag in the table's select list.
    QString existsExpression;
};

struct StoreTable {
    const EntityDescription* root = nullptr;
    QString name;
    std::vector<StoreColumn> columns;  // after "_pk" and "_entity"
    // "t"."_pk", "t"."_entity", every column, then a flag per to-one column:
    // true when it is null or its row exists. From "<table>" AS "t".
    QString selectList;

    // The result index of column `i` in a row read with selectList.
    static int resultIndex(int column) { return column + 2; }
};

// Rows (a, b) pair an object of side A's root table with one of side B's;
// both entities are kept, since a root table holds several entities.
struct JoinTable {
    QString name;
    const RelationshipDescription* sideA = nullptr;
    const RelationshipDescription* sideB = nullptr;  // the inverse, when there is one
    const StoreTable* tableA = nullptr;              // the table of side A's objects
    const StoreTable* tableB = nullptr;              // the table of side A's destination
};

enum class ToManyStorage { None, ForeignKey, Join };

struct PropertyStorage {
    int column = -1;        // attributes and to-ones: index in the table's columns
    int entityColumn = -1;  // to-ones whose destination has subentities
    ToManyStorage toMany = ToManyStorage::None;
    const StoreTable* targetTable = nullptr;  // to-many: the destination's table
    int foreignKeyColumn = -1;                // ForeignKey: the inverse's column in targetTable
    int foreignKeyEntityColumn = -1;
    const JoinTable* join = nullptr;          // Join
    bool joinSideA = true;                    // Join: this relationship is side A
};

struct EntityStorage {
    const EntityDescription* entity = nullptr;
    const StoreTable* table = nullptr;
    std::vector<PropertyStorage> properties;  // by property index
};

class SqliteStoreSchema
{
public:
    explicit SqliteStoreSchema(const ManagedObjectModel& model);

    static constexpr int FormatVersion = 1;
    static const QString MetadataTable;  // "varndb_metadata"

    const EntityStorage& storage(const EntityDescription& entity) const;
    const StoreTable& table(const EntityDescription& entity) const { return *storage(entity).table; }
    const std::vector<std::unique_ptr<StoreTable>>& tables() const { return m_tables; }
    const std::vector<std::unique_ptr<JoinTable>>& joinTables() const { return m_joinTables; }

    // Statements that make an empty store (tables, indexes; not the metadata rows).
    QStringList createStatements() const;

    // The indexes that no table's key holds: the join tables' ("b", "a")
    // and those of to-one columns and indexed attributes. Queries find the
    // same rows without them, only slower; a store being filled leaves
    // them out and builds them once before its completing save.
    struct SecondaryIndex {
        QString name;
        QString definition;  // the quoted name, ON, the table and its columns
        QString createStatement() const { return QStringLiteral("CREATE INDEX ") + definition; }
        QString createIfMissingStatement() const { return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + definition; }
    };
    const std::vector<SecondaryIndex>& secondaryIndexes() const { return m_secondaryIndexes; }

    static const EntityDescription* rootEntity(const EntityDescription& entity);

private:
    std::vector<std::unique_ptr<StoreTable>> m_tables;
    std::vector<std::unique_ptr<JoinTable>> m_joinTables;
    std::vector<std::unique_ptr<EntityStorage>> m_storage;
    QHash<const EntityDescription*, const EntityStorage*> m_byEntity;
    std::vector<SecondaryIndex> m_secondaryIndexes;
};

} // namespace detail

} // namespace platform
