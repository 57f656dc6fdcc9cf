#include "StandIns/Library/IPhoto8AlbumData.h"

#include "StandIns/Library/AlbumDataStream.h"
#include "StandIns/Library/IPhoto8Schema.h"
#include "StandIns/Library/SmartAlbumEvaluator.h"
#include "StandIns/Library/StandInLibraryLogging.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <map>
#include <set>

namespace standin {

namespace iphoto8albumdata {

using platform::Value;

struct AlbumInfo
{
    Id id = 0;
    QString className;
    QString name;
    QString uid;
    Id parent = 0;
    int siblingOrder = 0;
    platform::ValueDictionary attributes;
    std::vector<Id> photos;
};

struct Reader
{
    platform::SqliteDatabase& database;
    platform::ErrorPtr* error;
    bool failed = false;

    // Runs the query and hands each row to `row`; false on failure.
    template <typename Row>
    bool each(const QString& sql, const platform::ValueArray& arguments, Row&& row)
    {
        bool stopped = false;
        const bool done = forEachRow(database, sql, arguments, error, [&](platform::SqliteResultSet& result) {
            return !(stopped = !row(result));
        });
        failed = failed || (!done && !stopped);
        return done;
    }
};

QString albumType(const AlbumInfo& album)
{
    switch (album.id) {
    case IPhoto8Album::LastImport:
        return QStringLiteral("Special Roll");
    case IPhoto8Album::LastMonths:
        return QStringLiteral("Special Month");
    case IPhoto8Album::Flagged:
        return QStringLiteral("Flagged");
    default:
        break;
    }
    if (album.className == QLatin1String("FolderAlbum"))
        return QStringLiteral("Folder");
    if (album.className == QLatin1String("FilterAlbum"))
        return QStringLiteral("Smart");
    if (album.className == QLatin1String("BookAlbum"))
        return QStringLiteral("Book");
    if (album.className == QLatin1String("SlideshowAlbum"))
        return QStringLiteral("Slideshow");
    if (album.className == QLatin1String("PublishedAlbum"))
        return QStringLiteral("Published");
    if (album.className == QLatin1String("SubscribedAlbum"))
        return QStringLiteral("Subscribed");
    return QStringLiteral("Regular");
}

QString typeText(std::int64_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char((code >> shift) & 0xFF));
    return text;
}

} // namespace iphoto8albumdata

bool writeIPhoto8AlbumData(const QString& libraryPath, const LibraryVersion& version,
                           const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr* error)
{
    using namespace iphoto8albumdata;
    const QDir root(libraryPath);
    platform::SqliteDatabase database(root.filePath(QStringLiteral("iPhotoMain.db")));
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, error))
        return false;
    database.setBusyTimeout(5000);
    const bool faces = QFileInfo(root.filePath(QStringLiteral("face.db"))).isFile();
    if (faces && !database.executeUpdate(QStringLiteral("ATTACH DATABASE ? AS Faces"),
                                         {Value(root.filePath(QStringLiteral("face.db")))},
                                         nullptr)) {
        // Faces are left out rather than the whole file.
    }
    const bool facesAttached = faces && database.executeQuery(QStringLiteral("SELECT 1 FROM Faces.face_name LIMIT 1"), {}, nullptr) != nullptr;
    // One state of the library for the whole file.
    platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Deferred, error);
    if (!transaction.isActive())
        return false;
    Reader read{database, error};
    // The read ends before the connection closes.
    const auto endRead = [&database, &transaction] {
        transaction.rollback(nullptr);
        database.close();
    };

    // The photos as the conditions see them. (AlbumsPhotosJoin has no index:
    // the flagged album's rows are read once, not looked up per photo.)
    std::set<Id> flaggedPhotos;
    bool ok = read.each(QStringLiteral("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = ?"),
                        {Value(static_cast<long long>(IPhoto8Album::Flagged))}, [&](platform::SqliteResultSet& row) {
                            flaggedPhotos.insert(row.int64(0));
                            return true;
                        });
    std::vector<SmartPhoto> photos;
    std::map<Id, std::size_t> photoIndex;
    ok = ok && read.each(QStringLiteral("SELECT SqPhotoInfo.primaryKey, caption, comments, archiveFilename, ranking, photoDate, "
                                        "isUserHidden FROM SqPhotoInfo INNER JOIN SqEvent ON SqPhotoInfo.event = "
                                        "SqEvent.primaryKey ORDER BY SqPhotoInfo.primaryKey"),
                         {}, [&](platform::SqliteResultSet& row) {
                             SmartPhoto photo;
                             photo.id = row.int64(0);
                             photo.name = row.string(1);
                             photo.comment = row.string(2);
                             photo.filename = row.string(3);
                             photo.rating = static_cast<int>(row.int64(4));
                             photo.date = dateFromIPhoto8Value(row.value(5).toDouble()).timeIntervalSinceReferenceDate();
                             photo.hidden = row.int64(6) != 0;
                             photo.flagged = flaggedPhotos.count(photo.id) != 0;
                             photoIndex[photo.id] = photos.size();
                             photos.push_back(std::move(photo));
                             return !abandoned;
                         });
    std::map<Id, QString> keywords;
    ok = ok && read.each(QStringLiteral("SELECT primaryKey, title FROM SqKeyword ORDER BY primaryKey"), {}, [&](platform::SqliteResultSet& row) {
        keywords[row.int64(0)] = row.string(1);
        return true;
    });
    std::map<Id, std::vector<Id>> keywordsOfPhoto;
    ok = ok && read.each(QStringLiteral("SELECT sqPhotoInfo, sqKeyword FROM KeywordsPhotosJoin ORDER BY rowid"), {}, [&](platform::SqliteResultSet& row) {
        const Id photo = row.int64(0), keyword = row.int64(1);
        auto& list = keywordsOfPhoto[photo];
        if (std::find(list.begin(), list.end(), keyword) == list.end())
            list.push_back(keyword);
        const auto found = photoIndex.find(photo);
        const auto name = keywords.find(keyword);
        if (found != photoIndex.end() && name != keywords.end())
            photos[found->second].keywords << name->second;
        return !abandoned;
    });

    // Albums, visible ones only, with their rows' photos.
    std::vector<AlbumInfo> albums;
    ok = ok && read.each(QStringLiteral("SELECT primaryKey, className, name, uid, parent, siblingOrder, attributes FROM SqAlbum "
                                        "WHERE visible = 1 ORDER BY siblingOrder, primaryKey"),
                         {}, [&](platform::SqliteResultSet& row) {
                             AlbumInfo album;
                             album.id = row.int64(0);
                             album.className = row.string(1);
                             album.name = row.string(2);
                             album.uid = row.string(3);
                             album.parent = row.int64(4);
                             album.siblingOrder = static_cast<int>(row.int64(5));
                             const QByteArray attributes = row.value(6).toData();
                             if (!attributes.isEmpty()) {
                                 const Value decoded = platform::propertyListFromData(attributes, nullptr, nullptr);
                                 if (decoded.isDictionary())
                                     album.attributes = decoded.dictionary();
                             }
                             albums.push_back(std::move(album));
                             return true;
                         });
    std::map<Id, std::vector<Id>> rows;
    ok = ok && read.each(QStringLiteral("SELECT sqAlbum, sqPhotoInfo FROM AlbumsPhotosJoin ORDER BY sqAlbum, photosOrder, rowid"), {},
                         [&](platform::SqliteResultSet& row) {
                             rows[row.int64(0)].push_back(row.int64(1));
                             return !abandoned;
                         });
    std::map<Id, std::pair<bool, QByteArray>> conditions;
    ok = ok && read.each(QStringLiteral("SELECT primaryKey, matchAllFilters, filterArrayData FROM SqFilterAlbum"), {},
                         [&](platform::SqliteResultSet& row) {
                             conditions[row.int64(0)] = {row.int64(1) != 0, row.value(2).toData()};
                             return true;
                         });
    if (!ok || abandoned) {
        endRead();
        return false;
    }
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // The lists the application kept: by rows for plain albums, by conditions for the smart ones.
    std::vector<const AlbumInfo*> smartLists;
    for (AlbumInfo& album : albums) {
        if (album.id == IPhoto8Album::LastMonths) {
            album.photos = SmartQuery::lastMonths(now).matchingPhotos(photos);
            smartLists.push_back(&album);
        } else if (album.id == IPhoto8Album::Flagged) {
            album.photos = rows[album.id];
            smartLists.push_back(&album);
        } else if (album.className == QLatin1String("FilterAlbum") && album.id < IPhoto8Album::Library) {
            const auto found = conditions.find(album.id);
            QString problem = QStringLiteral("no conditions");
            std::optional<SmartQuery> query;
            if (found != conditions.end())
                query = SmartQuery::fromIPhoto8Conditions(found->second.second, found->second.first, &problem);
            if (query)
                album.photos = query->matchingPhotos(photos);
            else
                qCInfo(lcAlbumData) << "Smart album" << album.id << "lists no photos:" << problem;
            smartLists.push_back(&album);
        } else if (album.className != QLatin1String("FolderAlbum")) {
            album.photos = rows[album.id];
        }
    }
    // Parents before their children, siblings in their order.
    std::vector<const AlbumInfo*> ordered;
    std::map<Id, std::vector<const AlbumInfo*>> children;
    std::set<Id> known;
    for (const AlbumInfo& album : albums)
        known.insert(album.id);
    for (const AlbumInfo& album : albums)
        children[known.count(album.parent) ? album.parent : 0].push_back(&album);
    std::vector<const AlbumInfo*> stack(children[0].rbegin(), children[0].rend());
    std::set<Id> visited;
    while (!stack.empty()) {
        const AlbumInfo* album = stack.back();
        stack.pop_back();
        if (!visited.insert(album->id).second)
            continue;
        ordered.push_back(album);
        const auto& below = children[album->id];
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }

    AlbumDataStream out(root.filePath(QStringLiteral("AlbumData.xml")));
    if (!out.begin(error)) {
        endRead();
        return false;
    }
    out.beginDict();
    out.keyString(QStringLiteral("Application Version"), version.version);
    out.keyString(QStringLiteral("Archive Path"), root.absolutePath());
    out.keyInteger(QStringLiteral("Major Version"), 2);
    out.keyInteger(QStringLiteral("Minor Version"), 0);

    out.key(QStringLiteral("List of Albums"));
    out.beginArray();
    for (const AlbumInfo* album : ordered) {
        // The trash is the application's own view of invisible photos.
        if (album->id == IPhoto8Album::Trash)
            continue;
        out.beginDict();
        out.keyInteger(QStringLiteral("AlbumId"), album->id);
        out.keyString(QStringLiteral("AlbumName"), album->name);
        out.keyString(QStringLiteral("Album Type"), albumType(*album));
        out.keyString(QStringLiteral("GUID"), album->uid);
        if (album->id == IPhoto8Album::Library || album->className == QLatin1String("ArchiveAlbum"))
            out.keyBoolean(QStringLiteral("Master"), true);
        if (album->parent != 0 && known.count(album->parent))
            out.keyInteger(QStringLiteral("Parent"), album->parent);
        const auto comment = album->attributes.find(QStringLiteral("comment"));
        if (comment != album->attributes.end())
            out.keyString(QStringLiteral("Comments"), comment->second.toString());
        const auto sort = album->attributes.find(QStringLiteral("sortOrder"));
        out.keyString(QStringLiteral("Sort Order"), sort != album->attributes.end() ? QString::number(sort->second.toInt64()) : QStringLiteral("1"));
        out.keyList(album->photos);
        out.endDict();
    }
    out.endArray();

    if (facesAttached) {
        std::map<Id, std::set<Id>> photosOfFace;
        read.each(QStringLiteral("SELECT face_key, image_key FROM Faces.detected_face WHERE rejected = 0"), {},
                  [&](platform::SqliteResultSet& row) {
                      photosOfFace[row.int64(0)].insert(row.int64(1));
                      return true;
                  });
        out.key(QStringLiteral("List of Faces"));
        out.beginDict();
        int order = 0;
        read.each(QStringLiteral("SELECT face_name.face_key, face_name.name, face_name.key_image_key, face_name.key_image_face_index, "
                                 "(SELECT uid FROM SqPhotoInfo WHERE primaryKey = face_name.key_image_key) FROM Faces.face_name "
                                 "ORDER BY face_name.face_key"),
                  {}, [&](platform::SqliteResultSet& row) {
                      const Id key = row.int64(0);
                      out.key(QString::number(key));
                      out.beginDict();
                      out.keyString(QStringLiteral("key"), QString::number(key));
                      if (!row.isNull(1))
                          out.keyString(QStringLiteral("name"), row.string(1));
                      if (row.int64(2) != 0) {
                          out.keyString(QStringLiteral("key image"), row.string(4));
                          out.keyInteger(QStringLiteral("key image face index"), row.int64(3));
                      }
                      const auto shown = photosOfFace.find(key);
                      out.keyString(QStringLiteral("PhotoCount"), QString::number(shown != photosOfFace.end() ? shown->second.size() : 0));
                      out.keyInteger(QStringLiteral("Order"), order++);
                      out.endDict();
                      return true;
                  });
        out.endDict();
    }

    out.key(QStringLiteral("List of Keywords"));
    out.beginDict();
    for (const auto& [id, title] : keywords)
        out.keyString(QString::number(id), title);
    out.endDict();

    out.key(QStringLiteral("List of Rolls"));
    out.beginArray();
    std::map<Id, std::vector<Id>> photosOfRoll;
    ok = read.each(QStringLiteral("SELECT event, primaryKey FROM SqPhotoInfo ORDER BY primaryKey"), {}, [&](platform::SqliteResultSet& row) {
        photosOfRoll[row.int64(0)].push_back(row.int64(1));
        return !abandoned;
    });
    ok = ok && read.each(QStringLiteral("SELECT primaryKey, name, uid, rollDate, keyPhotoKey, comment FROM SqEvent ORDER BY displayOrder, primaryKey"),
                         {}, [&](platform::SqliteResultSet& row) {
                             const Id id = row.int64(0);
                             out.beginDict();
                             out.keyInteger(QStringLiteral("RollID"), id);
                             if (!row.isNull(1))
                                 out.keyString(QStringLiteral("RollName"), row.string(1));
                             out.keyString(QStringLiteral("GUID"), row.string(2));
                             const double instant = dateFromIPhoto8Value(row.value(3).toDouble()).timeIntervalSinceReferenceDate();
                             out.keyReal(QStringLiteral("RollDateAsTimerInterval"), albumDataLocalTime(instant));
                             out.keyInteger(QStringLiteral("KeyPhotoKey"), row.int64(4));
                             if (!row.string(5).isEmpty())
                                 out.keyString(QStringLiteral("Comments"), row.string(5));
                             out.keyList(photosOfRoll[id]);
                             out.endDict();
                             return !abandoned;
                         });
    out.endArray();

    // Every photo, with its files and faces.
    std::map<Id, std::vector<std::pair<int, std::pair<QString, std::int64_t>>>> files;
    ok = ok && read.each(QStringLiteral("SELECT SqFileImage.photoKey, SqFileImage.imageType, SqFileInfo.relativePath, SqFileInfo.aliasPath, "
                                        "SqFileInfo.format FROM SqFileImage JOIN SqFileInfo ON SqFileInfo.primaryKey = SqFileImage.sqFileInfo "
                                        "WHERE SqFileInfo.format <> 1061109567 ORDER BY SqFileImage.rowid"),
                         {}, [&](platform::SqliteResultSet& row) {
                             // A file by alias keeps its recorded path; others lie below the library.
                             const QString path = row.isNull(3) ? root.filePath(row.string(2)) : row.string(2);
                             files[row.int64(0)].push_back({static_cast<int>(row.int64(1)), {path, row.int64(4)}});
                             return !abandoned;
                         });
    std::map<Id, std::vector<std::array<double, 7>>> facesOfPhoto;
    if (facesAttached) {
        read.each(QStringLiteral("SELECT image_key, face_key, face_index, topLeftX, bottomLeftY, topRightX, topLeftY FROM "
                                 "Faces.detected_face WHERE rejected = 0 ORDER BY rowid"),
                  {}, [&](platform::SqliteResultSet& row) {
                      facesOfPhoto[row.int64(0)].push_back({double(row.int64(1)), double(row.int64(2)), row.value(3).toDouble(),
                                                            row.value(4).toDouble(), row.value(5).toDouble(), row.value(6).toDouble(), 0});
                      return true;
                  });
    }
    out.key(QStringLiteral("Master Image List"));
    out.beginDict();
    ok = ok && read.each(QStringLiteral("SELECT SqPhotoInfo.primaryKey, caption, comments, SqPhotoInfo.uid, event, ranking, photoDate, modificationDate, "
                                        "metaModDate, gpsLatitude, gpsLongitude FROM SqPhotoInfo INNER JOIN SqEvent ON "
                                        "SqPhotoInfo.event = SqEvent.primaryKey ORDER BY SqPhotoInfo.primaryKey"),
                         {}, [&](platform::SqliteResultSet& row) {
                             const Id id = row.int64(0);
                             out.key(QString::number(id));
                             out.beginDict();
                             out.keyString(QStringLiteral("Caption"), row.string(1));
                             out.keyString(QStringLiteral("Comment"), row.string(2));
                             out.keyString(QStringLiteral("GUID"), row.string(3));
                             out.keyInteger(QStringLiteral("Roll"), row.int64(4));
                             out.keyInteger(QStringLiteral("Rating"), row.int64(5));
                             const auto& photoFiles = files[id];
                             const std::pair<QString, std::int64_t>* current = nullptr;
                             const std::pair<QString, std::int64_t>* original = nullptr;
                             const std::pair<QString, std::int64_t>* thumbnail = nullptr;
                             for (const auto& [type, file] : photoFiles) {
                                 if (type == IPhoto8ImageType::Current && !current)
                                     current = &file;
                                 else if ((type == IPhoto8ImageType::Original || type == 8) && !original)
                                     original = &file;
                                 else if (type == IPhoto8ImageType::Thumbnail && !thumbnail)
                                     thumbnail = &file;
                             }
                             if (!current)
                                 std::swap(current, original);
                             const bool movie = current && current->first.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive);
                             out.keyString(QStringLiteral("MediaType"), movie ? QStringLiteral("Movie") : QStringLiteral("Image"));
                             const double instant = dateFromIPhoto8Value(row.value(6).toDouble()).timeIntervalSinceReferenceDate();
                             out.keyReal(QStringLiteral("DateAsTimerInterval"), albumDataLocalTime(instant));
                             out.keyReal(QStringLiteral("DateAsTimerIntervalGMT"), instant);
                             out.keyReal(QStringLiteral("ModDateAsTimerInterval"), row.value(7).toDouble());
                             out.keyReal(QStringLiteral("MetaModDateAsTimerInterval"), row.value(8).toDouble());
                             if (current) {
                                 out.keyString(QStringLiteral("ImagePath"), current->first);
                                 out.keyString(QStringLiteral("ImageType"), typeText(current->second));
                             }
                             if (original) {
                                 out.keyString(QStringLiteral("OriginalPath"), original->first);
                                 out.keyString(QStringLiteral("OriginalType"), typeText(original->second));
                             }
                             if (thumbnail)
                                 out.keyString(QStringLiteral("ThumbPath"), thumbnail->first);
                             if (!row.isNull(9) && !row.isNull(10)) {
                                 out.keyReal(QStringLiteral("latitude"), row.value(9).toDouble());
                                 out.keyReal(QStringLiteral("longitude"), row.value(10).toDouble());
                             }
                             const auto photoKeywords = keywordsOfPhoto.find(id);
                             if (photoKeywords != keywordsOfPhoto.end() && !photoKeywords->second.empty()) {
                                 out.key(QStringLiteral("Keywords"));
                                 out.beginArray();
                                 for (Id keyword : photoKeywords->second)
                                     out.string(QString::number(keyword));
                                 out.endArray();
                             }
                             const auto photoFaces = facesOfPhoto.find(id);
                             if (photoFaces != facesOfPhoto.end()) {
                                 out.key(QStringLiteral("Faces"));
                                 out.beginArray();
                                 for (const auto& face : photoFaces->second) {
                                     out.beginDict();
                                     out.keyInteger(QStringLiteral("face key"), static_cast<std::int64_t>(face[0]));
                                     out.keyInteger(QStringLiteral("face index"), static_cast<std::int64_t>(face[1]));
                                     out.keyString(QStringLiteral("rectangle"), QStringLiteral("{{%1, %2}, {%3, %4}}")
                                                                                    .arg(face[2], 0, 'g', 17)
                                                                                    .arg(face[3], 0, 'g', 17)
                                                                                    .arg(face[4] - face[2], 0, 'g', 17)
                                                                                    .arg(face[5] - face[3], 0, 'g', 17));
                                     out.endDict();
                                 }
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

    // AlbumData2.xml: the lists of the smart albums, the flagged and the last-months album.
    AlbumDataStream second(root.filePath(QStringLiteral("AlbumData2.xml")));
    if (!second.begin(error))
        return false;
    second.beginDict();
    second.keyString(QStringLiteral("Application Version"), version.version);
    second.key(QStringLiteral("List of Albums"));
    second.beginArray();
    for (const AlbumInfo* album : smartLists) {
        second.beginDict();
        second.keyInteger(QStringLiteral("AlbumId"), album->id);
        second.keyString(QStringLiteral("Album Type"), albumType(*album));
        second.keyString(QStringLiteral("AlbumName"), album->name);
        const auto comment = album->attributes.find(QStringLiteral("comment"));
        second.keyString(QStringLiteral("Comments"), comment != album->attributes.end() ? comment->second.toString() : QString());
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
