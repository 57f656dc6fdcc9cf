// Reading an iPhoto 8 library whole for the stand-in's scripting: rolls are
// the events, the flagged album's rows the flags, invisible photos the trash.

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/IPhoto8Library_p.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <map>
#include <optional>
#include <set>

namespace standin {

namespace iphoto8contents {

QString albumTypeFor(Id id, const QString& className)
{
    switch (id) {
    case IPhoto8Album::Library:
        return QStringLiteral("aral");
    case IPhoto8Album::Trash:
        return QStringLiteral("tral");
    case IPhoto8Album::Flagged:
        return QStringLiteral("flag");
    case IPhoto8Album::LastImport:
        return QStringLiteral("lstI");
    default:
        break;
    }
    if (className == QLatin1String("Album"))
        return QStringLiteral("albm");
    if (className == QLatin1String("FolderAlbum"))
        return QStringLiteral("fldr");
    if (className == QLatin1String("FilterAlbum"))
        return QStringLiteral("smrt");
    return QStringLiteral("othr");
}

} // namespace iphoto8contents

namespace iphoto8contents {

// Fills `contents` with what `what` names, reading inside the caller's read
// transaction; the rest of `contents` is kept as it was.
bool readParts(IPhoto8Library::Private& d, LibraryContents& contents, const ContentsChange& what, platform::ErrorPtr* error)
{
    platform::SqliteDatabase& database = *d.database;
    const QDir root(d.path);
    const bool allPhotos = what.everything;
    const bool somePhotos = !allPhotos && !what.photos.empty();
    const QString photoList = somePhotos ? contentsIdList(what.photos) : QString();
    // " WHERE|AND <column> IN (the photos)" when only some photos are read.
    const auto onlyThose = [&](const char* joint, const char* column) {
        return somePhotos ? QStringLiteral(" %1 %2 IN (%3)").arg(QLatin1String(joint), QLatin1String(column), photoList) : QString();
    };
    bool ok = true;

    if (allPhotos || somePhotos) {
        std::set<Id> flagged;
        ok = forEachRow(database,
                        QStringLiteral("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = %1").arg(IPhoto8Album::Flagged)
                            + onlyThose("AND", "sqPhotoInfo"),
                        error, [&](platform::SqliteResultSet& row) { flagged.insert(row.int64(0)); });
        std::map<Id, std::pair<QString, QString>> files;  // current, original
        ok = ok && forEachRow(database, QStringLiteral("SELECT SqFileImage.photoKey, SqFileImage.imageType, SqFileInfo.relativePath, "
                                                       "SqFileInfo.aliasPath FROM SqFileImage JOIN SqFileInfo ON SqFileInfo.primaryKey = "
                                                       "SqFileImage.sqFileInfo%1 ORDER BY SqFileImage.rowid")
                                            .arg(onlyThose("WHERE", "SqFileImage.photoKey")),
                              error, [&](platform::SqliteResultSet& row) {
                                  const QString path = row.isNull(3) ? root.filePath(row.string(2)) : row.string(2);
                                  auto& entry = files[row.int64(0)];
                                  const int type = static_cast<int>(row.int64(1));
                                  if (type == IPhoto8ImageType::Current && entry.first.isEmpty())
                                      entry.first = path;
                                  else if ((type == IPhoto8ImageType::Original || type == 8) && entry.second.isEmpty())
                                      entry.second = path;
                              });
        std::map<Id, std::vector<Id>> keywordsOfPhoto;
        ok = ok && forEachRow(database,
                              QStringLiteral("SELECT sqPhotoInfo, sqKeyword FROM KeywordsPhotosJoin%1 ORDER BY rowid").arg(onlyThose("WHERE", "sqPhotoInfo")),
                              error, [&](platform::SqliteResultSet& row) { keywordsOfPhoto[row.int64(0)].push_back(row.int64(1)); });
        std::vector<ContentsPhoto> read;
        ok = ok && forEachRow(database, QStringLiteral("SELECT primaryKey, caption, comments, photoDate, ranking, gpsLatitude, gpsLongitude, "
                                                       "isUserHidden, isVisible, event, archiveFilename FROM SqPhotoInfo%1 ORDER BY primaryKey")
                                            .arg(onlyThose("WHERE", "primaryKey")),
                              error, [&](platform::SqliteResultSet& row) {
                                  ContentsPhoto photo;
                                  photo.id = row.int64(0);
                                  photo.name = row.string(1);
                                  photo.comment = row.string(2);
                                  photo.date = dateFromIPhoto8Value(row.value(3).toDouble());
                                  photo.rating = static_cast<int>(row.int64(4));
                                  if (!row.isNull(5))
                                      photo.latitude = row.value(5).toDouble();
                                  if (!row.isNull(6))
                                      photo.longitude = row.value(6).toDouble();
                                  photo.hidden = row.int64(7) != 0;
                                  photo.inTrash = row.int64(8) == 0;
                                  photo.event = row.int64(9);
                                  photo.flagged = flagged.count(photo.id) != 0;
                                  const auto& [current, original] = files[photo.id];
                                  photo.originalPath = original;
                                  photo.imagePath = current.isEmpty() ? original : current;
                                  photo.originalFileName = row.string(10);
                                  if (photo.originalFileName.isEmpty())
                                      photo.originalFileName = QFileInfo(original).fileName();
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
        ok = readContentsKeywords(database, QStringLiteral("SqKeyword"), QStringLiteral("primaryKey"), QStringLiteral("title"),
                                  what, contents, error);

    // What follows from the photos: the rolls' photos and the trash.
    const bool photosChanged = allPhotos || somePhotos;
    const bool eventRows = what.everything || what.events;
    const bool albumRows = what.everything || what.albums;
    std::map<Id, std::vector<Id>> photosOfEvent;
    std::vector<Id> trash;
    if (photosChanged || eventRows || albumRows) {
        for (const ContentsPhoto& photo : contents.photos) {
            photosOfEvent[photo.event].push_back(photo.id);
            if (photo.inTrash)
                trash.push_back(photo.id);
        }
    }
    if (ok && eventRows) {
        contents.events.clear();
        ok = forEachRow(database, QStringLiteral("SELECT primaryKey, name, rollDate, keyPhotoKey, comment FROM SqEvent "
                                                 "ORDER BY displayOrder, primaryKey"),
                        error, [&](platform::SqliteResultSet& row) {
                            ContentsEvent event;
                            event.id = row.int64(0);
                            event.name = row.string(1);
                            event.date = dateFromIPhoto8Value(row.value(2).toDouble());
                            event.keyPhoto = row.int64(3);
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
    std::map<Id, std::vector<Id>> photosOfAlbum;
    const auto readRows = [&]() {
        if (!what.everything && rowsOf.empty())
            return true;
        return forEachRow(database,
                          QStringLiteral("SELECT sqAlbum, sqPhotoInfo FROM AlbumsPhotosJoin%1 ORDER BY sqAlbum, photosOrder, rowid")
                              .arg(what.everything ? QString() : QStringLiteral(" WHERE sqAlbum IN (%1)").arg(contentsIdList(rowsOf))),
                          error, [&](platform::SqliteResultSet& row) { photosOfAlbum[row.int64(0)].push_back(row.int64(1)); });
    };
    const auto photosFor = [&](Id album) {
        if (album == IPhoto8Album::Trash && (photosChanged || albumRows))
            return trash;
        if (album != IPhoto8Album::Trash && (what.everything || rowsOf.count(album)))
            return photosOfAlbum[album];
        return known[album];
    };
    if (!albumRows) {
        if (!readRows())
            return false;
        for (ContentsAlbum& album : contents.albums)
            album.photos = photosFor(album.id);
        return true;
    }

    std::vector<ContentsAlbum> albums;
    ok = forEachRow(database, QStringLiteral("SELECT primaryKey, className, name, parent, attributes FROM SqAlbum WHERE visible = 1 "
                                             "ORDER BY siblingOrder, primaryKey"),
                    error, [&](platform::SqliteResultSet& row) {
                        ContentsAlbum album;
                        album.id = row.int64(0);
                        album.type = albumTypeFor(album.id, row.string(1));
                        album.name = row.string(2);
                        album.parent = row.isNull(3) ? 0 : row.int64(3);
                        const QByteArray data = row.isNull(4) ? QByteArray() : row.value(4).toData();
                        const platform::Value attributes =
                            data.isEmpty() ? platform::Value() : platform::propertyListFromData(data, nullptr, nullptr);
                        if (attributes.isDictionary()) {
                            album.comment = platform::valueForKey(attributes, QStringLiteral("comment")).toString();
                            album.sortOrder = static_cast<int>(platform::valueForKey(attributes, QStringLiteral("sortOrder")).toInt64());
                        }
                        albums.push_back(std::move(album));
                    });
    if (!ok)
        return false;
    if (!what.everything) {
        for (const ContentsAlbum& album : albums) {
            if (!known.count(album.id))
                rowsOf.insert(album.id);
        }
    }
    if (!readRows())
        return false;
    for (ContentsAlbum& album : albums)
        album.photos = photosFor(album.id);
    // Parents before their children, siblings in their order.
    std::set<Id> listed;
    for (const ContentsAlbum& album : albums)
        listed.insert(album.id);
    std::map<Id, std::vector<const ContentsAlbum*>> children;
    for (const ContentsAlbum& album : albums)
        children[listed.count(album.parent) && album.parent != album.id ? album.parent : 0].push_back(&album);
    contents.albums.clear();
    std::set<Id> placed;
    std::vector<const ContentsAlbum*> stack(children[0].rbegin(), children[0].rend());
    while (!stack.empty()) {
        const ContentsAlbum* album = stack.back();
        stack.pop_back();
        if (!placed.insert(album->id).second)
            continue;
        contents.albums.push_back(*album);
        if (!listed.count(contents.albums.back().parent))
            contents.albums.back().parent = 0;
        const auto& below = children[album->id];
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
    return true;
}

// Reads what `what` names (everything when another connection changed the
// library since the last read) in one read transaction.
bool readInto(IPhoto8Library::Private& d, LibraryContents& contents, ContentsChange what, platform::ErrorPtr* error)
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
    for (const char* schema : {"main", "Aux"}) {
        const auto version = d.scalar(QStringLiteral("PRAGMA %1.data_version").arg(QLatin1String(schema)), {}, error);
        if (!version)
            return false;
        versions.push_back(version->toInt64());
    }
    if (versions != last)
        what.everything = true;
    if (what.everything)
        contents = LibraryContents();
    if (!what.isEmpty() && !readParts(d, contents, what, error))
        return false;
    d.readVersions = std::move(versions);
    return true;
}

} // namespace iphoto8contents

std::optional<LibraryContents> IPhoto8Library::readContents(platform::ErrorPtr* error)
{
    LibraryContents contents;
    ContentsChange everything;
    everything.everything = true;
    if (!iphoto8contents::readInto(*d, contents, everything, error))
        return std::nullopt;
    d->touched = ContentsChange();
    return contents;
}

bool IPhoto8Library::refreshContents(LibraryContents& contents, platform::ErrorPtr* error)
{
    if (!iphoto8contents::readInto(*d, contents, d->touched, error))
        return false;
    d->touched = ContentsChange();
    return true;
}

} // namespace standin
