#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLReaderDatabase.h"
#include "Varnel/Source/Readers/VLReaderTableColumns.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation_p.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QFileInfo>

#include <algorithm>

const VLArchiveLoadOperationClass& VLRedRockLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLRedRockLoadOperation> cls(
        platform::ClassBuilder<VLRedRockLoadOperation>(QStringLiteral("VLRedRockLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRedRockLoadOperation);

using namespace VLRedRockReader;

VLRedRockLoadOperation::VLRedRockLoadOperation() = default;

VLRedRockLoadOperation::~VLRedRockLoadOperation()
{
    closeDatabases();
}

std::int64_t VLRedRockLoadOperation::scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive)
{
    const std::shared_ptr<VLLibrary> library = archive ? archive->library() : nullptr;
    if (!library)
        return -1;
    if (QFileInfo(library->iPhoto9LibraryDatabasePath()).isFile() || QFileInfo(library->iPhoto92LibraryDatabasePath()).isFile())
        return 9;
    return -1;
}

std::uint64_t VLRedRockLoadOperation::photoFlushBatchSizeForMasterCount(std::int64_t masterCount)
{
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(masterCount / 20, 100, 1000));
}

platform::SortDescriptors VLRedRockLoadOperation::eventSortDescriptorsForSortKeyPath(const QString& sortKeyPath,
                                                                                     bool ascending)
{
    const QString compare = QStringLiteral("varnStandardCompare:");
    if (sortKeyPath == QLatin1String("basicProperties.ProjectName"))
        return {platform::SortDescriptor(QStringLiteral("name"), ascending, compare),
                platform::SortDescriptor(QStringLiteral("date"), true, compare)};
    if (sortKeyPath == QLatin1String("basicProperties.projectDate&exifProperties.ImageDate"))
        return {platform::SortDescriptor(QStringLiteral("date"), ascending, compare)};
    return {platform::SortDescriptor(QStringLiteral("displayOrder"), ascending, compare)};
}

QString VLRedRockLoadOperation::albumData2Path() const
{
    const std::shared_ptr<VLArchive> snapshot = archive();
    const std::shared_ptr<VLLibrary> library = snapshot ? snapshot->library() : nullptr;
    return library ? library->iPhoto9AlbumXML2Path() : QString();
}

bool VLRedRockLoadOperation::libraryVersionAtLeast(const QString& version) const
{
    const std::shared_ptr<ZRVersionNumber> libraryVersion = versionNumber();
    return libraryVersion && libraryVersion->compare(version) != platform::ComparisonResult::OrderedAscending;
}

bool VLRedRockLoadOperation::isProfessionalLibrary() const
{
    const std::shared_ptr<VLArchive> snapshot = archive();
    return snapshot && snapshot->libraryType() == VLLibraryTypeAperture;
}

const platform::EntityDescription& VLRedRockLoadOperation::entity(const QString& name)
{
    const platform::EntityDescription* description = entityForName(name);
    PLATFORM_ASSERT(description);
    return *description;
}

std::optional<std::int64_t> VLRedRockLoadOperation::rowID(const platform::SqliteResultSet& results,
                                                           const QString& column, const QString& what)
{
    const platform::Value value = results.value(column);
    if (value.kind() == platform::Value::Kind::Integer && isUsableObjectID(value.toInt64()))
        return value.toInt64();
    logInfoString(platform::format("Skipping a %@ row without a valid id (%@ = %@)", what, column, value));
    return std::nullopt;
}

// ---- opening and closing

platform::ErrorPtr VLRedRockLoadOperation::archiveWillLoad()
{
    const std::shared_ptr<VLArchive> snapshot = archive();
    const std::shared_ptr<VLLibrary> library = snapshot ? snapshot->library() : nullptr;
    if (!library)
        return appError(-1, QStringLiteral("The library of the snapshot is unknown"));

    closeDatabases();
    m_databases = std::make_unique<VLReaderDatabase>(logger());
    m_columns = std::make_unique<VLReaderTableColumns>([this](const QString& line) { logInfoString(line); });
    platform::ErrorPtr error;
    m_libraryDatabase = m_databases->open(library->currentIPhoto9LibraryDatabasePath(), &error);
    if (!m_libraryDatabase)
        return error;
    if (!m_databases->attach(*m_libraryDatabase, library->currentIPhoto9PropertiesDatabasePath(),
                             QStringLiteral("Properties"), &error)
        || !m_databases->attach(*m_libraryDatabase, library->currentIPhoto9ImageProxiesDatabasePath(),
                                QStringLiteral("ImageProxies"), &error))
        return error;
    // Only iPhoto 9.3 and later keep adjustments (and their History.apdb):
    // an older library is read without them, as missing nothing.
    if (loadImageAdjustments() && !isProfessionalLibrary() && !libraryVersionAtLeast(QStringLiteral("9.3")))
        setLoadImageAdjustments(false);
    if (loadImageAdjustments()
        && !m_databases->attach(*m_libraryDatabase, library->currentIPhoto9HistoryDatabasePath(),
                                QStringLiteral("History"), &error)) {
        // With a task log the read goes on without adjustments.
        if (platform::ErrorPtr kept = logError(error))
            return kept;
        setLoadImageAdjustments(false);
    }
    m_facesDatabase = m_databases->open(library->currentIPhoto9FacesDatabasePath(), &error);
    if (!m_facesDatabase)
        return error;
    if (platform::ErrorPtr prepareError = prepareStatements())
        return prepareError;
    readEventSortOrder();
    readPhotoFlushBatchSize();
    // From 9.4 on the album stage takes the photo lists of the smart albums
    // and of the last import from AlbumData.xml: a worker reads them while
    // the stages before it run.
    if (libraryVersionAtLeast(QStringLiteral("9.4")))
        prefetchAlbumDataAlbumList();
    return nullptr;
}

platform::ErrorPtr VLRedRockLoadOperation::prepareStatements()
{
    platform::ErrorPtr error;
    VLReaderTableColumns& columns = *m_columns;
    platform::SqliteDatabase& library = *m_libraryDatabase;
    platform::SqliteDatabase& faces = *m_facesDatabase;
    m_detectedFacesByMaster = loadAllDetectedFaceAttributes();
    if (m_detectedFacesByMaster) {
        const QString table = QStringLiteral("RKDetectedFace");
        if ((error = columns.require(faces, {table})))
            return error;
        QStringList selected;
        const platform::EntityDescription& faceEntity = entity(DetectedFaceEntity);
        for (const QString& key : detectedFaceAttributeKeys())
            selected << columns.select(faces, table, ::rkColumnNameForKey(faceEntity, key));
        // A face without a rejected or ignore column is neither.
        m_detectedFacesStatement = m_facesDatabase->prepare(
            QStringLiteral("SELECT %1 FROM RKDetectedFace WHERE masterUuid=? AND %2=0 AND %3=0")
                .arg(selected.join(QStringLiteral(", ")),
                     columns.expression(faces, table, QStringLiteral("rejected"), table, QStringLiteral("0")),
                     columns.expression(faces, table, QStringLiteral("ignore"), table, QStringLiteral("0"))),
            &error);
    } else {
        const QString table = QStringLiteral("RKVersionFaceContent");
        if ((error = columns.require(library, {table})))
            return error;
        m_detectedFacesStatement = m_libraryDatabase->prepare(
            QStringLiteral("SELECT faceKey, %1 FROM RKVersionFaceContent WHERE versionId=?")
                .arg(columns.select(library, table, QStringLiteral("isNamed"))),
            &error);
    }
    if (!m_detectedFacesStatement)
        return error;
    if ((error = columns.require(library, {QStringLiteral("RKPlaceForVersion")})))
        return error;
    m_placesOfVersionStatement =
        m_libraryDatabase->prepare(QStringLiteral("SELECT placeId FROM RKPlaceForVersion WHERE versionId=?"), &error);
    if (!m_placesOfVersionStatement)
        return error;
    const QString versions = QStringLiteral("RKVersion");
    if ((error = columns.require(library, {versions})))
        return error;
    m_versionsOfProjectStatement = m_libraryDatabase->prepare(
        QStringLiteral("SELECT modelId, %1, %2 from RKVersion WHERE projectUuid=?")
            .arg(columns.select(library, versions, QStringLiteral("imageDate")),
                 // Without the column every version shows in the library.
                 columns.select(library, versions, QStringLiteral("showInLibrary"), QString(), QStringLiteral("1"))),
        &error);
    if (!m_versionsOfProjectStatement)
        return error;
    const QString placeNames = QStringLiteral("RKPlaceName");
    if ((error = columns.require(library, {placeNames})))
        return error;
    m_placeNamesStatement = m_libraryDatabase->prepare(
        QStringLiteral("SELECT modelId, %1, %2 FROM RKPlaceName WHERE placeId=?")
            .arg(columns.select(library, placeNames, QStringLiteral("description")),
                 columns.select(library, placeNames, QStringLiteral("language"))),
        &error);
    if (!m_placeNamesStatement)
        return error;
    return nullptr;
}

void VLRedRockLoadOperation::readEventSortOrder()
{
    platform::ErrorPtr error;
    platform::SqliteDatabase& library = *m_libraryDatabase;
    const QString table = QStringLiteral("RKAlbum");
    // Without a sort key path the events keep the default order.
    if (!m_columns->hasColumn(library, table, QStringLiteral("uuid"))
        || !m_columns->wantColumn(library, table, QStringLiteral("sortKeyPath")))
        return;
    auto results = executeQueryAndReturnError(
        library, &error,
        QStringLiteral("SELECT sortKeyPath, %1 FROM RKAlbum WHERE uuid = 'allProjectsAlbum'")
            .arg(m_columns->select(library, table, QStringLiteral("sortAscending"), QString(), QStringLiteral("1"))),
        {});
    if (results && results->next(&error))
        setEventSortDescriptors(
            eventSortDescriptorsForSortKeyPath(textValue(results->value(0)), results->value(1).toBool()));
}

void VLRedRockLoadOperation::readPhotoFlushBatchSize()
{
    platform::ErrorPtr error;
    auto results = executeQueryAndReturnError(*m_libraryDatabase, &error, QStringLiteral("SELECT count(*) FROM RKMaster"), {});
    if (results && results->next(&error))
        setPhotoFlushBatchSize(photoFlushBatchSizeForMasterCount(results->int64(0)));
}

platform::ErrorPtr VLRedRockLoadOperation::archiveDidLoad()
{
    closeDatabases();
    return nullptr;
}

void VLRedRockLoadOperation::cleanupAfterCaughtException()
{
    closeDatabases();
}

void VLRedRockLoadOperation::closeDatabases()
{
    dropPrefetchedAlbumDataAlbumList();
    for (auto* statement : {&m_detectedFacesStatement, &m_placesOfVersionStatement, &m_versionsOfProjectStatement,
                            &m_placeNamesStatement, &m_albumSortOrderStatement, &m_albumPhotosStatement}) {
        if (*statement)
            (*statement)->close();
        statement->reset();
    }
    if (m_databases)
        m_databases->close();
    m_databases.reset();
    m_columns.reset();
    m_imageAdjustmentsQuery.clear();
    m_changesQueries.clear();
    m_libraryDatabase.reset();
    m_facesDatabase.reset();
}

// ---- values by column

QString VLRedRockLoadOperation::rkColumnNameForKey(const QString& key, const platform::EntityDescription& entity)
{
    QHash<QString, QString>& names = m_rkColumnNameCache[&entity];
    const auto found = names.constFind(key);
    if (found != names.constEnd())
        return found.value();
    const QString column = ::rkColumnNameForKey(entity, key);
    // Only names found are remembered.
    if (!column.isNull())
        names.insert(key, column);
    return column;
}

QString VLRedRockLoadOperation::rkValueTransformerNameForKey(const QString& key, const platform::EntityDescription& entity)
{
    QHash<QString, QString>& names = m_rkValueTransformerNameCache[&entity];
    const auto found = names.constFind(key);
    if (found != names.constEnd())
        return found.value();
    const QString name = ::rkValueTransformerNameForKey(entity, key);
    names.insert(key, name);
    return name;
}

std::shared_ptr<const platform::ValueTransformer> VLRedRockLoadOperation::valueTransformerNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const auto found = m_valueTransformers.constFind(name);
    if (found != m_valueTransformers.constEnd())
        return found.value();
    auto transformer = zr_valueTransformerWithDynamicName(name);
    m_valueTransformers.insert(name, transformer);
    return transformer;
}

platform::Value VLRedRockLoadOperation::rowValue(const platform::SqliteResultSet& results, const QString& column)
{
    const void* statement = results.statement().get();
    const QString& sql = results.statement()->sql();
    // The memo keeps the text it was made for alive, so text at the same
    // place is that text, unchanged.
    if (statement != m_columnIndexStatement
        || (sql.constData() != m_columnIndexSql.constData() && sql != m_columnIndexSql)) {
        m_columnIndexStatement = statement;
        m_columnIndexSql = sql;
        m_columnIndexes.clear();
    }
    auto found = m_columnIndexes.constFind(column);
    if (found == m_columnIndexes.constEnd())
        found = m_columnIndexes.insert(column, results.columnIndex(column));
    return found.value() >= 0 ? results.value(found.value()) : platform::Value();
}

platform::Value VLRedRockLoadOperation::attributeForKey(const QString& key, const platform::EntityDescription& entity,
                                                        const platform::SqliteResultSet& results)
{
    const QString column = rkColumnNameForKey(key, entity);
    platform::Value value;
    if (!column.isNull())
        value = VLReaderToolkit::columnValueOfAttributeKind(entity.attributeForName(key), rowValue(results, column));
    const auto transformer = valueTransformerNamed(rkValueTransformerNameForKey(key, entity));
    return transformer ? noNull(transformer->transformedValue(value)) : value;
}

platform::Value VLRedRockLoadOperation::attributeForKey(const QString& key, const platform::EntityDescription& entity,
                                                        const platform::ValueDictionary& info)
{
    const QString column = ::rkColumnNameForKey(entity, key);
    platform::Value value;
    if (!column.isNull()) {
        const auto found = info.find(column);
        if (found != info.end())
            value = VLReaderToolkit::columnValueOfAttributeKind(entity.attributeForName(key), found->second);
    }
    const auto transformer = valueTransformerNamed(::rkValueTransformerNameForKey(entity, key));
    return transformer ? noNull(transformer->transformedValue(value)) : value;
}

const QStringList& VLRedRockLoadOperation::detectedFaceAttributeKeys() const
{
    static const QStringList keys = [this] {
        QStringList list;
        if (const platform::EntityDescription* faceEntity = entityForName(DetectedFaceEntity)) {
            for (const platform::AttributeDescription* attribute : faceEntity->attributes()) {
                if (!::rkColumnNameForKey(*faceEntity, attribute->name()).isNull())
                    list << attribute->name();
            }
        }
        return list;
    }();
    return keys;
}

// ---- keywords, named faces, places

platform::ErrorPtr VLRedRockLoadOperation::loadKeywords()
{
    platform::ErrorPtr error;
    const QString keywordTable = QStringLiteral("RKKeyword");
    if ((error = m_columns->require(*m_libraryDatabase, {keywordTable, QStringLiteral("RKKeywordForVersion")})))
        return error;
    auto keywords = executeQueryAndReturnError(
        *m_libraryDatabase, &error,
        QStringLiteral("SELECT modelId, %1, %2 FROM RKKeyword")
            .arg(m_columns->select(*m_libraryDatabase, keywordTable, QStringLiteral("name")),
                 m_columns->select(*m_libraryDatabase, keywordTable, QStringLiteral("shortcut"))),
        {});
    if (!keywords)
        return error;
    while (keywords->next(&error)) {
        const std::optional<std::int64_t> keywordID = rowID(*keywords, QStringLiteral("modelid"), QStringLiteral("keyword"));
        if (keywordID)
            createOrUpdateKeywordWithID(*keywordID, textValue(keywords->value(1)), textValue(keywords->value(2)));
    }
    keywords.reset();
    if (error)
        return error;

    QString links = QStringLiteral("SELECT keywordId, versionId FROM RKKeywordForVersion");
    const std::optional<VLObjectIDSet> photoIDs = objectIDsToLoadForEntityName(PhotoEntity);
    if (photoIDs && !photoIDs->isEmpty() && photoIDs->size() <= 1000) {
        QStringList ids;
        for (std::int64_t photoID : *photoIDs)
            ids << QString::number(photoID);
        links += QStringLiteral(" WHERE versionId IN (%1)").arg(ids.join(QStringLiteral(", ")));
    }
    auto rows = executeQueryAndReturnError(*m_libraryDatabase, &error, links, {});
    if (!rows)
        return error;
    while (rows->next(&error)) {
        const platform::Value keywordID = rows->value(0);
        const platform::Value photoID = rows->value(1);
        if (keywordID.kind() == platform::Value::Kind::Integer && photoID.kind() == platform::Value::Kind::Integer)
            addKeywordID(keywordID.toInt64(), photoID.toInt64());
    }
    return error;
}

platform::ErrorPtr VLRedRockLoadOperation::loadNamedFaces()
{
    platform::ErrorPtr error;
    const QString table = QStringLiteral("RKFaceName");
    if ((error = m_columns->require(*m_facesDatabase, {table})))
        return error;
    auto faces = executeQueryAndReturnError(*m_facesDatabase, &error, QStringLiteral("SELECT * FROM RKFaceName"), {});
    if (!faces)
        return error;
    const platform::EntityDescription& faceEntity = entity(NamedFaceEntity);
    std::vector<std::pair<std::int64_t, QString>> keyVersionUuids;
    while (faces->next(&error)) {
        const std::optional<std::int64_t> faceKey = rowID(*faces, QStringLiteral("facekey"), QStringLiteral("face name"));
        if (!faceKey)
            continue;
        createOrUpdateNamedFaceWithID(
            *faceKey,
            [&](const QString& key) -> platform::Value {
                const QString column = rkColumnNameForKey(key, faceEntity);
                if (column.isNull() || !m_columns->wantColumn(*m_facesDatabase, table, column))
                    return platform::Value();
                return VLReaderToolkit::columnValueOfAttributeKind(faceEntity.attributeForName(key), faces->value(column));
            },
            &error);
        if (error)
            break;
        if (m_columns->hasColumn(*m_facesDatabase, table, QStringLiteral("keyVersionUuid"))) {
            const platform::Value uuid = faces->value(QStringLiteral("keyVersionUuid"));
            if (uuid.isString() && !uuid.string().isEmpty())
                keyVersionUuids.emplace_back(*faceKey, uuid.string());
        }
    }
    // The people's key photos: their versions' ids, from the library database.
    for (const auto& [faceKey, uuid] : keyVersionUuids) {
        if (error)
            break;
        auto version = executeQueryAndReturnError(
            *m_libraryDatabase, &error, QStringLiteral("SELECT modelId FROM RKVersion WHERE uuid=?"), {platform::Value(uuid)});
        if (version && version->next(&error))
            setKeyPhotoIDOfNamedFace(faceKey, integerValue(version->value(0)).value_or(0));
    }
    return error;
}

platform::ErrorPtr VLRedRockLoadOperation::loadPlaces()
{
    platform::ErrorPtr error;
    const QString table = QStringLiteral("RKPlace");
    platform::SqliteDatabase& library = *m_libraryDatabase;
    if ((error = m_columns->require(library, {table})))
        return error;
    const auto column = [&](const char* name) {
        return m_columns->select(library, table, QLatin1String(name));
    };
    const auto plain = [&](const char* name) {
        return m_columns->expression(library, table, QLatin1String(name));
    };
    QStringList selected{QStringLiteral("modelId"), column("defaultName")};
    if (loadAllPlaceAttributes()) {
        selected << column("recordLocator") << column("type") << column("userDefined") << column("geoVersion")
                 << column("minLongitude") << column("minLatitude") << column("maxLongitude") << column("maxLatitude")
                 << QStringLiteral("(%1 + %2) / 2 AS latitude").arg(plain("maxLatitude"), plain("minLatitude"))
                 << QStringLiteral("(%1 + %2) / 2.0 AS longitude").arg(plain("maxLongitude"), plain("minLongitude"))
                 << QStringLiteral("0 AS subtype") << column("centroid") << column("createDate") << column("modDate")
                 << column("boundaryData");
    } else {
        selected << column("type") << column("userDefined");
    }
    const QString query = QStringLiteral("SELECT %1 FROM RKPlace").arg(selected.join(QStringLiteral(", ")));
    auto places = executeQueryAndReturnError(*m_libraryDatabase, &error, query, {});
    if (!places)
        return error;
    const platform::EntityDescription& placeEntity = entity(PlaceEntity);
    platform::ErrorPtr placeError;
    while (places->next(&error)) {
        const std::optional<std::int64_t> placeID = rowID(*places, QStringLiteral("modelid"), QStringLiteral("place"));
        if (!placeID)
            continue;
        const QString defaultName = textValue(places->value(QStringLiteral("defaultname")));
        placeError = nullptr;
        createOrUpdatePlaceWithID(
            *placeID, 0, [&](const QString& key) { return attributeForKey(key, placeEntity, *places); },
            [&](VLPlace* place) { loadPlaceNamesForPlace(place, defaultName); }, &placeError);
    }
    return error ? error : placeError;
}

platform::ErrorPtr VLRedRockLoadOperation::loadUserPlaces()
{
    return nullptr;
}

platform::ErrorPtr VLRedRockLoadOperation::loadPlaceNamesForPlace(VLPlace* place, const QString& defaultPlaceName)
{
    platform::ErrorPtr error;
    if (!m_placeNamesStatement->bind({platform::Value(place->idValue())}, &error))
        return error;
    auto names = m_placeNamesStatement->executeQuery(&error);
    if (!names)
        return error;
    std::vector<VLPlaceName*> placeNames;
    while (names->next(&error)) {
        auto* name = VLPlaceName::insertInManagedObjectContext(managedObjectContext().get());
        const platform::Value nameID = names->value(0);
        if (nameID.kind() == platform::Value::Kind::Integer)
            name->setIdValue(nameID.toInt64());
        const QString string = textValue(names->value(1));
        name->setString(string);
        name->setLanguage(textValue(names->value(2)));
        if (!string.isNull() && string == defaultPlaceName)
            place->setDefaultName(name);
        placeNames.push_back(name);
    }
    names->close();
    place->setPlaceNames(placeNames);
    return error;
}
