// Reading an iPhoto 8 library whole for the stand-in's scripting: rolls are
// the events, the flagged album's rows the flags, invisible photos the trash.

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/IPhoto8Library_p.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <map>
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

std::optional<LibraryContents> IPhoto8Library::readContents(platform::ErrorPtr* error)
{
    namespace c = iphoto8contents;
    platform::SqliteDatabase& database = *d->database;
    if (!database.executeUpdate(QStringLiteral("BEGIN"), {}, error))
        return std::nullopt;
    struct EndRead {
        platform::SqliteDatabase& database;
        ~EndRead() { database.executeUpdate(QStringLiteral("ROLLBACK"), {}, nullptr); }
    } endRead{database};

    LibraryContents contents;
    const QDir root(d->path);
    std::set<Id> flagged;
    bool ok = forEachRow(database, QStringLiteral("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = %1").arg(IPhoto8Album::Flagged),
                         error, [&](platform::SqliteResultSet& row) { flagged.insert(row.int64(0)); });
    std::map<Id, std::pair<QString, QString>> files;  // current, original
    ok = ok && forEachRow(database, QStringLiteral("SELECT SqFileImage.photoKey, SqFileImage.imageType, SqFileInfo.relativePath, "
                                                   "SqFileInfo.aliasPath FROM SqFileImage JOIN SqFileInfo ON SqFileInfo.primaryKey = "
                                                   "SqFileImage.sqFileInfo ORDER BY SqFileImage.rowid"),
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
    ok = ok && forEachRow(database, QStringLiteral("SELECT sqPhotoInfo, sqKeyword FROM KeywordsPhotosJoin ORDER BY rowid"), error,
                          [&](platform::SqliteResultSet& row) { keywordsOfPhoto[row.int64(0)].push_back(row.int64(1)); });
    std::map<Id, std::vector<Id>> photosOfEvent;
    std::vector<Id> trash;
    ok = ok && forEachRow(database, QStringLiteral("SELECT primaryKey, caption, comments, photoDate, ranking, gpsLatitude, gpsLongitude, "
                                                   "isUserHidden, isVisible, event, archiveFilename FROM SqPhotoInfo ORDER BY primaryKey"),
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
                              photosOfEvent[photo.event].push_back(photo.id);
                              if (photo.inTrash)
                                  trash.push_back(photo.id);
                              contents.photos.push_back(std::move(photo));
                          });
    ok = ok && forEachRow(database, QStringLiteral("SELECT primaryKey, title FROM SqKeyword ORDER BY primaryKey"), error,
                          [&](platform::SqliteResultSet& row) { contents.keywords.push_back({row.int64(0), row.string(1)}); });
    ok = ok && forEachRow(database, QStringLiteral("SELECT primaryKey, name, rollDate, keyPhotoKey, comment FROM SqEvent "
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
    std::map<Id, std::vector<Id>> photosOfAlbum;
    ok = ok && forEachRow(database, QStringLiteral("SELECT sqAlbum, sqPhotoInfo FROM AlbumsPhotosJoin ORDER BY sqAlbum, photosOrder, rowid"),
                          error, [&](platform::SqliteResultSet& row) { photosOfAlbum[row.int64(0)].push_back(row.int64(1)); });
    std::vector<ContentsAlbum> albums;
    ok = ok && forEachRow(database, QStringLiteral("SELECT primaryKey, className, name, parent, attributes FROM SqAlbum WHERE visible = 1 "
                                                   "ORDER BY siblingOrder, primaryKey"),
                          error, [&](platform::SqliteResultSet& row) {
                              ContentsAlbum album;
                              album.id = row.int64(0);
                              album.type = c::albumTypeFor(album.id, row.string(1));
                              album.name = row.string(2);
                              album.parent = row.isNull(3) ? 0 : row.int64(3);
                              const QByteArray data = row.isNull(4) ? QByteArray() : row.value(4).toData();
                              const platform::Value attributes =
                                  data.isEmpty() ? platform::Value() : platform::propertyListFromData(data, nullptr, nullptr);
                              if (attributes.isDictionary()) {
                                  album.comment = platform::valueForKey(attributes, QStringLiteral("comment")).toString();
                                  album.sortOrder = static_cast<int>(platform::valueForKey(attributes, QStringLiteral("sortOrder")).toInt64());
                              }
                              album.photos = album.id == IPhoto8Album::Trash ? trash : photosOfAlbum[album.id];
                              albums.push_back(std::move(album));
                          });
    if (!ok)
        return std::nullopt;
    // Parents before their children, siblings in their order.
    std::set<Id> known;
    for (const ContentsAlbum& album : albums)
        known.insert(album.id);
    std::map<Id, std::vector<const ContentsAlbum*>> children;
    for (const ContentsAlbum& album : albums)
        children[known.count(album.parent) && album.parent != album.id ? album.parent : 0].push_back(&album);
    std::set<Id> placed;
    std::vector<const ContentsAlbum*> stack(children[0].rbegin(), children[0].rend());
    while (!stack.empty()) {
        const ContentsAlbum* album = stack.back();
        stack.pop_back();
        if (!placed.insert(album->id).second)
            continue;
        contents.albums.push_back(*album);
        if (!known.count(contents.albums.back().parent))
            contents.albums.back().parent = 0;
        const auto& below = children[album->id];
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
    return contents;
}

} // namespace standin
