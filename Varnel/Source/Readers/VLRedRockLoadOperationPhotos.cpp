// The photo and event stages of the iPhoto 9 and Aperture reader.

#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLReaderTableColumns.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/VLManagedObject/VLChange.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRDisk.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>
#include <vector>

namespace VLRedRockPhotoStage {

// The versions the photo query reads: no originals, nothing unsupported. A
// table without either column has no such versions.
QString versionsReadCondition(VLReaderTableColumns& present, platform::SqliteDatabase& library, const QString& qualifier)
{
    const QString version = QStringLiteral("RKVersion");
    return QStringLiteral("%1=0 AND %2 <> 2")
        .arg(present.expression(library, version, QStringLiteral("isOriginal"), qualifier, QStringLiteral("0")),
             present.expression(library, version, QStringLiteral("supportedStatus"), qualifier, QStringLiteral("0")));
}

// How many ids of the photos left out the task log names.
constexpr int LeftOutIDsLogged = 20;

// Sets a stored value on an attribute of the snapshot model, checked against
// its kind: a value of the wrong kind, or NULL, stores no value.
void setColumnValue(platform::ManagedObject* object, const QString& key, const platform::Value& value)
{
    const platform::AttributeDescription* attribute = object->entity()->attributeForName(key);
    object->setValue(VLReaderToolkit::attributeValue(attribute, VLReaderToolkit::columnValueOfAttributeKind(attribute, value), nullptr),
                     key);
}

// setColumnValue() for one key set on many objects: the attribute and the
// key's setting are looked up again only for another entity or class.
class ColumnValueSetter
{
public:
    explicit ColumnValueSetter(QString key) : m_key(std::move(key)) {}

    void set(platform::ManagedObject* object, const platform::Value& value)
    {
        if (object->entity() != m_entity || &object->objectClass() != m_class) {
            m_entity = object->entity();
            m_class = &object->objectClass();
            m_attribute = m_entity->attributeForName(m_key);
            m_prepared = platform::ManagedObject::PreparedKey(*object, m_key);
        }
        object->setValue(
            VLReaderToolkit::attributeValue(m_attribute, VLReaderToolkit::columnValueOfAttributeKind(m_attribute, value), nullptr),
            m_prepared);
    }

private:
    QString m_key;
    const platform::EntityDescription* m_entity = nullptr;
    const platform::Class* m_class = nullptr;
    const platform::AttributeDescription* m_attribute = nullptr;
    platform::ManagedObject::PreparedKey m_prepared;
};

// Whether plain joining may take `path` as it is: not empty, no doubled or
// trailing slash.
bool photoStagePlainPathPart(QStringView path)
{
    if (path.isEmpty() || path.back() == u'/')
        return false;
    for (qsizetype at = 1; at < path.size(); ++at) {
        if (path[at] == u'/' && path[at - 1] == u'/')
            return false;
    }
    return true;
}

// The path of `relative` inside `folder`, as stringByAppendingPathComponent()
// makes it; without its pass over every character where plain joining gives
// the same. `folderIsPlain` is photoStagePlainPathPart(folder), found once
// per folder.
QString photoStagePathInFolder(const QString& folder, bool folderIsPlain, const QString& relative)
{
    if (folder.size() > 1 && folderIsPlain && photoStagePlainPathPart(relative) && relative.front() != u'/') {
        QString joined;
        joined.reserve(folder.size() + 1 + relative.size());
        joined.append(folder).append(u'/').append(relative);
        return joined;
    }
    return platform::stringByAppendingPathComponent(folder, relative);
}

// What the file kind of a path is told from: its last component, which has
// the same extension, or the whole path when it ends in a slash.
QString photoStageExtensionProbe(const QString& path)
{
    if (path.endsWith(u'/'))
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Where a photo attribute comes from in the photo query's rows, found once
// per read: the column (-1 for none), the attribute and its transformer.
struct PhotoAttributeSource
{
    int column = -1;
    const platform::AttributeDescription* attribute = nullptr;
    std::shared_ptr<const platform::ValueTransformer> transformer;
};

} // namespace VLRedRockPhotoStage

// The image files' attributes set from each photo row, and the row's columns
// they come from, found once per statement.
struct VLRedRockLoadOperation::ImageFileColumnSetters
{
    VLRedRockPhotoStage::ColumnValueSetter width{QStringLiteral("width")};
    VLRedRockPhotoStage::ColumnValueSetter height{QStringLiteral("height")};
    VLRedRockPhotoStage::ColumnValueSetter fileSize{QStringLiteral("fileSize")};

    enum Column {
        ImagePath,
        ThumbnailPath,
        FileIsReference,
        EditState,
        HasEnabledAdjustments,
        FullSizePreviewPath,
        VolumeName,
        MasterWidth,
        MasterHeight,
        FileSize,
        PreviewJpegWidth,
        PreviewJpegHeight,
        PreviewFileSize,
        ThumbnailWidth,
        ThumbnailHeight,
        Uuid,
        ColumnCount
    };

    // The value of `column` in the current row; no value when the query has
    // no such column.
    platform::Value value(const platform::SqliteResultSet& results, Column column)
    {
        const void* statement = results.statement().get();
        const QString& sql = results.statement()->sql();
        // The text kept alive here is unchanged where it was.
        if (statement != m_statement || (sql.constData() != m_sql.constData() && sql != m_sql)) {
            static const char* const names[ColumnCount] = {
                "imagepath",    "thumbnailpath",   "fileisreference",  "editstate",
                "hasenabledadjustments",           "fullsizepreviewpath",  "volumename",
                "masterwidth",  "masterheight",    "filesize",         "previewjpegwidth",
                "previewjpegheight",               "previewfilesize",  "thumbnailwidth",
                "thumbnailheight",                 "uuid"};
            for (int at = 0; at < ColumnCount; ++at)
                m_columns[at] = results.columnIndex(QLatin1String(names[at]));
            m_statement = statement;
            m_sql = sql;
        }
        const int index = m_columns[column];
        return index >= 0 ? results.value(index) : platform::Value();
    }

    // Whether each image folder of the library at `library` is plain
    // (photoStagePlainPathPart()).
    struct PlainFolders {
        QString library;
        bool known = false;
        bool masters = false, previews = false, thumbnails = false;
    } plainFolders;

private:
    const void* m_statement = nullptr;
    QString m_sql;
    int m_columns[ColumnCount] = {};
};

using namespace VLRedRockPhotoStage;
using namespace VLRedRockReader;

// ---- the photo query

platform::ErrorPtr VLRedRockLoadOperation::requirePhotoQueryTables()
{
    const bool proxyThumbnails = isProfessionalLibrary() || libraryVersionAtLeast(QStringLiteral("9.3"));
    platform::SqliteDatabase& library = *m_libraryDatabase;
    if (platform::ErrorPtr error = m_columns->require(
            library, {QStringLiteral("RKMaster"), QStringLiteral("RKVersion"), QStringLiteral("RKFolder"),
                      QStringLiteral("RKImageProxyState"), QStringLiteral("RKVolume"), QStringLiteral("RKIptcProperty"),
                      QStringLiteral("RKUniqueString")}))
        return error;
    if (!proxyThumbnails) {
        if (platform::ErrorPtr error = m_columns->require(library, {QStringLiteral("IPImageProxyState")}))
            return error;
    }
    if (loadSmartAlbumFilters())
        return m_columns->require(library, {QStringLiteral("RKExifNumberProperty"), QStringLiteral("RKExifStringProperty")});
    return nullptr;
}

QString VLRedRockLoadOperation::photosQueryString() const
{
    // The columns present are learned from the open databases.
    if (!m_libraryDatabase || !m_columns)
        return QString();
    const bool version93 = libraryVersionAtLeast(QStringLiteral("9.3"));
    const bool proxyThumbnails = isProfessionalLibrary() || version93;
    platform::SqliteDatabase& library = *m_libraryDatabase;
    VLReaderTableColumns& present = *m_columns;
    const QString version = QStringLiteral("RKVersion");
    const QString folder = QStringLiteral("RKFolder");
    const auto ofVersion = [&](const QString& column) { return present.expression(library, version, column, version); };
    QStringList columns;
    QStringList joins;

    columns << QStringLiteral("RKFolder.modelId AS eventID");
    // A project without a name keeps its date as the event name.
    const QString folderName = present.expression(library, folder, QStringLiteral("name"), folder);
    const QString folderDate = present.expression(library, folder, QStringLiteral("minImageDate"), folder);
    columns << QStringLiteral("(CASE WHEN RKFolder.uuid IS NULL THEN NULL ELSE '9\t' || (CASE WHEN %1 IS NULL THEN '' "
                              "ELSE %1 END) || '\t' || (CASE WHEN %2 IS NULL THEN '' ELSE %2 END) END) AS eventName")
                   .arg(folderName, folderDate);
    QStringList proxyColumns{QStringLiteral("fullSizePreviewPath"), QStringLiteral("previewJpegHeight"),
                             QStringLiteral("previewJpegWidth"), QStringLiteral("previewFilesize")};
    const QStringList thumbnailColumns{QStringLiteral("thumbnailPath"), QStringLiteral("thumbnailHeight"),
                                       QStringLiteral("thumbnailWidth")};
    if (proxyThumbnails)
        proxyColumns << thumbnailColumns;
    for (const QString& column : proxyColumns)
        columns << present.select(library, QStringLiteral("RKImageProxyState"), column);
    if (!proxyThumbnails) {
        for (const QString& column : thumbnailColumns)
            columns << present.select(library, QStringLiteral("IPImageProxyState"), column);
    }
    for (const char* column :
         {"masterUuid", "modelId", "uuid", "name", "fileName", "imageDate", "mainRating", "isHidden", "isFlagged",
          "exportImageChangeDate", "exportMetadataChangeDate", "isInTrash", "exifLatitude", "exifLongitude",
          "showInLibrary", "editState", "editListData", "masterHeight", "masterWidth", "rotation", "processedWidth",
          "processedHeight", "renderVersion", "hasEnabledAdjustments"})
        columns << present.select(library, version, QLatin1String(column));
    for (const char* column : {"imagePath", "imageFormat", "fileIsReference", "fileSize"})
        columns << present.select(library, QStringLiteral("RKMaster"), QLatin1String(column));
    columns << present.select(library, QStringLiteral("RKVolume"), QStringLiteral("name"), QStringLiteral("volumeName"));
    if (version93) {
        columns << ofVersion(QStringLiteral("hasEnabledAdjustments")) + QStringLiteral(" AS isEdited");
    } else {
        const QString editState = ofVersion(QStringLiteral("editState"));
        columns << QStringLiteral("%1 = 1 OR %1 = 4 AS isEdited").arg(editState);
    }

    const QString strings = QStringLiteral("RKUniqueString");
    const QStringList iptcKeys{QStringLiteral("Caption/Abstract")};
    for (const QString& key : iptcKeys) {
        const QString alias = QString(key).replace(u'/', u'_');
        columns << present.expression(library, strings, QStringLiteral("stringProperty"), alias + QStringLiteral("_RKUniqueString"))
                + QStringLiteral(" AS ") + alias;
    }
    const QStringList exifNumberKeys{QStringLiteral("ApertureValue"), QStringLiteral("FocalLength"),
                                     QStringLiteral("Flash"), QStringLiteral("ISOSpeedRating"),
                                     QStringLiteral("ShutterSpeed")};
    const QStringList exifStringKeys{QStringLiteral("Model"), QStringLiteral("Make")};
    if (loadSmartAlbumFilters()) {
        for (const QString& key : exifNumberKeys) {
            const QString number =
                present.expression(library, QStringLiteral("RKExifNumberProperty"), QStringLiteral("numberProperty"), key);
            columns << (key == QLatin1String("Flash") ? QStringLiteral("%1 & 1 AS %2") : QStringLiteral("%1 AS %2"))
                           .arg(number, key);
        }
        for (const QString& key : exifStringKeys)
            columns << present.expression(library, strings, QStringLiteral("stringProperty"), key + QStringLiteral("_RKUniqueString"))
                    + QStringLiteral(" AS ") + key;
    }

    joins << QStringLiteral("LEFT OUTER JOIN RKFolder ON RKFolder.uuid=RKVersion.projectUuid");
    joins << QStringLiteral("INNER JOIN RKImageProxyState ON RKVersion.modelId = RKImageProxyState.versionId");
    if (!proxyThumbnails)
        joins << QStringLiteral("INNER JOIN IPImageProxyState ON RKVersion.modelId = IPImageProxyState.versionId");
    for (const QString& key : iptcKeys) {
        const QString alias = QString(key).replace(u'/', u'_');
        joins << QStringLiteral("LEFT OUTER JOIN RKIptcProperty AS %1_RKIptcProperty ON "
                                "RKVersion.modelId=%1_RKIptcProperty.versionId AND %1_RKIptcProperty.propertyKey='%2' "
                                "LEFT OUTER JOIN RKUniqueString AS %1_RKUniqueString ON "
                                "%1_RKIptcProperty.stringId=%1_RKUniqueString.modelId")
                     .arg(alias, key);
    }
    if (loadSmartAlbumFilters()) {
        for (const QString& key : exifNumberKeys)
            joins << QStringLiteral("LEFT OUTER JOIN RKExifNumberProperty AS %1 ON RKVersion.modelId=%1.versionId AND "
                                    "%1.propertyKey='%1'")
                         .arg(key);
        for (const QString& key : exifStringKeys)
            joins << QStringLiteral("LEFT OUTER JOIN RKExifStringProperty AS %1_RKExifStringProperty ON "
                                    "RKVersion.modelId=%1_RKExifStringProperty.versionId AND "
                                    "%1_RKExifStringProperty.propertyKey='%1' LEFT OUTER JOIN RKUniqueString AS "
                                    "%1_RKUniqueString ON %1_RKExifStringProperty.stringId=%1_RKUniqueString.modelId")
                         .arg(key);
    }

    return QStringLiteral("SELECT %1 FROM RKMaster INNER JOIN RKVersion ON RKMaster.uuid=RKVersion.masterUuid %2 "
                          "LEFT OUTER JOIN RKVolume ON %3=RKVolume.uuid WHERE %4")
        .arg(columns.join(QStringLiteral(", ")), joins.join(QStringLiteral(" ")),
             present.expression(library, QStringLiteral("RKMaster"), QStringLiteral("fileVolumeUuid"),
                                QStringLiteral("RKMaster")),
             versionsReadCondition(present, library, version));
}

void VLRedRockLoadOperation::logVersionsWithoutProxyState()
{
    // The photo query joins the image proxy states: a version without one is
    // not read. Say how many, so that a damaged ImageProxies.apdb is seen.
    QString query = QStringLiteral(
        "SELECT RKVersion.modelId FROM RKMaster INNER JOIN RKVersion ON RKMaster.uuid=RKVersion.masterUuid WHERE "
        "%1 AND (NOT EXISTS (SELECT 1 FROM RKImageProxyState WHERE RKImageProxyState.versionId = RKVersion.modelId)")
        .arg(versionsReadCondition(*m_columns, *m_libraryDatabase, QStringLiteral("RKVersion")));
    if (!isProfessionalLibrary() && !libraryVersionAtLeast(QStringLiteral("9.3")))
        query += QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM IPImageProxyState WHERE IPImageProxyState.versionId = "
                                "RKVersion.modelId)");
    query += QStringLiteral(") ORDER BY RKVersion.modelId");
    platform::ErrorPtr error;
    auto results = executeQueryAndReturnError(*m_libraryDatabase, &error, query, {});
    if (!results)
        return;
    std::int64_t count = 0;
    QStringList firstIDs;
    while (results->next(&error)) {
        const std::optional<std::int64_t> versionID = integerValue(results->value(0));
        if (versionID && !shouldLoadObjectWithID(*versionID, PhotoEntity))
            continue;
        ++count;
        if (firstIDs.size() < LeftOutIDsLogged)
            firstIDs << (versionID ? QString::number(*versionID) : QStringLiteral("NULL"));
    }
    if (count > 0)
        logErrorString(platform::format("%ld photos have no image proxy state and are left out (ids %@%@)",
                                        static_cast<long>(count), firstIDs.join(QStringLiteral(", ")),
                                        count > firstIDs.size() ? QStringLiteral(", …") : QString()));
}

// ---- the photo stage

platform::ErrorPtr VLRedRockLoadOperation::loadPhotos()
{
    // Looked up again for this read's model.
    m_imageFileSetters.reset();
    platform::ErrorPtr error = requirePhotoQueryTables();
    if (error)
        return error;
    logVersionsWithoutProxyState();

    // The number of versions, for the stage's progress.
    if (auto count = executeQueryAndReturnError(
            *m_libraryDatabase, &error,
            QStringLiteral("SELECT count(*) FROM RKVersion WHERE %1")
                .arg(versionsReadCondition(*m_columns, *m_libraryDatabase, QString())),
            {})) {
        if (count->next(&error))
            setExpectedPhotoCount(static_cast<std::uint64_t>(std::max<std::int64_t>(0, count->int64(0))));
    }
    error = nullptr;
    auto results = executeQueryAndReturnError(*m_libraryDatabase, &error, photosQueryString(), {});
    if (!results)
        return error;
    const platform::EntityDescription& photoEntity = entity(PhotoEntity);
    // The values attributeForKey() gives, without its lookups for every value:
    // found once per key, by the key's place in the photo key list (the
    // toolkit asks with the list's own strings) or else by the key.
    const QStringList& photoKeys = photoAttributeKeys();
    std::vector<std::optional<PhotoAttributeSource>> sourcesInKeyOrder(std::size_t(photoKeys.size()));
    QHash<QString, PhotoAttributeSource> otherSources;
    const auto sourceFor = [&](const QString& key) {
        const QString column = rkColumnNameForKey(key, photoEntity);
        return PhotoAttributeSource{column.isNull() ? -1 : results->columnIndex(column),
                                    photoEntity.attributeForName(key),
                                    valueTransformerNamed(rkValueTransformerNameForKey(key, photoEntity))};
    };
    const auto photoAttribute = [&](const QString& key) {
        const PhotoAttributeSource* source = nullptr;
        const std::less<const QString*> before;
        const QString* const firstKey = photoKeys.constData();
        if (!before(&key, firstKey) && before(&key, firstKey + photoKeys.size())) {
            std::optional<PhotoAttributeSource>& slot = sourcesInKeyOrder[std::size_t(&key - firstKey)];
            if (!slot)
                slot = sourceFor(key);
            source = &*slot;
        } else {
            auto found = otherSources.constFind(key);
            if (found == otherSources.constEnd())
                found = otherSources.insert(key, sourceFor(key));
            source = &found.value();
        }
        platform::Value value;
        if (source->column >= 0)
            value = VLReaderToolkit::columnValueOfAttributeKind(source->attribute, results->value(source->column));
        return source->transformer ? noNull(source->transformer->transformedValue(value)) : value;
    };
    std::vector<std::int64_t> placeIDs;
    std::vector<std::int64_t> noKeywords;
    // Columns every row reads, found once; a missing one is looked up by
    // name each time, which says so once.
    const QString idColumnName = QStringLiteral("modelid");
    const QString metaColumnName = QStringLiteral("exportmetadatachangedate");
    const QString masterUuidColumnName = QStringLiteral("masteruuid");
    const int idColumn = results->columnIndex(idColumnName);
    const int metaColumn = results->columnIndex(metaColumnName);
    const int masterUuidColumn = results->columnIndex(masterUuidColumnName);
    const auto columnValue = [&](int index, const QString& name) {
        return index >= 0 ? results->value(index) : results->value(name);
    };
    while (results->next(&error)) {
        std::optional<std::int64_t> photoID;
        if (idColumn >= 0) {
            const platform::Value id = results->value(idColumn);
            if (id.kind() == platform::Value::Kind::Integer && isUsableObjectID(id.toInt64()))
                photoID = id.toInt64();
        }
        if (!photoID)
            photoID = rowID(*results, idColumnName, QStringLiteral("photo"));
        if (!photoID)
            continue;
        const platform::Value metaSeconds = columnValue(metaColumn, metaColumnName);
        const platform::Date metaModDate(metaSeconds.isNumber() ? metaSeconds.toDouble() : 0.0);

        placeIDs.clear();
        platform::ErrorPtr placeError;
        if (m_placesOfVersionStatement->bind({platform::Value(*photoID)}, &placeError)) {
            if (auto places = m_placesOfVersionStatement->executeQuery(&placeError)) {
                while (places->next(&placeError)) {
                    if (const std::optional<std::int64_t> placeID = integerValue(places->value(0)))
                        placeIDs.push_back(*placeID);
                }
                places->close();
            }
        }
        if (placeError)
            logError(placeError);

        const std::shared_ptr<VLIDList> keywordIDs = keywordIDsForPhotoID(*photoID);
        const QString masterUuid =
            m_detectedFacesByMaster ? textValue(columnValue(masterUuidColumn, masterUuidColumnName)) : QString();
        platform::ErrorPtr photoError;
        createOrUpdatePhotoWithID(
            *photoID, {}, metaModDate, std::nullopt,
            photoAttribute, [&](VLPhoto* photo) { loadImageFilesForPhoto(photo, *results); },
            keywordIDs ? IDSequence(keywordIDs->ids()) : IDSequence(noKeywords), placeIDs,
            [&](VLPhoto* photo) { loadDetectedFacesForPhoto(photo, masterUuid); }, &photoError);
        if (photoError)
            return photoError;
    }
    return error;
}

// ---- image files

platform::ErrorPtr VLRedRockLoadOperation::loadImageFilesForPhoto(VLPhoto* photo,
                                                                  const platform::SqliteResultSet& results)
{
    const std::shared_ptr<VLArchive> snapshot = archive();
    const std::shared_ptr<VLLibrary> library = snapshot ? snapshot->library() : nullptr;
    platform::ManagedObjectContext* context = managedObjectContext().get();
    const std::int64_t photoID = photo->idValue();
    if (!m_imageFileSetters)
        m_imageFileSetters = std::make_shared<ImageFileColumnSetters>();
    ImageFileColumnSetters& setters = *m_imageFileSetters;

    if (library && (m_imageFolders.masters.isNull() || library->path() != m_imageFolders.library)) {
        m_imageFolders = {library->path(), library->mastersDirectoryPath(), library->previewsDirectoryPath(),
                          library->thumbnailsDirectoryPath()};
    }
    ImageFileColumnSetters::PlainFolders& plain = setters.plainFolders;
    if (!plain.known || plain.library != m_imageFolders.library) {
        plain = {m_imageFolders.library, true, photoStagePlainPathPart(m_imageFolders.masters),
                 photoStagePlainPathPart(m_imageFolders.previews), photoStagePlainPathPart(m_imageFolders.thumbnails)};
    }

    const QString imagePath = textValue(setters.value(results, ImageFileColumnSetters::ImagePath));
    const QString thumbnailPath = textValue(setters.value(results, ImageFileColumnSetters::ThumbnailPath));
    const bool isReference = setters.value(results, ImageFileColumnSetters::FileIsReference).toBool();
    // The kind, as isMovieAtPath() and isRawAtPath() tell it, from one look at the extension.
    const QString extension =
        imagePath.isEmpty() ? QString() : platform::pathExtension(photoStageExtensionProbe(imagePath)).toLower();
    const bool movie = !extension.isEmpty() && VLPhoto::movieTypes().contains(extension);
    const bool raw = !extension.isEmpty() && VLPhoto::rawTypes().contains(extension);
    const platform::Value editState = setters.value(results, ImageFileColumnSetters::EditState);
    QString previewPath;
    if (loadUneditedPreviews() || movie || raw || (editState.isNumber() && editState.toInt64() != 0)
        || setters.value(results, ImageFileColumnSetters::HasEnabledAdjustments).toBool())
        previewPath = textValue(setters.value(results, ImageFileColumnSetters::FullSizePreviewPath));

    // A path from the data inside its folder, or null (logged) when it could leave it.
    const auto pathInFolder = [&](const QString& folder, bool folderIsPlain, const QString& relative,
                                  const char* what) -> QString {
        if (relative.isEmpty())
            return QString();
        if (!platform::isSafeRelativePath(relative)) {
            logInfoString(platform::format("Refusing the unsafe %s path %@ of photo %ld", what, relative,
                                           static_cast<long>(photoID)));
            return QString();
        }
        return photoStagePathInFolder(folder, folderIsPlain, relative);
    };

    for (VLImageFile* old : photo->imageFiles().toVector())
        context->deleteObject(old);
    std::vector<VLImageFile*> files;

    // The master.
    QString masterPath;
    bool masterRefused = false;
    if (!imagePath.isEmpty()) {
        if (isReference) {
            QString base = QStringLiteral("/");
            const QString volumeName = textValue(setters.value(results, ImageFileColumnSetters::VolumeName));
            if (!volumeName.isEmpty()) {
                const QString volumeBase = QStringLiteral("/Volumes/") + volumeName;
                if (!containsPath(volumeBase, imagePath))
                    base = volumeBase;
            }
            const QString recorded = platform::stringByAppendingPathComponent(base, imagePath);
            // On the mounted volume of that name; a name that is no file name resolves to nothing.
            masterPath = ZRDisk::localPathForVolumesPath(recorded);
            if (masterPath.isNull()) {
                masterRefused = true;
                logInfoString(platform::format("Refusing the unsafe referenced path %@ of photo %ld", recorded,
                                               static_cast<long>(photoID)));
            }
        } else if (library) {
            masterPath = pathInFolder(m_imageFolders.masters, plain.masters, imagePath, "master");
            masterRefused = masterPath.isNull();
        }
    }
    VLImageFile* master = nullptr;
    if (!masterRefused) {
        master = VLImageFile::insertInManagedObjectContext(context);
        if (!masterPath.isNull())
            master->setPath(masterPath);
        master->setIsAliasValue(isReference && !masterPath.isNull());
        setters.width.set(master, setters.value(results, ImageFileColumnSetters::MasterWidth));
        setters.height.set(master, setters.value(results, ImageFileColumnSetters::MasterHeight));
        setters.fileSize.set(master, setters.value(results, ImageFileColumnSetters::FileSize));
        master->setImageTypeValue(VLImageFileKindCurrent);
        files.push_back(master);
    }

    // The preview.
    if (!previewPath.isEmpty() && library) {
        if (master)
            master->setImageTypeValue(VLImageFileKindOriginal);
        const QString path = pathInFolder(m_imageFolders.previews, plain.previews, previewPath, "preview");
        if (!path.isNull()) {
            auto* preview = VLImageFile::insertInManagedObjectContext(context);
            preview->setPath(path);
            preview->setImageTypeValue(VLImageFileKindCurrent);
            setters.width.set(preview, setters.value(results, ImageFileColumnSetters::PreviewJpegWidth));
            setters.height.set(preview, setters.value(results, ImageFileColumnSetters::PreviewJpegHeight));
            const platform::Value previewSize = setters.value(results, ImageFileColumnSetters::PreviewFileSize);
            setters.fileSize.set(preview, previewSize);
            const platform::Value masterSize = setters.value(results, ImageFileColumnSetters::FileSize);
            // A recorded preview size equal to the master's is the master's; the file tells the truth.
            if (previewSize.isNumber() && masterSize.isNumber() && previewSize.toInt64() == masterSize.toInt64())
                preview->fetchFileAttributes();
            files.push_back(preview);
        }
    }

    // The thumbnail.
    if (!thumbnailPath.isEmpty() && library) {
        const QString path = pathInFolder(m_imageFolders.thumbnails, plain.thumbnails, thumbnailPath, "thumbnail");
        if (!path.isNull()) {
            auto* thumbnail = VLImageFile::insertInManagedObjectContext(context);
            thumbnail->setPath(path);
            thumbnail->setImageTypeValue(VLImageFileKindThumbnail);
            setters.width.set(thumbnail, setters.value(results, ImageFileColumnSetters::ThumbnailWidth));
            setters.height.set(thumbnail, setters.value(results, ImageFileColumnSetters::ThumbnailHeight));
            files.push_back(thumbnail);
        }
    }

    for (VLImageFile* file : files)
        file->setPhoto(photo);
    // Files joined from their side leave the photo's own size to be worked out.
    photo->recalculateFileSize();
    return loadImageAdjustmentRecordsForPhoto(photo, textValue(setters.value(results, ImageFileColumnSetters::Uuid)));
}

// ---- image adjustments

platform::ErrorPtr VLRedRockLoadOperation::loadImageAdjustmentRecordsForPhoto(VLPhoto* photo,
                                                                              const QString& versionUuid)
{
    if (!loadImageAdjustments() || !libraryVersionAtLeast(QStringLiteral("9.3")) || versionUuid.isNull())
        return nullptr;
    platform::ErrorPtr error;
    if (m_imageAdjustmentsQuery.isNull()) {
        const QString table = QStringLiteral("RKImageAdjustment");
        platform::SqliteDatabase& library = *m_libraryDatabase;
        if ((error = m_columns->require(library, {table})))
            return error;
        QStringList selected{QStringLiteral("RKImageAdjustment.modelId AS adjustmentId"),
                             QStringLiteral("RKImageAdjustment.uuid AS adjustmentUuid")};
        for (const char* column : {"name", "maskUuid", "adjIndex", "isEnabled", "data"})
            selected << m_columns->select(library, table, QLatin1String(column));
        m_imageAdjustmentsQuery =
            QStringLiteral("SELECT %1 FROM RKImageAdjustment WHERE RKImageAdjustment.versionUuid=? ORDER BY %2")
                .arg(selected.join(QStringLiteral(", ")),
                     m_columns->expression(library, table, QStringLiteral("adjIndex"), table));
    }
    auto rows = executeQueryAndReturnError(*m_libraryDatabase, &error, m_imageAdjustmentsQuery,
                                           {platform::Value(versionUuid)});
    if (!rows)
        return error;
    platform::ErrorPtr result;
    while (rows->next(&error)) {
        auto* adjustment = VLImageAdjustment::insertInManagedObjectContext(managedObjectContext().get());
        setColumnValue(adjustment, QStringLiteral("id"), rows->value(QStringLiteral("adjustmentid")));
        setColumnValue(adjustment, QStringLiteral("uuid"), rows->value(QStringLiteral("adjustmentuuid")));
        for (const char* key : {"name", "maskUuid", "adjIndex", "isEnabled", "data"})
            setColumnValue(adjustment, QLatin1String(key), rows->value(QLatin1String(key)));
        platform::ErrorPtr changeError;
        const std::optional<std::vector<VLChange*>> changes = loadChangesForTableName(
            QStringLiteral("RKImageAdjustmentChange"), textValue(rows->value(QStringLiteral("adjustmentuuid"))),
            &changeError);
        result = changeError;
        if (changes) {
            adjustment->setImageAdjustmentChanges(*changes);
            adjustment->setPhoto(photo);
        } else {
            // Left out of the photo; the read goes on.
            managedObjectContext()->deleteObject(adjustment);
        }
    }
    return error ? error : result;
}

std::optional<std::vector<VLChange*>> VLRedRockLoadOperation::loadChangesForTableName(const QString& tableName,
                                                                                      const QString& changeUuid,
                                                                                      platform::ErrorPtr* error)
{
    platform::ErrorPtr failure;
    auto query = m_changesQueries.constFind(tableName);
    if (query == m_changesQueries.constEnd()) {
        platform::SqliteDatabase& library = *m_libraryDatabase;
        if ((failure = m_columns->require(library, {tableName}))) {
            if (error)
                *error = failure;
            return std::nullopt;
        }
        const auto column = [&](const char* name) { return m_columns->select(library, tableName, QLatin1String(name)); };
        query = m_changesQueries.insert(
            tableName, QStringLiteral("SELECT changeUuid, %1, %2, %3 FROM %4 WHERE changeUuid=?")
                           .arg(column("changeType"), column("changeMask"), column("changeDate"),
                                platform::SqliteDatabase::quoteIdentifier(tableName)));
    }
    auto rows = executeQueryAndReturnError(
        *m_libraryDatabase, &failure, query.value(),
        {changeUuid.isNull() ? platform::Value::null() : platform::Value(changeUuid)});
    std::vector<VLChange*> changes;
    if (rows) {
        while (rows->next(&failure)) {
            auto* change = VLChange::insertInManagedObjectContext(managedObjectContext().get());
            setColumnValue(change, QStringLiteral("changeUuid"), rows->value(0));
            setColumnValue(change, QStringLiteral("changeType"), rows->value(1));
            setColumnValue(change, QStringLiteral("changeMask"), rows->value(2));
            setColumnValue(change, QStringLiteral("changeDate"), rows->value(3));
            changes.push_back(change);
        }
    }
    if (failure) {
        for (VLChange* change : changes)
            managedObjectContext()->deleteObject(change);
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return changes;
}

// ---- faces

VLDetectedFace* VLRedRockLoadOperation::createDetectedFaceWithResultSet(const platform::SqliteResultSet& results,
                                                                        std::int64_t namedFaceID)
{
    VLNamedFace* namedFace = namedFaceID != 0 ? namedFaceForID(namedFaceID, false) : nullptr;
    VLDetectedFace* face = createDetectedFaceWithNamedFace(namedFace);
    if (!face)
        return nullptr;
    const platform::EntityDescription& faceEntity = *face->entity();
    for (const QString& key : detectedFaceAttributeKeys()) {
        const QString column = rkColumnNameForKey(key, faceEntity);
        if (!column.isNull() && results.columnIndex(column) >= 0)
            setColumnValue(face, key, results.value(column));
    }
    return face;
}

platform::ErrorPtr VLRedRockLoadOperation::loadDetectedFacesForPhoto(VLPhoto* photo, const QString& masterUuid)
{
    platform::ErrorPtr error;
    const platform::Value argument = m_detectedFacesByMaster
        ? (masterUuid.isNull() ? platform::Value::null() : platform::Value(masterUuid))
        : platform::Value(photo->idValue());
    if (!m_detectedFacesStatement->bind({argument}, &error))
        return error;
    auto rows = m_detectedFacesStatement->executeQuery(&error);
    if (!rows)
        return error;
    platform::IndexSet namedFaceIDs;
    std::vector<VLDetectedFace*> faces;
    while (rows->next(&error)) {
        const std::optional<std::int64_t> faceKey = integerValue(rows->value(QStringLiteral("facekey")));
        std::int64_t namedFaceID = 0;
        if (m_detectedFacesByMaster)
            namedFaceID = faceKey.value_or(0);
        else if (rows->value(QStringLiteral("isnamed")).toInt64() != 0)
            namedFaceID = faceKey.value_or(0);
        if (namedFaceID > 0) {
            VLNamedFace* namedFace = namedFaceForID(namedFaceID, false);
            if (namedFace && !namedFace->name().isNull())
                namedFaceIDs.add(static_cast<std::size_t>(namedFaceID));
        }
        if (m_detectedFacesByMaster) {
            if (VLDetectedFace* face = createDetectedFaceWithResultSet(*rows, namedFaceID > 0 ? namedFaceID : 0))
                faces.push_back(face);
        }
    }
    rows->close();
    photo->setFaces(faces);
    const std::optional<QString> facesString = facesStringForIndexSet(namedFaceIDs);
    photo->setFacesString(facesString.value_or(QString()));
    return error;
}

// ---- the event stage

platform::ErrorPtr VLRedRockLoadOperation::loadEvents()
{
    platform::ErrorPtr error;
    platform::SqliteDatabase& library = *m_libraryDatabase;
    const QString folder = QStringLiteral("RKFolder");
    if ((error = m_columns->require(library, {folder, QStringLiteral("RKVersion"), QStringLiteral("RKCustomSortOrder")})))
        return error;
    // An event's comment is the note "comment" on its project, where the
    // library has a notes table (the first such note when there are several).
    const QString note = QStringLiteral("RKNote");
    const QString comment =
        m_columns->hasTable(library, note) && m_columns->wantColumn(library, note, QStringLiteral("note"))
            && m_columns->wantColumn(library, note, QStringLiteral("attachedToUuid"))
            && m_columns->wantColumn(library, note, QStringLiteral("propertyKey"))
        ? QStringLiteral("(SELECT RKNote.note FROM RKNote WHERE RKNote.attachedToUuid=RKFolder.uuid AND "
                         "RKNote.propertyKey='comment' ORDER BY RKNote.rowid LIMIT 1) AS comment")
        : QStringLiteral("NULL AS comment");
    auto results = executeQueryAndReturnError(
        *m_libraryDatabase, &error,
        QStringLiteral("SELECT RKFolder.modelId as modelId, RKFolder.uuid as uuid, %1, RKVersion.modelId AS keyPhotoKey, "
                       "%2, %3, %5 FROM RKFolder LEFT OUTER JOIN RKVersion ON %4=RKVersion.uuid LEFT OUTER JOIN "
                       "RKCustomSortOrder ON RKFolder.uuid=RKCustomSortOrder.objectUuid WHERE RKFolder.folderType=2")
            .arg(m_columns->select(library, folder, QStringLiteral("name")),
                 m_columns->select(library, QStringLiteral("RKCustomSortOrder"), QStringLiteral("orderNumber")),
                 m_columns->select(library, folder, QStringLiteral("minImageDate")),
                 m_columns->expression(library, folder, QStringLiteral("posterVersionUuid"), folder), comment),
        {});
    if (!results)
        return error;
    const platform::EntityDescription& eventEntity = entity(EventEntity);
    platform::ErrorPtr eventResult;
    std::vector<std::int64_t> photoIDs;
    while (results->next(&error)) {
        const std::optional<std::int64_t> eventID = rowID(*results, QStringLiteral("modelid"), QStringLiteral("event"));
        if (!eventID)
            continue;
        const QString uuid = textValue(results->value(QStringLiteral("uuid")));
        const std::optional<std::int64_t> orderNumber = integerValue(results->value(QStringLiteral("ordernumber")));
        const std::int64_t order = orderNumber.value_or(*eventID);

        photoIDs.clear();
        platform::ErrorPtr photoError;
        if (m_versionsOfProjectStatement->bind({uuid.isNull() ? platform::Value::null() : platform::Value(uuid)},
                                               &photoError)) {
            if (auto versions = m_versionsOfProjectStatement->executeQuery(&photoError)) {
                while (versions->next(&photoError)) {
                    if (versions->value(QStringLiteral("showinlibrary")).toInt64() != 1)
                        continue;
                    if (const std::optional<std::int64_t> photoID = integerValue(versions->value(QStringLiteral("modelid"))))
                        photoIDs.push_back(*photoID);
                }
                versions->close();
            }
        }
        if (photoError)
            logError(photoError);

        platform::ErrorPtr callError;
        createOrUpdateEventWithID(
            *eventID, [&](const QString& key) { return attributeForKey(key, eventEntity, *results); }, {}, photoIDs,
            static_cast<std::uint64_t>(order), &callError);
        if (callError) {
            eventResult = callError;
            // A cancelled read stops here rather than reading every remaining event.
            if (isUserCancelledError(callError))
                return callError;
        }
    }
    return error ? error : eventResult;
}
