#include "StandIns/Library/RedRockAlbumData.h"

#include "StandIns/Library/AlbumDataStream.h"
#include "StandIns/Library/RedRockSchema.h"
#include "StandIns/Library/SmartAlbumEvaluator.h"
#include "StandIns/Library/StandInLibraryLogging.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <QtCore/QDir>

#include <map>
#include <set>

namespace standin {

namespace redrockalbumdata {

using platform::Value;

struct Album
{
    Id id = 0;
    QString uuid;
    QString name;
    int albumType = 0;
    QString folderUuid;
    QByteArray queryData;
    QString type;        // "Album Type"
    Id parent = 0;
    bool smartList = false;  // evaluated, and listed in AlbumData2.xml before 9.4
    std::vector<Id> photos;
};

struct Folder
{
    QString parentUuid;
    QString implicitAlbumUuid;
};

struct Reader
{
    platform::SqliteDatabase& database;
    platform::ErrorPtr* error;

    template <typename Row>
    bool each(const QString& sql, Row&& row)
    {
        return forEachRow(database, sql, error, std::forward<Row>(row));
    }
};

} // namespace redrockalbumdata

bool writeRedRockAlbumData(const QString& libraryPath, const LibraryVersion& version,
                           const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr* error)
{
    using namespace redrockalbumdata;
    const std::optional<RedRockLayout> layout = redRockLayout(version);
    if (!layout || !layout->iPhoto)
        return true;
    const QDir root(libraryPath);
    const bool listsSmartAlbums = versionAtLeast(version.version, {9, 4});
    platform::SqliteDatabase database(redRockDatabasePath(libraryPath, *layout, QStringLiteral("Library.apdb")));
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, error))
        return false;
    database.setBusyTimeout(5000);
    for (const char* name : {"Properties", "ImageProxies"}) {
        if (!database.executeUpdate(QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(name)),
                                    {Value(redRockDatabasePath(libraryPath, *layout, QLatin1String(name) + QStringLiteral(".apdb")))},
                                    error))
            return false;
    }
    // One state of the library for both files.
    platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Deferred, error);
    if (!transaction.isActive())
        return false;
    Reader read{database, error};
    const auto endRead = [&database, &transaction] {
        transaction.rollback(nullptr);
        database.close();
    };

    std::vector<SmartPhoto> photos;
    std::map<Id, std::size_t> photoIndex;
    std::set<Id> inTrash;
    bool ok = read.each(QStringLiteral("SELECT RKVersion.modelId, RKVersion.uuid, RKVersion.name, RKVersion.fileName, mainRating, "
                                        "imageDate, isHidden, isFlagged, isInTrash, (SELECT stringProperty FROM RKIptcProperty "
                                        "JOIN RKUniqueString ON RKUniqueString.modelId = RKIptcProperty.stringId WHERE "
                                        "RKIptcProperty.versionId = RKVersion.modelId AND propertyKey = 'Caption/Abstract') "
                                        "FROM RKVersion WHERE showInLibrary = 1 ORDER BY modelId"),
                         [&](platform::SqliteResultSet& row) {
                             SmartPhoto photo;
                             photo.id = row.int64(0);
                             photo.name = row.string(2);
                             photo.filename = row.string(3);
                             photo.rating = static_cast<int>(row.int64(4));
                             photo.date = row.value(5).toDouble();
                             photo.hidden = row.int64(6) != 0;
                             photo.flagged = row.int64(7) != 0;
                             // The application leaves a trashed version out of the file altogether.
                             if (row.int64(8) != 0) {
                                 inTrash.insert(photo.id);
                                 return !abandoned;
                             }
                             photo.comment = row.string(9);
                             photoIndex[photo.id] = photos.size();
                             photos.push_back(std::move(photo));
                             return !abandoned;
                         });
    std::map<Id, QString> keywords;
    ok = ok && read.each(QStringLiteral("SELECT modelId, name FROM RKKeyword ORDER BY modelId"), [&](platform::SqliteResultSet& row) {
        keywords[row.int64(0)] = row.string(1);
        return true;
    });
    std::map<Id, std::vector<Id>> keywordsOfPhoto;
    ok = ok && read.each(QStringLiteral("SELECT versionId, keywordId FROM RKKeywordForVersion ORDER BY rowid"), [&](platform::SqliteResultSet& row) {
        const Id photo = row.int64(0), keyword = row.int64(1);
        keywordsOfPhoto[photo].push_back(keyword);
        const auto found = photoIndex.find(photo);
        const auto name = keywords.find(keyword);
        if (found != photoIndex.end() && name != keywords.end())
            photos[found->second].keywords << name->second;
        return !abandoned;
    });

    std::map<QString, Folder> folders;
    ok = ok && read.each(QStringLiteral("SELECT uuid, parentFolderUuid, implicitAlbumUuid FROM RKFolder WHERE folderType = 1"),
                         [&](platform::SqliteResultSet& row) {
                             folders[row.string(0)] = {row.string(1), row.string(2)};
                             return true;
                         });
    std::vector<Album> albums;
    ok = ok && read.each(QStringLiteral("SELECT modelId, uuid, name, albumType, folderUuid, queryData FROM RKAlbum WHERE isHidden = 0 "
                                        "AND isInTrash = 0 ORDER BY modelId"),
                         [&](platform::SqliteResultSet& row) {
                             Album album;
                             album.id = row.int64(0);
                             album.uuid = row.string(1);
                             album.name = row.string(2);
                             album.albumType = static_cast<int>(row.int64(3));
                             album.folderUuid = row.string(4);
                             album.queryData = row.value(5).toData();
                             albums.push_back(std::move(album));
                             return true;
                         });
    std::map<Id, std::vector<Id>> rows;
    ok = ok && read.each(QStringLiteral("SELECT albumId, versionId FROM RKAlbumVersion ORDER BY albumId, rowid"), [&](platform::SqliteResultSet& row) {
        if (photoIndex.count(row.int64(1)))
            rows[row.int64(0)].push_back(row.int64(1));
        return !abandoned;
    });

    // The projects: rolls, and events among the albums.
    struct Project
    {
        Id id = 0;
        QString uuid;
        std::optional<QString> name;
        double earliest = 0;  // RKFolder.minImageDate, else its first photo's instant
        Id keyPhoto = 0;
        std::vector<Id> photos;
    };
    std::map<Id, std::vector<Id>> photosOfProject;
    std::map<Id, double> firstDate;
    ok = ok && read.each(QStringLiteral("SELECT RKFolder.modelId, RKVersion.modelId, RKVersion.imageDate FROM RKVersion JOIN RKFolder ON "
                                        "RKFolder.uuid = RKVersion.projectUuid WHERE showInLibrary = 1 AND RKVersion.isInTrash = 0 "
                                        "ORDER BY RKVersion.modelId"),
                         [&](platform::SqliteResultSet& row) {
                             const Id project = row.int64(0);
                             photosOfProject[project].push_back(row.int64(1));
                             const double date = row.value(2).toDouble();
                             const auto [first, added] = firstDate.emplace(project, date);
                             if (!added && date < first->second)
                                 first->second = date;
                             return !abandoned;
                         });
    std::vector<Project> projects;
    ok = ok && read.each(QStringLiteral("SELECT modelId, uuid, name, minImageDate, (SELECT modelId FROM RKVersion WHERE uuid = "
                                        "RKFolder.posterVersionUuid) FROM RKFolder WHERE folderType = 2 AND isInTrash = 0 ORDER BY "
                                        "modelId"),
                         [&](platform::SqliteResultSet& row) {
                             Project project;
                             project.id = row.int64(0);
                             project.uuid = row.string(1);
                             if (!row.isNull(2))
                                 project.name = row.string(2);
                             const auto first = firstDate.find(project.id);
                             project.earliest = !row.isNull(3) && row.value(3).toDouble() != 0 ? row.value(3).toDouble()
                                 : first != firstDate.end()                                     ? first->second
                                                                                                : 0;
                             project.keyPhoto = row.int64(4);
                             project.photos = photosOfProject[project.id];
                             projects.push_back(std::move(project));
                             return !abandoned;
                         });
    std::map<QString, Id> albumIds;
    for (const Album& album : albums)
        albumIds[album.uuid] = album.id;
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    std::vector<Album> listed;
    for (Album& album : albums) {
        const auto folder = folders.find(album.folderUuid);
        const bool isFolder = folder != folders.end() && folder->second.implicitAlbumUuid == album.uuid;
        // The folder that holds the album: for a folder's own album, its parent folder.
        QString holder = album.folderUuid;
        if (isFolder)
            holder = folder->second.parentUuid;
        const auto holding = folders.find(holder);
        if (holding != folders.end() && holder != QLatin1String("LibraryFolder")) {
            const auto parent = albumIds.find(holding->second.implicitAlbumUuid);
            if (parent != albumIds.end())
                album.parent = parent->second;
        }
        if (album.uuid == QLatin1String("allPhotosAlbum")) {
            album.type = QStringLiteral("99");
            for (const SmartPhoto& photo : photos) {
                if (!inTrash.count(photo.id))
                    album.photos.push_back(photo.id);
            }
        } else if (album.uuid == QLatin1String("flaggedAlbum")) {
            album.type = QStringLiteral("Flagged");
            album.smartList = true;
            album.photos = SmartQuery::flagged().matchingPhotos(photos);
        } else if (album.uuid == QLatin1String("lastNMonthsAlbum")) {
            album.type = QStringLiteral("Special Month");
            album.smartList = true;
            album.photos = SmartQuery::lastMonths(now).matchingPhotos(photos);
        } else if (album.uuid == QLatin1String("lastImportAlbum")) {
            album.type = QStringLiteral("Regular");
            album.smartList = true;
            album.photos = rows[album.id];
        } else if (album.uuid == QLatin1String("trashAlbum") || album.folderUuid == QLatin1String("AllProjectsItem")
                   || album.folderUuid == QLatin1String("TrashFolder")) {
            continue;
        } else if (isFolder) {
            album.type = QStringLiteral("Folder");
        } else if (album.albumType == 2) {
            album.type = QStringLiteral("Smart");
            album.smartList = true;
            QString problem = QStringLiteral("no conditions");
            std::optional<SmartQuery> query;
            if (!album.queryData.isEmpty())
                query = SmartQuery::fromIPhoto9Query(album.queryData, &problem);
            if (query)
                album.photos = query->matchingPhotos(photos);
            else
                qCInfo(lcRedRockAlbumData) << "Smart album" << album.id << "lists no photos:" << problem;
        } else {
            album.type = album.albumType == 5 ? QStringLiteral("Book")
                : album.albumType == 6       ? QStringLiteral("Slideshow")
                                             : QStringLiteral("Regular");
            album.photos = rows[album.id];
        }
        listed.push_back(std::move(album));
    }
    // Parents before their children.
    std::vector<const Album*> ordered;
    {
        std::map<Id, std::vector<const Album*>> children;
        std::set<Id> known;
        for (const Album& album : listed)
            known.insert(album.id);
        for (const Album& album : listed)
            children[known.count(album.parent) ? album.parent : 0].push_back(&album);
        std::vector<const Album*> stack(children[0].rbegin(), children[0].rend());
        std::set<Id> visited;
        while (!stack.empty()) {
            const Album* album = stack.back();
            stack.pop_back();
            if (!visited.insert(album->id).second)
                continue;
            ordered.push_back(album);
            const auto& below = children[album->id];
            stack.insert(stack.end(), below.rbegin(), below.rend());
        }
    }
    if (!ok || abandoned) {
        endRead();
        return false;
    }

    AlbumDataStream out(root.filePath(QStringLiteral("AlbumData.xml")));
    if (!out.begin(error)) {
        endRead();
        return false;
    }
    out.beginDict();
    // iPhoto 9.5 and later still say "9.4" here.
    const QString applicationVersion = versionAtLeast(version.version, {9, 5}) ? QStringLiteral("9.4") : version.version;
    out.keyString(QStringLiteral("Application Version"), applicationVersion);
    out.keyString(QStringLiteral("Archive Path"), root.absolutePath());
    out.keyInteger(QStringLiteral("Major Version"), 2);
    out.keyInteger(QStringLiteral("Minor Version"), 0);

    out.key(QStringLiteral("List of Albums"));
    out.beginArray();
    for (const Album* album : ordered) {
        // Before 9.4 the lists the application computed live only in AlbumData2.xml.
        if (album->smartList && !listsSmartAlbums)
            continue;
        out.beginDict();
        out.keyInteger(QStringLiteral("AlbumId"), album->id);
        out.keyString(QStringLiteral("AlbumName"), album->name);
        out.keyString(QStringLiteral("Album Type"), album->type);
        out.keyString(QStringLiteral("GUID"), album->uuid);
        if (album->uuid == QLatin1String("allPhotosAlbum"))
            out.keyBoolean(QStringLiteral("Master"), true);
        if (album->parent != 0)
            out.keyInteger(QStringLiteral("Parent"), album->parent);
        out.keyString(QStringLiteral("Sort Order"), QStringLiteral("1"));
        out.keyList(album->photos);
        out.endDict();
    }
    // Each event among the albums as well, under its project's id, with the instant of its first photo.
    for (const Project& project : projects) {
        out.beginDict();
        out.keyInteger(QStringLiteral("AlbumId"), project.id);
        if (project.name)
            out.keyString(QStringLiteral("AlbumName"), *project.name);
        out.keyString(QStringLiteral("Album Type"), QStringLiteral("Event"));
        out.keyString(QStringLiteral("GUID"), project.uuid);
        out.keyString(QStringLiteral("KeyPhotoKey"), QString::number(project.keyPhoto));
        out.keyReal(QStringLiteral("ProjectEarliestDateAsTimerInterval"), project.earliest);
        out.keyList(project.photos);
        out.endDict();
    }
    out.endArray();

    // Named faces: none in a library the stand-in made.
    out.key(QStringLiteral("List of Faces"));
    out.beginDict();
    out.endDict();

    if (!listsSmartAlbums) {
        out.key(QStringLiteral("List of Keywords"));
        out.beginDict();
        for (const auto& [id, name] : keywords)
            out.keyString(QString::number(id), name);
        out.endDict();
    }

    // Rolls: the projects, dated by their first photo.
    out.key(QStringLiteral("List of Rolls"));
    out.beginArray();
    for (const Project& project : projects) {
        out.beginDict();
        out.keyInteger(QStringLiteral("RollID"), project.id);
        if (project.name)
            out.keyString(QStringLiteral("RollName"), *project.name);
        out.keyString(QStringLiteral("ProjectUuid"), project.uuid);
        const auto first = firstDate.find(project.id);
        out.keyReal(QStringLiteral("RollDateAsTimerInterval"),
                    albumDataLocalTime(first != firstDate.end() ? first->second : project.earliest));
        out.keyString(QStringLiteral("KeyPhotoKey"), QString::number(project.keyPhoto));
        out.keyList(project.photos);
        out.endDict();
    }
    out.endArray();

    // Every photo, with its files: an edited one shows its preview, its master as the original.
    const QString thumbnailTable = layout->ipImageProxyState ? QStringLiteral("IPImageProxyState") : QStringLiteral("RKImageProxyState");
    const QString masters = root.filePath(QStringLiteral("Masters"));
    const QString previews = root.filePath(QStringLiteral("Previews"));
    const QString thumbnails = root.filePath(QStringLiteral("Thumbnails"));
    const auto below = [](const QString& folder, const QString& relative) {
        return relative.isEmpty() || !platform::isSafeRelativePath(relative) ? QString() : folder + QLatin1Char('/') + relative;
    };
    out.key(QStringLiteral("Master Image List"));
    out.beginDict();
    ok = ok && read.each(QStringLiteral("SELECT RKVersion.modelId, RKVersion.uuid, RKFolder.modelId, exportImageChangeDate, "
                                        "exportMetadataChangeDate, exifLatitude, exifLongitude, editState, hasEnabledAdjustments, "
                                        "RKMaster.imagePath, RKMaster.fileIsReference, RKImageProxyState.fullSizePreviewPath, "
                                        "%1.thumbnailPath FROM RKVersion LEFT JOIN RKFolder ON RKFolder.uuid = RKVersion.projectUuid "
                                        "LEFT JOIN RKMaster ON RKMaster.uuid = RKVersion.masterUuid LEFT JOIN RKImageProxyState ON "
                                        "RKImageProxyState.versionId = RKVersion.modelId %2 WHERE showInLibrary = 1 AND RKVersion.isInTrash = 0 ORDER BY "
                                        "RKVersion.modelId")
                             .arg(thumbnailTable,
                                  layout->ipImageProxyState ? QStringLiteral("LEFT JOIN IPImageProxyState ON "
                                                                             "IPImageProxyState.versionId = RKVersion.modelId")
                                                            : QString()),
                         [&](platform::SqliteResultSet& row) {
                             const Id id = row.int64(0);
                             const SmartPhoto& photo = photos[photoIndex[id]];
                             out.key(QString::number(id));
                             out.beginDict();
                             out.keyString(QStringLiteral("Caption"), photo.name);
                             out.keyString(QStringLiteral("Comment"), photo.comment);
                             out.keyString(QStringLiteral("GUID"), row.string(1));
                             out.keyInteger(QStringLiteral("Roll"), row.int64(2));
                             out.keyInteger(QStringLiteral("Rating"), photo.rating);
                             const QString imagePath = row.string(9);
                             const bool movie = imagePath.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive);
                             out.keyString(QStringLiteral("MediaType"), movie ? QStringLiteral("Movie") : QStringLiteral("Image"));
                             out.keyReal(QStringLiteral("DateAsTimerInterval"), albumDataLocalTime(photo.date));
                             out.keyReal(QStringLiteral("DateAsTimerIntervalGMT"), photo.date);
                             out.keyReal(QStringLiteral("ModDateAsTimerInterval"), row.value(3).toDouble());
                             out.keyReal(QStringLiteral("MetaModDateAsTimerInterval"), row.value(4).toDouble());
                             QString master;
                             if (!imagePath.isEmpty())
                                 master = row.int64(10) != 0 ? QStringLiteral("/") + imagePath : below(masters, imagePath);
                             const bool edited = row.int64(7) != 0 || row.int64(8) != 0;
                             const QString preview = edited ? below(previews, row.string(11)) : QString();
                             if (!preview.isEmpty()) {
                                 out.keyString(QStringLiteral("ImagePath"), preview);
                                 if (!master.isEmpty())
                                     out.keyString(QStringLiteral("OriginalPath"), master);
                             } else if (!master.isEmpty()) {
                                 out.keyString(QStringLiteral("ImagePath"), master);
                             }
                             if (photo.flagged)
                                 out.keyBoolean(QStringLiteral("Flagged"), true);
                             const QString thumbnail = below(thumbnails, row.string(12));
                             if (!thumbnail.isEmpty())
                                 out.keyString(QStringLiteral("ThumbPath"), thumbnail);
                             if (!row.isNull(5) && !row.isNull(6)) {
                                 out.keyReal(QStringLiteral("latitude"), row.value(5).toDouble());
                                 out.keyReal(QStringLiteral("longitude"), row.value(6).toDouble());
                             }
                             const auto photoKeywords = keywordsOfPhoto.find(id);
                             if (!listsSmartAlbums && photoKeywords != keywordsOfPhoto.end()) {
                                 out.key(QStringLiteral("Keywords"));
                                 out.beginArray();
                                 for (Id keyword : photoKeywords->second)
                                     out.string(QString::number(keyword));
                                 out.endArray();
                             }
                             out.endDict();
                             return !abandoned;
                         });
    out.endDict();
    out.endDict();
    endRead();
    if (!ok || abandoned) {
        out.abandon();
        return false;
    }
    bool replaced = false;
    if (!out.finish(&replaced, error))
        return false;
    if (listsSmartAlbums)
        return true;

    // Before 9.4: the smart, flagged and last-months lists in iLifeShared/AlbumData2.xml.
    if (!root.mkpath(QStringLiteral("iLifeShared"))) {
        platform::setError(error, libraryError(LibraryErrorCode::NotWritable,
                                               QStringLiteral("iLifeShared cannot be made in %1").arg(libraryPath)));
        return false;
    }
    AlbumDataStream second(root.filePath(QStringLiteral("iLifeShared/AlbumData2.xml")));
    if (!second.begin(error))
        return false;
    second.beginDict();
    second.keyString(QStringLiteral("Application Version"), applicationVersion);
    second.key(QStringLiteral("List of Albums"));
    second.beginArray();
    for (const Album* album : ordered) {
        if (!album->smartList)
            continue;
        second.beginDict();
        second.keyInteger(QStringLiteral("AlbumId"), album->id);
        second.keyString(QStringLiteral("Album Type"), album->type);
        second.keyString(QStringLiteral("AlbumName"), album->name);
        second.keyString(QStringLiteral("Comments"), QString());
        second.keyString(QStringLiteral("KeyListString"), keyListString(album->photos));
        second.endDict();
    }
    second.endArray();
    second.endDict();
    if (abandoned) {
        second.abandon();
        return false;
    }
    return second.finish(&replaced, error);
}

} // namespace standin
