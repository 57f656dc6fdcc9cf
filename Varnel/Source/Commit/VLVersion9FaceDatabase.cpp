#include "Varnel/Source/Commit/VLVersion9FaceDatabase.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <algorithm>
#include <limits>
#include <optional>

using platform::ErrorPtr;
using platform::Value;

const VLFaceDatabaseClass& VLVersion9FaceDatabase::staticClass()
{
    static const VLFaceDatabaseClass cls(
        platform::ClassBuilder<VLVersion9FaceDatabase>(QStringLiteral("VLVersion9FaceDatabase")),
        [](const std::shared_ptr<VLLibrary>& library, bool readOnly) {
            return std::make_shared<VLVersion9FaceDatabase>(library, readOnly);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLVersion9FaceDatabase);

namespace vlversion9facedatabase {

const QString DetectedFaceArea = QStringLiteral("RKDetectedFace");
const QString DetectedFaceChangeArea = QStringLiteral("RKDetectedFaceChange");
const QString FaceNameArea = QStringLiteral("RKFaceName");
const QString FaceFeatureArea = QStringLiteral("RKFaceFeature");

ErrorPtr v9ClosedError()
{
    return errorWithDescription(QStringLiteral("The face database is not open"));
}

// The first column of the query's first row; none when there is no row.
Value v9FirstValue(platform::SqliteDatabase* database, const QString& sql, const platform::ValueArray& arguments,
                 ErrorPtr* error)
{
    if (!database) {
        if (error)
            *error = v9ClosedError();
        return {};
    }
    Value value;
    const ErrorPtr failure = executeQuery(*database, sql, arguments, [&](platform::SqliteResultSet& results) {
        ErrorPtr rowError;
        if (results.next(&rowError))
            value = results.value(0);
        return rowError;
    });
    if (failure) {
        if (error)
            *error = failure;
        return {};
    }
    return value;
}

Value v9Value(const VLFaceDatabase::Record& record, const QString& key)
{
    const auto it = record.find(key);
    return it == record.end() ? Value() : it->second;
}

// A number, or a string of digits.
std::optional<std::int64_t> v9StoredInteger(const Value& value)
{
    if (value.isNumber())
        return value.toInt64();
    if (value.isString()) {
        bool ok = false;
        const qlonglong number = value.string().trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

Value v9Id(std::int64_t value)
{
    return Value(static_cast<long long>(value));
}

// A counter at this value has no identifier left to hand out: the next one
// could not be stored.
constexpr std::int64_t v9ExhaustedCounter = std::numeric_limits<std::int64_t>::max();

ErrorPtr v9NoFreeIdentifierError(const QString& area)
{
    return errorWithDescription(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLVersion9FaceDatabase.noFreeIdentifierError"),
        QStringLiteral("The table %@ of the face database has no free identifier left"), area));
}

// Takes `count` identifiers from the counter, the first of them answered;
// none and an error naming the table when fewer are left. A library written
// elsewhere may hold identifiers up to 2^63-1: the counter never wraps.
std::optional<std::int64_t> v9TakeModelIds(std::int64_t& counter, const QString& area, std::int64_t count,
                                           ErrorPtr* error)
{
    if (counter > v9ExhaustedCounter - count) {
        if (error)
            *error = v9NoFreeIdentifierError(area);
        return std::nullopt;
    }
    const std::int64_t first = counter;
    counter += count;
    return first;
}

} // namespace vlversion9facedatabase

using namespace vlversion9facedatabase;

VLVersion9FaceDatabase::VLVersion9FaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly,
                                               std::shared_ptr<const platform::ManagedObjectModel> model)
    : VLFaceDatabase(std::move(library), readOnly,
                     {QStringLiteral("rkTableName"), QStringLiteral("rkColumnName"), QStringLiteral("rkSkipCopying")},
                     std::move(model))
{
}

VLVersion9FaceDatabase::~VLVersion9FaceDatabase() = default;

void VLVersion9FaceDatabase::setLogger(const std::shared_ptr<ZRLogger>& logger)
{
    VLFaceDatabase::setLogger(logger);
    if (m_combinedDatabase)
        m_combinedDatabase->setLogger(logger);
}

ErrorPtr VLVersion9FaceDatabase::markSavepointWithName(const QString& name)
{
    return m_combinedDatabase ? ::markSavepointWithName(*m_combinedDatabase, name)
                              : v9ClosedError();
}

ErrorPtr VLVersion9FaceDatabase::commitSavepointWithName(const QString& name)
{
    return m_combinedDatabase ? ::commitSavepointWithName(*m_combinedDatabase, name)
                              : v9ClosedError();
}

ErrorPtr VLVersion9FaceDatabase::rollbackSavepointWithName(const QString& name)
{
    return m_combinedDatabase ? ::rollbackSavepointWithName(*m_combinedDatabase, name)
                              : v9ClosedError();
}

std::int64_t VLVersion9FaceDatabase::fetchNextModelIdForPropertyArea(const QString& area, ErrorPtr* error)
{
    ErrorPtr failure;
    const Value stored = v9FirstValue(
        mainFaceDatabase(),
        QStringLiteral("SELECT propertyValue FROM RKAdminData WHERE propertyArea=? AND propertyName='nextModelId'"),
        {Value(area)}, &failure);
    Value highest;
    if (!failure)
        highest = v9FirstValue(mainFaceDatabase(),
                             QStringLiteral("SELECT MAX(modelId) AS maxModelId FROM %1")
                                 .arg(platform::SqliteDatabase::quoteIdentifier(area)),
                             {}, &failure);
    if (failure) {
        if (error)
            *error = failure;
        return 0;
    }
    // The highest identifier in use leaves none above it: the counter is spent.
    const std::int64_t inUse = highest.toInt64(0);
    const std::int64_t aboveHighest = inUse == v9ExhaustedCounter ? v9ExhaustedCounter : inUse + 1;
    return std::max(v9StoredInteger(stored).value_or(1), aboveHighest);
}

ErrorPtr VLVersion9FaceDatabase::storeModelId(std::int64_t modelId, const QString& area)
{
    platform::SqliteDatabase* database = mainFaceDatabase();
    ErrorPtr failure;
    const Value existing = v9FirstValue(
        database,
        QStringLiteral("SELECT modelId FROM RKAdminData WHERE propertyArea=? AND propertyName='nextModelId'"),
        {Value(area)}, &failure);
    if (failure)
        return failure;
    if (existing.hasValue()) {
        (void)executeUpdateAndReturnErrorStatementArgs(
            *database, &failure,
            QStringLiteral("UPDATE RKAdminData SET propertyValue=? WHERE propertyArea=? AND propertyName='nextModelId'"),
            static_cast<long long>(modelId), area);
        return failure;
    }
    (void)insertIntoTable(*database, QStringLiteral("RKAdminData"),
                          {{QStringLiteral("propertyArea"), Value(area)},
                           {QStringLiteral("propertyName"), Value("nextModelId")},
                           {QStringLiteral("propertyValue"), v9Id(modelId)}},
                          &failure);
    return failure;
}

bool VLVersion9FaceDatabase::libraryKeepsFaceChangeHistory(const VLLibrary& library)
{
    if (library.libraryType() == VLLibraryTypeAperture)
        return true;
    // A library of unknown version is taken for the newest layout, as its
    // database folder is.
    const auto version = library.versionNumber();
    return !version || version->compare(QStringLiteral("9.3")) != platform::ComparisonResult::OrderedAscending;
}

ErrorPtr VLVersion9FaceDatabase::openDatabase()
{
    if (m_combinedDatabase)
        (void)m_combinedDatabase->close();
    m_combinedDatabase = std::make_unique<ZRSqliteDatabase>(library()->currentIPhoto9LibraryDatabasePath());
    m_combinedDatabase->setLogger(logger());
    ErrorPtr error;
    if (!m_combinedDatabase->open(readOnly() ? platform::SqliteDatabase::OpenMode::ReadOnly
                                             : platform::SqliteDatabase::OpenMode::ReadWrite,
                                  &error))
        return error;
    m_keepsFaceChangeHistory = libraryKeepsFaceChangeHistory(*library());
    // The connection is opened without the right to create files, so a
    // missing History.apdb fails the opening rather than being made.
    if (!attachDatabaseAtPath(*m_combinedDatabase, library()->currentIPhoto9FacesDatabasePath(),
                              QStringLiteral("Faces"), &error)
        || (m_keepsFaceChangeHistory
            && !attachDatabaseAtPath(*m_combinedDatabase, library()->currentIPhoto9HistoryDatabasePath(),
                                     QStringLiteral("History"), &error)))
        return error;
    m_nextDetectedFaceModelId = fetchNextModelIdForPropertyArea(DetectedFaceArea, &error);
    if (!error && m_keepsFaceChangeHistory)
        m_nextDetectedFaceChangeModelId = fetchNextModelIdForPropertyArea(DetectedFaceChangeArea, &error);
    if (!error)
        m_nextNamedFaceModelId = fetchNextModelIdForPropertyArea(FaceNameArea, &error);
    if (!error)
        m_nextFaceFeatureModelId = fetchNextModelIdForPropertyArea(FaceFeatureArea, &error);
    if (error || readOnly())
        return error;
    // A destination with a spent counter could take no row of that table:
    // refused before anything is written.
    const std::pair<std::int64_t, const QString*> counters[] = {
        {m_nextDetectedFaceModelId, &DetectedFaceArea},
        {m_keepsFaceChangeHistory ? m_nextDetectedFaceChangeModelId : 1, &DetectedFaceChangeArea},
        {m_nextNamedFaceModelId, &FaceNameArea},
        {m_nextFaceFeatureModelId, &FaceFeatureArea},
    };
    for (const auto& [value, area] : counters) {
        if (value == v9ExhaustedCounter)
            return v9NoFreeIdentifierError(*area);
    }
    return nullptr;
}

ErrorPtr VLVersion9FaceDatabase::closeDatabase()
{
    ErrorPtr error;
    forgetPrefetchedRows();
    if (m_combinedDatabase)
        (void)m_combinedDatabase->close(&error);
    return error;
}

ErrorPtr VLVersion9FaceDatabase::beginTransaction()
{
    ErrorPtr error = m_combinedDatabase ? nullptr : v9ClosedError();
    if (!error)
        (void)m_combinedDatabase->beginTransaction(platform::SqliteTransactionMode::Immediate, &error);
    return error;
}

ErrorPtr VLVersion9FaceDatabase::commitTransaction()
{
    if (!m_combinedDatabase)
        return v9ClosedError();
    const std::pair<std::int64_t, const QString*> counters[] = {
        {m_nextDetectedFaceModelId, &DetectedFaceArea},
        {m_nextDetectedFaceChangeModelId, &DetectedFaceChangeArea},
        {m_nextNamedFaceModelId, &FaceNameArea},
        {m_nextFaceFeatureModelId, &FaceFeatureArea},
    };
    // A counter that was not written would hand out identifiers of rows this
    // transaction wrote: nothing is committed then.
    for (const auto& [value, area] : counters) {
        // A library without change history keeps no counter of change rows.
        if (area == &DetectedFaceChangeArea && !m_keepsFaceChangeHistory)
            continue;
        if (ErrorPtr error = storeModelId(value, *area))
            return error;
    }
    ErrorPtr error;
    (void)m_combinedDatabase->commitTransaction(&error);
    return error;
}

ErrorPtr VLVersion9FaceDatabase::prepareToCopyFacesForPhotoID(std::int64_t photoID)
{
    ErrorPtr error = m_combinedDatabase ? nullptr : v9ClosedError();
    if (!error)
        (void)executeUpdateAndReturnErrorStatementArgs(
            *m_combinedDatabase, &error, QStringLiteral("DELETE FROM RKVersionFaceContent WHERE versionId=?"),
            static_cast<long long>(photoID));
    return error;
}

ErrorPtr VLVersion9FaceDatabase::markFaceDetectionPerformedForPhotoID(std::int64_t photoID)
{
    ErrorPtr error;
    const Value masterUuid = v9FirstValue(mainFaceDatabase(), QStringLiteral("SELECT masterUuid FROM RKVersion WHERE modelId=?"),
                                        {v9Id(photoID)}, &error);
    if (error)
        return error;
    if (!masterUuid.hasValue())
        return applicationError(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLVersion9FaceDatabase.markFaceDetectionError"),
            QStringLiteral("Could not mark photo ID %d as having face detection performed."),
            static_cast<int>(photoID)));
    (void)executeUpdateAndReturnErrorStatementArgs(
        *m_combinedDatabase, &error, QStringLiteral("UPDATE RKMaster SET faceDetectionState=9 WHERE uuid=?"),
        masterUuid);
    return error;
}

Value VLVersion9FaceDatabase::storedFaceKey(const Record& face)
{
    const Value faceKey = v9Value(face, QStringLiteral("faceKey"));
    return faceKey.hasValue() && !faceKey.isNull() ? faceKey : v9Value(face, QStringLiteral("id"));
}

ErrorPtr VLVersion9FaceDatabase::recordAuxiliaryDataForDetectedFace(const Record& face)
{
    const Value masterUuid = v9Value(face, QStringLiteral("masterUuid"));
    // The key the face's row was stored under, so that the two tables agree.
    const std::int64_t faceKey = storedFaceKey(face).toInt64(0);
    const std::int64_t faceIndex = v9Value(face, QStringLiteral("faceIndex")).toInt64(0);
    const Value faceID = v9Value(face, QStringLiteral("id"));
    ErrorPtr error;
    const Value masterID = v9FirstValue(mainFaceDatabase(), QStringLiteral("SELECT modelId FROM RKMaster WHERE uuid=?"),
                                      {masterUuid.hasValue() ? masterUuid : Value::null()}, &error);
    if (error)
        return error;
    if (!masterID.hasValue())
        return applicationError(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLVersion9FaceDatabase.missingMasterError"),
            QStringLiteral("Could not located master photo record for detected face %@"), faceID));
    const Value versionID =
        v9FirstValue(mainFaceDatabase(), QStringLiteral("SELECT modelId FROM RKVersion WHERE masterUuid=? AND versionNumber=1"),
                   {masterUuid}, &error);
    if (error)
        return error;
    if (!versionID.hasValue())
        return applicationError(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLVersion9FaceDatabase.missingVersionError"),
            QStringLiteral("Could not located photo version record for detected face %@"), faceID));
    bool named = false;
    error = executeQuery(*m_combinedDatabase, QStringLiteral("SELECT name FROM RKFaceName WHERE faceKey=?"),
                         {v9Id(faceKey)}, [&](platform::SqliteResultSet& results) {
                             ErrorPtr rowError;
                             named = results.next(&rowError);
                             return rowError;
                         });
    if (error)
        return error;
    (void)insertIntoTable(*m_combinedDatabase, QStringLiteral("RKVersionFaceContent"),
                          {{QStringLiteral("masterId"), masterID},
                           {QStringLiteral("versionId"), versionID},
                           {QStringLiteral("isNamed"), Value(named)},
                           {QStringLiteral("faceKey"), v9Id(faceKey)},
                           {QStringLiteral("faceIndex"), v9Id(faceIndex)}},
                          &error);
    return error;
}

platform::SqliteDatabase* VLVersion9FaceDatabase::mainFaceDatabase() const
{
    return m_combinedDatabase && m_combinedDatabase->isOpen() ? m_combinedDatabase.get() : nullptr;
}

platform::SqliteDatabase* VLVersion9FaceDatabase::faceBlobsDatabase() const
{
    return mainFaceDatabase();
}

std::int64_t VLVersion9FaceDatabase::keyPhotoIDForNamedFace(const Record& namedFace, ErrorPtr* error)
{
    return v9FirstValue(mainFaceDatabase(), QStringLiteral("SELECT modelId FROM RKVersion WHERE uuid=?"),
                      {v9Value(namedFace, QStringLiteral("keyVersionUuid"))}, error)
        .toInt64(0);
}

VLFaceDatabase::Record VLVersion9FaceDatabase::namedFacePhotoIdentifierForPhotoID(std::int64_t photoID,
                                                                                  ErrorPtr* error)
{
    const Value uuid = v9FirstValue(mainFaceDatabase(), QStringLiteral("SELECT uuid FROM RKVersion WHERE modelId=?"),
                                  {v9Id(photoID)}, error);
    return {{QStringLiteral("keyVersionUuid"), uuid.hasValue() ? uuid : Value::null()}};
}

VLFaceDatabase::Record VLVersion9FaceDatabase::extraInfoForNewNamedFace(ErrorPtr* error)
{
    // A named face's key comes from the detected faces' counter; its row's
    // modelId from its own. Both are checked before either is taken.
    std::int64_t named = m_nextNamedFaceModelId;
    std::int64_t detected = m_nextDetectedFaceModelId;
    const auto modelId = v9TakeModelIds(named, FaceNameArea, 1, error);
    const auto key = modelId ? v9TakeModelIds(detected, DetectedFaceArea, 1, error) : std::nullopt;
    if (!key)
        return {};
    m_nextNamedFaceModelId = named;
    m_nextDetectedFaceModelId = detected;
    return {{QStringLiteral("uuid"), Value(VLUniqueIDString())},
            {QStringLiteral("modelId"), v9Id(*modelId)},
            {QStringLiteral("id"), v9Id(*key)},
            {QStringLiteral("similarFacesCached"), Value(0)},
            {QStringLiteral("manualOrder"), Value(0)}};
}

std::int64_t VLVersion9FaceDatabase::createNamedFaceWithInfo(const Record& info, ErrorPtr* error)
{
    if (info.empty())
        return 0;
    ErrorPtr failure;
    (void)VLFaceDatabase::createNamedFaceWithInfo(info, &failure);
    if (failure) {
        if (error)
            *error = failure;
        return 0;
    }
    return v9Value(info, QStringLiteral("id")).toInt64(0);
}

std::int64_t VLVersion9FaceDatabase::keyPhotoIDForDetectedFace(const Record& detectedFace, ErrorPtr* error)
{
    return v9FirstValue(mainFaceDatabase(),
                      QStringLiteral("SELECT modelId FROM RKVersion WHERE masterUuid=? AND versionNumber=1"),
                      {v9Value(detectedFace, QStringLiteral("masterUuid"))}, error)
        .toInt64(0);
}

VLFaceDatabase::Record VLVersion9FaceDatabase::detectedFacePhotoIdentifierForPhotoID(std::int64_t photoID,
                                                                                    ErrorPtr* error)
{
    ErrorPtr failure;
    const Value masterUuid = v9FirstValue(
        mainFaceDatabase(), QStringLiteral("SELECT masterUuid FROM RKVersion WHERE modelId=?"), {v9Id(photoID)}, &failure);
    if (!failure && !masterUuid.hasValue())
        failure = applicationError(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLVersion9FaceDatabase.missingPhotoVersionError"),
            QStringLiteral("Could not locate a photo version record for photo ID %d"), static_cast<int>(photoID)));
    if (failure) {
        if (error)
            *error = failure;
        return {};
    }
    return {{QStringLiteral("masterUuid"), masterUuid}};
}

VLFaceDatabase::Record VLVersion9FaceDatabase::extraInfoForNewDetectedFace(ErrorPtr* error)
{
    const auto id = v9TakeModelIds(m_nextDetectedFaceModelId, DetectedFaceArea, 1, error);
    if (!id)
        return {};
    return {{QStringLiteral("uuid"), Value(VLUniqueIDString())}, {QStringLiteral("id"), v9Id(*id)}};
}

VLFaceDatabase::Record VLVersion9FaceDatabase::extraInfoForNewFaceFeature(ErrorPtr* error)
{
    const auto id = v9TakeModelIds(m_nextFaceFeatureModelId, FaceFeatureArea, 1, error);
    if (!id)
        return {};
    // The attribute stored in the feature table's modelId column.
    QString key = keyForColumnName(QStringLiteral("modelId"), FeatureEntity);
    if (key.isEmpty())
        key = QStringLiteral("modelId");
    return {{key, v9Id(*id)}};
}

ErrorPtr VLVersion9FaceDatabase::createDetectedFaceChangesWithInfo(Record& info)
{
    platform::SqliteDatabase* database = mainFaceDatabase();
    if (!database)
        return v9ClosedError();
    // Libraries before iPhoto 9.3 record no changes of detected faces; the
    // face's row is written without them.
    if (!m_keepsFaceChangeHistory)
        return nullptr;
    const Value uuid = v9Value(info, QStringLiteral("uuid"));
    const QString table = QStringLiteral("RKDetectedFaceChange");
    ErrorPtr error;
    const auto firstChange = v9TakeModelIds(m_nextDetectedFaceChangeModelId, DetectedFaceChangeArea, 2, &error);
    if (!firstChange)
        return error;
    const Value now(platform::Date::now());
    if (!insertIntoTable(*database, table,
                         {{QStringLiteral("changeUuid"), uuid.hasValue() ? uuid : Value::null()},
                          {QStringLiteral("changeType"), Value(1)},
                          {QStringLiteral("changeMask"), Value::null()},
                          {QStringLiteral("changeDate"), now},
                          {QStringLiteral("changeDbUuid"), Value::null()},
                          {QStringLiteral("modelId"), v9Id(*firstChange)}},
                         &error))
        return error;
    if (!insertIntoTable(*database, table,
                         {{QStringLiteral("changeUuid"), uuid.hasValue() ? uuid : Value::null()},
                          {QStringLiteral("changeType"), Value::null()},
                          {QStringLiteral("changeMask"), Value(static_cast<long long>(4294967295LL))},
                          {QStringLiteral("changeDate"), Value(platform::Date::now())},
                          {QStringLiteral("changeDbUuid"), Value::null()},
                          {QStringLiteral("modelId"), v9Id(*firstChange + 1)}},
                         &error))
        return error;
    info[QStringLiteral("correlatedFaceKey")] =
        Value(static_cast<unsigned int>(static_cast<std::uint32_t>(database->lastInsertRowId())));
    return nullptr;
}

std::int64_t VLVersion9FaceDatabase::createDetectedFaceWithInfo(const Record& info, ErrorPtr* error)
{
    Record record = info;
    if (const Value key = storedFaceKey(info); key.hasValue())
        record[QStringLiteral("faceKey")] = key;
    ErrorPtr failure = createDetectedFaceChangesWithInfo(record);
    if (!failure && insertNormalizedRecord(mainFaceDatabase(), record, DetectedFaceEntity, &failure))
        return mainFaceDatabase()->lastInsertRowId();
    if (error)
        *error = failure;
    return 0;
}

VLFaceDatabase::Record VLVersion9FaceDatabase::featureFaceIdentifierForDetectedFace(const Record& face) const
{
    const Value faceID = v9Value(face, QStringLiteral("id"));
    return {{QStringLiteral("detectedFaceId"), faceID.hasValue() ? faceID : Value::null()}};
}
