#include "Varnel/Source/Commit/VLFaceDatabase.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLFaceDatabaseClasses.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRSqliteAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PropertyDescription.h"

#include <QtCore/QStringList>

#include <algorithm>

using platform::ErrorPtr;
using platform::Value;

const QString VLFaceDatabase::NamedFaceEntity = QStringLiteral("VLNamedFace");
const QString VLFaceDatabase::DetectedFaceEntity = QStringLiteral("VLDetectedFace");
const QString VLFaceDatabase::FeatureEntity = QStringLiteral("VLFaceFeature");
const QString VLFaceDatabase::BlobEntity = QStringLiteral("VLFaceBlob");

VLFaceDatabaseClass::VLFaceDatabaseClass(const platform::ClassDescription& description, Maker maker)
    : platform::Class(description), m_maker(std::move(maker))
{
}

std::shared_ptr<VLFaceDatabase> VLFaceDatabaseClass::makeWithLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                     bool readOnly) const
{
    return m_maker ? m_maker(library, readOnly) : nullptr;
}

const VLFaceDatabaseClass& VLFaceDatabase::staticClass()
{
    static const VLFaceDatabaseClass cls(platform::ClassBuilder<VLFaceDatabase>(QStringLiteral("VLFaceDatabase")), {});
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFaceDatabase);

namespace vlfacedatabase {

QString userInfoString(const platform::ValueDictionary& userInfo, const QString& key)
{
    const auto it = userInfo.find(key);
    if (it == userInfo.end() || !it->second.hasValue() || it->second.isNull())
        return QString();
    return it->second.toString();
}

bool hasUserInfoValue(const platform::ValueDictionary& userInfo, const QString& key)
{
    const auto it = userInfo.find(key);
    return it != userInfo.end() && it->second.hasValue();
}

QString quoted(const QString& name)
{
    return platform::SqliteDatabase::quoteIdentifier(name);
}

ErrorPtr closedError()
{
    return errorWithDescription(QStringLiteral("The face database is not open"));
}

} // namespace vlfacedatabase

// ---- making

VLFaceDatabase::VLFaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly, UserInfoKeys keys,
                               std::shared_ptr<const platform::ManagedObjectModel> model)
    : m_library(std::move(library)), m_readOnly(readOnly), m_keys(std::move(keys))
{
    if (!model)
        model = VLManagedObject::transferManagedObjectModel();
    for (const QString& entityName : {DetectedFaceEntity, NamedFaceEntity, FeatureEntity, BlobEntity}) {
        const platform::EntityDescription* entity = model ? model->entityForName(entityName) : nullptr;
        EntityMapping mapping;
        if (entity) {
            mapping.table = vlfacedatabase::userInfoString(entity->userInfo(), m_keys.table);
            for (const platform::AttributeDescription* attribute : entity->attributes()) {
                const QString column = vlfacedatabase::userInfoString(attribute->userInfo(), m_keys.column);
                if (column.isEmpty())
                    continue;
                mapping.columnForKey.insert(attribute->name(), column);
                mapping.keyForColumn.insert(column, attribute->name());
                if (!vlfacedatabase::hasUserInfoValue(attribute->userInfo(), m_keys.skipCopying))
                    mapping.keysToCopy.insert(attribute->name());
            }
        }
        m_mappings.insert(entityName, std::move(mapping));
    }
}

VLFaceDatabase::~VLFaceDatabase() = default;

std::shared_ptr<VLFaceDatabase> VLFaceDatabase::faceDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                       bool readOnly)
{
    if (!library)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to create face database for nil library"));
    return faceDatabaseForLibrary(library, readOnly, *VLVersionHelper::sharedVersionHelper());
}

std::shared_ptr<VLFaceDatabase> VLFaceDatabase::faceDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                       bool readOnly,
                                                                       const VLVersionHelper& versionHelper)
{
    if (!library)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to create face database for nil library"));
    registerFaceDatabaseClasses();
    const auto version = library->versionNumber();
    const Value name =
        versionHelper.infoValueForKey(QStringLiteral("faceDatabaseClass"), library->libraryType(), version.get());
    if (!name.isString())
        return nullptr;
    const auto* cls = platform::Class::namedAs<VLFaceDatabaseClass>(name.string());
    return cls ? cls->makeWithLibrary(library, readOnly) : nullptr;
}

// ---- work around each photo and face

ErrorPtr VLFaceDatabase::prepareToCopyFacesForPhotoID(std::int64_t)
{
    return nullptr;
}

ErrorPtr VLFaceDatabase::recordAuxiliaryDataForDetectedFace(const Record&)
{
    return nullptr;
}

// ---- mappings

QString VLFaceDatabase::tableNameForEntityName(const QString& entityName) const
{
    return m_mappings.value(entityName).table;
}

QString VLFaceDatabase::columnNameForKey(const QString& key, const QString& entityName) const
{
    const auto it = m_mappings.constFind(entityName);
    return it == m_mappings.constEnd() ? QString() : it->columnForKey.value(key);
}

QString VLFaceDatabase::keyForColumnName(const QString& column, const QString& entityName) const
{
    const auto it = m_mappings.constFind(entityName);
    return it == m_mappings.constEnd() ? QString() : it->keyForColumn.value(column);
}

QSet<QString> VLFaceDatabase::keysToCopyForEntityName(const QString& entityName) const
{
    return m_mappings.value(entityName).keysToCopy;
}

VLFaceDatabase::Record VLFaceDatabase::defaultRecordValuesForEntityName(const QString&) const
{
    return {};
}

VLFaceDatabase::Record VLFaceDatabase::normalizedRecordForRecord(const Record& record, const QString& entityName) const
{
    Record normalized;
    for (const auto& [column, value] : record) {
        const QString key = keyForColumnName(column, entityName);
        if (!key.isEmpty())
            normalized[key] = value;
    }
    for (const auto& [key, value] : defaultRecordValuesForEntityName(entityName))
        normalized[key] = value;
    return normalized;
}

VLFaceDatabase::Record VLFaceDatabase::recordForNormalizedRecord(const Record& normalized,
                                                                 const QString& entityName) const
{
    Record record;
    for (const auto& [key, value] : normalized) {
        const QString column = columnNameForKey(key, entityName);
        if (!column.isEmpty())
            record[column] = value;
    }
    return record;
}

// ---- identifiers

VLFaceDatabase::Record VLFaceDatabase::detectedFaceValues(const VLDetectedFace& face)
{
    Record values;
    for (const QString& key : {QStringLiteral("imageKey"), QStringLiteral("faceIndex"), QStringLiteral("id")}) {
        const Value value = face.valueForKey(key);
        values[key] = value.hasValue() ? value : Value::null();
    }
    return values;
}

VLFaceDatabase::Record VLFaceDatabase::detectedFacePhotoIdentifierForPhotoID(std::int64_t, ErrorPtr*)
{
    return {};
}

VLFaceDatabase::Record VLFaceDatabase::featureFaceIdentifierForDetectedFace(const Record&) const
{
    return {};
}

std::int64_t VLFaceDatabase::keyPhotoIDForDetectedFace(const Record&, ErrorPtr*)
{
    return 0;
}

// ---- reads

std::optional<std::vector<VLFaceDatabase::Record>> VLFaceDatabase::detectedFacesForPhotoID(std::int64_t photoID,
                                                                                           ErrorPtr* error)
{
    ErrorPtr failure;
    const Record identifier = detectedFacePhotoIdentifierForPhotoID(photoID, &failure);
    if (!failure && identifier.size() != 1)
        failure = errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFaceDatabase.error.invalidIdentifier"),
            QStringLiteral("Invalid detected face photo identifier %@"), Value(identifier)));
    platform::SqliteDatabase* database = mainFaceDatabase();
    if (!failure && !database)
        failure = vlfacedatabase::closedError();
    std::vector<Record> faces;
    if (!failure) {
        const auto& [key, value] = *identifier.begin();
        const QString sql = platform::format("SELECT * FROM %@ WHERE %@=?",
                                             vlfacedatabase::quoted(tableNameForEntityName(DetectedFaceEntity)),
                                             vlfacedatabase::quoted(columnNameForKey(key, DetectedFaceEntity)));
        failure = executeQuery(*database, sql, {value}, [&](platform::SqliteResultSet& results) -> ErrorPtr {
            ErrorPtr rowError;
            while (results.next(&rowError))
                faces.push_back(normalizedRecordForRecord(results.rowDictionary(), DetectedFaceEntity));
            return rowError;
        });
    }
    if (failure) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return faces;
}

std::optional<std::vector<VLFaceDatabase::Record>> VLFaceDatabase::selectRowsForDetectedFace(
    platform::SqliteDatabase* database, const Record& face, const QString& entityName, bool firstOnly, ErrorPtr* error)
{
    ErrorPtr failure;
    const Record identifier = recordForNormalizedRecord(featureFaceIdentifierForDetectedFace(face), entityName);
    QStringList columns;
    for (const QString& key : keysToCopyForEntityName(entityName))
        columns << vlfacedatabase::quoted(columnNameForKey(key, entityName));
    std::sort(columns.begin(), columns.end());
    QStringList conditions;
    platform::ValueArray arguments;
    for (const auto& [column, value] : identifier) {
        conditions << vlfacedatabase::quoted(column) + QStringLiteral("=?");
        arguments.push_back(value);
    }
    // Without a condition the read would take the rows of every face.
    if (conditions.isEmpty() || columns.isEmpty())
        failure = errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFaceDatabase.error.invalidIdentifier"),
            QStringLiteral("Invalid detected face photo identifier %@"), Value(identifier)));
    if (!failure && !database)
        failure = vlfacedatabase::closedError();
    std::vector<Record> rows;
    if (!failure) {
        if (const auto kept = m_prefetched.constFind(entityName); kept != m_prefetched.constEnd()) {
            const QString key = prefetchKey(identifier);
            if (kept->faces.contains(key)) {
                rows = kept->rows.value(key);
                if (firstOnly && rows.size() > 1)
                    rows.resize(1);
                return rows;
            }
        }
        const QString sql = platform::format("SELECT %@ FROM %@ WHERE %@", columns.join(QStringLiteral(", ")),
                                             vlfacedatabase::quoted(tableNameForEntityName(entityName)),
                                             conditions.join(QStringLiteral(" AND ")));
        failure = executeQuery(*database, sql, arguments, [&](platform::SqliteResultSet& results) -> ErrorPtr {
            ErrorPtr rowError;
            while (results.next(&rowError)) {
                rows.push_back(normalizedRecordForRecord(results.rowDictionary(), entityName));
                if (firstOnly)
                    break;
            }
            return rowError;
        });
    }
    if (failure) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return rows;
}

std::optional<std::vector<VLFaceDatabase::Record>> VLFaceDatabase::featuresForDetectedFace(const Record& face,
                                                                                           ErrorPtr* error)
{
    return selectRowsForDetectedFace(mainFaceDatabase(), face, FeatureEntity, false, error);
}

std::optional<VLFaceDatabase::Record> VLFaceDatabase::blobInfoForDetectedFace(const Record& face, ErrorPtr* error)
{
    auto rows = selectRowsForDetectedFace(faceBlobsDatabase(), face, BlobEntity, true, error);
    if (!rows || rows->empty())
        return std::nullopt;
    return std::move(rows->front());
}

QString VLFaceDatabase::prefetchKey(const Record& identifier)
{
    QStringList parts;
    for (const auto& [column, value] : identifier) {
        QString text;
        bool wholeText = false;
        const qlonglong fromText = value.isString() ? value.toString().toLongLong(&wholeText) : 0;
        // A whole number keys the same as an integer, whether stored as a real
        // or as text: SQLite matches them alike in the queries above.
        if (value.isNumber() && !(value.isReal() && value.toDouble() != double(value.toInt64())))
            text = QString::number(value.toInt64());
        else if (wholeText)
            text = QString::number(fromText);
        else if (value.isString())
            text = QStringLiteral("'") + value.toString();
        else
            text = value.description();
        parts << column + u'=' + text;
    }
    return parts.join(u'\x1f');
}

void VLFaceDatabase::prefetchRowsForDetectedFaces(const std::vector<Record>& faces)
{
    forgetPrefetchedRows();
    std::vector<Record> identifiers;
    identifiers.reserve(faces.size());
    for (const Record& face : faces) {
        const Record identifier = featureFaceIdentifierForDetectedFace(face);
        if (!identifier.empty())
            identifiers.push_back(identifier);
    }
    for (std::size_t start = 0; start < identifiers.size(); start += PrefetchGroupSize) {
        const std::vector<Record> group(identifiers.begin() + std::ptrdiff_t(start),
                                        identifiers.begin()
                                            + std::ptrdiff_t(std::min(identifiers.size(), start + PrefetchGroupSize)));
        prefetchRows(mainFaceDatabase(), group, FeatureEntity);
        prefetchRows(faceBlobsDatabase(), group, BlobEntity);
    }
}

void VLFaceDatabase::forgetPrefetchedRows()
{
    m_prefetched.clear();
}

void VLFaceDatabase::prefetchRows(platform::SqliteDatabase* database, const std::vector<Record>& identifiers,
                                  const QString& entityName)
{
    if (!database || identifiers.empty())
        return;
    // Every identifier has the same columns; those of the first are the ones asked.
    const Record firstIdentifier = recordForNormalizedRecord(identifiers.front(), entityName);
    QStringList identifierColumns;
    for (const auto& [column, value] : firstIdentifier)
        identifierColumns << column;
    QSet<QString> copiedColumns;
    QStringList selected;
    for (const QString& key : keysToCopyForEntityName(entityName)) {
        const QString column = columnNameForKey(key, entityName);
        copiedColumns.insert(column);
        selected << vlfacedatabase::quoted(column);
    }
    if (identifierColumns.isEmpty() || selected.isEmpty())
        return;
    std::sort(selected.begin(), selected.end());
    QStringList quotedIdentifierColumns;
    for (const QString& column : identifierColumns)
        quotedIdentifierColumns << vlfacedatabase::quoted(column);
    selected += quotedIdentifierColumns;

    QSet<QString> asked;
    QStringList tuples;
    platform::ValueArray arguments;
    const QString tuple = QStringLiteral("(") + QStringList(identifierColumns.size(), QStringLiteral("?")).join(u',')
        + QStringLiteral(")");
    for (const Record& normalized : identifiers) {
        const Record identifier = recordForNormalizedRecord(normalized, entityName);
        if (identifier.size() != std::size_t(identifierColumns.size()))
            return;
        const QString key = prefetchKey(identifier);
        if (asked.contains(key))
            continue;
        asked.insert(key);
        tuples << tuple;
        for (const QString& column : identifierColumns)
            arguments.push_back(identifier.at(column));
    }
    // Row values against a list: SQLite scans the table once, or uses an index where there is one.
    const QString condition = identifierColumns.size() == 1
        ? platform::format("%@ IN (%@)", quotedIdentifierColumns.front(),
                           QStringList(tuples.size(), QStringLiteral("?")).join(u','))
        : platform::format("(%@) IN (VALUES %@)", quotedIdentifierColumns.join(u','), tuples.join(u','));
    const QString sql = platform::format("SELECT %@ FROM %@ WHERE %@", selected.join(QStringLiteral(", ")),
                                         vlfacedatabase::quoted(tableNameForEntityName(entityName)), condition);
    QHash<QString, std::vector<Record>> rows;
    const ErrorPtr failure =
        executeQuery(*database, sql, arguments, [&](platform::SqliteResultSet& results) -> ErrorPtr {
            ErrorPtr rowError;
            while (results.next(&rowError)) {
                Record identifier;
                Record copied;
                for (auto& [column, value] : results.rowDictionary()) {
                    if (firstIdentifier.count(column))
                        identifier[column] = value;
                    if (copiedColumns.contains(column))
                        copied[column] = std::move(value);
                }
                rows[prefetchKey(identifier)].push_back(normalizedRecordForRecord(copied, entityName));
            }
            return rowError;
        });
    if (failure)
        return;
    PrefetchedRows& kept = m_prefetched[entityName];
    kept.faces.unite(asked);
    for (auto it = rows.begin(); it != rows.end(); ++it)
        kept.rows.insert(it.key(), std::move(it.value()));
}

// ---- inserts

VLFaceDatabase::Record VLFaceDatabase::extraInfoForNewNamedFace(ErrorPtr*)
{
    return {};
}

VLFaceDatabase::Record VLFaceDatabase::extraInfoForNewDetectedFace(ErrorPtr*)
{
    return {};
}

VLFaceDatabase::Record VLFaceDatabase::extraInfoForNewFaceFeature(ErrorPtr*)
{
    return {};
}

bool VLFaceDatabase::insertNormalizedRecord(platform::SqliteDatabase* database, const Record& info,
                                            const QString& entityName, ErrorPtr* error)
{
    if (!database) {
        if (error)
            *error = vlfacedatabase::closedError();
        return false;
    }
    return insertIntoTable(*database, tableNameForEntityName(entityName), recordForNormalizedRecord(info, entityName),
                           error);
}

std::int64_t VLFaceDatabase::createNamedFaceWithInfo(const Record& info, ErrorPtr* error)
{
    platform::SqliteDatabase* database = mainFaceDatabase();
    if (!database) {
        if (error)
            *error = vlfacedatabase::closedError();
        return 0;
    }
    const QString savepoint = QStringLiteral("namedFace");
    ErrorPtr failure = ::markSavepointWithName(*database, savepoint);
    if (failure) {
        if (error)
            *error = failure;
        return 0;
    }
    if (insertNormalizedRecord(database, info, NamedFaceEntity, &failure)
        && !(failure = ::commitSavepointWithName(*database, savepoint)))
        return database->lastInsertRowId();
    (void)::rollbackSavepointWithName(*database, savepoint);
    // A rollback leaves the savepoint in place; nothing of it is kept.
    (void)::commitSavepointWithName(*database, savepoint);
    if (error)
        *error = failure;
    return 0;
}

bool VLFaceDatabase::copyAttributes(const Record& attributes, std::int64_t namedFaceID, ErrorPtr* error)
{
    platform::SqliteDatabase* database = mainFaceDatabase();
    ErrorPtr failure = database ? nullptr : vlfacedatabase::closedError();
    if (!failure)
        failure = updateTable(*database, tableNameForEntityName(NamedFaceEntity),
                              columnNameForKey(QStringLiteral("id"), NamedFaceEntity), Value(namedFaceID), attributes);
    if (failure && error)
        *error = failure;
    return !failure;
}

std::int64_t VLFaceDatabase::createDetectedFaceWithInfo(const Record& info, ErrorPtr* error)
{
    (void)insertNormalizedRecord(mainFaceDatabase(), info, DetectedFaceEntity, error);
    return 0;
}

bool VLFaceDatabase::createFeatureWithInfo(const Record& info, ErrorPtr* error)
{
    return insertNormalizedRecord(mainFaceDatabase(), info, FeatureEntity, error);
}

bool VLFaceDatabase::createBlobWithInfo(const Record& info, ErrorPtr* error)
{
    return insertNormalizedRecord(faceBlobsDatabase(), info, BlobEntity, error);
}

// ---- settings

void VLFaceDatabase::setLogger(const std::shared_ptr<ZRLogger>& logger)
{
    m_logger = logger;
}

ErrorPtr VLFaceDatabase::applicationError(const QString& description)
{
    return errorWithDescription(description);
}
