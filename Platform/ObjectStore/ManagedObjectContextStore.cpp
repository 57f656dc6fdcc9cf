// The context's work with its store: reading rows into objects and faults,
// loading to-many relationships, fetching, and writing a save.
//
// Invariants (besides those atop ManagedObjectContext.cpp):
//  1. An object whose to-many relationship is not loaded (its bit in
//     m_unloadedToManys) holds an empty set there; every graph edit loads
//     the to-many sides it changes first, so a loaded set is the saved one
//     plus this context's edits.
//  2. When a to-many relationship of an object with a snapshot is loaded, the
//     snapshot takes the loaded set, so that a save's join-row difference
//     compares against what is in the file.
//  3. Values of a registered object that is not a fault are never replaced by
//     a row: unsaved changes win over what a fetch reads.
//  4. A query whose statement is still being read (a result set holds it)
//     runs on a statement of its own, so that loading faults while rows are
//     read never cuts the outer read short.
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteBind_p.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/ObjectStore/ContextStoreState_p.h"
#include "Platform/ObjectStore/EntityBinding_p.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectArena_p.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PredicateSqlTranslator_p.h"
#include "Platform/ObjectStore/StoreAccess_p.h"
#include "Platform/ObjectStore/StoreWriteBehind_p.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

// Keys per IN (...) list: well below SQLite's parameter limit.
constexpr std::size_t StoreChunkSize = 500;

QString storeQuoted(const QString& name)
{
    return SqliteDatabase::quoteIdentifier(name);
}

QString storePlaceholders(std::size_t count)
{
    QString text;
    text.reserve(int(count) * 3);
    for (std::size_t i = 0; i < count; ++i)
        text += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return text;
}

ErrorPtr storeSaveError(const QString& description, const ErrorPtr& underlying = nullptr)
{
    return detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreSave, description, underlying);
}

// A stored integer as an integer attribute of `Int`'s width holds it. A value
// outside that width (70000 for an integer 16) is a bad value in the file,
// like a stored value that cannot be read: a warning, and it reads as no
// value, instead of failing the whole read.
template <class Int>
Value storeDecodeInteger(const AttributeDescription& attribute, std::int64_t stored)
{
    if (stored < std::int64_t(std::numeric_limits<Int>::min()) || stored > std::int64_t(std::numeric_limits<Int>::max())) {
        qCWarning(lcObjectStore).noquote()
            << QStringLiteral("The stored value %1 of the attribute \"%2\" is out of the range of %3; it reads as no value")
                   .arg(stored)
                   .arg(attribute.name(), attributeTypeName(attribute.attributeType()));
        return Value();
    }
    return Value(static_cast<Int>(stored));
}

// An attribute's column value as the attribute holds it: the value
// attribute.coerceValue() makes of the column's value.
Value storeDecodeAttribute(const AttributeDescription& attribute, const SqliteResultSet::Row& row, int index)
{
    // Each column is read once: NULL, or the value as the attribute's kind.
    switch (attribute.attributeType()) {
    case AttributeType::Integer16:
        if (const auto stored = row.int64IfNotNull(index))
            return storeDecodeInteger<std::int16_t>(attribute, *stored);
        return Value();
    case AttributeType::Integer32:
        if (const auto stored = row.int64IfNotNull(index))
            return storeDecodeInteger<std::int32_t>(attribute, *stored);
        return Value();
    case AttributeType::Integer64:
        if (const auto stored = row.int64IfNotNull(index))
            return Value(*stored);
        return Value();
    case AttributeType::Boolean:
        if (const auto stored = row.int64IfNotNull(index))
            return Value(*stored != 0);
        return Value();
    case AttributeType::Float:
        if (const auto stored = row.doubleIfNotNull(index))
            return Value(static_cast<float>(*stored));
        return Value();
    case AttributeType::Double:
        if (const auto stored = row.doubleIfNotNull(index))
            return Value(*stored);
        return Value();
    case AttributeType::Date:
        if (const auto stored = row.doubleIfNotNull(index))
            return Value(Date(*stored));
        return Value();
    case AttributeType::String: {
        QString text = row.string(index);
        return text.isNull() ? Value() : Value(std::move(text));
    }
    case AttributeType::Binary: {
        QByteArray data = row.data(index);
        return data.isNull() ? Value() : Value(std::move(data));
    }
    case AttributeType::Transformable:
        break;
    case AttributeType::Undefined:
        return row.isNull(index) ? Value() : row.value(index);
    }
    if (row.isNull(index))
        return Value();
    const QByteArray data = row.data(index);
    if (!attribute.valueTransformerName().isEmpty()) {
        const auto transformer = ValueTransformer::valueTransformerForName(attribute.valueTransformerName());
        if (!transformer) {
            qCWarning(lcObjectStore) << "No value transformer named" << attribute.valueTransformerName()
                                     << "for the attribute" << attribute.name() << "; it reads as no value";
            return Value();
        }
        return transformer->reverseTransformedValue(Value(data));
    }
    ErrorPtr error;
    Value value = propertyListFromData(data, nullptr, &error);
    if (error) {
        qCWarning(lcObjectStore) << "The stored value of the attribute" << attribute.name()
                                 << "cannot be read:" << error->localizedDescription();
        return Value();
    }
    return value;
}

// An attribute's value as it is bound for its column.
bool storeEncodeAttribute(const AttributeDescription& attribute, const Value& value, const ManagedObject& object,
                          Value* out, ErrorPtr* error)
{
    if (!value.hasValue() || value.isNull()) {
        *out = Value();
        return true;
    }
    if (attribute.attributeType() != AttributeType::Transformable) {
        *out = value;
        return true;
    }
    const QString& name = attribute.valueTransformerName();
    if (!name.isEmpty()) {
        const auto transformer = ValueTransformer::valueTransformerForName(name);
        if (!transformer) {
            setError(error, storeSaveError(QStringLiteral("The attribute \"%1\" of %2 names the value transformer "
                                                          "\"%3\", which is not registered")
                                               .arg(attribute.name(), object.shortDescription(), name)));
            return false;
        }
        Value data = transformer->transformedValue(value);
        if (data.hasValue() && !data.isNull() && !data.isData()) {
            setError(error, storeSaveError(QStringLiteral("The value transformer \"%1\" of the attribute \"%2\" of "
                                                          "%3 did not make data")
                                               .arg(name, attribute.name(), object.shortDescription())));
            return false;
        }
        *out = data.isData() ? std::move(data) : Value();
        return true;
    }
    ErrorPtr plistError;
    const QByteArray data = dataFromPropertyList(value, PropertyListFormat::Binary, &plistError);
    if (plistError) {
        setError(error, storeSaveError(QStringLiteral("The value of the attribute \"%1\" of %2 cannot be stored: it "
                                                      "is no property-list value (an object needs a value "
                                                      "transformer)")
                                           .arg(attribute.name(), object.shortDescription()),
                                       plistError));
        return false;
    }
    *out = Value(data);
    return true;
}

// Whether a column's value is still the one the object's row was saved with:
// the same kind and the same bits. Containers and objects can change in place
// without a setter, so they never count as unchanged.
bool storeColumnValueUnchanged(const Value& now, const Value& saved)
{
    if (now.kind() != saved.kind())
        return false;
    switch (now.kind()) {
    case Value::Kind::None:
    case Value::Kind::Null:
        return true;
    case Value::Kind::Boolean:
    case Value::Kind::Integer:
    case Value::Kind::String:
    case Value::Kind::Data:
        return now == saved;
    case Value::Kind::Float:
    case Value::Kind::Double: {
        const double a = now.toDouble();
        const double b = saved.toDouble();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case Value::Kind::Date: {
        const double a = now.toDate().timeIntervalSinceReferenceDate();
        const double b = saved.toDate().timeIntervalSinceReferenceDate();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    default:
        return false;
    }
}

// A row statement a save runs straight on its connection: the row's values
// are bound where they are, without the copies the general binding makes.
struct StoreDirectRowStatement {
    sqlite3_stmt* statement = nullptr;
    QString sql;
    // Per parameter, whether NULL is what it holds now: a parameter keeps its
    // binding from row to row, so NULL after NULL need not be bound again.
    // Parameters start as NULL.
    std::vector<char> nullBound;
    StoreDirectRowStatement() = default;
    StoreDirectRowStatement(const StoreDirectRowStatement&) = delete;
    StoreDirectRowStatement& operator=(const StoreDirectRowStatement&) = delete;
    ~StoreDirectRowStatement() { sqlite3_finalize(statement); }
};

enum class StoreDirectBind { Bound, Unusual, Failed };

// Entity names as UTF-8, found by the text they share with the row's values.
using StoreEncodedNames = std::vector<std::pair<QString, QByteArray>>;

// Binds a row of the common kinds in place. Strings are encoded into
// `scratch` (ASCII) or `kept`, which must outlive the step, unless they are
// among `names`. Unusual: a value the general binding must judge (its
// refusals and their errors are the save's).
StoreDirectBind storeDirectBindRow(sqlite3_stmt* statement, std::vector<char>& nullBound, std::span<const Value> row,
                                   const StoreEncodedNames& names, std::vector<char>& scratch,
                                   std::vector<QByteArray>& kept, int* rc)
{
    kept.clear();
    if (nullBound.size() != row.size())
        nullBound.assign(row.size(), 0);
    // Room for every string of the row as ASCII, made before any is bound:
    // the bound bytes must not move.
    std::size_t room = 0;
    for (const Value& value : row) {
        if (value.kind() == Value::Kind::String)
            room += std::size_t(value.string().size());
    }
    if (scratch.size() < room)
        scratch.resize(std::max(room, scratch.size() * 2));
    char* next = scratch.data();
    for (std::size_t i = 0; i < row.size(); ++i) {
        const Value& value = row[i];
        const int parameter = int(i) + 1;
        const bool isNull = !value.hasValue() || value.isNull();
        if (isNull && nullBound[i])
            continue;
        // Until bound, the parameter's state is unknown.
        nullBound[i] = 0;
        switch (sqlitebind::bindScalar(statement, parameter, value, rc)) {
        case sqlitebind::Scalar::Bound:
            break;
        case sqlitebind::Scalar::TooLarge:
        case sqlitebind::Scalar::NotANumber:
            return StoreDirectBind::Unusual;
        case sqlitebind::Scalar::NotScalar:
            switch (value.kind()) {
            case Value::Kind::String: {
                const QString& text = value.string();
                const QByteArray* encoded = nullptr;
                for (const auto& [name, utf8] : names) {
                    if (name.constData() == text.constData() && name.size() == text.size()) {
                        encoded = &utf8;
                        break;
                    }
                }
                if (!encoded && !text.isEmpty()) {
                    // ASCII is its own UTF-8: copied as it is, without an allocation.
                    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
                    const qsizetype length = text.size();
                    qsizetype at = 0;
                    while (at < length && from[at] < 0x80) {
                        next[at] = char(from[at]);
                        ++at;
                    }
                    if (at == length) {
                        *rc = sqlite3_bind_text64(statement, parameter, next, static_cast<sqlite3_uint64>(length),
                                                  SQLITE_STATIC, SQLITE_UTF8);
                        next += length;
                        break;
                    }
                }
                if (!encoded) {
                    // Moving a QByteArray keeps its bytes where they are.
                    kept.push_back(text.toUtf8());
                    encoded = &kept.back();
                }
                const QByteArray& utf8 = *encoded;
                *rc = sqlite3_bind_text64(statement, parameter, utf8.isNull() ? "" : utf8.constData(),
                                          static_cast<sqlite3_uint64>(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            case Value::Kind::Data: {
                kept.push_back(value.toData());
                const QByteArray& data = kept.back();
                if (data.isEmpty())
                    *rc = sqlite3_bind_zeroblob(statement, parameter, 0);
                else
                    *rc = sqlite3_bind_blob64(statement, parameter, data.constData(),
                                              static_cast<sqlite3_uint64>(data.size()), SQLITE_STATIC);
                break;
            }
            case Value::Kind::Array:
            case Value::Kind::Dictionary:
            case Value::Kind::Set:
            case Value::Kind::Object:
                return StoreDirectBind::Unusual;
            default:
                break;
            }
            break;
        }
        if (*rc != SQLITE_OK)
            return StoreDirectBind::Failed;
        nullBound[i] = isNull;
    }
    return StoreDirectBind::Bound;
}

// Runs the rows of a save on its connection, inside the transaction the
// caller holds. Each statement is prepared once per save, by its place in
// the save's list of statements. Without a trace to show them, rows are bound
// in place; a value of an unusual kind takes the general binding.
class StoreRowWriter
{
public:
    StoreRowWriter(SqliteDatabase& database, bool direct, const StoreEncodedNames& names)
        : m_database(database), m_handle(database.nativeHandle()), m_direct(direct), m_names(names)
    {
    }

    bool write(std::uint32_t place, const QString& sql, std::span<const Value> row, ErrorPtr* error)
    {
        if (place >= m_statements.size())
            m_statements.resize(place + 1);
        Statement& entry = m_statements[place];
        if (!m_direct || entry.directFailed)
            return writeGeneral(entry, sql, row, error);
        if (!entry.direct.statement) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v3(m_handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                   &entry.direct.statement, nullptr)
                != SQLITE_OK) {
                sqlite3_finalize(entry.direct.statement);
                entry.direct.statement = nullptr;
                entry.directFailed = true;
                return writeGeneral(entry, sql, row, error);
            }
        }
        sqlite3_stmt* const statement = entry.direct.statement;
        if (sqlite3_bind_parameter_count(statement) != int(row.size()))
            return writeGeneral(entry, sql, row, error);
        int rc = SQLITE_OK;
        switch (storeDirectBindRow(statement, entry.direct.nullBound, row, m_names, m_ascii, m_kept, &rc)) {
        case StoreDirectBind::Bound:
            break;
        case StoreDirectBind::Unusual:
            return writeGeneral(entry, sql, row, error);
        case StoreDirectBind::Failed:
            return failure(rc, sql, error);
        }
        if (sqlite3_get_autocommit(m_handle)) {
            setError(error, makeSqliteError(SQLITE_ABORT_ROLLBACK,
                                            QStringLiteral("The transaction was rolled back after an earlier "
                                                           "error; the statement would run outside it"),
                                            sql, m_database.path()));
            return false;
        }
        rc = sqlite3_step(statement);
        const bool done = rc == SQLITE_DONE || rc == SQLITE_ROW;
        if (!done)
            failure(rc, sql, error);
        sqlite3_reset(statement);
        return done;
    }

private:
    struct Statement {
        StoreDirectRowStatement direct;
        bool directFailed = false;
        std::shared_ptr<SqliteStatement> general;
    };

    bool writeGeneral(Statement& entry, const QString& sql, std::span<const Value> row, ErrorPtr* error)
    {
        if (!entry.general || entry.general->isClosed())
            entry.general = m_database.prepare(sql, error);
        return entry.general && entry.general->bind(ValueArray(row.begin(), row.end()), error)
            && entry.general->executeUpdate(error);
    }

    bool failure(int rc, const QString& sql, ErrorPtr* error)
    {
        setError(error, makeSqliteError(rc, QString::fromUtf8(sqlite3_errmsg(m_handle)), sql, m_database.path()));
        return false;
    }

    SqliteDatabase& m_database;
    sqlite3* const m_handle;
    const bool m_direct;
    const StoreEncodedNames& m_names;
    // By place; a deque keeps each entry where it is as places are added.
    std::deque<Statement> m_statements;
    std::vector<QByteArray> m_kept;
    std::vector<char> m_ascii;
};

// Whether a value may be bound by another thread than the one that made
// it: scalars, strings and data are copies of their own; containers and
// objects can lead back to the context's objects.
bool storeValueIsPlain(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Array:
    case Value::Kind::Dictionary:
    case Value::Kind::Set:
    case Value::Kind::Object:
        return false;
    default:
        return true;
    }
}

// Starts counting the pages a save writes.
void storeCountWrittenPagesAnew(sqlite3* connection)
{
    int current = 0;
    int highest = 0;
    sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 1);
}

// After a save committed: a save that wrote more pages than the cache holds
// leaves it full of its own last pages, of little use to the next save: they
// go now, before the save's notification is made (which for a save this large
// is large itself). Smaller saves keep the pages the next one writes again.
void storeReleaseCacheAfterLargeSave(sqlite3* connection, std::int64_t cachePages)
{
    int written = 0;
    int highest = 0;
    if (sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 0) == SQLITE_OK
        && written >= cachePages)
        sqlite3_db_release_memory(connection);
}

// The most objects a save written behind holds as rows: a larger save is
// written before it returns, so that its rows never sit in memory beside
// its objects.
constexpr std::size_t MaximumObjectsWrittenBehind = 50000;

} // namespace

namespace detail {

// The rows of a save gathered to be written behind: each row's statement (by
// its place among the save's statements) and how many values it has, the
// values one after another.
struct StoreGatheredRows {
    struct Row {
        std::uint32_t place;
        std::uint32_t count;
    };
    std::vector<QString> statements;
    std::vector<Row> rows;
    ValueArray values;
    StoreEncodedNames names;
    // A value only the context's thread may read: the rows are written before
    // the save returns.
    bool writtenHere = false;

    // Empties it, keeping its room.
    void clear()
    {
        statements.clear();
        rows.clear();
        values.clear();
        names.clear();
        writtenHere = false;
    }
};

} // namespace detail

// ---- connection

SqliteDatabase* ManagedObjectContext::storeConnection(ErrorPtr* error)
{
    PLATFORM_ASSERT(m_coordinator);
    std::shared_ptr<PersistentStore> store = detail::StoreAccess::primaryStore(*m_coordinator);
    // Rows a worker still writes for a save reach the file before the
    // connection is used, or closed, again.
    if (m_storeState->store && !detail::StoreAccess::finishWritesBehind(*m_storeState->store, error))
        return nullptr;
    if (store && store != m_storeState->store && !detail::StoreAccess::finishWritesBehind(*store, error))
        return nullptr;
    if (!store) {
        // The store was removed: let go of its file.
        m_storeState->statements.clear();
        if (m_storeState->database)
            m_storeState->database->close();
        m_storeState->store.reset();
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreOperation,
                                                        QStringLiteral("The context's coordinator has no store")));
        return nullptr;
    }
    detail::ContextStoreState& state = *m_storeState;
    if (state.store != store || !state.database || !state.database->isOpen()) {
        state.statements.clear();
        if (state.database)
            state.database->close();
        auto database = std::make_unique<SqliteDatabase>(store->path());
        if (!detail::StoreAccess::openConnection(*database, error))
            return nullptr;
        // The trace sees what the context runs, not the connection's own setup.
        if (SqliteTraceCallback trace = detail::StoreAccess::traceCallback(*m_coordinator))
            database->setTraceCallback(std::move(trace));
        state.database = std::move(database);
        state.store = store;
        state.syncsEachSave = true;
        state.journalInMemory = false;
        state.cachePages = 0;
    }
    return state.database.get();
}

std::shared_ptr<SqliteStatement> ManagedObjectContext::storeStatement(const QString& sql, ErrorPtr* error)
{
    SqliteDatabase* database = storeConnection(error);
    if (!database)
        return nullptr;
    std::shared_ptr<SqliteStatement>& cached = m_storeState->statements[sql];
    if (cached && !cached->isClosed() && cached.use_count() == 1)
        return cached;
    std::shared_ptr<SqliteStatement> statement = database->prepare(sql, error);
    if (statement && (!cached || cached->isClosed()))
        cached = statement;
    return statement;
}

bool ManagedObjectContext::beginStoreRead(std::optional<SqliteTransaction>* reading, ErrorPtr* error)
{
    SqliteDatabase* database = storeConnection(error);
    if (!database)
        return false;
    if (database->isInTransaction())
        return true;
    // Deferred: the first read takes the shared lock, waiting (the busy
    // time-out) while a save commits, and keeps it until the fetch is done.
    reading->emplace(*database, SqliteTransactionMode::Deferred, error);
    return (*reading)->isActive();
}

bool ManagedObjectContext::storeQuery(const QString& sql, const ValueArray& arguments,
                                      const std::function<void(const SqliteResultSet& row)>& eachRow, ErrorPtr* error)
{
    std::shared_ptr<SqliteStatement> statement = storeStatement(sql, error);
    if (!statement || !statement->bind(arguments, error))
        return false;
    std::unique_ptr<SqliteResultSet> rows = statement->executeQuery(error);
    if (!rows)
        return false;
    ErrorPtr stepError;
    while (rows->next(&stepError))
        eachRow(*rows);
    if (stepError) {
        setError(error, stepError);
        return false;
    }
    return true;
}

// ---- registry

ManagedObject* ManagedObjectContext::registeredStoreObject(const StoreIdentity* store, const EntityDescription& entity,
                                                           std::uint64_t key) const
{
    ManagedObject* object =
        m_storeState->registry.find(detail::ContextStoreKey{store, detail::SqliteStoreSchema::rootEntity(entity), key});
    return object && object->m_entity->isKindOfEntity(entity) ? object : nullptr;
}

ManagedObject* ManagedObjectContext::storeObject(const EntityDescription& entity, const StoreIdentity& store,
                                                 std::uint64_t key)
{
    // One lookup: the entry is taken first and filled once the object is made.
    const detail::ContextStoreKey registryKey{&store, detail::SqliteStoreSchema::rootEntity(entity), key};
    bool added = false;
    if (ManagedObject* registered = m_storeState->registry.slot(registryKey, &added); !added)
        return registered;
    try {
        const detail::EntityBinding& binding = entity.binding();
        std::unique_ptr<ManagedObject> object(detail::GraphEditor::construct(*this, entity, binding));
        object->m_store = &store;
        object->m_key = key;
        object->m_unloadedToManys = binding.toManyMask;
        object->m_state = ManagedObject::Fault | (binding.toManyMask ? ManagedObject::ToManyFaults : 0);
        // Looked up again: the class's constructors may have used the context.
        m_storeState->registry.replace(registryKey, object.get());
        object->m_registryIndex = static_cast<std::uint32_t>(m_objects.size());
        m_objects.push_back(object.get());
        m_heldObjects.store(m_objects.size(), std::memory_order_relaxed);
        return object.release();
    } catch (...) {
        m_storeState->registry.erase(registryKey);
        throw;
    }
}

ManagedObject* ManagedObjectContext::makeStoreFault(const ManagedObjectID& objectID, const PersistentStore& store)
{
    if (objectID.isNull() || objectID.isTemporaryID() || objectID.entity()->managedObjectModel() != m_model.get()
        || &store.identity() != objectID.persistentStore()) {
        return nullptr;
    }
    const EntityDescription* entity = objectID.entity();
    if (entity->isAbstract() || !entity->subentities().empty()) {
        // The row says which entity of the hierarchy the object is.
        ErrorPtr error;
        if (!storeConnection(&error) || m_storeState->store.get() != &store)
            return nullptr;
        const detail::StoreTable& table = detail::StoreAccess::schema(store).table(*entity);
        QString storedName;
        const bool read = storeQuery(
            QStringLiteral("SELECT \"_entity\" FROM %1 WHERE \"_pk\" = ?").arg(storeQuoted(table.name)),
            {Value(static_cast<long long>(objectID.key()))}, [&](const SqliteResultSet& row) { storedName = row.string(0); },
            &error);
        if (!read || storedName.isNull()) {
            if (error)
                qCWarning(lcObjectStore) << "Cannot read the entity of" << objectID.description() << ":"
                                         << error->localizedDescription();
            return nullptr;
        }
        const EntityDescription* stored = m_model->entityForName(storedName);
        if (!stored || !stored->isKindOfEntity(*entity) || stored->isAbstract())
            return nullptr;
        entity = stored;
    }
    return storeObject(*entity, store.identity(), objectID.key());
}

ManagedObject* ManagedObjectContext::objectWithID(const ManagedObjectID& objectID)
{
    if (ManagedObject* registered = objectRegisteredForID(objectID))
        return registered;
    if (!m_coordinator)
        return nullptr;
    // A fault needs no connection: it is opened when a value is first read.
    const std::shared_ptr<PersistentStore> store = detail::StoreAccess::primaryStore(*m_coordinator);
    return store ? makeStoreFault(objectID, *store) : nullptr;
}

namespace {

// Room for `more` elements; grows geometrically, so that many small batches
// do not reallocate each time.
template<typename Vector>
void storeMakeRoom(Vector& vector, std::size_t more)
{
    const std::size_t needed = vector.size() + more;
    if (needed > vector.capacity())
        vector.reserve(std::max(needed, vector.size() * 2));
}

} // namespace

std::vector<ManagedObject*> ManagedObjectContext::objectsWithIDs(const std::vector<ManagedObjectID>& objectIDs)
{
    checkThread();
    std::vector<ManagedObject*> objects;
    objects.reserve(objectIDs.size());
    const std::shared_ptr<PersistentStore> store =
        m_coordinator ? detail::StoreAccess::primaryStore(*m_coordinator) : nullptr;
    const StoreIdentity* identity = store ? &store->identity() : nullptr;
    // The registry grows by doubling as it goes: reserving it whole up front
    // measured slower (a large table zeroed before the objects are made).
    if (identity)
        storeMakeRoom(m_objects, objectIDs.size());
    for (const ManagedObjectID& objectID : objectIDs) {
        const EntityDescription* entity = objectID.entity();
        if (identity && !objectID.isNull() && objectID.persistentStore() == identity && !objectID.isTemporaryID()
            && entity->managedObjectModel() == m_model.get() && !entity->isAbstract()
            && entity->subentities().empty()) {
            // What objectWithID() comes to for an entity without subentities.
            objects.push_back(storeObject(*entity, *identity, objectID.key()));
        } else if (ManagedObject* registered = objectRegisteredForID(objectID)) {
            objects.push_back(registered);
        } else {
            objects.push_back(store ? makeStoreFault(objectID, *store) : nullptr);
        }
    }
    // Room prepared for this batch and not needed (objects held already).
    m_arena->giveBackSpare();
    return objects;
}

void ManagedObjectContext::prepareRoomForObjects(const EntityDescription& entity, std::size_t count)
{
    // Any thread: the binding is made once under its lock, the size is atomic.
    if (entity.isAbstract() || entity.managedObjectModel() != m_model.get())
        return;
    const std::size_t size = entity.binding().objectSize.load(std::memory_order_relaxed);
    count -= std::min(count, m_heldObjects.load(std::memory_order_relaxed));
    if (size > 0 && count > 0)
        m_arena->prepare(count * ((size + detail::ObjectArena::Alignment - 1) & ~(detail::ObjectArena::Alignment - 1)));
}

bool ManagedObjectContext::obtainPermanentIDsForObjects(const std::vector<ManagedObject*>& objects, ErrorPtr* error)
{
    checkThread();
    setError(error, nullptr);
    if (!m_coordinator) {
        setError(error, detail::StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreOperation,
                                                        QStringLiteral("Permanent IDs need a store")));
        return false;
    }
    if (!storeConnection(error))
        return false;
    PersistentStore& store = *m_storeState->store;
    std::map<const EntityDescription*, std::vector<ManagedObject*>> byRoot;
    for (ManagedObject* object : objects) {
        PLATFORM_ASSERT(object && object->m_context == this);
        if (!object->m_store && !(object->m_state & ManagedObject::Unregistered))
            byRoot[detail::SqliteStoreSchema::rootEntity(*object->m_entity)].push_back(object);
    }
    for (const auto& [root, members] : byRoot) {
        std::uint64_t key = detail::StoreAccess::allocateKeys(store, *root, members.size());
        for (ManagedObject* object : members)
            adoptPermanentKey(*object, store.identity(), key++);
    }
    return true;
}

void ManagedObjectContext::refreshObject(ManagedObject* object, bool mergeChanges)
{
    checkThread();
    if (!object || object->m_context != this || !object->m_store)
        return;
    constexpr std::uint16_t Left = ManagedObject::Unregistered | ManagedObject::Invalidated;
    if (object->m_state & (ManagedObject::Inserted | ManagedObject::Deleted | ManagedObject::Fault | Left))
        return;
    if (mergeChanges && (object->m_state & ManagedObject::Updated))
        return;
    if (object->m_state & ManagedObject::Updated)
        --m_updatedCount;
    object->willTurnIntoFault();
    object->clearValues();
    const std::uint64_t mask = object->m_entity->binding().toManyMask;
    object->m_unloadedToManys = mask;
    object->m_state = (object->m_state & ~(ManagedObject::Updated | ManagedObject::PendingUpdate))
                      | ManagedObject::Fault | (mask ? ManagedObject::ToManyFaults : 0);
    object->didTurnIntoFault();
}

// ---- reading rows

void ManagedObjectContext::fillFromRow(ManagedObject& object, const detail::EntityStorage& storage,
                                       const SqliteResultSet& results)
{
    // The row is checked once; its columns are read straight.
    const SqliteResultSet::Row row = results.currentRow();
    for (const detail::PropertyAccess& access : object.m_entity->binding().properties) {
        const detail::PropertyStorage& where = storage.properties[access.property->index()];
        if (where.column < 0)
            continue;
        const int index = detail::StoreTable::resultIndex(where.column);
        if (access.attribute) {
            Value value = storeDecodeAttribute(*access.attribute, row, index);
            // Decoded columns are of the attribute's kind already; a
            // transformer's answer is not.
            if (access.attribute->attributeType() == AttributeType::Transformable)
                detail::GraphEditor::storeAttribute(object, access, value);
            else
                detail::GraphEditor::storeCoercedAttribute(object, access, std::move(value));
            continue;
        }
        ManagedObject* target = nullptr;
        if (!row.isNull(index)) {
            const detail::StoreColumn& column = storage.table->columns[std::size_t(where.column)];
            const EntityDescription* destination =
                where.entityColumn >= 0
                    ? m_model->entityForName(row.string(detail::StoreTable::resultIndex(where.entityColumn)))
                    : access.relationship->destinationEntity();
            if (!row.boolValue(column.existsResultIndex) || !destination || destination->isAbstract()) {
                // Left behind by a delete whose rule did not reach this row.
                qCWarning(lcObjectStore).noquote()
                    << QStringLiteral("The relationship \"%1\" of %2 names row %3 of %4, which is gone; it reads as nil")
                           .arg(access.property->name(), object.objectID().URIRepresentation().toString())
                           .arg(row.int64(index))
                           .arg(column.destination ? column.destination->name : QString());
            } else {
                target = storeObject(*destination, *object.m_store, std::uint64_t(row.int64(index)));
            }
        }
        detail::GraphEditor::toOne(object, access) = target;
    }
    object.m_state &= ~ManagedObject::Fault;
    object.awakeFromFetch();
}

ManagedObject* ManagedObjectContext::objectForRow(const SqliteResultSet& row, const EntityDescription& root)
{
    const SqliteResultSet::Row cells = row.currentRow();
    const auto key = std::uint64_t(cells.int64(0));
    detail::ContextStoreState& state = *m_storeState;
    const QByteArrayView storedName = cells.utf8(1);
    if (!state.rowEntity || storedName != state.rowEntityName) {
        state.rowEntity = m_model->entityForName(QString::fromUtf8(storedName));
        state.rowEntityName = storedName.toByteArray();
    }
    const EntityDescription* entity = state.rowEntity;
    if (!entity || detail::SqliteStoreSchema::rootEntity(*entity) != &root || entity->isAbstract()) {
        qCWarning(lcObjectStore) << "Row" << key << "of" << root.name() << "names an unknown entity"
                                 << cells.string(1);
        return nullptr;
    }
    ManagedObject* object = storeObject(*entity, m_storeState->store->identity(), key);
    if (object->m_state & ManagedObject::Fault) {
        const PersistentStore& store = *m_storeState->store;
        fillFromRow(*object, detail::StoreAccess::schema(store).storage(*object->m_entity), row);
    }
    return object;
}

bool ManagedObjectContext::fulfillFaults(const std::vector<ManagedObject*>& objects, ErrorPtr* error)
{
    if (!storeConnection(error))
        return false;
    const detail::SqliteStoreSchema& schema = detail::StoreAccess::schema(*m_storeState->store);
    std::map<const detail::StoreTable*, std::vector<std::uint64_t>> keysByTable;
    for (ManagedObject* object : objects) {
        if ((object->m_state & ManagedObject::Fault) && !(object->m_state & ManagedObject::Invalidated)
            && object->m_store)
            keysByTable[&schema.table(*object->m_entity)].push_back(object->m_key);
    }
    for (const auto& [storeTable, keys] : keysByTable) {
        const detail::StoreTable* table = storeTable;  // lambdas cannot capture structured bindings everywhere
        for (std::size_t first = 0; first < keys.size(); first += StoreChunkSize) {
            const std::size_t count = std::min(StoreChunkSize, keys.size() - first);
            ValueArray arguments;
            arguments.reserve(count);
            for (std::size_t i = first; i < first + count; ++i)
                arguments.push_back(Value(static_cast<long long>(keys[i])));
            if (!storeQuery(QStringLiteral("SELECT %1 FROM %2 AS \"t\" WHERE \"t\".\"_pk\" IN (%3)")
                                .arg(table->selectList, storeQuoted(table->name), storePlaceholders(count)),
                            arguments, [&](const SqliteResultSet& row) { objectForRow(row, *table->root); }, error)) {
                return false;
            }
        }
    }
    return true;
}

void ManagedObjectContext::fulfillFault(ManagedObject& object)
{
    ErrorPtr error;
    const bool read = fulfillFaults({&object}, &error);
    if (read && !(object.m_state & ManagedObject::Fault))
        return;
    throw Exception(ObjectInaccessibleException,
                    QStringLiteral("The fault %1 (%2) cannot be fulfilled: %3")
                        .arg(object.shortDescription(), object.objectID().URIRepresentation().toString(),
                             error ? error->localizedDescription() : QStringLiteral("the store has no such object")));
}

// ---- to-many relationships

bool ManagedObjectContext::loadToManys(const std::vector<ManagedObject*>& sources,
                                       const detail::PropertyAccess& access, ErrorPtr* error)
{
    std::vector<ManagedObject*> pending;
    for (ManagedObject* source : sources) {
        if ((source->m_unloadedToManys & access.toManyBit) && source->m_store
            && !(source->m_state & ManagedObject::Invalidated))
            pending.push_back(source);
    }
    if (pending.empty())
        return true;
    if (!storeConnection(error))
        return false;
    const PersistentStore& store = *m_storeState->store;
    const detail::PropertyStorage& where =
        detail::StoreAccess::schema(store).storage(*pending.front()->m_entity).properties[access.property->index()];
    std::unordered_map<std::uint64_t, ManagedObject*> byKey;
    for (ManagedObject* source : pending)
        byKey.emplace(source->m_key, source);
    const auto markLoaded = [&] {
        for (ManagedObject* source : pending) {
            source->m_unloadedToManys &= ~access.toManyBit;
            if (!source->m_unloadedToManys)
                source->m_state &= ~ManagedObject::ToManyFaults;
            // What was just loaded is what was saved.
            if (source->m_state & ManagedObject::HasSnapshot)
                detail::GraphEditor::toMany(*source, access).beginJournal();
        }
    };

    // Rows found by a foreign key name a source this context holds: their
    // flag for that column need not look the source's row up again (a seek
    // per row, about a third of reading an image file's row).
    const auto selectListForSources = [&](const detail::StoreTable& table) {
        const QString& expression = table.columns[std::size_t(where.foreignKeyColumn)].existsExpression;
        QString select = table.selectList;
        if (!expression.isEmpty())
            select.replace(expression, QStringLiteral("1"));
        return select;
    };

    // Rows found by a foreign key for most of their sources' table (a search
    // loading every photo's files) are read in one pass over their table: a
    // look-up through the key's index costs about twice a row read in turn
    // (measured on 20,000 image files of 10,000 photos). Rows of other
    // sources are passed over before they become objects.
    if (where.toMany == detail::ToManyStorage::ForeignKey && pending.size() > StoreChunkSize) {
        const detail::StoreTable& sourceTable = detail::StoreAccess::schema(store).table(*pending.front()->m_entity);
        std::int64_t sourceRows = -1;
        if (!storeQuery(QStringLiteral("SELECT count(*) FROM %1").arg(storeQuoted(sourceTable.name)), {},
                        [&](const SqliteResultSet& row) { sourceRows = row.int64(0); }, error)) {
            return false;
        }
        if (sourceRows >= 0 && std::uint64_t(sourceRows) <= 2 * std::uint64_t(pending.size())) {
            const detail::StoreTable& table = *where.targetTable;
            const int sourceColumn = detail::StoreTable::resultIndex(where.foreignKeyColumn);
            const auto addRow = [&](const SqliteResultSet& row) {
                const SqliteResultSet::Row cells = row.currentRow();
                const std::optional<std::int64_t> sourceKey = cells.int64IfNotNull(sourceColumn);
                if (!sourceKey)
                    return;
                const auto it = byKey.find(std::uint64_t(*sourceKey));
                if (it == byKey.end())
                    return;
                if (ManagedObject* target = objectForRow(row, *table.root))
                    detail::GraphEditor::toMany(*it->second, access).insert(target);
            };
            // No condition on the key: the planner would take its index.
            if (!storeQuery(QStringLiteral("SELECT %1 FROM %2 AS \"t\"")
                                .arg(selectListForSources(table), storeQuoted(table.name)),
                            {}, addRow, error)) {
                return false;
            }
            markLoaded();
            return true;
        }
    }

    for (std::size_t first = 0; first < pending.size(); first += StoreChunkSize) {
        const std::size_t count = std::min(StoreChunkSize, pending.size() - first);
        ValueArray arguments;
        arguments.reserve(count);
        for (std::size_t i = first; i < first + count; ++i)
            arguments.push_back(Value(static_cast<long long>(pending[i]->m_key)));
        QString sql;
        int sourceColumn = 0;
        if (where.toMany == detail::ToManyStorage::ForeignKey) {
            const detail::StoreTable& table = *where.targetTable;
            sourceColumn = detail::StoreTable::resultIndex(where.foreignKeyColumn);
            sql = QStringLiteral("SELECT %1 FROM %2 AS \"t\" WHERE \"t\".%3 IN (%4)")
                      .arg(selectListForSources(table), storeQuoted(table.name),
                           storeQuoted(table.columns[std::size_t(where.foreignKeyColumn)].name),
                           storePlaceholders(count));
        } else if (where.toMany == detail::ToManyStorage::Join) {
            const QString self = where.joinSideA ? QStringLiteral("a") : QStringLiteral("b");
            const QString other = where.joinSideA ? QStringLiteral("b") : QStringLiteral("a");
            sql = QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %1 IN (%5)")
                      .arg(storeQuoted(self), storeQuoted(other), storeQuoted(other + QStringLiteral("_entity")),
                           storeQuoted(where.join->name), storePlaceholders(count));
        } else {
            break;  // transient: nothing stored
        }
        const auto addRow = [&](const SqliteResultSet& row) {
            ManagedObject* target = nullptr;
            ManagedObject* source = nullptr;
            if (where.toMany == detail::ToManyStorage::ForeignKey) {
                target = objectForRow(row, *where.targetTable->root);
                const auto it = byKey.find(std::uint64_t(row.int64(sourceColumn)));
                source = it == byKey.end() ? nullptr : it->second;
            } else {
                const auto it = byKey.find(std::uint64_t(row.int64(0)));
                source = it == byKey.end() ? nullptr : it->second;
                const EntityDescription* entity = m_model->entityForName(row.string(2));
                if (entity && !entity->isAbstract())
                    target = storeObject(*entity, store.identity(), std::uint64_t(row.int64(1)));
            }
            if (source && target)
                detail::GraphEditor::toMany(*source, access).insert(target);
        };
        if (!storeQuery(sql, arguments, addRow, error))
            return false;
    }
    markLoaded();
    return true;
}

void ManagedObjectContext::fulfillToManyFault(ManagedObject& object, const detail::PropertyAccess& access)
{
    ErrorPtr error;
    if (loadToManys({&object}, access, &error))
        return;
    throw Exception(ObjectInaccessibleException,
                    QStringLiteral("The relationship \"%1\" of %2 cannot be loaded: %3")
                        .arg(access.property->name(), object.objectID().URIRepresentation().toString(),
                             error ? error->localizedDescription() : QString()));
}

bool ManagedObjectContext::prefetch(const std::vector<ManagedObject*>& objects, const QStringList& keyPaths,
                                    ErrorPtr* error)
{
    for (const QString& keyPath : keyPaths) {
        std::vector<ManagedObject*> current = objects;
        for (const QString& key : keyPath.split(QLatin1Char('.'))) {
            if (!fulfillFaults(current, error))
                return false;
            // Sources grouped by relationship (subentities share inherited ones).
            std::map<const PropertyDescription*, std::vector<ManagedObject*>> byRelationship;
            for (ManagedObject* object : current) {
                const RelationshipDescription* relationship = object->m_entity->relationshipForName(key);
                if (relationship && !(object->m_state & (ManagedObject::Fault | ManagedObject::Invalidated)))
                    byRelationship[relationship].push_back(object);
            }
            std::vector<ManagedObject*> next;
            std::unordered_set<ManagedObject*> seen;
            for (const auto& [relationship, sources] : byRelationship) {
                const detail::PropertyAccess& access =
                    sources.front()->m_entity->binding().properties[relationship->index()];
                if (access.isToMany() && !loadToManys(sources, access, error))
                    return false;
                for (ManagedObject* source : sources) {
                    const std::vector<ManagedObject*> targets =
                        access.isToMany() ? detail::GraphEditor::toMany(*source, access).objects()
                                          : std::vector<ManagedObject*>{detail::GraphEditor::toOne(*source, access)};
                    for (ManagedObject* target : targets) {
                        if (target && seen.insert(target).second)
                            next.push_back(target);
                    }
                }
            }
            if (!fulfillFaults(next, error))
                return false;
            current = std::move(next);
        }
    }
    return true;
}

// ---- fetching

bool ManagedObjectContext::fetchStoreRows(const FetchRequest& request,
                                          const std::vector<const EntityDescription*>& entities,
                                          detail::StoreFetchPlan& plan, std::vector<ManagedObject*>* objects,
                                          std::vector<ManagedObjectID>* ids, ErrorPtr* error)
{
    if (!storeConnection(error))
        return false;
    const PersistentStore& store = *m_storeState->store;
    const EntityDescription& root = *detail::SqliteStoreSchema::rootEntity(*entities.front());
    const detail::SqliteStoreSchema& schema = detail::StoreAccess::schema(store);
    const detail::StoreTable& table = schema.table(root);

    QStringList terms;
    ValueArray arguments;
    bool allOfTable = true;
    for (const EntityDescription* entity : m_model->entities()) {
        if (detail::SqliteStoreSchema::rootEntity(*entity) == &root && !entity->isAbstract()
            && std::find(entities.begin(), entities.end(), entity) == entities.end()) {
            allOfTable = false;
        }
    }
    if (!allOfTable) {
        for (const EntityDescription* entity : entities)
            arguments.push_back(Value(entity->name()));
        terms += QStringLiteral("\"t\".\"_entity\" IN (%1)").arg(storePlaceholders(entities.size()));
    }
    // What of the predicate SQL can answer filters the rows; the rest is the
    // caller's. With changed objects in the context, a condition on related
    // rows could answer otherwise than those objects, so memory takes it all.
    plan.residual = request.predicate();
    plan.filteredInSql = false;
    if (request.predicate()) {
        detail::PredicateSqlTranslation translation =
            detail::translatePredicateToSql(schema, *entities.front(), request.predicate());
        if (!translation.where.isEmpty() && !(plan.hasUpdatedObjects && translation.readsRelatedRows)) {
            terms += QLatin1Char('(') + translation.where + QLatin1Char(')');
            arguments.insert(arguments.end(), translation.arguments.begin(), translation.arguments.end());
            plan.residual = translation.residual;
            plan.filteredInSql = true;
        }
    }
    const QString orderBy = detail::translateSortDescriptorsToSql(schema, *entities.front(), request.sortDescriptors());
    plan.sortedInSql = !request.sortDescriptors().empty() && !orderBy.isEmpty();
    QString sql = QStringLiteral("SELECT %1 FROM %2 AS \"t\"")
                      .arg(objects ? table.selectList : QStringLiteral("\"t\".\"_pk\", \"t\".\"_entity\""),
                           storeQuoted(table.name));
    if (!terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ");
    if (plan.sortedInSql)
        sql += orderBy + QStringLiteral(", ");
    sql += QStringLiteral("\"t\".\"_pk\"");
    plan.incomplete = plan.onlyComplete && (plan.residual || (!request.sortDescriptors().empty() && !plan.sortedInSql));
    if (plan.incomplete)
        return true;
    plan.limited = plan.mayLimit && !plan.residual && (request.sortDescriptors().empty() || plan.sortedInSql)
                   && (request.fetchLimit() > 0 || request.fetchOffset() > 0);
    if (plan.limited) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        arguments.push_back(Value(request.fetchLimit() > 0 ? static_cast<long long>(request.fetchLimit()) : -1LL));
        arguments.push_back(Value(static_cast<long long>(request.fetchOffset())));
    }

    return storeQuery(
        sql, arguments,
        [&](const SqliteResultSet& row) {
            if (objects) {
                if (ManagedObject* object = objectForRow(row, root))
                    objects->push_back(object);
            } else if (const EntityDescription* entity = m_model->entityForName(row.string(1))) {
                ids->push_back(ManagedObjectID::permanent(*entity, store.identity(), std::uint64_t(row.int64(0))));
            }
        },
        error);
}

// ---- saving

bool ManagedObjectContext::writeToStore(const std::vector<ManagedObject*>& inserted,
                                        const std::vector<ManagedObject*>& updated,
                                        const std::vector<ManagedObject*>& deleted,
                                        std::vector<std::pair<ManagedObject*, std::uint64_t>>* newKeys,
                                        ErrorPtr* error)
{
    // A save with nothing to write leaves the connection alone: it need not
    // wait for rows a worker is still writing.
    if (inserted.empty() && updated.empty() && deleted.empty() && m_storeState->store
        && m_storeState->store == detail::StoreAccess::primaryStore(*m_coordinator)) {
        PersistentStore& current = *m_storeState->store;
        std::uint64_t generation = 0;
        if (!detail::StoreAccess::pendingMetadata(current, &generation)
            && (current.isBeingFilled() || detail::StoreAccess::hasSecondaryIndexes(current)))
            return true;
    }
    SqliteDatabase* database = storeConnection(error);
    if (!database)
        return false;
    PersistentStore& store = *m_storeState->store;
    std::uint64_t metadataGeneration = 0;
    const std::optional<ValueDictionary> metadata = detail::StoreAccess::pendingMetadata(store, &metadataGeneration);
    const bool filling = store.isBeingFilled();
    if (inserted.empty() && updated.empty() && deleted.empty() && !metadata
        && (filling || detail::StoreAccess::hasSecondaryIndexes(store)))
        return true;
    const detail::SqliteStoreSchema& schema = detail::StoreAccess::schema(store);

    // The level and the journal's place can only change outside a transaction.
    if (!database->isInTransaction()) {
        if (const bool syncs = store.syncsEachSave() && !filling; syncs != m_storeState->syncsEachSave) {
            if (!database->executeUpdate(syncs ? QStringLiteral("PRAGMA synchronous = FULL")
                                               : QStringLiteral("PRAGMA synchronous = OFF"),
                                         {}, error))
                return false;
            m_storeState->syncsEachSave = syncs;
        }
        if (filling != m_storeState->journalInMemory) {
            const QString sql = filling ? QStringLiteral("PRAGMA journal_mode = MEMORY")
                                        : QStringLiteral("PRAGMA journal_mode = DELETE");
            const std::unique_ptr<SqliteResultSet> mode = database->executeQuery(sql, {}, error);
            if (!mode || !mode->next(error))
                return false;
            // SQLite answers the mode it kept: a file journal stays unless
            // the change took.
            m_storeState->journalInMemory =
                mode->string(0).compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0;
            // The saves of a store being filled are mostly written by pool
            // workers (see below), whose heaps would keep a large cache's
            // pages beside this thread's for the rest of the process. So
            // its cache is small: with the journal in memory and no waits
            // for the disk, a page let go in the middle of a save costs a
            // write to the file, on the worker. The connection's own
            // business, not a statement for the context's trace.
            const QByteArray cacheSize = QByteArrayLiteral("PRAGMA cache_size = -")
                + QByteArray::number(m_storeState->journalInMemory ? detail::StoreAccess::fillingCacheBytes() / 1024
                                                                   : detail::StoreAccess::connectionCacheBytes() / 1024);
            if (const int rc = sqlite3_exec(database->nativeHandle(), cacheSize.constData(), nullptr, nullptr, nullptr);
                rc != SQLITE_OK) {
                setError(error, makeSqliteError(rc, QString::fromUtf8(sqlite3_errmsg(database->nativeHandle())),
                                                QString::fromUtf8(cacheSize), database->path()));
                return false;
            }
            m_storeState->cachePages = 0;
            if (!filling)
                m_storeState->spareRows.reset();
        }
    }

    sqlite3* const connection = database->nativeHandle();
    if (m_storeState->cachePages == 0) {
        // Asked of the connection itself: the connection's own business,
        // not a statement of the context's for its trace.
        std::int64_t pageSize = 0;
        sqlite3_stmt* pragma = nullptr;
        if (sqlite3_prepare_v2(connection, "PRAGMA page_size", -1, &pragma, nullptr) == SQLITE_OK
            && sqlite3_step(pragma) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(pragma, 0);
        sqlite3_finalize(pragma);
        const std::int64_t cacheBytes = m_storeState->journalInMemory ? detail::StoreAccess::fillingCacheBytes()
                                                                      : detail::StoreAccess::connectionCacheBytes();
        m_storeState->cachePages = std::max<std::int64_t>(1, cacheBytes / std::max<std::int64_t>(pageSize, 512));
    }
    const std::int64_t cachePages = m_storeState->cachePages;

    // A store being filled does without its secondary indexes (each row
    // would update them in every save); the first save after the filling
    // builds them before its own rows, in its own transaction.
    const bool hadIndexes = detail::StoreAccess::hasSecondaryIndexes(store);
    const bool wantsIndexes = !filling;
    // Without a trace to show them, rows are bound in place.
    const bool direct = !detail::StoreAccess::traceCallback(*m_coordinator);
    // A save of a store being filled that only adds and changes rows returns
    // once it has gathered them: a worker writes them while the caller makes
    // its next objects, and every use of the store waits for them first.
    // Anything else is written here, in the save's own transaction. A trace
    // sees the rows where they run: on the worker.
    const bool behind = filling && deleted.empty() && !metadata && hadIndexes == wantsIndexes
        && inserted.size() + updated.size() <= MaximumObjectsWrittenBehind;

    std::optional<std::lock_guard<std::mutex>> writing;
    std::optional<SqliteTransaction> transaction;
    if (!behind) {
        storeCountWrittenPagesAnew(connection);
        writing.emplace(detail::StoreAccess::writeMutex(*m_coordinator));
        transaction.emplace(*database, SqliteTransactionMode::Immediate, error);
        if (!transaction->isActive())
            return false;
        if (hadIndexes != wantsIndexes) {
            for (const detail::SqliteStoreSchema::SecondaryIndex& index : schema.secondaryIndexes()) {
                const QString sql = wantsIndexes ? index.createIfMissingStatement()
                                                 : QStringLiteral("DROP INDEX IF EXISTS %1").arg(storeQuoted(index.name));
                if (!database->executeUpdate(sql, {}, error))
                    return false;
            }
        }
    }

    // Keys for inserted objects, given to them only once the save commits.
    // They follow the highest key in the file, which another coordinator or
    // process may have raised since this store was opened.
    // New keys by the objects' places in the registry, from the first place
    // an inserted object holds (0: none; keys start at 1). Objects inserted
    // since the last save sit together at the registry's end: the table spans
    // them, not every object the context holds (which a read that saves in
    // batches would clear again for every batch).
    std::vector<std::uint64_t> keys;
    std::uint32_t keysFrom = 0;
    {
        std::map<const EntityDescription*, std::vector<ManagedObject*>> byRoot;
        std::uint32_t firstPlace = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t lastPlace = 0;
        for (ManagedObject* object : inserted) {
            if (!object->m_store) {
                byRoot[detail::SqliteStoreSchema::rootEntity(*object->m_entity)].push_back(object);
                firstPlace = std::min(firstPlace, object->m_registryIndex);
                lastPlace = std::max(lastPlace, object->m_registryIndex);
            }
        }
        if (!byRoot.empty()) {
            keysFrom = firstPlace;
            keys.resize(std::size_t(lastPlace - firstPlace) + 1);
        }
        for (const auto& [root, members] : byRoot) {
            const detail::StoreTable& table = schema.table(*root);
            std::int64_t highest = 0;
            if (!storeQuery(QStringLiteral("SELECT max(\"_pk\") FROM %1").arg(storeQuoted(table.name)), {},
                            [&](const SqliteResultSet& row) { highest = row.int64(0); }, error)) {
                return false;
            }
            detail::StoreAccess::keysFollow(store, *root, std::uint64_t(std::max<std::int64_t>(highest, 0)));
            std::uint64_t key = detail::StoreAccess::allocateKeys(store, *root, members.size());
            newKeys->reserve(newKeys->size() + members.size());
            for (ManagedObject* object : members) {
                PLATFORM_ASSERT(object->m_registryIndex - keysFrom < keys.size()
                                && m_objects[object->m_registryIndex] == object);
                keys[object->m_registryIndex - keysFrom] = key;
                newKeys->emplace_back(object, key++);
            }
        }
    }
    const auto keyOf = [&](const ManagedObject* object) -> std::optional<std::uint64_t> {
        if (object->m_store)
            return object->m_key;
        const std::uint32_t index = object->m_registryIndex;
        if (index < keysFrom || index - keysFrom >= keys.size() || m_objects[index] != object
            || keys[index - keysFrom] == 0)
            return std::nullopt;
        return keys[index - keysFrom];
    };
    const auto failed = [&]() {
        newKeys->clear();
        return false;
    };

    // The names of the entities this save writes, each encoded once.
    StoreEncodedNames encodedNames;
    const auto entityName = [&](const EntityDescription* entity) -> const QString& {
        const QString& name = entity->name();
        for (const auto& known : encodedNames) {
            if (known.first.constData() == name.constData())
                return name;
        }
        encodedNames.emplace_back(name, name.toUtf8());
        return name;
    };

    // The save's statements by kind and table, each text built once; the
    // rows run at once, or are kept for the worker.
    enum RowStatement { InsertRow, UpdateRow, InsertJoin, DeleteJoin, DeleteRow, DeleteJoinA, DeleteJoinB, Kinds };
    std::unordered_map<const void*, std::uint32_t> places[Kinds];
    // A save written behind takes the room of the last one (written by now).
    std::shared_ptr<detail::StoreGatheredRows> gatheredRows =
        behind && m_storeState->spareRows ? std::move(m_storeState->spareRows)
                                          : std::make_shared<detail::StoreGatheredRows>();
    detail::StoreGatheredRows& gathered = *gatheredRows;
    gathered.clear();
    std::optional<StoreRowWriter> writer;
    if (!behind)
        writer.emplace(*database, direct, encodedNames);
    // The row's values are taken, not copied, when they are kept.
    const auto runRow = [&](RowStatement kind, const void* table, const auto& makeSql, ValueArray& arguments) -> bool {
        const auto [place, added] = places[kind].try_emplace(table, std::uint32_t(gathered.statements.size()));
        if (added)
            gathered.statements.push_back(makeSql());
        if (writer)
            return writer->write(place->second, gathered.statements[place->second], arguments, error);
        if (!gathered.writtenHere && !std::all_of(arguments.begin(), arguments.end(), storeValueIsPlain))
            gathered.writtenHere = true;
        gathered.rows.push_back({place->second, std::uint32_t(arguments.size())});
        std::move(arguments.begin(), arguments.end(), std::back_inserter(gathered.values));
        return true;
    };

    for (ManagedObject* object : deleted) {
        const detail::StoreTable& table = schema.table(*object->m_entity);
        ValueArray key{Value(static_cast<long long>(object->m_key))};
        if (!runRow(
                DeleteRow, &table,
                [&] { return QStringLiteral("DELETE FROM %1 WHERE \"_pk\" = ?").arg(storeQuoted(table.name)); }, key))
            return failed();
        for (const auto& join : schema.joinTables()) {
            if (join->tableA == &table
                && !runRow(
                    DeleteJoinA, join.get(),
                    [&] { return QStringLiteral("DELETE FROM %1 WHERE \"a\" = ?").arg(storeQuoted(join->name)); }, key))
                return failed();
            if (join->tableB == &table
                && !runRow(
                    DeleteJoinB, join.get(),
                    [&] { return QStringLiteral("DELETE FROM %1 WHERE \"b\" = ?").arg(storeQuoted(join->name)); }, key))
                return failed();
        }
    }

    ValueArray rowBuffer;
    ValueArray joinRow(4);
    ValueArray deleteJoinRow(2);
    const auto writeObject = [&](ManagedObject* object, bool isNew) -> bool {
        const detail::EntityStorage& storage = schema.storage(*object->m_entity);
        const detail::StoreTable& table = *storage.table;
        const std::uint64_t key = *keyOf(object);
        // An updated row is written only when a value it holds changed since
        // it was saved: an object whose only change is to a to-many
        // relationship (a keyword gaining photos) writes its join rows alone.
        bool rowChanged = isNew || !(object->m_state & ManagedObject::HasSnapshot) || !object->m_extra;
        for (std::size_t i = 0, n = object->m_entity->binding().properties.size(); !rowChanged && i < n; ++i) {
            const detail::PropertyAccess& access = object->m_entity->binding().properties[i];
            const detail::PropertyStorage& where = storage.properties[access.property->index()];
            if (where.column < 0 || access.isToMany())
                continue;
            const Value& saved = object->m_extra->committed[access.property->index()];
            if (access.attribute) {
                rowChanged = !storeColumnValueUnchanged(detail::GraphEditor::storedValue(*object, access), saved);
            } else {
                const Object* target = detail::GraphEditor::toOne(*object, access);
                rowChanged = target != saved.object().get();
            }
        }
        // A new row's values follow its key and entity name; an updated
        // row's are followed by its key.
        const std::size_t first = isNew ? 2 : 0;
        // One buffer for every row of the save: no allocation per row.
        ValueArray& row = rowBuffer;
        row.clear();
        row.resize(first + table.columns.size() + (isNew ? 0 : 1));
        if (isNew) {
            row[0] = Value(static_cast<long long>(key));
            row[1] = Value(entityName(object->m_entity));
        }
        for (const detail::PropertyAccess& access : object->m_entity->binding().properties) {
            const detail::PropertyStorage& where = storage.properties[access.property->index()];
            if (access.attribute) {
                if (where.column >= 0 && rowChanged
                    && !storeEncodeAttribute(*access.attribute, detail::GraphEditor::storedValue(*object, access),
                                             *object, &row[first + std::size_t(where.column)], error)) {
                    return false;
                }
            } else if (!access.isToMany()) {
                if (where.column < 0 || !rowChanged)
                    continue;
                if (const ManagedObject* target = detail::GraphEditor::toOne(*object, access)) {
                    const std::optional<std::uint64_t> targetKey = keyOf(target);
                    if (!targetKey) {
                        setError(error, storeSaveError(QStringLiteral("The relationship \"%1\" of %2 holds an object "
                                                                      "that is not saved")
                                                           .arg(access.property->name(), object->shortDescription())));
                        return false;
                    }
                    row[first + std::size_t(where.column)] = Value(static_cast<long long>(*targetKey));
                    if (where.entityColumn >= 0)
                        row[first + std::size_t(where.entityColumn)] = Value(entityName(target->m_entity));
                }
            } else if (where.toMany == detail::ToManyStorage::Join && where.joinSideA
                       && !(object->m_unloadedToManys & access.toManyBit)) {
                // Join rows: side A writes the difference from what was saved.
                // Read in place: nothing below changes the sets.
                const ManagedObjectSet& current = detail::GraphEditor::toMany(*object, access);
                const ManagedObjectSet* addedSet = nullptr;
                const ManagedObjectSet* removedSet = nullptr;
                if (isNew) {
                    addedSet = &current;
                } else if (object->m_state & ManagedObject::HasSnapshot) {
                    // The set's journal holds what changed since the snapshot.
                    addedSet = current.addedSetSinceJournal();
                    removedSet = current.removedSetSinceJournal();
                }
                const ManagedObjectSet none;
                const ManagedObjectSet& added = addedSet ? *addedSet : none;
                const ManagedObjectSet& removed = removedSet ? *removedSet : none;
                const auto join = [&] { return storeQuoted(where.join->name); };
                for (const ManagedObject* member : removed) {
                    const std::optional<std::uint64_t> memberKey = keyOf(member);
                    if (!memberKey)
                        continue;
                    deleteJoinRow.resize(2);
                    deleteJoinRow[0] = Value(static_cast<long long>(key));
                    deleteJoinRow[1] = Value(static_cast<long long>(*memberKey));
                    if (!runRow(
                            DeleteJoin, where.join,
                            [&] { return QStringLiteral("DELETE FROM %1 WHERE \"a\" = ? AND \"b\" = ?").arg(join()); },
                            deleteJoinRow))
                        return false;
                }
                for (const ManagedObject* member : added) {
                    const std::optional<std::uint64_t> memberKey = keyOf(member);
                    if (!memberKey) {
                        setError(error, storeSaveError(QStringLiteral("The relationship \"%1\" of %2 holds an object "
                                                                      "that is not saved")
                                                           .arg(access.property->name(), object->shortDescription())));
                        return false;
                    }
                    joinRow.resize(4);
                    joinRow[0] = Value(static_cast<long long>(key));
                    joinRow[1] = Value(entityName(object->m_entity));
                    joinRow[2] = Value(static_cast<long long>(*memberKey));
                    joinRow[3] = Value(entityName(member->m_entity));
                    if (!runRow(InsertJoin, where.join,
                                [&] {
                                    return QStringLiteral("INSERT OR IGNORE INTO %1 (\"a\", \"a_entity\", \"b\", "
                                                          "\"b_entity\") VALUES (?, ?, ?, ?)")
                                        .arg(join());
                                },
                                joinRow))
                        return false;
                }
            }
        }
        const auto names = [&] {
            QStringList quoted;
            for (const detail::StoreColumn& column : table.columns)
                quoted += storeQuoted(column.name);
            return quoted;
        };
        if (isNew) {
            return runRow(
                InsertRow, &table,
                [&] {
                    const QStringList columns = names();
                    return QStringLiteral("INSERT INTO %1 (\"_pk\", \"_entity\"%2) VALUES (?, ?%3)")
                        .arg(storeQuoted(table.name),
                             columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QStringLiteral(", ")),
                             QStringLiteral(", ?").repeated(int(columns.size())));
                },
                row);
        }
        if (table.columns.empty() || !rowChanged)
            return true;
        // The whole row: values changed in place (transformables) are written too.
        row.back() = Value(static_cast<long long>(key));
        return runRow(
            UpdateRow, &table,
            [&] {
                return QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"_pk\" = ?")
                    .arg(storeQuoted(table.name), names().join(QStringLiteral(" = ?, ")));
            },
            row);
    };
    for (ManagedObject* object : inserted) {
        if (!writeObject(object, true))
            return failed();
    }
    for (ManagedObject* object : updated) {
        if (!writeObject(object, false))
            return failed();
    }

    if (behind) {
        const bool writtenHere = gathered.writtenHere;
        gathered.names = std::move(encodedNames);
        m_storeState->spareRows = gatheredRows;
        // What the worker needs lives with it: the connection stays open
        // until the rows are written (every use of it waits for them first,
        // the context's end included), and the coordinator holds the write lock.
        auto rows = std::make_shared<detail::StoreWriteBehind>(
            [database, direct, coordinator = m_coordinator,
             gathered = std::move(gatheredRows)]() -> ErrorPtr {
                sqlite3* const handle = database->nativeHandle();
                ErrorPtr failure;
                storeCountWrittenPagesAnew(handle);
                std::lock_guard lock(detail::StoreAccess::writeMutex(*coordinator));
                SqliteTransaction rowsTransaction(*database, SqliteTransactionMode::Immediate, &failure);
                if (!rowsTransaction.isActive())
                    return failure;
                {
                    StoreRowWriter rowWriter(*database, direct, gathered->names);
                    std::span<const Value> values(gathered->values);
                    for (const detail::StoreGatheredRows::Row& row : gathered->rows) {
                        if (!rowWriter.write(row.place, gathered->statements[row.place], values.first(row.count),
                                             &failure))
                            return failure;
                        values = values.subspan(row.count);
                    }
                }
                if (!rowsTransaction.commit(&failure))
                    return failure;
                // The values go here, off the context's thread; their room stays.
                gathered->clear();
                // The pages this thread read into the cache go back now: they
                // were taken from its own heap, which would otherwise stay as
                // large beside the context's thread's for the rest of the process.
                sqlite3_db_release_memory(handle);
                return nullptr;
            });
        if (writtenHere) {
            // Written before the save returns; its failure is this save's.
            if (const ErrorPtr failure = rows->finish()) {
                setError(error, failure);
                return failed();
            }
            return true;
        }
        detail::StoreAccess::setWriteBehind(store, rows);
        detail::StoreWriteBehind::start(rows);
        return true;
    }

    if (metadata && !detail::StoreAccess::writeMetadata(*database, *metadata, error))
        return failed();
    if (!transaction->commit(error))
        return failed();
    storeReleaseCacheAfterLargeSave(connection, cachePages);
    if (metadata)
        detail::StoreAccess::metadataWritten(store, metadataGeneration);
    detail::StoreAccess::setHasSecondaryIndexes(store, wantsIndexes);
    return true;
}

} // namespace platform
