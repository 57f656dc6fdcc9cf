// Opening an iPhoto 8 library, and every operation but the import
// (IPhoto8LibraryImport.cpp).
//
// Columns no reader reads are written as iPhoto 8 writes them where that is
// known, and left NULL otherwise; what is our own choice says so beside it.

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/IPhoto8Library_p.h"

#include "StandIns/Library/IPhoto8AlbumData.h"
#include "StandIns/Library/LibraryFileNames.h"
#include "StandIns/Library/UnsyncedSqliteVfs.h"
#include "StandIns/Library/LibraryImages.h"
#include "StandIns/Library/LibraryBatch.h"
#include "StandIns/Library/LibraryWrite.h"
#include "StandIns/Library/StandInLibraryLogging.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SafePath.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <cstring>
#include <set>

namespace standin {

namespace iphoto8library {

using platform::Value;

Value integer(std::int64_t value)
{
    return Value(static_cast<long long>(value));
}

Value textOrNull(const QString& text)
{
    return text.isNull() ? Value::null() : Value(text);
}

platform::ErrorPtr noSuchObject(const char* kind, Id id)
{
    return libraryError(LibraryErrorCode::NoSuchObject, QStringLiteral("No %1 with id %2").arg(QLatin1String(kind)).arg(id));
}

platform::ErrorPtr invalid(const QString& what)
{
    return libraryError(LibraryErrorCode::InvalidArgument, what);
}

Value now()
{
    return Value(platform::Date::now().timeIntervalSinceReferenceDate());
}

std::int64_t imageFormatCode(const QString& path)
{
    static const std::map<QString, const char*> codes = {
        {QStringLiteral("jpg"), "JPEG"}, {QStringLiteral("jpeg"), "JPEG"}, {QStringLiteral("png"), "PNGf"},
        {QStringLiteral("tif"), "TIFF"}, {QStringLiteral("tiff"), "TIFF"}, {QStringLiteral("gif"), "GIFf"},
        {QStringLiteral("bmp"), "BMPf"}, {QStringLiteral("mov"), "MooV"}, {QStringLiteral("mp4"), "mpg4"},
        {QStringLiteral("m4v"), "M4V "},
    };
    const auto found = codes.find(QFileInfo(path).suffix().toLower());
    const char* code = found != codes.end() ? found->second : "????";
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(code[i]);
    return value;
}

// The version of the application that last wrote the library, from its
// AlbumData.xml; empty when it has none.
QString versionOnDisk(const QString& path)
{
    const QString file = QDir(path).filePath(QStringLiteral("AlbumData.xml"));
    if (!QFileInfo::exists(file))
        return {};
    // The version is among the first keys: the head of the file is enough.
    QFile head(file);
    if (!head.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = head.read(4096);
    const int key = start.indexOf("<key>Application Version</key>");
    if (key < 0)
        return {};
    const int open = start.indexOf("<string>", key);
    const int close = start.indexOf("</string>", open);
    if (open < 0 || close < 0)
        return {};
    return QString::fromUtf8(start.mid(open + 8, close - open - 8)).trimmed();
}

bool isWritable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// An operation's transaction over iPhotoMain.db and iPhotoAux.db. The
// operation tells the library of its change once it committed.
using Write = LibraryWrite<IPhoto8Library::Private>;

// SqAlbum.attributes: the album's settings as a binary property list. Our
// choice of form; only the stand-in's AlbumData.xml reads it back.
platform::ValueDictionary albumAttributes(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    const Value value = platform::propertyListFromData(data, nullptr, nullptr);
    return value.isDictionary() ? value.dictionary() : platform::ValueDictionary{};
}

bool isBuiltIn(Id album)
{
    return album >= IPhoto8Album::Library;
}

} // namespace iphoto8library

namespace i8l = iphoto8library;

// ---- Private

QString IPhoto8Library::Private::filePath(const QString& relative) const
{
    return QDir(path).filePath(relative);
}

bool IPhoto8Library::Private::execute(const QString& sql, const platform::ValueArray& arguments, platform::ErrorPtr* error)
{
    return database->executeUpdate(sql, arguments, error);
}

std::optional<platform::Value> IPhoto8Library::Private::scalar(const QString& sql, const platform::ValueArray& arguments,
                                                               platform::ErrorPtr* error)
{
    return scalarValue(*database, sql, arguments, error);
}

std::optional<Id> IPhoto8Library::Private::nextKey(const char* table, platform::ErrorPtr* error, Id below)
{
    const auto highest = below > 0 ? scalar(QStringLiteral("SELECT max(primaryKey) FROM %1 WHERE primaryKey < ?")
                                                .arg(QLatin1String(table)),
                                            {i8l::integer(below)}, error)
                                   : scalar(QStringLiteral("SELECT max(primaryKey) FROM %1").arg(QLatin1String(table)), {}, error);
    if (!highest)
        return std::nullopt;
    return (highest->isNumber() ? highest->toInt64() : 0) + 1;
}

bool IPhoto8Library::Private::requirePhoto(Id photo, platform::ErrorPtr* error)
{
    const auto found = scalar(QStringLiteral("SELECT 1 FROM SqPhotoInfo WHERE primaryKey = ?"), {i8l::integer(photo)}, error);
    if (!found)
        return false;
    if (!found->isNumber()) {
        platform::setError(error, i8l::noSuchObject("photo", photo));
        return false;
    }
    return true;
}

bool IPhoto8Library::Private::appendToAlbum(Id album, Id photo, platform::ErrorPtr* error)
{
    return execute(QStringLiteral("INSERT INTO AlbumsPhotosJoin (sqAlbum, sqPhotoInfo, photosOrder) SELECT ?1, ?2, "
                                  "coalesce((SELECT max(photosOrder) FROM AlbumsPhotosJoin WHERE sqAlbum = ?1), 0) + 1 "
                                  "WHERE NOT EXISTS (SELECT 1 FROM AlbumsPhotosJoin WHERE sqAlbum = ?1 AND sqPhotoInfo = ?2)"),
                   {i8l::integer(album), i8l::integer(photo)}, error);
}

std::optional<IPhoto8Library::Private::AlbumRow> IPhoto8Library::Private::album(Id album, platform::ErrorPtr* error)
{
    auto results = database->executeQuery(QStringLiteral("SELECT primaryKey, className, parent, attributes FROM SqAlbum "
                                                         "WHERE primaryKey = ?"),
                                          {i8l::integer(album)}, error);
    if (!results)
        return std::nullopt;
    platform::ErrorPtr failure;
    if (!results->next(&failure)) {
        platform::setError(error, failure ? failure : i8l::noSuchObject("album", album));
        return std::nullopt;
    }
    return AlbumRow{results->int64(0), results->string(1), results->int64(2), results->value(3).toData()};
}

void IPhoto8Library::Private::changing()
{
    if (albumData)
        albumData->changing();
}

void IPhoto8Library::Private::changed()
{
    if (albumData)
        albumData->changed();
}

// ---- create and open

IPhoto8Library::IPhoto8Library() : d(std::make_unique<Private>()) {}

IPhoto8Library::~IPhoto8Library()
{
    // Always written before quitting, as the application did.
    d->albumData.reset();
    if (d->database)
        d->database->close();
}

bool IPhoto8Library::create(const QString& path, const LibraryVersion& version, platform::ErrorPtr* error)
{
    return createIPhoto8Library(path, version, error);
}

std::unique_ptr<IPhoto8Library> IPhoto8Library::open(const QString& path, const LibraryVersion& version,
                                                      platform::ErrorPtr* error)
{
    const auto fail = [&](LibraryErrorCode code, const QString& description, const platform::ErrorPtr& underlying = nullptr) {
        platform::setError(error, libraryError(code, description, underlying));
        return nullptr;
    };
    if (!isIPhoto8Version(version))
        return fail(LibraryErrorCode::WrongFormat, QStringLiteral("No iPhoto 8 library format for version %1").arg(version.version));
    if (!QFileInfo(path).isDir())
        return fail(LibraryErrorCode::NotALibrary, QStringLiteral("No library at %1").arg(path));
    const QDir root(path);
    // A version 9 library (or one upgraded to it) is refused, never changed.
    const QString onDisk = i8l::versionOnDisk(path);
    if (root.exists(QStringLiteral("Database")) || (!onDisk.isEmpty() && onDisk.section(QLatin1Char('.'), 0, 0) != QLatin1String("8")))
        return fail(LibraryErrorCode::WrongFormat,
                    QStringLiteral("The library at %1 (version \u201c%2\u201d) is not of the format of %3").arg(path, onDisk, version.version));
    for (const char* name : {"iPhotoMain.db", "iPhotoAux.db"}) {
        if (!QFileInfo(root.filePath(QLatin1String(name))).isFile())
            return fail(LibraryErrorCode::NotALibrary, QStringLiteral("The library at %1 has no %2").arg(path, QLatin1String(name)));
    }

    std::unique_ptr<IPhoto8Library> library(new IPhoto8Library());
    Private& d = *library->d;
    d.path = QFileInfo(path).absoluteFilePath();
    d.version = version;
    for (const QString& each : {d.path, d.filePath(QStringLiteral("iPhotoMain.db")), d.filePath(QStringLiteral("iPhotoAux.db"))}) {
        if (!i8l::isWritable(each))
            return fail(LibraryErrorCode::NotWritable, QStringLiteral("%1 cannot be written").arg(each));
    }
    const int lockFailure = d.lock.lock(d.path);
    if (lockFailure == EWOULDBLOCK)
        return fail(LibraryErrorCode::InUse, QStringLiteral("The library at %1 is in use").arg(path));
    if (lockFailure != 0)
        return fail(LibraryErrorCode::NotWritable,
                    QStringLiteral("The library at %1 cannot be locked (%2)").arg(path, QString::fromLocal8Bit(strerror(lockFailure))));

    d.database = std::make_unique<platform::SqliteDatabase>(d.filePath(QStringLiteral("iPhotoMain.db")));
    platform::ErrorPtr failure;
    // Long enough for an abandoned rewrite of AlbumData.xml to let go of the file.
    d.database->setBusyTimeout(30000);
    d.database->setVfsName(unsyncedSqliteVfsName());
    if (!d.database->open(platform::SqliteDatabase::OpenMode::ReadWrite, &failure))
        return fail(LibraryErrorCode::Damaged, QStringLiteral("iPhotoMain.db of %1 cannot be opened").arg(path), failure);
    if (!d.execute(QStringLiteral("ATTACH DATABASE ? AS Aux"), {platform::Value(d.filePath(QStringLiteral("iPhotoAux.db")))}, &failure))
        return fail(LibraryErrorCode::Damaged, QStringLiteral("iPhotoAux.db of %1 cannot be opened").arg(path), failure);
    const std::pair<const char*, const char*> schemas[] = {{"main", "iPhotoMain.db"}, {"Aux", "iPhotoAux.db"}};
    for (const auto& [schema, name] : schemas) {
        const auto check = d.scalar(QStringLiteral("PRAGMA %1.quick_check").arg(QLatin1String(schema)), {}, &failure);
        if (!check || check->toString() != QLatin1String("ok"))
            return fail(LibraryErrorCode::Damaged,
                        QStringLiteral("%1 of %2 is damaged%3")
                            .arg(QLatin1String(name), path, check ? QStringLiteral(": ") + check->toString() : QString()),
                        failure);
        const auto mode = d.scalar(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(QLatin1String(schema)), {}, &failure);
        if (!mode || mode->toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
            return fail(LibraryErrorCode::NotWritable,
                        QStringLiteral("%1 of %2 cannot be put in rollback-journal mode").arg(QLatin1String(name), path), failure);
        // Written without waiting for the disk, as the iPhoto 9 libraries (see UnsyncedSqliteVfs.h).
        if (!d.execute(QStringLiteral("PRAGMA %1.synchronous = NORMAL").arg(QLatin1String(schema)), {}, &failure))
            return fail(LibraryErrorCode::NotWritable, QStringLiteral("%1 of %2 cannot be set up").arg(QLatin1String(name), path), failure);
    }
    const auto tables = d.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                                "('SqPhotoInfo', 'SqEvent', 'SqAlbum', 'AlbumsPhotosJoin', 'SqFileImage', "
                                                "'SqFileInfo', 'SqKeyword', 'KeywordsPhotosJoin', 'SqFilterAlbum')"),
                                 {}, &failure);
    if (!tables || tables->toInt64() != 9)
        return fail(LibraryErrorCode::NotALibrary, QStringLiteral("iPhotoMain.db of %1 lacks the library's tables").arg(path), failure);
    for (const char* folder : {"Originals", "Modified", "Data"}) {
        if (!root.mkpath(QLatin1String(folder)))
            return fail(LibraryErrorCode::NotWritable, QStringLiteral("%1 cannot be made in %2").arg(QLatin1String(folder), path));
    }
    if (!library->recoverImports(&failure))
        return fail(LibraryErrorCode::FileFailure, QStringLiteral("An unfinished import of %1 cannot be undone").arg(path), failure);

    // A rewrite cut off by a kill leaves its temporary file.
    for (const char* name : {"AlbumData.xml.standin-new", "AlbumData2.xml.standin-new"})
        QFile::remove(root.filePath(QLatin1String(name)));
    // AlbumData.xml may be a change behind (a process killed before its
    // rewrite): it is written again now, and replaced only when it differs.
    const QString libraryPath = d.path;
    const LibraryVersion written = version;
    d.albumData = std::make_unique<AlbumDataRewriter>(
        [libraryPath, written](const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr* failed) {
            return writeIPhoto8AlbumData(libraryPath, written, abandoned, failed);
        });
    d.albumData->changed();
    return library;
}

QString IPhoto8Library::path() const
{
    return d->path;
}

LibraryVersion IPhoto8Library::version() const
{
    return d->version;
}

bool IPhoto8Library::flushAlbumData(platform::ErrorPtr* error)
{
    return !d->albumData || d->albumData->flush(error);
}

bool IPhoto8Library::beginChanges(platform::ErrorPtr* error)
{
    return beginLibraryBatch(*d, error);
}

bool IPhoto8Library::endChanges(platform::ErrorPtr* error)
{
    return endLibraryBatch(*d, error);
}

// ---- keywords

std::optional<Id> IPhoto8Library::findOrAddKeyword(const QString& name, platform::ErrorPtr* error)
{
    if (name.isEmpty()) {
        platform::setError(error, i8l::invalid(QStringLiteral("A keyword needs a name")));
        return std::nullopt;
    }
    i8l::Write write(*d, error);
    if (!write.active())
        return std::nullopt;
    const auto existing = d->scalar(QStringLiteral("SELECT primaryKey FROM SqKeyword WHERE title = ? ORDER BY primaryKey"),
                                    {platform::Value(name)}, error);
    if (!existing)
        return std::nullopt;
    if (existing->isNumber())
        return existing->toInt64();
    const auto id = d->nextKey("SqKeyword", error);
    if (!id || !d->execute(QStringLiteral("INSERT INTO SqKeyword (primaryKey, title) VALUES (?, ?)"),
                           {i8l::integer(*id), platform::Value(name)}, error)
        || !write.commit(error))
        return std::nullopt;
    d->changed();
    d->touched.newKeywords.insert(*id);
    return *id;
}

bool IPhoto8Library::assignKeywords(const std::vector<Id>& keywords, const std::vector<Id>& photos, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photos.begin(), photos.end());
    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    for (Id keyword : keywords) {
        const auto found = d->scalar(QStringLiteral("SELECT 1 FROM SqKeyword WHERE primaryKey = ?"), {i8l::integer(keyword)}, error);
        if (!found)
            return false;
        if (!found->isNumber()) {
            platform::setError(error, i8l::noSuchObject("keyword", keyword));
            return false;
        }
    }
    for (Id photo : photos) {
        if (!d->requirePhoto(photo, error))
            return false;
        for (Id keyword : keywords) {
            if (!d->execute(QStringLiteral("INSERT INTO KeywordsPhotosJoin (sqKeyword, sqPhotoInfo) SELECT ?1, ?2 WHERE NOT "
                                           "EXISTS (SELECT 1 FROM KeywordsPhotosJoin WHERE sqKeyword = ?1 AND sqPhotoInfo = ?2)"),
                            {i8l::integer(keyword), i8l::integer(photo)}, error))
                return false;
        }
    }
    if (!write.commit(error))
        return false;
    d->changed();
    return true;
}

// ---- albums

namespace iphoto8library {

// The rows of a new album at the end of the top level, inside the caller's write.
std::optional<Id> createAlbumRows(IPhoto8Library::Private& d, const NewAlbum& album, platform::ErrorPtr* error)
{
    if (album.name.isEmpty()) {
        platform::setError(error, invalid(QStringLiteral("An album needs a name")));
        return std::nullopt;
    }
    const auto id = d.nextKey("SqAlbum", error, IPhoto8Album::Library);
    const auto order = id ? d.scalar(QStringLiteral("SELECT coalesce(max(siblingOrder), -1) + 1 FROM SqAlbum WHERE parent = 0 "
                                                    "AND primaryKey < ?"),
                                     {integer(IPhoto8Album::Library)}, error)
                          : std::nullopt;
    if (!order)
        return std::nullopt;
    const AlbumKind kind = album.kind;
    const char* className = kind == AlbumKind::Folder ? "FolderAlbum" : kind == AlbumKind::SmartAlbum ? "FilterAlbum" : "Album";
    if (!d.execute(QStringLiteral("INSERT INTO SqAlbum (primaryKey, className, name, uid, siblingOrder, parent, visible) "
                                  "VALUES (?, ?, ?, ?, ?, 0, 1)"),
                   {integer(*id), platform::Value(QLatin1String(className)), platform::Value(album.name),
                    platform::Value(newIPhoto8Uid()), *order},
                   error))
        return std::nullopt;
    if (kind == AlbumKind::SmartAlbum
        && !d.execute(QStringLiteral("INSERT INTO SqFilterAlbum (primaryKey, matchAllFilters, activeFilterBar, "
                                     "keepRollsTogether, filterArrayData) VALUES (?, ?, ?, ?, ?)"),
                      {integer(*id), integer(album.matchAllFilters ? 1 : 0), integer(album.activeFilterBar ? 1 : 0),
                       integer(album.keepRollsTogether ? 1 : 0),
                       album.conditions.isEmpty() ? platform::Value::null() : platform::Value(album.conditions)},
                      error))
        return std::nullopt;
    return *id;
}

// The albums a user orders inside a folder (0: the top level), in their order.
std::optional<std::vector<Id>> siblingAlbums(IPhoto8Library::Private& d, Id folder, Id leaving, platform::ErrorPtr* error)
{
    auto siblings = d.database->executeQuery(QStringLiteral("SELECT primaryKey FROM SqAlbum WHERE parent = ? AND primaryKey <> ? "
                                                            "AND primaryKey < ? ORDER BY siblingOrder, primaryKey"),
                                             {integer(folder), integer(leaving), integer(IPhoto8Album::Library)}, error);
    if (!siblings)
        return std::nullopt;
    std::vector<Id> order;
    platform::ErrorPtr failure;
    while (siblings->next(&failure))
        order.push_back(siblings->int64(0));
    siblings.reset();
    if (failure) {
        platform::setError(error, failure);
        return std::nullopt;
    }
    return order;
}

// Puts an album into a folder at `index`, inside the caller's write.
bool moveAlbumRows(IPhoto8Library::Private& d, Id album, Id folder, int index, platform::ErrorPtr* error)
{
    const auto row = d.album(album, error);
    if (!row)
        return false;
    if (isBuiltIn(album)) {
        platform::setError(error, invalid(QStringLiteral("The built-in album %1 stays where it is").arg(album)));
        return false;
    }
    if (folder != 0) {
        const auto target = d.album(folder, error);
        if (!target)
            return false;
        if (target->className != QLatin1String("FolderAlbum")) {
            platform::setError(error, noSuchObject("folder", folder));
            return false;
        }
        // A folder never goes into itself or a folder inside it.
        for (Id above = folder; above != 0;) {
            if (above == album) {
                platform::setError(error, invalid(QStringLiteral("A folder cannot go inside itself")));
                return false;
            }
            const auto parent = d.scalar(QStringLiteral("SELECT parent FROM SqAlbum WHERE primaryKey = ?"), {integer(above)}, error);
            if (!parent)
                return false;
            above = parent->isNumber() ? parent->toInt64() : 0;
        }
    }
    auto order = siblingAlbums(d, folder, album, error);
    if (!order)
        return false;
    if (index < 0 || index > static_cast<int>(order->size()))
        index = static_cast<int>(order->size());
    order->insert(order->begin() + index, album);
    if (!d.execute(QStringLiteral("UPDATE SqAlbum SET parent = ? WHERE primaryKey = ?"), {integer(folder), integer(album)}, error))
        return false;
    for (std::size_t i = 0; i < order->size(); ++i) {
        if (!d.execute(QStringLiteral("UPDATE SqAlbum SET siblingOrder = ? WHERE primaryKey = ?"),
                       {integer(static_cast<Id>(i)), integer((*order)[i])}, error))
            return false;
    }
    return true;
}

} // namespace iphoto8library

std::optional<Id> IPhoto8Library::createAlbum(const QString& name, AlbumKind kind, const QByteArray& conditions,
                                              platform::ErrorPtr* error)
{
    d->touched.albums = true;
    // A smart album matches all its conditions, as iPhoto 8 makes new ones.
    NewAlbum album{.name = name, .kind = kind, .conditions = conditions};
    i8l::Write write(*d, error);
    if (!write.active())
        return std::nullopt;
    const auto id = i8l::createAlbumRows(*d, album, error);
    if (!id || !write.commit(error))
        return std::nullopt;
    d->changed();
    return *id;
}

std::optional<Id> IPhoto8Library::addAlbum(const NewAlbum& album, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    i8l::Write write(*d, error);
    if (!write.active())
        return std::nullopt;
    const auto id = i8l::createAlbumRows(*d, album, error);
    if (!id)
        return std::nullopt;
    const auto order = i8l::siblingAlbums(*d, 0, *id, error);
    if (!order)
        return std::nullopt;
    const auto after = std::find(order->begin(), order->end(), album.after);
    const int index = after == order->end() ? 0 : static_cast<int>(after - order->begin()) + 1;
    if (!i8l::moveAlbumRows(*d, *id, 0, index, error) || !write.commit(error))
        return std::nullopt;
    d->changed();
    return *id;
}

bool IPhoto8Library::moveAlbum(Id album, Id folder, int index, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    if (!i8l::moveAlbumRows(*d, album, folder, index, error))
        return false;
    if (!write.commit(error))
        return false;
    d->changed();
    return true;
}

namespace iphoto8library {

// The user's plain albums hold photos by rows of their own; folders, smart
// albums and the built-in albums do not take them from a peer.
bool takesPhotos(const IPhoto8Library::Private::AlbumRow& row)
{
    return !isBuiltIn(row.id) && row.className == QLatin1String("Album");
}

} // namespace iphoto8library

bool IPhoto8Library::addPhotosToAlbum(Id album, const std::vector<Id>& photos, platform::ErrorPtr* error)
{
    d->touched.albumPhotos.insert(album);
    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    const auto row = d->album(album, error);
    if (!row)
        return false;
    if (!i8l::takesPhotos(*row)) {
        platform::setError(error, i8l::invalid(QStringLiteral("Album %1 does not take photos").arg(album)));
        return false;
    }
    for (Id photo : photos) {
        if (!d->requirePhoto(photo, error) || !d->appendToAlbum(album, photo, error))
            return false;
    }
    if (!write.commit(error))
        return false;
    d->changed();
    return true;
}

bool IPhoto8Library::removeAllPhotosFromAlbum(Id album, platform::ErrorPtr* error)
{
    d->touched.albumPhotos.insert(album);
    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    const auto row = d->album(album, error);
    if (!row)
        return false;
    if (!i8l::takesPhotos(*row)) {
        platform::setError(error, i8l::invalid(QStringLiteral("Album %1 does not hold photos").arg(album)));
        return false;
    }
    if (!d->execute(QStringLiteral("DELETE FROM AlbumsPhotosJoin WHERE sqAlbum = ?"), {i8l::integer(album)}, error)
        || !write.commit(error))
        return false;
    d->changed();
    return true;
}

namespace iphoto8library {

bool setAlbumAttribute(IPhoto8Library::Private& d, Id album, const QString& key, const platform::Value& value,
                       platform::ErrorPtr* error)
{
    Write write(d, error);
    if (!write.active())
        return false;
    const auto row = d.album(album, error);
    if (!row)
        return false;
    platform::ValueDictionary attributes = albumAttributes(row->attributes);
    attributes[key] = value;
    const QByteArray data = platform::dataFromPropertyList(platform::Value(std::move(attributes)),
                                                           platform::PropertyListFormat::Binary, error);
    if (data.isEmpty()
        || !d.execute(QStringLiteral("UPDATE SqAlbum SET attributes = ? WHERE primaryKey = ?"), {platform::Value(data), integer(album)}, error)
        || !write.commit(error))
        return false;
    d.changed();
    return true;
}

} // namespace iphoto8library

bool IPhoto8Library::setAlbumSortOrder(Id album, int order, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    return i8l::setAlbumAttribute(*d, album, QStringLiteral("sortOrder"), platform::Value(order), error);
}

bool IPhoto8Library::setAlbumAnnotation(Id album, const QString& annotation, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    return i8l::setAlbumAttribute(*d, album, QStringLiteral("comment"), platform::Value(annotation), error);
}

// ---- photos

bool IPhoto8Library::movePhotosToTrash(const std::vector<Id>& photos, platform::ErrorPtr* error)
{
    // A photo in the trash leaves the library album's rows.
    d->touched.photos.insert(photos.begin(), photos.end());
    d->touched.albumPhotos.insert(IPhoto8Album::Library);
    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    for (Id photo : photos) {
        if (!d->requirePhoto(photo, error))
            return false;
        // A photo in the trash is invisible and out of the library album.
        if (!d->execute(QStringLiteral("UPDATE SqPhotoInfo SET isVisible = 0, metaModDate = ? WHERE primaryKey = ?"),
                        {i8l::now(), i8l::integer(photo)}, error)
            || !d->execute(QStringLiteral("DELETE FROM AlbumsPhotosJoin WHERE sqAlbum = ? AND sqPhotoInfo = ?"),
                           {i8l::integer(IPhoto8Album::Library), i8l::integer(photo)}, error))
            return false;
    }
    if (!write.commit(error))
        return false;
    d->changed();
    return true;
}

bool IPhoto8Library::changePhoto(Id photo, const PhotoChanges& changes, platform::ErrorPtr* error)
{
    // A roll's date is its earliest photo's; flags are rows of the flagged album.
    d->touched.photos.insert(photo);
    d->touched.events = d->touched.events || changes.date.has_value();
    if (changes.flagged)
        d->touched.albumPhotos.insert(IPhoto8Album::Flagged);
    const auto outside = [](const std::optional<double>& value, double limit) {
        return value && (!std::isfinite(*value) || std::fabs(*value) > limit);
    };
    if ((changes.rating && (*changes.rating < 0 || *changes.rating > 5)) || outside(changes.latitude, 90.0)
        || outside(changes.longitude, 180.0) || (changes.name && changes.name->isNull())) {
        platform::setError(error, i8l::invalid(QStringLiteral("A photo value out of range")));
        return false;
    }
    if (changes.editState || changes.editList || changes.externallyEditable || changes.fullSizePreviewPath) {
        platform::setError(error, i8l::invalid(QStringLiteral("An iPhoto 8 library keeps no versions")));
        return false;
    }
    i8l::Write write(*d, error);
    if (!write.active() || !d->requirePhoto(photo, error))
        return false;
    const platform::Value id = i8l::integer(photo);
    QStringList assignments{QStringLiteral("metaModDate = ?")};
    platform::ValueArray values{i8l::now()};
    const auto set = [&](const char* column, platform::Value value) {
        assignments << QStringLiteral("%1 = ?").arg(QLatin1String(column));
        values.push_back(std::move(value));
    };
    if (changes.name)
        set("caption", platform::Value(*changes.name));
    if (changes.comment)
        set("comments", platform::Value(*changes.comment));
    if (changes.date)
        set("photoDate", platform::Value(iPhoto8DateValue(*changes.date)));
    if (changes.rating)
        set("ranking", platform::Value(*changes.rating));
    if (changes.latitude)
        set("gpsLatitude", platform::Value(*changes.latitude));
    if (changes.longitude)
        set("gpsLongitude", platform::Value(*changes.longitude));
    if (changes.latitude || changes.longitude)
        set("manualLocation", platform::Value(1));
    if (changes.hidden)
        set("isUserHidden", platform::Value(*changes.hidden ? 1 : 0));
    values.push_back(id);
    if (!d->execute(QStringLiteral("UPDATE SqPhotoInfo SET %1 WHERE primaryKey = ?").arg(assignments.join(QStringLiteral(", "))),
                    values, error))
        return false;
    // The roll's date is its earliest photo's.
    if (changes.date
        && !d->execute(QStringLiteral("UPDATE SqEvent SET rollDate = (SELECT min(photoDate) FROM SqPhotoInfo WHERE event = "
                                      "SqEvent.primaryKey) WHERE primaryKey = (SELECT event FROM SqPhotoInfo WHERE primaryKey = ?)"),
                       {id}, error))
        return false;
    // Flagged is membership of the flagged album.
    if (changes.flagged) {
        const bool ok = *changes.flagged
            ? d->appendToAlbum(IPhoto8Album::Flagged, photo, error)
            : d->execute(QStringLiteral("DELETE FROM AlbumsPhotosJoin WHERE sqAlbum = ? AND sqPhotoInfo = ?"),
                         {i8l::integer(IPhoto8Album::Flagged), id}, error);
        if (!ok)
            return false;
    }
    if (!write.commit(error))
        return false;
    d->changed();
    return true;
}

// ---- events

bool IPhoto8Library::changeEvent(Id event, const EventChanges& changes, platform::ErrorPtr* error)
{
    d->touched.events = true;
    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    const platform::Value id = i8l::integer(event);
    const auto found = d->scalar(QStringLiteral("SELECT 1 FROM SqEvent WHERE primaryKey = ?"), {id}, error);
    if (!found)
        return false;
    if (!found->isNumber()) {
        platform::setError(error, i8l::noSuchObject("event", event));
        return false;
    }
    if (changes.name && !d->execute(QStringLiteral("UPDATE SqEvent SET name = ? WHERE primaryKey = ?"), {i8l::textOrNull(*changes.name), id}, error))
        return false;
    if (changes.comment && !d->execute(QStringLiteral("UPDATE SqEvent SET comment = ? WHERE primaryKey = ?"), {platform::Value(*changes.comment), id}, error))
        return false;
    if (changes.keyPhoto) {
        const auto member = d->scalar(QStringLiteral("SELECT 1 FROM SqPhotoInfo WHERE primaryKey = ? AND event = ?"),
                                      {i8l::integer(*changes.keyPhoto), id}, error);
        if (!member)
            return false;
        if (!member->isNumber()) {
            platform::setError(error, i8l::invalid(QStringLiteral("Photo %1 is not in event %2").arg(*changes.keyPhoto).arg(event)));
            return false;
        }
        if (!d->execute(QStringLiteral("UPDATE SqEvent SET keyPhotoKey = ? WHERE primaryKey = ?"), {i8l::integer(*changes.keyPhoto), id}, error))
            return false;
    }
    if (!write.commit(error))
        return false;
    d->changed();
    return true;
}

QString IPhoto8Library::eventComment(Id event) const
{
    platform::ErrorPtr error;
    const auto comment = d->scalar(QStringLiteral("SELECT comment FROM SqEvent WHERE primaryKey = ?"), {i8l::integer(event)}, &error);
    return comment && comment->isString() ? comment->string() : QString();
}

// ---- images

namespace iphoto8library {

struct ImageFileRow
{
    Id fileInfo = 0;
    QString relativePath;
};

// The photo's file of that type; none (fileInfo 0) when it has none.
std::optional<ImageFileRow> imageFile(IPhoto8Library::Private& d, Id photo, int imageType, platform::ErrorPtr* error)
{
    auto results = d.database->executeQuery(
        QStringLiteral("SELECT SqFileInfo.primaryKey, SqFileInfo.relativePath FROM SqFileImage JOIN SqFileInfo ON "
                       "SqFileInfo.primaryKey = SqFileImage.sqFileInfo WHERE SqFileImage.photoKey = ? AND "
                       "SqFileImage.imageType = ? AND SqFileInfo.aliasPath IS NULL"),
        {integer(photo), platform::Value(imageType)}, error);
    if (!results)
        return std::nullopt;
    platform::ErrorPtr failure;
    if (!results->next(&failure)) {
        if (failure) {
            platform::setError(error, failure);
            return std::nullopt;
        }
        return ImageFileRow{};
    }
    return ImageFileRow{results->int64(0), results->string(1)};
}

bool isSafeLibraryPath(const QString& path)
{
    return !path.isEmpty() && platform::isSafeRelativePath(path);
}

// Records the photo's file of that type at `relative`, replacing the one it had.
bool setImageFile(IPhoto8Library::Private& d, Id photo, int imageType, const QString& relative, qint64 size,
                  platform::ErrorPtr* error)
{
    const auto existing = imageFile(d, photo, imageType, error);
    if (!existing)
        return false;
    if (existing->fileInfo != 0) {
        return d.execute(QStringLiteral("UPDATE SqFileInfo SET relativePath = ?, format = ? WHERE primaryKey = ?"),
                         {platform::Value(relative), integer(imageFormatCode(relative)), integer(existing->fileInfo)}, error)
            && d.execute(QStringLiteral("UPDATE SqFileImage SET fileSize = ? WHERE sqFileInfo = ?"),
                         {integer(size), integer(existing->fileInfo)}, error);
    }
    const auto key = d.nextKey("SqFileInfo", error);
    return key
        && d.execute(QStringLiteral("INSERT INTO SqFileInfo (primaryKey, relativePath, aliasPath, format) VALUES (?, ?, NULL, ?)"),
                     {integer(*key), platform::Value(relative), integer(imageFormatCode(relative))}, error)
        && d.execute(QStringLiteral("INSERT INTO SqFileImage (photoKey, imageType, fileSize, sqFileInfo) VALUES (?, ?, ?, ?)"),
                     {integer(photo), platform::Value(imageType), integer(size), integer(*key)}, error);
}

// "Originals/2012/Trip/beach.jpg" -> "<top>/2012/Trip/beach.<extension>"
QString besideOriginal(const QString& original, const char* top, const QString& extension)
{
    QString rest = original.section(QLatin1Char('/'), 1);
    const QFileInfo file(rest);
    const QString folder = file.path() == QLatin1String(".") ? QString() : file.path() + QLatin1Char('/');
    return QLatin1String(top) + QLatin1Char('/') + folder + file.completeBaseName() + QLatin1Char('.') + extension;
}

} // namespace iphoto8library

bool IPhoto8Library::recordEditedVersion(Id photo, const EditedVersion& edit, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photo);
    if (!d->requirePhoto(photo, error))
        return false;
    const auto original = i8l::imageFile(*d, photo, IPhoto8ImageType::Original, error);
    const auto current = original ? i8l::imageFile(*d, photo, IPhoto8ImageType::Current, error) : std::nullopt;
    if (!current)
        return false;
    if (edit.imagePath.isEmpty()) {
        // Without a file the current image only counts as changed now.
        const QString shown = current->fileInfo ? current->relativePath : original->relativePath;
        if (i8l::isSafeLibraryPath(shown)) {
            QFile file(d->filePath(shown));
            if (file.exists() && file.open(QIODevice::ReadWrite))
                file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        }
        return true;
    }
    if (!i8l::isSafeLibraryPath(original->relativePath) || !original->relativePath.startsWith(QLatin1String("Originals/"))) {
        platform::setError(error, i8l::invalid(QStringLiteral("Photo %1 has no original in the library").arg(photo)));
        return false;
    }
    QFile source(edit.imagePath);
    if (!source.open(QIODevice::ReadOnly)) {
        platform::setError(error, libraryError(LibraryErrorCode::FileFailure,
                                               QStringLiteral("Cannot read %1: %2").arg(edit.imagePath, source.errorString())));
        return false;
    }
    const QByteArray bytes = source.readAll();
    // Modified keeps the original's folders and name, with the edited file's extension.
    const QString relative = i8l::besideOriginal(original->relativePath, "Modified", QFileInfo(edit.imagePath).suffix().toLower());
    const QString thumbnailRelative = i8l::besideOriginal(original->relativePath, "Data", QStringLiteral("jpg"));
    // The new file and the thumbnail are named in a journal until their rows
    // commit, so that a process killed in between leaves no file that no row
    // names, nor half a thumbnail (open removes them as it does an unfinished
    // import's).
    const QString journal = d->filePath(QStringLiteral("Import/standin-edit-%1.journal").arg(QUuid::createUuid().toString(QUuid::Id128)));
    platform::ErrorPtr journalError;
    if (!QDir().mkpath(d->filePath(QStringLiteral("Import")))
        || !platform::writePropertyListFile(
            platform::Value(platform::ValueArray{platform::Value(relative), platform::Value(thumbnailRelative)}), journal,
            platform::PropertyListFormat::Xml, &journalError)) {
        platform::setError(error, libraryError(LibraryErrorCode::FileFailure, QStringLiteral("Cannot write the journal %1").arg(journal),
                                               journalError));
        return false;
    }
    const bool replacesCurrent = current->fileInfo && current->relativePath == relative;
    struct JournalGuard
    {
        QString journal, file;
        bool keepFile = false;
        ~JournalGuard()
        {
            if (!keepFile && !file.isEmpty())
                QFile::remove(file);
            QFile::remove(journal);
        }
    } guard{journal, replacesCurrent ? QString() : d->filePath(relative)};
    QDir().mkpath(QFileInfo(d->filePath(relative)).absolutePath());
    QString failure;
    if (!writeFileThroughSibling(d->filePath(relative), bytes, &failure)) {
        platform::setError(error, libraryError(LibraryErrorCode::FileFailure,
                                               QStringLiteral("Cannot write the edited version of photo %1: %2").arg(photo).arg(failure)));
        return false;
    }
    // The thumbnail follows the edited image.
    const std::optional<EncodedImage> thumbnail = encodeScaledFile(edit.imagePath, ThumbnailSide);
    bool thumbnailWritten = false;
    if (thumbnail) {
        QDir().mkpath(QFileInfo(d->filePath(thumbnailRelative)).absolutePath());
        thumbnailWritten = writeFileThroughSibling(d->filePath(thumbnailRelative), thumbnail->jpeg, &failure);
    }

    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    const platform::Value id = i8l::integer(photo);
    if (!d->execute(QStringLiteral("UPDATE SqPhotoInfo SET editState = ?, modificationDate = ?, metaModDate = ? WHERE primaryKey = ?"),
                    {platform::Value(edit.editState.value_or(2)), i8l::now(), i8l::now(), id}, error)
        || !i8l::setImageFile(*d, photo, IPhoto8ImageType::Current, relative, bytes.size(), error)
        || (thumbnailWritten
            && !i8l::setImageFile(*d, photo, IPhoto8ImageType::Thumbnail, thumbnailRelative, thumbnail->jpeg.size(), error)))
        return false;
    if (edit.editList
        && !d->execute(QStringLiteral("INSERT OR REPLACE INTO Aux.SqPhotoInfoEdit (primaryKey, editListDictionary, rawMethodVersion) "
                                      "VALUES (?, ?, NULL)"),
                       {id, platform::Value(*edit.editList)}, error))
        return false;
    if (!write.commit(error))
        return false;
    guard.keepFile = true;
    // The previous edited file goes once nothing names it.
    if (current->fileInfo && current->relativePath != relative && i8l::isSafeLibraryPath(current->relativePath)
        && current->relativePath.startsWith(QLatin1String("Modified/")))
        QFile::remove(d->filePath(current->relativePath));
    d->changed();
    return true;
}

bool IPhoto8Library::regenerateImages(const std::vector<Id>& photos, RegenerateKind kind, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photos.begin(), photos.end());
    struct Made
    {
        Id photo;
        QString relative;
        qint64 size;
    };
    std::vector<Made> made;
    for (Id photo : photos) {
        if (!d->requirePhoto(photo, error))
            return false;
        // face.db keeps no tile mark in iPhoto 8.1's layout: asking for the
        // tiles changes nothing here.
        if (kind == RegenerateKind::FaceTiles)
            continue;
        const auto original = i8l::imageFile(*d, photo, IPhoto8ImageType::Original, error);
        const auto current = original ? i8l::imageFile(*d, photo, IPhoto8ImageType::Current, error) : std::nullopt;
        const auto thumbnailRow = current ? i8l::imageFile(*d, photo, IPhoto8ImageType::Thumbnail, error) : std::nullopt;
        if (!thumbnailRow)
            return false;
        const QString shown = current->fileInfo ? current->relativePath : original->relativePath;
        std::optional<EncodedImage> thumbnail;
        if (i8l::isSafeLibraryPath(shown)) {
            QString reason;
            if (const auto image = readMasterImage(d->filePath(shown), &reason, MasterImages::ThumbnailOnly))
                thumbnail = image->thumbnail;
        }
        if (!thumbnail) {
            qCWarning(lcLibrary) << "No image to make a thumbnail of photo" << photo << "from";
            continue;
        }
        QString relative = thumbnailRow->relativePath;
        if (!i8l::isSafeLibraryPath(relative) && i8l::isSafeLibraryPath(original->relativePath))
            relative = i8l::besideOriginal(original->relativePath, "Data", QStringLiteral("jpg"));
        if (!i8l::isSafeLibraryPath(relative))
            continue;
        QDir().mkpath(QFileInfo(d->filePath(relative)).absolutePath());
        QString failure;
        if (!writeFileThroughSibling(d->filePath(relative), thumbnail->jpeg, &failure)) {
            platform::setError(error, libraryError(LibraryErrorCode::FileFailure,
                                                   QStringLiteral("Cannot write a thumbnail of photo %1: %2").arg(photo).arg(failure)));
            return false;
        }
        made.push_back({photo, relative, thumbnail->jpeg.size()});
    }
    if (made.empty())
        return true;
    i8l::Write write(*d, error);
    if (!write.active())
        return false;
    for (const Made& each : made) {
        if (!i8l::setImageFile(*d, each.photo, IPhoto8ImageType::Thumbnail, each.relative, each.size, error))
            return false;
    }
    if (!write.commit(error))
        return false;
    d->changed();
    return true;
}

bool IPhoto8Library::recordPlaceLookup(Id photo, platform::ErrorPtr* error)
{
    if (!d->requirePhoto(photo, error))
        return false;
    // The lookup itself needs the application's place service; the request is kept for the peer to see.
    d->placeLookups.push_back(photo);
    return true;
}

std::vector<Id> IPhoto8Library::placeLookupRequests() const
{
    return d->placeLookups;
}

} // namespace standin
