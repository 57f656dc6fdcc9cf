// Reading an iPhoto 9 or Aperture library whole for the stand-in's
// scripting: projects are the events, versions the photos, the implicit
// albums of folders the folders.

#include "StandIns/Library/RedRockLibrary.h"
#include "StandIns/Library/RedRockLibrary_p.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/SqliteTransaction.h"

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

// Fills `contents` with what `what` names, reading inside the caller's read
// transaction; the rest of `contents` is kept as it was.
bool redRockReadParts(RedRockLibrary::Private& d, LibraryContents& contents, const ContentsChange& what, platform::ErrorPtr* error)
{
    platform::SqliteDatabase& database = *d.database;
    const QDir root(d.path);
    const QString masters = root.filePath(QStringLiteral("Masters"));
    const QString previews = root.filePath(QStringLiteral("Previews"));
    const auto below = [](const QString& folder, const QString& relative) {
        return relative.isEmpty() || !platform::isSafeRelativePath(relative) ? QString() : folder + QLatin1Char('/') + relative;
    };
    const bool allPhotos = what.everything;
    const bool somePhotos = !allPhotos && !what.photos.empty();
    const QString photoList = somePhotos ? contentsIdList(what.photos) : QString();
    bool ok = true;

    if (allPhotos || somePhotos) {
        std::map<Id, std::vector<Id>> keywordsOfPhoto;
        ok = forEachRow(database,
                        QStringLiteral("SELECT versionId, keywordId FROM RKKeywordForVersion%1 ORDER BY rowid")
                            .arg(somePhotos ? QStringLiteral(" WHERE versionId IN (%1)").arg(photoList) : QString()),
                        error, [&](platform::SqliteResultSet& row) { keywordsOfPhoto[row.int64(0)].push_back(row.int64(1)); });
        std::vector<ContentsPhoto> read;
        ok = ok && forEachRow(
                       database,
                       QStringLiteral("SELECT RKVersion.modelId, RKVersion.name, RKVersion.fileName, RKVersion.mainRating, RKVersion.imageDate, RKVersion.isHidden, "
                                      "RKVersion.isFlagged, RKVersion.isInTrash, RKVersion.exifLatitude, RKVersion.exifLongitude, RKFolder.modelId, RKMaster.imagePath, "
                                      "RKMaster.fileIsReference, RKVersion.editState, RKImageProxyState.fullSizePreviewPath, "
                                      "(SELECT stringProperty FROM RKIptcProperty JOIN RKUniqueString ON RKUniqueString.modelId = "
                                      "RKIptcProperty.stringId WHERE RKIptcProperty.versionId = RKVersion.modelId AND propertyKey = "
                                      "'Caption/Abstract'), RKMaster.originalFileName FROM RKVersion LEFT JOIN RKFolder ON RKFolder.uuid = "
                                      "RKVersion.projectUuid LEFT JOIN RKMaster ON RKMaster.uuid = RKVersion.masterUuid LEFT JOIN "
                                      "RKImageProxyState ON RKImageProxyState.versionId = RKVersion.modelId WHERE showInLibrary = 1%1 "
                                      "ORDER BY RKVersion.modelId")
                           .arg(somePhotos ? QStringLiteral(" AND RKVersion.modelId IN (%1)").arg(photoList) : QString()),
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
                           read.push_back(std::move(photo));
                       });
        if (!ok)
            return false;
        if (allPhotos)
            contents.photos = std::move(read);
        else
            mergeContentsPhotos(contents.photos, std::move(read), what.photos);
    }
    if (ok)
        ok = readContentsKeywords(database, QStringLiteral("RKKeyword"), QStringLiteral("modelId"), QStringLiteral("name"),
                                  what, contents, error);

    // What follows from the photos: the events' photos and the built-in albums'.
    const bool photosChanged = allPhotos || somePhotos;
    const bool eventRows = what.everything || what.events;
    const bool albumRows = what.everything || what.albums;
    std::map<Id, std::vector<Id>> photosOfEvent;
    std::vector<Id> all, flagged, trash;
    if (photosChanged || eventRows || albumRows) {
        for (const ContentsPhoto& photo : contents.photos) {
            photosOfEvent[photo.event].push_back(photo.id);
            (photo.inTrash ? trash : all).push_back(photo.id);
            if (photo.flagged && !photo.inTrash)
                flagged.push_back(photo.id);
        }
    }

    if (ok && eventRows) {
        contents.events.clear();
        ok = forEachRow(database,
                        QStringLiteral("SELECT modelId, name, minImageDate, (SELECT modelId FROM RKVersion WHERE uuid = "
                                       "RKFolder.posterVersionUuid), (SELECT note FROM RKNote WHERE attachedToUuid = "
                                       "RKFolder.uuid AND propertyKey = 'comment' ORDER BY modelId LIMIT 1) FROM RKFolder "
                                       "WHERE folderType = 2 AND isInTrash = 0 ORDER BY modelId"),
                        error, [&](platform::SqliteResultSet& row) {
                            ContentsEvent event;
                            event.id = row.int64(0);
                            event.name = row.string(1);
                            event.date = platform::Date(row.value(2).toDouble());
                            event.keyPhoto = row.isNull(3) ? 0 : row.int64(3);
                            event.comment = row.string(4);
                            event.photos = photosOfEvent[event.id];
                            contents.events.push_back(std::move(event));
                        });
    } else if (photosChanged) {
        for (ContentsEvent& event : contents.events)
            event.photos = photosOfEvent[event.id];
    }
    if (!ok)
        return false;

    // The albums whose rows of photos are read: all, those named, and those not known before.
    std::map<Id, std::vector<Id>> known;
    if (!what.everything) {
        for (ContentsAlbum& album : contents.albums)
            known[album.id] = std::move(album.photos);
    }
    std::set<Id> rowsOf = what.albumPhotos;
    const auto readRows = [&](std::map<Id, std::vector<Id>>& rows, const std::set<Id>& albums) {
        if (!what.everything && albums.empty())
            return true;
        return forEachRow(database,
                          QStringLiteral("SELECT albumId, versionId FROM RKAlbumVersion%1 ORDER BY albumId, rowid")
                              .arg(what.everything ? QString() : QStringLiteral(" WHERE albumId IN (%1)").arg(contentsIdList(albums))),
                          error, [&](platform::SqliteResultSet& row) { rows[row.int64(0)].push_back(row.int64(1)); });
    };
    const auto photosFor = [&](const std::map<Id, std::vector<Id>>& rows, Id album) {
        if (what.everything || rowsOf.count(album)) {
            const auto found = rows.find(album);
            return found == rows.end() ? std::vector<Id>() : found->second;
        }
        return known[album];
    };

    if (!albumRows) {
        std::map<Id, std::vector<Id>> rows;
        if (!readRows(rows, rowsOf))
            return false;
        for (ContentsAlbum& album : contents.albums) {
            if (album.type == QLatin1String("aral"))
                album.photos = photosChanged ? all : std::move(known[album.id]);
            else if (album.type == QLatin1String("tral"))
                album.photos = photosChanged ? trash : std::move(known[album.id]);
            else if (album.type == QLatin1String("flag"))
                album.photos = photosChanged ? flagged : std::move(known[album.id]);
            else if (album.type == QLatin1String("fldr"))
                album.photos.clear();
            else
                album.photos = photosFor(rows, album.id);
        }
        return true;
    }

    struct FolderRow {
        QString parent;
        QString implicitAlbum;
    };
    std::map<QString, FolderRow> folders;
    ok = forEachRow(database, QStringLiteral("SELECT uuid, parentFolderUuid, implicitAlbumUuid FROM RKFolder WHERE folderType = 1"),
                    error, [&](platform::SqliteResultSet& row) { folders[row.string(0)] = {row.string(1), row.string(2)}; });
    // Where albums and folders stand in the folders holding them (the rows
    // ordering photos inside albums are left out).
    std::map<QString, std::int64_t> places;
    ok = ok && forEachRow(database, QStringLiteral("SELECT objectUuid, orderNumber FROM RKCustomSortOrder WHERE purpose = 'default' "
                                                   "AND containerUuid IN (SELECT uuid FROM RKFolder) ORDER BY orderNumber, rowid"),
                          error, [&](platform::SqliteResultSet& row) { places.emplace(row.string(0), row.int64(1)); });
    struct AlbumRead {
        ContentsAlbum album;
        QString uuid;
        QString folderUuid;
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
        return false;
    if (!what.everything) {
        for (const AlbumRead& read : albums) {
            if (!known.count(read.album.id))
                rowsOf.insert(read.album.id);
        }
    }
    std::map<Id, std::vector<Id>> rows;
    if (!readRows(rows, rowsOf))
        return false;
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
            album.photos = photosFor(rows, album.id);
        } else if (read.uuid == QLatin1String("lastNMonthsAlbum")) {
            // Shown as iPhoto 8's list of the same name is: an album the application fills itself.
            album.type = QStringLiteral("albm");
            album.photos = photosFor(rows, album.id);
        } else if (isFolder) {
            album.type = QStringLiteral("fldr");
        } else {
            album.photos = photosFor(rows, album.id);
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
    contents.albums.clear();
    std::set<Id> placed;
    std::vector<const ContentsAlbum*> stack(children[0].rbegin(), children[0].rend());
    while (!stack.empty()) {
        const ContentsAlbum* album = stack.back();
        stack.pop_back();
        if (!placed.insert(album->id).second)
            continue;
        contents.albums.push_back(*album);
        const auto& under = children[album->id];
        stack.insert(stack.end(), under.rbegin(), under.rend());
    }
    // Albums under a parent that is not listed come last rather than never.
    for (const ContentsAlbum& album : readAlbums) {
        if (!placed.count(album.id))
            contents.albums.push_back(album);
    }
    return true;
}

// Reads what `what` names (everything when another connection changed the
// library since the last read) in one read transaction.
bool redRockRead(RedRockLibrary::Private& d, LibraryContents& contents, ContentsChange what, platform::ErrorPtr* error)
{
    platform::SqliteDatabase& database = *d.database;
    // Cleared until the read succeeds: after a failure the next read is whole.
    const std::vector<std::int64_t> last = std::move(d.readVersions);
    d.readVersions.clear();
    // Inside a batch of changes the read is part of its transaction; a read
    // of its own is ended, rolled back, when it goes out of scope.
    std::optional<platform::SqliteTransaction> ownRead;
    if (!database.isInTransaction()) {
        ownRead.emplace(database, platform::SqliteTransactionMode::Deferred, error);
        if (!ownRead->isActive())
            return false;
    }
    std::vector<std::int64_t> versions;
    for (const QString& schema : d.schemas) {
        const auto version = d.scalar(QStringLiteral("PRAGMA %1.data_version").arg(schema), {}, error);
        if (!version)
            return false;
        versions.push_back(version->toInt64());
    }
    if (versions != last)
        what.everything = true;
    if (what.everything)
        contents = LibraryContents();
    if (!what.isEmpty() && !redRockReadParts(d, contents, what, error))
        return false;
    d.readVersions = std::move(versions);
    return true;
}

} // namespace

std::optional<LibraryContents> RedRockLibrary::readContents(platform::ErrorPtr* error)
{
    LibraryContents contents;
    ContentsChange everything;
    everything.everything = true;
    if (!redRockRead(*d, contents, everything, error))
        return std::nullopt;
    d->touched = ContentsChange();
    return contents;
}

bool RedRockLibrary::refreshContents(LibraryContents& contents, platform::ErrorPtr* error)
{
    if (!redRockRead(*d, contents, d->touched, error))
        return false;
    d->touched = ContentsChange();
    return true;
}

} // namespace standin
