// Reading an iPhoto 9 or Aperture library whole for the stand-in's
// scripting: projects are the events, versions the photos, the implicit
// albums of folders the folders.

#include "StandIns/Library/RedRockLibrary.h"
#include "StandIns/Library/RedRockLibrary_p.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/SafePath.h"

#include <QtCore/QDir>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace standin {

namespace {

// The comment an album's view data keeps at "IPAlbum"/"attributes"/"AAnnotation".
QString redRockAlbumAnnotation(const QByteArray& viewData)
{
    if (viewData.isEmpty())
        return QString();
    platform::KeyedUnarchiver unarchiver(viewData);
    unarchiver.setClassName(QStringLiteral("HgLockedDictionary"), QStringLiteral("NSMutableDictionary"));
    unarchiver.setClassName(QStringLiteral("HgLockedArray"), QStringLiteral("NSMutableArray"));
    unarchiver.setClassName(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
    unarchiver.setAllowedClasses({});
    platform::ErrorPtr error;
    const platform::Value root = unarchiver.decodeRootObject(&error);
    return root.value(QStringLiteral("IPAlbum")).value(QStringLiteral("attributes")).value(QStringLiteral("AAnnotation")).toString();
}

// The sort order the album's sort key path stands for (see setAlbumSortOrder).
int redRockAlbumSortOrder(const QString& keyPath)
{
    if (keyPath == QLatin1String("exifProperties.ImageDate"))
        return 1;
    if (keyPath == QLatin1String("basicProperties.VersionName"))
        return 2;
    if (keyPath == QLatin1String("basicProperties.MainRating"))
        return 3;
    return 0;
}

} // namespace

std::optional<LibraryContents> RedRockLibrary::readContents(platform::ErrorPtr* error)
{
    platform::SqliteDatabase& database = *d->database;
    if (!database.executeUpdate(QStringLiteral("BEGIN"), {}, error))
        return std::nullopt;
    struct EndRead {
        platform::SqliteDatabase& database;
        ~EndRead() { database.executeUpdate(QStringLiteral("ROLLBACK"), {}, nullptr); }
    } endRead{database};

    const QDir root(d->path);
    const QString masters = root.filePath(QStringLiteral("Masters"));
    const QString previews = root.filePath(QStringLiteral("Previews"));
    const auto below = [](const QString& folder, const QString& relative) {
        return relative.isEmpty() || !platform::isSafeRelativePath(relative) ? QString() : folder + QLatin1Char('/') + relative;
    };
    LibraryContents contents;
    std::map<Id, std::vector<Id>> keywordsOfPhoto;
    bool ok = forEachRow(database, QStringLiteral("SELECT versionId, keywordId FROM RKKeywordForVersion ORDER BY rowid"), error,
                                [&](platform::SqliteResultSet& row) { keywordsOfPhoto[row.int64(0)].push_back(row.int64(1)); });
    std::map<Id, std::vector<Id>> photosOfEvent;
    std::vector<Id> all, flagged, trash;
    ok = ok && forEachRow(
                   database,
                   QStringLiteral("SELECT RKVersion.modelId, RKVersion.name, RKVersion.fileName, RKVersion.mainRating, RKVersion.imageDate, RKVersion.isHidden, "
                                  "RKVersion.isFlagged, RKVersion.isInTrash, RKVersion.exifLatitude, RKVersion.exifLongitude, RKFolder.modelId, RKMaster.imagePath, "
                                  "RKMaster.fileIsReference, RKVersion.editState, RKImageProxyState.fullSizePreviewPath, "
                                  "(SELECT stringProperty FROM RKIptcProperty JOIN RKUniqueString ON RKUniqueString.modelId = "
                                  "RKIptcProperty.stringId WHERE RKIptcProperty.versionId = RKVersion.modelId AND propertyKey = "
                                  "'Caption/Abstract'), RKMaster.originalFileName FROM RKVersion LEFT JOIN RKFolder ON RKFolder.uuid = "
                                  "RKVersion.projectUuid LEFT JOIN RKMaster ON RKMaster.uuid = RKVersion.masterUuid LEFT JOIN "
                                  "RKImageProxyState ON RKImageProxyState.versionId = RKVersion.modelId WHERE showInLibrary = 1 "
                                  "ORDER BY RKVersion.modelId"),
                   error, [&](platform::SqliteResultSet& row) {
                       ContentsPhoto photo;
                       photo.id = row.int64(0);
                       photo.name = row.string(1);
                       photo.rating = static_cast<int>(row.int64(3));
                       photo.date = platform::Date(row.value(4).toDouble());
                       photo.hidden = row.int64(5) != 0;
                       photo.flagged = row.int64(6) != 0;
                       photo.inTrash = row.int64(7) != 0;
                       if (!row.isNull(8))
                           photo.latitude = row.value(8).toDouble();
                       if (!row.isNull(9))
                           photo.longitude = row.value(9).toDouble();
                       photo.event = row.int64(10);
                       const QString imagePath = row.string(11);
                       if (!imagePath.isEmpty())
                           photo.originalPath = row.int64(12) != 0 ? QStringLiteral("/") + imagePath : below(masters, imagePath);
                       const QString preview = row.int64(13) != 0 ? below(previews, row.string(14)) : QString();
                       photo.imagePath = preview.isEmpty() ? photo.originalPath : preview;
                       photo.comment = row.string(15);
                       photo.originalFileName = row.isNull(16) ? row.string(2) : row.string(16);
                       photo.keywords = keywordsOfPhoto[photo.id];
                       photosOfEvent[photo.event].push_back(photo.id);
                       (photo.inTrash ? trash : all).push_back(photo.id);
                       if (photo.flagged && !photo.inTrash)
                           flagged.push_back(photo.id);
                       contents.photos.push_back(std::move(photo));
                   });
    ok = ok && forEachRow(database, QStringLiteral("SELECT modelId, name FROM RKKeyword ORDER BY modelId"), error,
                                 [&](platform::SqliteResultSet& row) { contents.keywords.push_back({row.int64(0), row.string(1)}); });
    ok = ok && forEachRow(database,
                                 QStringLiteral("SELECT modelId, name, minImageDate, (SELECT modelId FROM RKVersion WHERE uuid = "
                                                "RKFolder.posterVersionUuid) FROM RKFolder WHERE folderType = 2 AND isInTrash = 0 "
                                                "ORDER BY modelId"),
                                 error, [&](platform::SqliteResultSet& row) {
                                     ContentsEvent event;
                                     event.id = row.int64(0);
                                     event.name = row.string(1);
                                     event.date = platform::Date(row.value(2).toDouble());
                                     event.keyPhoto = row.isNull(3) ? 0 : row.int64(3);
                                     event.comment = d->eventComments[event.id];
                                     event.photos = photosOfEvent[event.id];
                                     contents.events.push_back(std::move(event));
                                 });
    struct FolderRow {
        QString parent;
        QString implicitAlbum;
    };
    std::map<QString, FolderRow> folders;
    ok = ok && forEachRow(database, QStringLiteral("SELECT uuid, parentFolderUuid, implicitAlbumUuid FROM RKFolder WHERE folderType = 1"),
                                 error, [&](platform::SqliteResultSet& row) { folders[row.string(0)] = {row.string(1), row.string(2)}; });
    std::map<Id, std::vector<Id>> rows;
    ok = ok && forEachRow(database, QStringLiteral("SELECT albumId, versionId FROM RKAlbumVersion ORDER BY albumId, rowid"), error,
                                 [&](platform::SqliteResultSet& row) { rows[row.int64(0)].push_back(row.int64(1)); });
    // Where albums and folders stand in the folders holding them.
    std::map<QString, std::int64_t> places;
    ok = ok && forEachRow(database, QStringLiteral("SELECT objectUuid, orderNumber FROM RKCustomSortOrder WHERE purpose = 'default' "
                                                   "ORDER BY orderNumber, rowid"),
                          error, [&](platform::SqliteResultSet& row) { places.emplace(row.string(0), row.int64(1)); });
    struct AlbumRead {
        ContentsAlbum album;
        QString uuid;
        QString folderUuid;
        std::optional<std::int64_t> place{};
    };
    std::vector<AlbumRead> albums;
    ok = ok && forEachRow(database, QStringLiteral("SELECT modelId, uuid, name, albumType, folderUuid, viewData, sortKeyPath FROM RKAlbum "
                                                          "WHERE isHidden = 0 AND isInTrash = 0 ORDER BY modelId"),
                                 error, [&](platform::SqliteResultSet& row) {
                                     AlbumRead read;
                                     read.album.id = row.int64(0);
                                     read.uuid = row.string(1);
                                     read.album.name = row.string(2);
                                     read.album.type = row.int64(3) == 2 ? QStringLiteral("smrt") : QStringLiteral("albm");
                                     read.folderUuid = row.string(4);
                                     read.album.comment = redRockAlbumAnnotation(row.isNull(5) ? QByteArray() : row.value(5).toData());
                                     read.album.sortOrder = redRockAlbumSortOrder(row.string(6));
                                     albums.push_back(std::move(read));
                                 });
    if (!ok)
        return std::nullopt;
    std::map<QString, Id> albumIds;
    for (const AlbumRead& read : albums)
        albumIds[read.uuid] = read.album.id;
    std::vector<ContentsAlbum> readAlbums;
    std::map<Id, std::optional<std::int64_t>> placeOf;
    for (AlbumRead& read : albums) {
        ContentsAlbum& album = read.album;
        if (read.folderUuid == AllProjectsItemUuid)
            continue;
        const auto folder = folders.find(read.folderUuid);
        const bool isFolder = folder != folders.end() && folder->second.implicitAlbum == read.uuid;
        if (const auto place = places.find(isFolder ? folder->first : read.uuid); place != places.end())
            placeOf[album.id] = place->second;
        const QString holder = isFolder ? folder->second.parent : read.folderUuid;
        const auto holding = folders.find(holder);
        if (holding != folders.end() && holder != LibraryFolderUuid) {
            const auto parent = albumIds.find(holding->second.implicitAlbum);
            if (parent != albumIds.end())
                album.parent = parent->second;
        }
        if (read.uuid == QLatin1String("allPhotosAlbum")) {
            album.type = QStringLiteral("aral");
            album.photos = all;
        } else if (read.uuid == QLatin1String("trashAlbum")) {
            album.type = QStringLiteral("tral");
            album.photos = trash;
        } else if (read.uuid == QLatin1String("flaggedAlbum")) {
            album.type = QStringLiteral("flag");
            album.photos = flagged;
        } else if (read.uuid == QLatin1String("lastImportAlbum")) {
            album.type = QStringLiteral("lstI");
            album.photos = rows[album.id];
        } else if (isFolder) {
            album.type = QStringLiteral("fldr");
        } else {
            album.photos = rows[album.id];
        }
        readAlbums.push_back(std::move(album));
    }
    // Parents before their children; siblings without a place first, as
    // made, then the placed ones in their order.
    std::map<Id, std::vector<const ContentsAlbum*>> children;
    for (const ContentsAlbum& album : readAlbums)
        children[album.parent].push_back(&album);
    for (auto& [parent, siblings] : children) {
        std::stable_sort(siblings.begin(), siblings.end(), [&](const ContentsAlbum* one, const ContentsAlbum* other) {
            const auto& first = placeOf[one->id];
            const auto& second = placeOf[other->id];
            if (first.has_value() != second.has_value())
                return !first.has_value();
            return first.has_value() && *first < *second;
        });
    }
    std::set<Id> placed;
    std::vector<const ContentsAlbum*> stack(children[0].rbegin(), children[0].rend());
    while (!stack.empty()) {
        const ContentsAlbum* album = stack.back();
        stack.pop_back();
        if (!placed.insert(album->id).second)
            continue;
        contents.albums.push_back(*album);
        const auto& below = children[album->id];
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
    // Albums under a parent that is not listed come last rather than never.
    for (const ContentsAlbum& album : readAlbums) {
        if (!placed.count(album.id))
            contents.albums.push_back(album);
    }
    return contents;
}

} // namespace standin
