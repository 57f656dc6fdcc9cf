// The iPhoto 8 reader: class, score, opening and closing, keywords, named
// faces, places and user places. Photos and events are in
// VLSQLiteLoadOperationPhotos.cpp, albums in VLSQLiteLoadOperationAlbums.cpp.

#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"

#include "Varnel/Source/Model/VLDateValueTransformer.h"
#include "Varnel/Source/Readers/VLLibraryTimeZone.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation_p.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/OvalPath.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Readers/VLReaderDatabase.h"
#include "Varnel/Source/Readers/VLReaderTableColumns.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace vlsqliteloadoperation {

std::optional<std::int64_t> integerOf(const platform::Value& value)
{
    switch (value.kind()) {
    case platform::Value::Kind::Boolean:
    case platform::Value::Kind::Integer:
        return value.toInt64();
    case platform::Value::Kind::Float:
    case platform::Value::Kind::Double: {
        const double number = value.toDouble();
        // 2^63 as a double is the first value out of range.
        if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> doubleOf(const platform::Value& value)
{
    if (!value.isNumber())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

platform::Value valueOrNone(const platform::Value& value)
{
    return value.isNull() ? platform::Value() : value;
}

int ColumnLookup::index(const QString& name) const
{
    const auto found = m_indexes.constFind(name);
    if (found != m_indexes.constEnd())
        return *found;
    const int index = m_results->columnIndex(name);
    if (index >= 0)
        m_indexes.insert(name, index);
    return index;
}

platform::Value ColumnLookup::value(const QString& name) const
{
    const int column = index(name);
    return column >= 0 ? m_results->value(column) : m_results->value(name);
}

bool ColumnLookup::isNull(const QString& name) const
{
    const int column = index(name);
    return column >= 0 ? m_results->isNull(column) : m_results->isNull(name);
}

KeyedRows::~KeyedRows() = default;

platform::ErrorPtr walkRowsOfKey(platform::SqliteStatement& statement, KeyedRows& rows, std::int64_t key,
                                 const std::function<void(const platform::SqliteResultSet&)>& row)
{
    if (rows.error)
        return rows.error;
    platform::ErrorPtr error;
    const auto fail = [&rows](platform::ErrorPtr failure) {
        rows.pending = false;
        rows.error = failure ? std::move(failure)
                             : errorWithDescription(QStringLiteral("The rows could not be read"));
        return rows.error;
    };
    if (!rows.started) {
        rows.started = true;
        rows.results = statement.executeQuery(&error);
        if (!rows.results)
            return fail(error);
        rows.columns = std::make_unique<ColumnLookup>(*rows.results);
        rows.pending = rows.results->next(&error);
        if (error)
            return fail(error);
    }
    while (rows.pending) {
        const std::optional<std::int64_t> rowKey = integerOf(rows.columns->value(rows.keyColumn));
        if (rowKey && *rowKey > key)
            break;
        if (rowKey && *rowKey == key)
            row(*rows.results);
        rows.pending = rows.results->next(&error);
        if (error)
            return fail(error);
    }
    return nullptr;
}

const QHash<std::int64_t, platform::FourCharCode>& specialAlbumTypes()
{
    static const QHash<std::int64_t, platform::FourCharCode> types{
        {999000, platform::FourCharCode("aral")}, {999001, platform::FourCharCode("lstR")},
        {999002, platform::FourCharCode("lstM")}, {999004, platform::FourCharCode("tral")},
        {999035, platform::FourCharCode("flag")}, {999042, platform::FourCharCode("sevt")},
    };
    return types;
}

const QHash<QString, platform::FourCharCode>& albumClassTypes()
{
    static const QHash<QString, platform::FourCharCode> types{
        {QStringLiteral("ArchiveAlbum"), platform::FourCharCode("aral")},
        {QStringLiteral("Album"), platform::FourCharCode("albm")},
        {QStringLiteral("FolderAlbum"), platform::FourCharCode("fldr")},
        {QStringLiteral("FilterAlbum"), platform::FourCharCode("smrt")},
        {QStringLiteral("PublishedAlbum"), platform::FourCharCode("pubs")},
        {QStringLiteral("SubscribedAlbum"), platform::FourCharCode("subs")},
        {QStringLiteral("SlideshowAlbum"), platform::FourCharCode("slds")},
        {QStringLiteral("BookAlbum"), platform::FourCharCode("book")},
    };
    return types;
}

platform::SortDescriptor standardSort(const QString& key, bool ascending)
{
    return platform::SortDescriptor(key, ascending, QStringLiteral("varnStandardCompare:"));
}

} // namespace vlsqliteloadoperation

using namespace vlsqliteloadoperation;

namespace vlsqliteloadoperation {

// What the model says of one key of one entity, looked up once per thread:
// a read asks it for every key of every row.
struct ResolvedProperty
{
    QString column;
    bool hasTransformerName = false;
    std::shared_ptr<const platform::ValueTransformer> transformer;
    const platform::AttributeDescription* attribute = nullptr;
    // Day dates, which a read turns into instants in the writing Mac's zone.
    bool dayDate = false;
};

const ResolvedProperty& resolvedProperty(const platform::EntityDescription& entity, const QString& key)
{
    // Models live as long as the process, so an entity's address names it.
    thread_local QHash<const platform::EntityDescription*, QHash<QString, ResolvedProperty>> cache;
    QHash<QString, ResolvedProperty>& ofEntity = cache[&entity];
    auto found = ofEntity.find(key);
    if (found == ofEntity.end()) {
        ResolvedProperty resolved;
        resolved.column = sqlColumnNameForKey(entity, key);
        const QString transformerName = sqlValueTransformerNameForKey(entity, key);
        resolved.hasTransformerName = !transformerName.isEmpty();
        if (resolved.hasTransformerName)
            resolved.transformer = zr_valueTransformerWithDynamicName(transformerName);
        resolved.dayDate = transformerName == QLatin1String("VLDate-days2000");
        resolved.attribute = entity.attributeForName(key);
        found = ofEntity.insert(key, resolved);
    }
    return *found;
}

} // namespace vlsqliteloadoperation

namespace vlsqliteloadoperation {

// The reading rule applied to the value of the property's column.
platform::Value valueByReadingRule(const ResolvedProperty& property, platform::Value value,
                                   const platform::ValueTransformer* dayDates)
{
    if (!property.hasTransformerName)
        value = VLReaderToolkit::columnValueOfAttributeKind(property.attribute, value);
    if (property.hasTransformerName) {
        const platform::ValueTransformer* transformer =
            property.dayDate && dayDates ? dayDates : property.transformer.get();
        if (transformer) {
            try {
                value = transformer->transformedValue(value);
            } catch (const platform::Exception&) {
                // A value of another type than the transformer takes (text or
                // data where a date number belongs) reads as no value.
                value = platform::Value();
            }
        }
    }
    return value;
}

} // namespace vlsqliteloadoperation

platform::Value valueForProperty(const platform::EntityDescription& entity, const QString& key,
                                 const platform::SqliteResultSet& results, const platform::ValueTransformer* dayDates)
{
    const ResolvedProperty& property = resolvedProperty(entity, key);
    return valueByReadingRule(property,
                              property.column.isEmpty() ? platform::Value()
                                                        : valueOrNone(results.value(property.column)),
                              dayDates);
}

platform::Value valueForProperty(const platform::EntityDescription& entity, const QString& key,
                                 const vlsqliteloadoperation::ColumnLookup& columns,
                                 const platform::ValueTransformer* dayDates)
{
    const ResolvedProperty& property = resolvedProperty(entity, key);
    return valueByReadingRule(property,
                              property.column.isEmpty() ? platform::Value()
                                                        : valueOrNone(columns.value(property.column)),
                              dayDates);
}

// ---- class

const VLArchiveLoadOperationClass& VLSQLiteLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLSQLiteLoadOperation> cls(
        platform::ClassBuilder<VLSQLiteLoadOperation>(QStringLiteral("VLSQLiteLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLSQLiteLoadOperation);

VLSQLiteLoadOperation::VLSQLiteLoadOperation() = default;

VLSQLiteLoadOperation::~VLSQLiteLoadOperation()
{
    closeDatabases();
}

std::int64_t VLSQLiteLoadOperation::scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive)
{
    const std::shared_ptr<VLLibrary> library = archive ? archive->library() : nullptr;
    if (!library)
        return -1;
    platform::FileManager& files = currentThreadFileManager();
    const QString mainDatabase = library->mainDatabasePath();
    if (!files.fileExistsAtPath(mainDatabase))
        return -1;
    if (files.fileExistsAtPath(library->currentIPhoto9FacesDatabasePath()))
        return -1;
    if (totalSizeOfFileAtPath(files, mainDatabase) <= 8192)
        return -1;
    return 8;
}

std::shared_ptr<VLArchiveLoadOperation> VLSQLiteLoadOperation::copyWithZone() const
{
    auto copy = VLArchiveLoadOperation::copyWithZone();
    if (auto reader = std::dynamic_pointer_cast<VLSQLiteLoadOperation>(copy))
        reader->setClock(m_clock);
    return copy;
}

QString VLSQLiteLoadOperation::libraryFolder() const
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    return library ? library->path() : QString();
}

QString VLSQLiteLoadOperation::albumData2Path() const
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    return library ? library->albumXML2Path() : QString();
}

std::optional<std::int64_t> VLSQLiteLoadOperation::usableKey(const platform::Value& value, const char* table)
{
    const std::optional<std::int64_t> key = integerOf(value);
    if (key && isUsableObjectID(*key))
        return key;
    logInfoString(platform::format("Skipping a row of %s whose primary key is not a number from 1 to %lld: %@", table,
                                   static_cast<long long>(MaximumObjectID), value));
    return std::nullopt;
}

// ---- opening and closing

platform::ErrorPtr VLSQLiteLoadOperation::archiveWillLoad()
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (!library)
        return errorWithDescription(QStringLiteral("An iPhoto 8 library is read only from a catalogued library"));

    // Day dates count the daylight-saving hour of the Mac that wrote them.
    auto dayDates = std::make_shared<VLDateValueTransformer>(VLDateValueTransformer::Days2000);
    const std::optional<platform::TimeZone> writer = VLLibraryWritingTimeZone(library->albumXMLPath());
    dayDates->setTimeZone(writer.value_or(platform::TimeZone::gmt()));
    m_dayDates = std::move(dayDates);
    if (writer) {
        logInfoString(platform::format(QStringLiteral("Dates were written in the time zone %@"), writer->name()));
    } else {
        logInfoString(QStringLiteral("The album data does not tell the time zone the library was written in: dates "
                                     "are read without daylight-saving time"));
    }

    m_libraryDirectory.reset();
    m_databases = std::make_unique<VLReaderDatabase>(logger());
    m_columns = std::make_unique<VLReaderTableColumns>([this](const QString& line) { logInfoString(line); });
    platform::ErrorPtr error;
    m_mainDatabase = m_databases->open(library->mainDatabasePath(), &error);
    if (!error) {
        const QString images = QStringLiteral("SqFileImage");
        const QString files = QStringLiteral("SqFileInfo");
        error = m_columns->require(*m_mainDatabase, {images, files});
        // A file without a format is no file of format '????'.
        if (!error)
            m_imageFileStatement = m_mainDatabase->prepare(
                QStringLiteral("SELECT SqFileImage.photokey, SqFileImage.imageType, %1, SqFileInfo.relativePath, %2, %3 "
                               "FROM SqFileImage INNER JOIN SqFileInfo ON SqFileImage.sqFileInfo = SqFileInfo.primaryKey "
                               "WHERE %4 <> 1061109567 ORDER BY SqFileImage.photoKey")
                    .arg(m_columns->select(*m_mainDatabase, images, QStringLiteral("fileSize")),
                         m_columns->select(*m_mainDatabase, files, QStringLiteral("aliasPath")),
                         m_columns->select(*m_mainDatabase, files, QStringLiteral("format")),
                         m_columns->expression(*m_mainDatabase, files, QStringLiteral("format"), files,
                                               QStringLiteral("0"))),
                &error);
        m_imageFileRows = std::make_unique<KeyedRows>(QStringLiteral("photoKey"));
    }
    if (!error)
        m_auxDatabase = m_databases->open(library->auxDatabasePath(), &error);
    if (!error)
        m_faceDatabase = m_databases->open(library->iPhoto8FacesDatabasePath(), &error);
    if (!error) {
        const QString table = QStringLiteral("detected_face");
        error = m_columns->require(*m_faceDatabase, {table});
        // The model's column names reach the statement text quoted as identifiers.
        QStringList columns{QStringLiteral("image_key"), QStringLiteral("face_key")};
        const auto model = VLManagedObject::transferManagedObjectModel();
        const platform::EntityDescription* faceEntity =
            model ? model->entityForName(QStringLiteral("VLDetectedFace")) : nullptr;
        for (const QString& key : detectedFaceAttributeKeys()) {
            const QString column = faceEntity ? sqlColumnNameForKey(*faceEntity, key) : QString();
            if (!column.isEmpty() && !error)
                columns.append(m_columns->select(*m_faceDatabase, table, column));
        }
        // Faces not rejected and inside the image; a face without one of
        // these columns is neither rejected nor outside.
        QStringList conditions;
        if (!error) {
            conditions << m_columns->expression(*m_faceDatabase, table, QStringLiteral("rejected"), QString(),
                                                QStringLiteral("0"))
                    + QStringLiteral(" = 0");
            for (const char* corner : {"topRightX", "topLeftX", "topRightY", "topLeftY", "bottomRightX", "bottomLeftX",
                                       "bottomRightY", "bottomLeftY"})
                conditions << m_columns->expression(*m_faceDatabase, table, QLatin1String(corner), QString(),
                                                    QStringLiteral("0"))
                        + QStringLiteral(" <= 1.0");
        }
        if (!error)
            m_detectedFaceStatement = m_faceDatabase->prepare(
                platform::format("SELECT %@ FROM detected_face WHERE %@ ORDER BY image_key",
                                 columns.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND "))),
                &error);
        m_detectedFaceRows = std::make_unique<KeyedRows>(QStringLiteral("image_key"));
    }
    if (error)
        return error;
    determineEventSortOrder();
    determinePhotoFlushBatchSize();
    return nullptr;
}

void VLSQLiteLoadOperation::determineEventSortOrder()
{
    platform::ErrorPtr error;
    auto results = executeQueryAndReturnError(*m_mainDatabase, &error, QStringLiteral("SELECT eventSortHonorRolls FROM SqGlobals"), {});
    if (!results || !results->next(&error))
        return;
    const std::int64_t order = integerOf(results->value(0)).value_or(0);
    results->close();
    platform::SortDescriptors descriptors;
    switch (order) {
    case 1:
    case 2:
        descriptors = {standardSort(QStringLiteral("date"), true)};
        break;
    case 3:
        descriptors = {standardSort(QStringLiteral("displayName"), true)};
        break;
    case 5:
        descriptors = {standardSort(QStringLiteral("date"), false)};
        break;
    case 6:
        descriptors = {standardSort(QStringLiteral("displayName"), false)};
        break;
    default:
        descriptors = {standardSort(QStringLiteral("displayOrder"), true),
                       standardSort(QStringLiteral("displayName"), true)};
        break;
    }
    setEventSortDescriptors(descriptors);
}

void VLSQLiteLoadOperation::determinePhotoFlushBatchSize()
{
    platform::ErrorPtr error;
    auto results = executeQueryAndReturnError(*m_mainDatabase, &error, QStringLiteral("SELECT count(*) FROM SqPhotoInfo"), {});
    if (!results || !results->next(&error))
        return;
    const std::int64_t count = integerOf(results->value(0)).value_or(0);
    setPhotoFlushBatchSize(std::max<std::uint64_t>(1000, count > 0 ? static_cast<std::uint64_t>(count) / 20 : 0));
}

void VLSQLiteLoadOperation::closeDatabases()
{
    m_imageFileRows.reset();
    m_detectedFaceRows.reset();
    if (m_imageFileStatement)
        m_imageFileStatement->close();
    if (m_detectedFaceStatement)
        m_detectedFaceStatement->close();
    m_imageFileStatement.reset();
    m_detectedFaceStatement.reset();
    m_mainDatabase.reset();
    m_auxDatabase.reset();
    m_faceDatabase.reset();
    // Closes the three connections and removes any private copies.
    if (m_databases)
        m_databases->close();
    m_columns.reset();
}

platform::ErrorPtr VLSQLiteLoadOperation::archiveDidLoad()
{
    closeDatabases();
    return nullptr;
}

void VLSQLiteLoadOperation::cleanupAfterCaughtException()
{
    closeDatabases();
}

// ---- keywords

platform::ErrorPtr VLSQLiteLoadOperation::loadKeywords()
{
    const QString keywords = QStringLiteral("SqKeyword");
    platform::ErrorPtr error = m_columns->require(*m_mainDatabase, {keywords, QStringLiteral("KeywordsPhotosJoin")});
    if (error)
        return error;
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error,
        QStringLiteral("SELECT primaryKey, %1, %2 from SqKeyword")
            .arg(m_columns->select(*m_mainDatabase, keywords, QStringLiteral("title")),
                 m_columns->select(*m_mainDatabase, keywords, QStringLiteral("shortcut"))),
        {});
    if (!results)
        return error;
    while (results->next(&error)) {
        const auto key = usableKey(results->value(0), "SqKeyword");
        if (!key)
            continue;
        createOrUpdateKeywordWithID(*key, valueOrNone(results->value(1)).toString(),
                                    valueOrNone(results->value(2)).toString());
    }
    results.reset();
    if (error)
        return error;

    QString sql = QStringLiteral("SELECT sqKeyword, sqPhotoInfo FROM KeywordsPhotosJoin");
    if (const auto photoIDs = objectIDsToLoadForEntityName(QStringLiteral("VLPhoto"));
        photoIDs && !photoIDs->isEmpty() && photoIDs->size() <= 1000) {
        QList<std::int64_t> sorted(photoIDs->begin(), photoIDs->end());
        std::sort(sorted.begin(), sorted.end());
        QStringList ids;
        ids.reserve(sorted.size());
        for (std::int64_t id : sorted)
            ids.append(QString::number(id));
        sql += QStringLiteral(" WHERE sqPhotoInfo IN (%1)").arg(ids.join(QStringLiteral(", ")));
    }
    results = executeQueryAndReturnError(*m_mainDatabase, &error, sql, {});
    if (!results)
        return error;
    while (results->next(&error)) {
        const auto keywordID = integerOf(results->value(0));
        const auto photoID = integerOf(results->value(1));
        if (keywordID && photoID)
            addKeywordID(*keywordID, *photoID);
    }
    return error;
}

// ---- named faces

platform::ErrorPtr VLSQLiteLoadOperation::loadNamedFaces()
{
    const QString table = QStringLiteral("face_name");
    platform::ErrorPtr error = m_columns->require(*m_faceDatabase, {table});
    if (error)
        return error;
    auto results = executeQueryAndReturnError(*m_faceDatabase, &error,
                                              QStringLiteral("SELECT * FROM face_name WHERE name IS NOT NULL"), {});
    if (!results)
        return error;
    const platform::EntityDescription* entity = entityForName(QStringLiteral("VLNamedFace"));
    while (!error && results->next(&error)) {
        const auto key = usableKey(results->value(QStringLiteral("face_key")), "face_name");
        if (!key)
            continue;
        const AttributeProvider provider = [&](const QString& attributeKey) {
            const QString column = entity ? sqlColumnNameForKey(*entity, attributeKey) : QString();
            if (column.isEmpty() || !m_columns->wantColumn(*m_faceDatabase, table, column))
                return platform::Value();
            return valueOrNone(results->value(column));
        };
        createOrUpdateNamedFaceWithID(*key, provider, &error);
        // The person's key photo, by photo id.
        if (m_columns->hasColumn(*m_faceDatabase, table, QStringLiteral("key_image_key"))) {
            if (const auto photoID = integerOf(valueOrNone(results->value(QStringLiteral("key_image_key")))))
                setKeyPhotoIDOfNamedFace(*key, *photoID);
        }
    }
    return error;
}

// ---- places

platform::ErrorPtr VLSQLiteLoadOperation::loadPlaceNamesForPlaceDefaultPlaceNameID(VLPlace* place,
                                                                                 std::int64_t defaultPlaceNameID)
{
    const QString table = QStringLiteral("SqPlaceName");
    platform::ErrorPtr error = m_columns->require(*m_mainDatabase, {table});
    if (error)
        return error;
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error,
        QStringLiteral("SELECT primaryKey, %1, %2 FROM SqPlaceName WHERE place=?")
            .arg(m_columns->select(*m_mainDatabase, table, QStringLiteral("string")),
                 m_columns->select(*m_mainDatabase, table, QStringLiteral("language"))),
        {platform::Value(place->idValue())});
    if (!results)
        return error;
    auto context = managedObjectContext();
    std::vector<VLPlaceName*> names;
    VLPlaceName* defaultName = nullptr;
    while (results->next(&error)) {
        VLPlaceName* name = VLPlaceName::insertInManagedObjectContext(context.get());
        const std::optional<std::int64_t> nameID = integerOf(results->value(0));
        name->setValue(nameID ? platform::Value(*nameID) : platform::Value(), QStringLiteral("id"));
        name->setValue(platform::Value(valueOrNone(results->value(1)).toString()), QStringLiteral("string"));
        name->setValue(platform::Value(valueOrNone(results->value(2)).toString()), QStringLiteral("language"));
        if (nameID && *nameID == defaultPlaceNameID)
            defaultName = name;
        names.push_back(name);
    }
    place->setPlaceNames(names);
    place->setDefaultName(defaultName);
    return error;
}

platform::ErrorPtr VLSQLiteLoadOperation::loadPlaces()
{
    const QString table = QStringLiteral("SqPlace");
    platform::ErrorPtr error = m_columns->require(*m_mainDatabase, {table});
    if (error)
        return error;
    const auto column = [&](const char* name, const char* alias) {
        return m_columns->select(*m_mainDatabase, table, QLatin1String(name), QLatin1String(alias));
    };
    const QStringList selected{QStringLiteral("primaryKey"),       column("defaultName", ""),
                               column("recordLocator", ""),        column("type", ""),
                               column("subtype", ""),              column("latitude", ""),
                               column("longitude", ""),            column("latitude", "maxLatitude"),
                               column("latitude", "minLatitude"),  column("longitude", "maxLongitude"),
                               column("longitude", "minLongitude"), column("version", ""),
                               column("parent", ""),               QStringLiteral("0 AS userDefined")};
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error, QStringLiteral("SELECT %1 FROM SqPlace").arg(selected.join(QStringLiteral(", "))), {});
    if (!results)
        return error;
    const platform::EntityDescription* entity = entityForName(QStringLiteral("VLPlace"));
    while (!error && results->next(&error)) {
        const auto key = usableKey(results->value(0), "SqPlace");
        if (!key)
            continue;
        const std::int64_t parent = integerOf(results->value(QStringLiteral("parent"))).value_or(0);
        const std::int64_t defaultName = integerOf(results->value(QStringLiteral("defaultName"))).value_or(0);
        const AttributeProvider provider = [&](const QString& attributeKey) {
            return entity ? valueForProperty(*entity, attributeKey, *results) : platform::Value();
        };
        platform::ErrorPtr namesError;
        const PlaceNamesLoader namesLoader = [&](VLPlace* place) {
            namesError = loadPlaceNamesForPlaceDefaultPlaceNameID(place, defaultName);
        };
        createOrUpdatePlaceWithID(*key, parent, provider, namesLoader, &error);
        if (!error)
            error = namesError;
    }
    return error;
}

QByteArray VLSQLiteLoadOperation::boundaryDataForUserPlaceResultSet(const platform::SqliteResultSet& results)
{
    const auto number = [&](const char* column) {
        return static_cast<float>(doubleOf(results.value(QString::fromLatin1(column))).value_or(0));
    };
    const float latitude = number("latitude");
    const float longitude = number("longitude");
    const float r = number("radius") / 25;
    platform::ErrorPtr error;
    return platform::OvalPath::boundaryData(platform::OvalPath(longitude - r, latitude - r, 2 * r, 2 * r), &error);
}

platform::ErrorPtr VLSQLiteLoadOperation::loadUserPlaces()
{
    const QString table = QStringLiteral("SqUserPlace");
    platform::ErrorPtr error = m_columns->require(*m_mainDatabase, {table});
    if (error)
        return error;
    const auto selectColumn = [&](const char* name) { return m_columns->select(*m_mainDatabase, table, QLatin1String(name)); };
    const auto plain = [&](const char* name) { return m_columns->expression(*m_mainDatabase, table, QLatin1String(name)); };
    QStringList selected{QStringLiteral("primaryKey"),   selectColumn("name"),     selectColumn("description"),
                         selectColumn("longitude"),      selectColumn("latitude"), selectColumn("radius")};
    selected << QStringLiteral("%1 + %2 AS maxLatitude").arg(plain("latitude"), plain("radius"))
             << QStringLiteral("%1 - %2 AS minLatitude").arg(plain("latitude"), plain("radius"))
             << QStringLiteral("%1 + %2 AS maxLongitude").arg(plain("longitude"), plain("radius"))
             << QStringLiteral("%1 - %2 AS minLongitude").arg(plain("longitude"), plain("radius"));
    for (const char* place : PlaceColumns)
        selected << selectColumn(place);
    selected << QStringLiteral("0 AS version, 45 AS type, 0 AS subtype, NULL AS recordLocator, 1 AS userDefined");
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error, QStringLiteral("SELECT %1 FROM SqUserPlace").arg(selected.join(QStringLiteral(", "))),
        {});
    if (!results)
        return error;
    const platform::EntityDescription* entity = entityForName(QStringLiteral("VLPlace"));
    auto context = managedObjectContext();
    while (!error && results->next(&error)) {
        const auto key = usableKey(results->value(0), "SqUserPlace");
        if (!key || *key > std::numeric_limits<std::int64_t>::max() - UserPlaceIDOffset)
            continue;
        // The parent is the smallest place the user place lies in.
        std::int64_t parent = 0;
        for (auto column = std::rbegin(PlaceColumns); column != std::rend(PlaceColumns) && parent == 0; ++column)
            parent = integerOf(results->value(QString::fromLatin1(*column))).value_or(0);
        const AttributeProvider provider = [&](const QString& attributeKey) {
            if (attributeKey == QLatin1String("boundaryData"))
                return platform::Value(boundaryDataForUserPlaceResultSet(*results));
            return entity ? valueForProperty(*entity, attributeKey, *results) : platform::Value();
        };
        const PlaceNamesLoader namesLoader = [&](VLPlace* place) {
            VLPlaceName* name = VLPlaceName::insertInManagedObjectContext(context.get());
            name->setValue(platform::Value(std::int64_t{0}), QStringLiteral("id"));
            name->setValue(platform::Value(valueOrNone(results->value(QStringLiteral("name"))).toString()),
                           QStringLiteral("string"));
            name->setValue(platform::Value(QStringLiteral("en")), QStringLiteral("language"));
            place->setPlaceNames(std::vector<VLPlaceName*>{name});
            place->setDefaultName(name);
        };
        createOrUpdatePlaceWithID(*key + UserPlaceIDOffset, parent, provider, namesLoader, &error);
    }
    return error;
}
