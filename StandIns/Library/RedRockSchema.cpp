#include "StandIns/Library/RedRockSchema.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUuid>

#include <functional>

namespace standin {

namespace redrockschema {

struct TableDefinition
{
    const char* name;
    const char* columns;
};

// Library.apdb, in the order and with the columns of iPhoto 9.6 and Aperture 3.
const TableDefinition LibraryTables[] = {
    {"RKMaster", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, projectUuid VARCHAR, importGroupUuid VARCHAR, fileVolumeUuid VARCHAR, originalVersionUuid VARCHAR, originalFileName VARCHAR, fileName VARCHAR, type VARCHAR, fileIsReference INTEGER, isExternallyEditable INTEGER, isTrulyRaw INTEGER, isMissing INTEGER, hasAttachments INTEGER, imagePath VARCHAR, fileSize INTEGER, duration REAL, imageDate TIMESTAMP, fileCreationDate TIMESTAMP, fileModificationDate TIMESTAMP, originalFileSize INTEGER, originalFileHeight INTEGER, originalFileWidth INTEGER, isInTrash INTEGER, createDate TIMESTAMP, faceDetectionState INTEGER, imageFormat INTEGER"},
    {"RKVersion", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, fileName VARCHAR, versionNumber INTEGER, stackUuid VARCHAR, masterId INTEGER, masterUuid VARCHAR, rawMasterUuid VARCHAR, nonRawMasterUuid VARCHAR, projectUuid VARCHAR, imageTimeZoneName VARCHAR, imageDate TIMESTAMP, mainRating INTEGER, isHidden INTEGER, isFlagged INTEGER, isOriginal INTEGER, isEditable INTEGER, colorLabelIndex INTEGER, masterHeight INTEGER, masterWidth INTEGER, processedHeight INTEGER, processedWidth INTEGER, rotation INTEGER, hasAdjustments INTEGER, hasEnabledAdjustments INTEGER, hasNonLibraryAdjustments INTEGER, createDate TIMESTAMP, exportImageChangeDate TIMESTAMP, exportMetadataChangeDate TIMESTAMP, isInTrash INTEGER, thumbnailGroup VARCHAR, overridePlaceId INTEGER, exifLatitude REAL, exifLongitude REAL, renderVersion INTEGER, adjSeqNum INTEGER, supportedStatus INTEGER, videoInPoint VARCHAR, videoOutPoint VARCHAR, videoPosterFramePoint VARCHAR, showInLibrary INTEGER, editState INTEGER, contentVersion INTEGER, propertiesVersion INTEGER, rawVersion VARCHAR, faceDetectionIsFromPreview INTEGER, faceDetectionRotationFromMaster INTEGER, editListData BLOB, hasKeywords INTEGER"},
    {"RKVolume", "uuid VARCHAR, name VARCHAR"},
    {"RKFolder", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, folderType INTEGER, name VARCHAR, parentFolderUuid VARCHAR, implicitAlbumUuid VARCHAR, posterVersionUuid VARCHAR, automaticallyGenerateFullSizePreviews INTEGER, versionCount INTEGER, minImageTimeZoneName VARCHAR, maxImageTimeZoneName VARCHAR, minImageDate TIMESTAMP, maxImageDate TIMESTAMP, folderPath VARCHAR, createDate TIMESTAMP, isExpanded INTEGER, isFavorite INTEGER, isInTrash INTEGER, isMagic INTEGER, colorLabelIndex INTEGER, sortAscending INTEGER, sortKeyPath VARCHAR, isHidden INTEGER"},
    {"RKAlbum", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, albumType INTEGER, albumSubclass INTEGER, serviceName VARCHAR, queryData BLOB, viewData BLOB, folderUuid VARCHAR, isHidden INTEGER, isInTrash INTEGER, sortKeyPath VARCHAR, sortAscending INTEGER"},
    {"RKAlbumVersion", "albumId INTEGER, versionId INTEGER"},
    {"RKCustomSortOrder", "objectUuid VARCHAR, containerUuid VARCHAR, orderNumber INTEGER, purpose VARCHAR"},
    {"RKKeyword", "modelId INTEGER PRIMARY KEY, name VARCHAR, shortcut VARCHAR"},
    {"RKKeywordForVersion", "keywordId INTEGER, versionId INTEGER"},
    {"RKVersionFaceContent", "modelId INTEGER PRIMARY KEY, versionId INTEGER, masterId INTEGER, isNamed INTEGER, faceKey INTEGER, faceIndex INTEGER, faceRectLeft REAL, faceRectTop REAL, faceRectWidth REAL, faceRectHeight REAL"},
    {"RKImportGroup", "uuid VARCHAR, importYear VARCHAR, importMonth VARCHAR, importDay VARCHAR, importTime VARCHAR"},
    {"RKAdminData", "propertyArea VARCHAR, propertyName VARCHAR, propertyValue INTEGER, modelId INTEGER PRIMARY KEY"},
    // Notes on other rows (an event's comment: propertyKey "comment" on its project).
    {"RKNote", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, attachedToUuid VARCHAR, propertyKey VARCHAR, note VARCHAR, data BLOB"},
};
const TableDefinition AdjustmentTables[] = {
    {"RKImageAdjustment", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, versionUuid VARCHAR, name VARCHAR, maskUuid VARCHAR, adjIndex INTEGER, isEnabled INTEGER, data BLOB"},
};
const TableDefinition PropertiesTables[] = {
    {"RKPlace", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, defaultName VARCHAR, recordLocator VARCHAR, type INTEGER, userDefined INTEGER, geoVersion INTEGER, minLongitude REAL, minLatitude REAL, maxLongitude REAL, maxLatitude REAL, centroid VARCHAR, createDate REAL, modDate REAL, boundaryData BLOB, isLowest INTEGER"},
    {"RKPlaceName", "modelId INTEGER PRIMARY KEY, placeId INTEGER, description VARCHAR, language VARCHAR"},
    {"RKPlaceForVersion", "placeId INTEGER, versionId INTEGER"},
    {"RKIptcProperty", "versionId INTEGER, propertyKey VARCHAR, stringId INTEGER"},
    {"RKExifStringProperty", "versionId INTEGER, propertyKey VARCHAR, stringId INTEGER"},
    {"RKOtherProperty", "versionId INTEGER, propertyKey VARCHAR, stringId INTEGER"},
    {"RKExifNumberProperty", "versionId INTEGER, propertyKey VARCHAR, numberProperty REAL"},
    {"RKUniqueString", "modelId INTEGER PRIMARY KEY, stringProperty VARCHAR"},
};
const TableDefinition ProxyStateTables[] = {
    {"RKImageProxyState", "versionId INTEGER, versionUuid VARCHAR, fullSizePreviewPath VARCHAR, previewJpegHeight INTEGER, previewJpegWidth INTEGER, previewFilesize INTEGER, thumbnailPath VARCHAR, thumbnailHeight INTEGER, thumbnailWidth INTEGER, previewJpegRotation INTEGER, thumbnailRotation INTEGER, miniThumbnailRotation INTEGER, tinyThumbnailRotation INTEGER, microThumbnailRotation INTEGER"},
};
const TableDefinition IPProxyStateTables[] = {
    {"IPImageProxyState", "versionId INTEGER, thumbnailPath VARCHAR, thumbnailHeight INTEGER, thumbnailWidth INTEGER"},
};
const TableDefinition HistoryTables[] = {
    {"RKImageAdjustmentChange", "changeUuid VARCHAR, changeType INTEGER, changeMask INTEGER, changeDate REAL"},
    {"RKDetectedFaceChange", "modelId INTEGER PRIMARY KEY, changeUuid VARCHAR, changeType INTEGER, changeMask INTEGER, changeDate REAL, changeDbUuid VARCHAR"},
};
const TableDefinition FacesTables[] = {
    {"RKFaceName", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, faceKey INTEGER, keyVersionUuid VARCHAR, name VARCHAR, fullName VARCHAR, email VARCHAR, similarFacesCached INTEGER, similarFacesOpen INTEGER, manualOrder INTEGER, lastUsedDate TIMESTAMP, attrs BLOB"},
    {"RKDetectedFace", "modelId INTEGER PRIMARY KEY, uuid VARCHAR, masterUuid VARCHAR, faceKey INTEGER, topLeftX REAL, topLeftY REAL, topRightX REAL, topRightY REAL, bottomLeftX REAL, bottomLeftY REAL, bottomRightX REAL, bottomRightY REAL, width INTEGER, height INTEGER, faceDirectionAngle REAL, faceAngle REAL, confidence REAL, rejected INTEGER, ignore INTEGER, dateCreated TIMESTAMP, userX REAL, userY REAL, userW REAL, userH REAL, faceIndex INTEGER, faceCount INTEGER, faceFlags INTEGER, sharpness REAL, exposureValue REAL, faceSkinScore REAL, skippedInUnnamedFaces INTEGER, tileFacePosition INTEGER"},
    {"RKFaceFeature", "modelId INTEGER PRIMARY KEY, detectedFaceId INTEGER, featureIndex INTEGER, x REAL, y REAL, confidence REAL"},
    {"RKFaceBlob", "modelId INTEGER PRIMARY KEY, detectedFaceId INTEGER, recogBuffer BLOB, histogram64Buffer BLOB"},
};

// The lookup and link columns the applications index.
const std::pair<const char*, const char*> IndexedColumns[] = {
    {"RKMaster", "uuid"}, {"RKVersion", "uuid"}, {"RKVersion", "masterUuid"}, {"RKVersion", "projectUuid"},
    {"RKFolder", "uuid"}, {"RKAlbum", "uuid"}, {"RKAlbumVersion", "albumId"}, {"RKAlbumVersion", "versionId"},
    {"RKCustomSortOrder", "containerUuid"}, {"RKCustomSortOrder", "objectUuid"}, {"RKKeywordForVersion", "versionId"},
    {"RKVersionFaceContent", "versionId"}, {"RKNote", "attachedToUuid"}, {"RKImageAdjustment", "versionUuid"}, {"RKPlaceName", "placeId"},
    {"RKPlaceForVersion", "versionId"}, {"RKIptcProperty", "versionId"}, {"RKExifStringProperty", "versionId"},
    {"RKOtherProperty", "versionId"}, {"RKExifNumberProperty", "versionId"}, {"RKImageProxyState", "versionId"},
    {"IPImageProxyState", "versionId"}, {"RKImageAdjustmentChange", "changeUuid"}, {"RKDetectedFace", "masterUuid"},
    {"RKFaceFeature", "detectedFaceId"}, {"RKFaceBlob", "detectedFaceId"},
};

bool writeDatabase(const QString& path, std::initializer_list<std::pair<const TableDefinition*, std::size_t>> tables,
                   const QStringList& extraStatements, platform::ErrorPtr* error)
{
    platform::SqliteDatabase database(path);
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, error))
        return false;
    if (!database.executeScript(QStringLiteral("PRAGMA page_size = 4096"), error)
        || !database.setJournalMode(platform::SqliteDatabase::JournalMode::Delete, error))
        return false;
    platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, error);
    if (!transaction.isActive())
        return false;
    QStringList names;
    for (const auto& [list, count] : tables) {
        for (std::size_t i = 0; i < count; ++i) {
            names << QLatin1String(list[i].name);
            if (!database.executeUpdate(
                    QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(list[i].name), QLatin1String(list[i].columns)),
                    {}, error))
                return false;
        }
    }
    for (const auto& [table, column] : IndexedColumns) {
        if (!names.contains(QLatin1String(table)))
            continue;
        if (!database.executeUpdate(QStringLiteral("CREATE INDEX %1_%2_index ON %1 (%2)")
                                        .arg(QLatin1String(table), QLatin1String(column)),
                                    {}, error))
            return false;
    }
    for (const QString& statement : extraStatements) {
        if (!database.executeUpdate(statement, {}, error))
            return false;
    }
    return transaction.commit(error);
}

template <std::size_t N>
std::pair<const TableDefinition*, std::size_t> tablesOf(const TableDefinition (&list)[N])
{
    return {list, N};
}

platform::ErrorPtr fileFailure(const QString& what)
{
    return libraryError(LibraryErrorCode::FileFailure, what);
}

} // namespace redrockschema

bool RedRockLayout::sameFormat(const RedRockLayout& other) const
{
    return iPhoto == other.iPhoto && databaseFolder == other.databaseFolder
        && ipImageProxyState == other.ipImageProxyState && imageAdjustments == other.imageAdjustments
        && history == other.history && bigBlobs == other.bigBlobs;
}

bool versionAtLeast(const QString& version, std::initializer_list<int> parts)
{
    const QStringList given = version.split(QLatin1Char('.'));
    int i = 0;
    for (int part : parts) {
        const int have = i < given.size() ? given[i].toInt() : 0;
        if (have != part)
            return have > part;
        ++i;
    }
    return true;
}

std::optional<RedRockLayout> redRockLayout(const LibraryVersion& version)
{
    RedRockLayout layout;
    const QString& v = version.version;
    if (version.format == LibraryFormat::Aperture) {
        if (!versionAtLeast(v, {3}) || versionAtLeast(v, {4}))
            return std::nullopt;
        layout.iPhoto = false;
        layout.databaseFolder = versionAtLeast(v, {3, 2}) ? QStringLiteral("Database/apdb") : QStringLiteral("Database");
        layout.history = true;
    } else {
        if (!versionAtLeast(v, {9}) || versionAtLeast(v, {10}))
            return std::nullopt;
        layout.databaseFolder = versionAtLeast(v, {9, 1, 5}) ? QStringLiteral("Database/apdb") : QStringLiteral("Database");
        const bool from93 = versionAtLeast(v, {9, 3});
        layout.ipImageProxyState = !from93;
        layout.imageAdjustments = from93;
        layout.history = from93;
        layout.bigBlobs = versionAtLeast(v, {9, 5});
    }
    // DataModelVersion.plist and ProjectDBVersion.plist: a 9.6.1 library says
    // 226 (DatabaseMinorVersion), 220 (DatabaseCompatibleBackToMinorVersion)
    // and 1.28; the numbers of the other versions are assumptions that rise
    // with the version. Aperture takes those of the iPhoto that shares its
    // databases.
    const bool aperture = !layout.iPhoto;
    const auto at = [&](int iPhotoMinor, int apertureMinor) {
        return aperture ? versionAtLeast(v, {3, apertureMinor}) : versionAtLeast(v, {9, iPhotoMinor});
    };
    struct Numbers
    {
        int minor, compatibleBack, projectMinor;
    };
    const Numbers numbers = at(6, 6) ? Numbers{226, 220, 28} : at(5, 5) ? Numbers{224, 220, 27}
                          : at(4, 3) ? Numbers{220, 220, 26} : at(3, 3) ? Numbers{210, 210, 25}
                          : at(2, 2) ? Numbers{200, 200, 24} : at(1, 1) ? Numbers{190, 190, 22}
                                     : Numbers{180, 180, 20};
    layout.databaseMinorVersion = numbers.minor;
    layout.compatibleBackToMinorVersion = numbers.compatibleBack;
    layout.projectDBMinorVersion = numbers.projectMinor;
    return layout;
}

QString redRockDatabasePath(const QString& libraryPath, const RedRockLayout& layout, const QString& fileName)
{
    return QDir(libraryPath).filePath(layout.databaseFolder + QLatin1Char('/') + fileName);
}

QString newRedRockUuid()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%";
    QString text;
    text.reserve(22);
    for (int i = 0; i < 22; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(64)]);
    return text;
}

bool createRedRockLibrary(const QString& libraryPath, const LibraryVersion& version, platform::ErrorPtr* error)
{
    using namespace redrockschema;
    const std::optional<RedRockLayout> found = redRockLayout(version);
    if (!found) {
        platform::setError(error, libraryError(LibraryErrorCode::WrongFormat,
                                               QStringLiteral("No library format for version %1").arg(version.version)));
        return false;
    }
    const RedRockLayout& layout = *found;
    const QFileInfo info(libraryPath);
    if (info.exists() && (!info.isDir() || !QDir(libraryPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))) {
        platform::setError(error, libraryError(LibraryErrorCode::Exists,
                                               QStringLiteral("Something is already at %1").arg(libraryPath)));
        return false;
    }
    QDir root(libraryPath);
    for (const QString& folder : {layout.databaseFolder, QStringLiteral("Masters"), QStringLiteral("Previews"),
                                  QStringLiteral("Thumbnails")}) {
        if (!root.mkpath(folder)) {
            platform::setError(error, fileFailure(QStringLiteral("Cannot make %1 in %2").arg(folder, libraryPath)));
            return false;
        }
    }
    const double created = platform::Date::now().timeIntervalSinceReferenceDate();
    const QString createdText = QString::number(created, 'f', 3);

    // The built-in folders and albums: the top of the folder tree, the projects
    // folder with the list of all projects (whose sort orders the events), the
    // trash; the projects list, the trash album, the library album and the
    // lists the application keeps itself (the last 12 months, the last import
    // and the flagged photos), with the ids and uuids iPhoto gives them.
    QStringList rows;
    const QString folderRow = QStringLiteral(
        "INSERT INTO RKFolder (modelId, uuid, folderType, name, parentFolderUuid, implicitAlbumUuid, "
        "automaticallyGenerateFullSizePreviews, versionCount, folderPath, createDate, isExpanded, isFavorite, "
        "isInTrash, isMagic, colorLabelIndex, sortAscending, isHidden) VALUES (%1, '%2', 1, '%3', %4, %5, 0, 0, "
        "'%6', %7, 0, 0, 0, 0, 0, 1, 0)");
    rows << folderRow.arg(1).arg(QStringLiteral("LibraryFolder"), QStringLiteral("Library"), QStringLiteral("NULL"),
                             QStringLiteral("NULL"), QStringLiteral("1/"), createdText)
         << folderRow.arg(2).arg(QStringLiteral("AllProjectsItem"), QStringLiteral("Projects"),
                                 QStringLiteral("'LibraryFolder'"), QStringLiteral("'allProjectsAlbum'"),
                                 QStringLiteral("1/2/"), createdText)
         << folderRow.arg(3).arg(QStringLiteral("TrashFolder"), QStringLiteral("Trash"), QStringLiteral("'LibraryFolder'"),
                                 QStringLiteral("NULL"), QStringLiteral("1/3/"), createdText);
    struct BuiltInAlbum
    {
        int id;
        const char* uuid;
        const char* name;
        int albumType;
        const char* folder;
        const char* sortKeyPath;
    };
    static const BuiltInAlbum builtInAlbums[] = {
        {1, "allProjectsAlbum", "Projects", 1, "AllProjectsItem", "basicProperties.projectDate&exifProperties.ImageDate"},
        {2, "trashAlbum", "Trash", 1, "TrashFolder", nullptr},
        {4, "allPhotosAlbum", "Photos", 1, "LibraryFolder", nullptr},
        {7, "lastNMonthsAlbum", "Last 12 Months", 2, "LibraryFolder", nullptr},
        {8, "lastImportAlbum", "Last Import", 2, "LibraryFolder", nullptr},
        {10, "flaggedAlbum", "Flagged", 2, "LibraryFolder", nullptr},
    };
    for (const BuiltInAlbum& album : builtInAlbums)
        rows << QStringLiteral("INSERT INTO RKAlbum (modelId, uuid, name, albumType, albumSubclass, folderUuid, isHidden, "
                               "isInTrash, sortKeyPath, sortAscending) VALUES (%1, '%2', '%3', %4, 1, '%5', 0, 0, %6, 1)")
                    .arg(album.id)
                    .arg(QLatin1String(album.uuid), QLatin1String(album.name))
                    .arg(album.albumType)
                    .arg(QLatin1String(album.folder),
                         album.sortKeyPath ? QStringLiteral("'%1'").arg(QLatin1String(album.sortKeyPath)) : QStringLiteral("NULL"));
    // The id counters new rows are numbered from.
    int counter = 0;
    for (const auto& [area, next] : std::initializer_list<std::pair<const char*, int>>{
             {"RKAlbum", 11}, {"RKDetectedFace", 1}, {"RKDetectedFaceChange", 1}, {"RKFaceFeature", 1},
             {"RKFaceName", 1}, {"RKFolder", 4}, {"RKMaster", 1}, {"RKVersion", 1}})
        rows << QStringLiteral("INSERT INTO RKAdminData (propertyArea, propertyName, propertyValue, modelId) VALUES "
                               "('%1', 'nextModelId', %2, %3)")
                    .arg(QLatin1String(area))
                    .arg(next)
                    .arg(++counter);

    const auto path = [&](const char* name) { return redRockDatabasePath(libraryPath, layout, QLatin1String(name)); };
    if (layout.imageAdjustments) {
        if (!writeDatabase(path("Library.apdb"), {tablesOf(LibraryTables), tablesOf(AdjustmentTables)}, rows, error))
            return false;
    } else if (!writeDatabase(path("Library.apdb"), {tablesOf(LibraryTables)}, rows, error)) {
        return false;
    }
    if (!writeDatabase(path("Properties.apdb"), {tablesOf(PropertiesTables)},
                       {QStringLiteral("CREATE VIRTUAL TABLE RKPlace_RTree USING rtree(modelId, minLongitude, "
                                       "maxLongitude, minLatitude, maxLatitude)")},
                       error))
        return false;
    if (layout.ipImageProxyState) {
        if (!writeDatabase(path("ImageProxies.apdb"), {tablesOf(ProxyStateTables), tablesOf(IPProxyStateTables)}, {}, error))
            return false;
    } else if (!writeDatabase(path("ImageProxies.apdb"), {tablesOf(ProxyStateTables)}, {}, error)) {
        return false;
    }
    if (layout.history && !writeDatabase(path("History.apdb"), {tablesOf(HistoryTables)}, {}, error))
        return false;
    if (!writeDatabase(path("Faces.db"), {tablesOf(FacesTables)}, {}, error))
        return false;
    if (layout.bigBlobs) {
        // Large values the application keeps apart; read by nobody here.
        if (!writeDatabase(path("BigBlobs.apdb"), {}, {QStringLiteral("PRAGMA user_version = 1")}, error))
            return false;
        // iPhoto 9.5 and later also keep a copy of each database directly in Database.
        for (const char* name : {"Library.apdb", "Properties.apdb", "ImageProxies.apdb", "History.apdb",
                                 "BigBlobs.apdb", "Faces.db"}) {
            const QString copy = root.filePath(QStringLiteral("Database/") + QLatin1String(name));
            if (!QFile::copy(path(name), copy)) {
                platform::setError(error, fileFailure(QStringLiteral("Cannot copy %1").arg(QLatin1String(name))));
                return false;
            }
        }
    }

    const bool iPhoto = layout.iPhoto;
    platform::ValueDictionary infoPlist{{QStringLiteral("CFBundleInfoDictionaryVersion"), platform::Value("6.0")},
                                        {QStringLiteral("CFBundleShortVersionString"), platform::Value(version.version)}};
    if (iPhoto)
        infoPlist[QStringLiteral("CFBundleGetInfoString")] = platform::Value(QStringLiteral("iPhoto Library ") + version.version);
    const platform::ValueDictionary dataModel{
        {QStringLiteral("DatabaseVersion"), platform::Value(110)},
        {QStringLiteral("DatabaseMinorVersion"), platform::Value(layout.databaseMinorVersion)},
        {QStringLiteral("DatabaseCompatibleBackToMinorVersion"), platform::Value(layout.compatibleBackToMinorVersion)},
        {QStringLiteral("adminProperties"), platform::Value(platform::ValueDictionary{})},
        {QStringLiteral("createDate"), platform::Value(platform::Date(created))},
        {QStringLiteral("databaseUuid"), platform::Value(newRedRockUuid())},
        {QStringLiteral("isIPhotoLibrary"), platform::Value(iPhoto)},
        {QStringLiteral("masterCount"), platform::Value(0)},
        {QStringLiteral("versionCount"), platform::Value(0)},
        {QStringLiteral("projectVersion"), platform::Value(8)},
    };
    const platform::ValueDictionary projectDBVersion{
        {QStringLiteral("MajorVersion"), platform::Value(1)},
        {QStringLiteral("MinorVersion"), platform::Value(layout.projectDBMinorVersion)},
        {QStringLiteral("createDate"), platform::Value(platform::Date(created))},
    };
    const platform::ValueDictionary tmSync{
        {QStringLiteral("tmSyncCounter"), platform::Value(1)},
        {QStringLiteral("tmSyncUuid"), platform::Value(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())},
    };
    using File = std::pair<const char*, const platform::ValueDictionary*>;
    for (const auto& [file, contents] : {File{"Info.plist", &infoPlist}, File{"ProjectDBVersion.plist", &projectDBVersion},
                                         File{"Database/DataModelVersion.plist", &dataModel},
                                         File{"Database/tmSync.plist", &tmSync}}) {
        if (!platform::writePropertyListFile(platform::Value(*contents), root.filePath(QLatin1String(file)),
                                             platform::PropertyListFormat::Xml, error))
            return false;
    }
    return true;
}

bool updateRedRockLibraryFiles(const QString& libraryPath, const RedRockLayout& layout, platform::ErrorPtr* error)
{
    const QDir root(libraryPath);
    std::int64_t masters = 0, versions = 0;
    {
        platform::SqliteDatabase database(redRockDatabasePath(libraryPath, layout, QStringLiteral("Library.apdb")));
        if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, error))
            return false;
        database.setBusyTimeout(5000);
        for (auto [table, count] : {std::pair{"RKMaster", &masters}, std::pair{"RKVersion", &versions}}) {
            auto rows = database.executeQuery(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)), {}, error);
            if (!rows || !rows->next(error))
                return false;
            *count = rows->int64(0);
        }
    }
    const auto update = [&](const char* file, const std::function<void(platform::ValueDictionary&)>& change) {
        const QString path = root.filePath(QLatin1String(file));
        platform::ValueDictionary contents;
        if (QFileInfo::exists(path)) {
            const platform::Value read = platform::readPropertyListFile(path, nullptr, error);
            if (!read.isDictionary())
                return false;
            contents = read.dictionary();
        }
        const platform::ValueDictionary before = contents;
        change(contents);
        return contents == before
            || platform::writePropertyListFile(platform::Value(contents), path, platform::PropertyListFormat::Xml, error);
    };
    return update("Database/tmSync.plist",
                  [](platform::ValueDictionary& sync) {
                      const auto counter = sync.find(QStringLiteral("tmSyncCounter"));
                      sync[QStringLiteral("tmSyncCounter")] =
                          platform::Value(static_cast<long long>(counter != sync.end() ? counter->second.toInt64() + 1 : 1));
                      if (sync.find(QStringLiteral("tmSyncUuid")) == sync.end())
                          sync[QStringLiteral("tmSyncUuid")] =
                              platform::Value(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                  })
        && update("Database/DataModelVersion.plist", [&](platform::ValueDictionary& model) {
               model[QStringLiteral("masterCount")] = platform::Value(static_cast<long long>(masters));
               model[QStringLiteral("versionCount")] = platform::Value(static_cast<long long>(versions));
           });
}

} // namespace standin
