// Opening an iPhoto 9 or Aperture library, and every operation but the
// import (RedRockLibraryImport.cpp).
//
// Columns no reader reads are written as the photo application writes them
// where that is known (flags it keeps at 0, the change dates), and left NULL
// otherwise; what is our own choice says so beside it.

#include "StandIns/Library/RedRockLibrary.h"
#include "StandIns/Library/RedRockLibrary_p.h"

#include "StandIns/Library/LibraryFileNames.h"
#include "StandIns/Library/UnsyncedSqliteVfs.h"
#include "StandIns/Library/LibraryImages.h"
#include "StandIns/Library/RedRockAlbumData.h"
#include "StandIns/Library/LibraryBatch.h"
#include "StandIns/Library/LibraryWrite.h"
#include "StandIns/Library/StandInLibraryLogging.h"
#include "StandIns/Library/StandInSql.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SafePath.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <set>

namespace standin {

namespace redrocklibrary {

using platform::Value;

platform::ValueDictionary dictionaryAt(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    const Value value = platform::readPropertyListFile(path, nullptr, nullptr);
    return value.isDictionary() ? value.dictionary() : platform::ValueDictionary{};
}

QString stringEntry(const platform::ValueDictionary& dictionary, const char* key)
{
    const auto found = dictionary.find(QLatin1String(key));
    return found != dictionary.end() && found->second.isString() ? found->second.string() : QString();
}

// The application and version that last wrote the library.
LibraryVersion versionOnDisk(const QString& path)
{
    LibraryVersion version;
    const platform::ValueDictionary model = dictionaryAt(QDir(path).filePath(QStringLiteral("Database/DataModelVersion.plist")));
    const auto isIPhoto = model.find(QStringLiteral("isIPhotoLibrary"));
    if (isIPhoto != model.end())
        version.format = isIPhoto->second.toBool() ? LibraryFormat::IPhoto9 : LibraryFormat::Aperture;
    else
        version.format = QFileInfo(path).suffix() == QLatin1String("aplibrary") ? LibraryFormat::Aperture
                                                                                 : LibraryFormat::IPhoto9;
    version.version = stringEntry(dictionaryAt(QDir(path).filePath(QStringLiteral("Info.plist"))), "CFBundleShortVersionString");
    for (const char* file : {"AlbumData.xml", "iLifeShared/AlbumData2.xml"}) {
        if (!version.version.isEmpty())
            break;
        version.version = stringEntry(dictionaryAt(QDir(path).filePath(QLatin1String(file))), "Application Version");
    }
    return version;
}

bool isWritable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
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

Value textOrNull(const QString& text)
{
    return text.isNull() ? Value::null() : Value(text);
}

// An operation's transaction. Deferred: it takes the write lock only of the
// databases it changes, so that a change of one database commits on its own,
// where an immediate transaction would hold all four attached files and
// commit through a master journal with its extra syncs (a rating change on
// the 100,000-photo library took 42 ms that way, 29 ms this way, on a busy
// disk). The library's lock keeps other writers out. A committed change asks
// for another rewrite of the AlbumData files.
using Write = LibraryWrite<RedRockLibrary::Private, LibraryWriteNotice::OnCommit>;

// The album view data with the annotation put at "IPAlbum"/"attributes"/"AAnnotation".
std::optional<QByteArray> viewDataWithAnnotation(const QByteArray& existing, const QString& annotation,
                                                 platform::ErrorPtr* error)
{
    platform::ValueDictionary root;
    if (!existing.isEmpty()) {
        platform::KeyedUnarchiver unarchiver(existing);
        unarchiver.setClassName(QStringLiteral("HgLockedDictionary"), QStringLiteral("NSMutableDictionary"));
        unarchiver.setClassName(QStringLiteral("HgLockedArray"), QStringLiteral("NSMutableArray"));
        unarchiver.setClassName(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
        platform::ErrorPtr decodeError;
        const Value decoded = unarchiver.decodeRootObject(&decodeError);
        // View data we cannot read back whole is left alone rather than replaced.
        if (decodeError || !decoded.isDictionary()) {
            platform::setError(error, libraryError(LibraryErrorCode::InvalidArgument,
                                                   QStringLiteral("The album's view data cannot be read"), decodeError));
            return std::nullopt;
        }
        root = decoded.dictionary();
    }
    const auto child = [](const platform::ValueDictionary& parent, const QString& key) {
        const auto found = parent.find(key);
        return found != parent.end() && found->second.isDictionary() ? found->second.dictionary() : platform::ValueDictionary{};
    };
    platform::ValueDictionary album = child(root, QStringLiteral("IPAlbum"));
    platform::ValueDictionary attributes = child(album, QStringLiteral("attributes"));
    attributes[QStringLiteral("AAnnotation")] = Value(annotation);
    album[QStringLiteral("attributes")] = Value(std::move(attributes));
    root[QStringLiteral("IPAlbum")] = Value(std::move(album));
    const QByteArray data = platform::KeyedArchiver::archivedData(Value(std::move(root)), error);
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

} // namespace redrocklibrary

namespace rrl = redrocklibrary;

// ---- Private

QString RedRockLibrary::Private::databasePath(const char* name) const
{
    return redRockDatabasePath(path, layout, QLatin1String(name));
}

QString RedRockLibrary::Private::folderPath(const QString& relative) const
{
    return QDir(path).filePath(relative);
}

bool RedRockLibrary::Private::execute(const QString& sql, const platform::ValueArray& arguments, platform::ErrorPtr* error)
{
    return database->executeUpdate(sql, arguments, error);
}

std::optional<platform::Value> RedRockLibrary::Private::scalar(const QString& sql, const platform::ValueArray& arguments,
                                                               platform::ErrorPtr* error)
{
    return scalarValue(*database, sql, arguments, error);
}

std::optional<Id> RedRockLibrary::Private::allocateIds(const QString& area, const QString& table, Id count,
                                                       platform::ErrorPtr* error)
{
    const auto highest = scalar(QStringLiteral("SELECT max(modelId) FROM %1").arg(table), {}, error);
    if (!highest)
        return std::nullopt;
    const auto counter = scalar(QStringLiteral("SELECT propertyValue FROM RKAdminData WHERE propertyArea = ? AND "
                                               "propertyName = 'nextModelId'"),
                                {platform::Value(area)}, error);
    if (!counter)
        return std::nullopt;
    // The counter, unless rows already reach past it.
    Id first = (highest->isNumber() ? highest->toInt64() : 0) + 1;
    if (counter->isNumber())
        first = std::max(first, counter->toInt64());
    if (counter->isNumber()
        && !execute(QStringLiteral("UPDATE RKAdminData SET propertyValue = ? WHERE propertyArea = ? AND "
                                   "propertyName = 'nextModelId'"),
                    {platform::Value(static_cast<long long>(first + count)), platform::Value(area)}, error))
        return std::nullopt;
    return first;
}

std::optional<QString> RedRockLibrary::Private::versionUuid(Id photo, platform::ErrorPtr* error)
{
    const auto uuid = scalar(QStringLiteral("SELECT uuid FROM RKVersion WHERE modelId = ?"),
                             {platform::Value(static_cast<long long>(photo))}, error);
    if (!uuid)
        return std::nullopt;
    if (!uuid->isString()) {
        platform::setError(error, rrl::noSuchObject("photo", photo));
        return std::nullopt;
    }
    return uuid->string();
}

std::optional<QString> RedRockLibrary::Private::folderUuidForId(Id folder, platform::ErrorPtr* error)
{
    if (folder == 0)
        return LibraryFolderUuid;
    const auto uuid = scalar(QStringLiteral("SELECT RKFolder.uuid FROM RKFolder JOIN RKAlbum ON "
                                            "RKAlbum.uuid = RKFolder.implicitAlbumUuid WHERE RKAlbum.modelId = ? AND "
                                            "RKFolder.folderType = 1"),
                             {platform::Value(static_cast<long long>(folder))}, error);
    if (!uuid)
        return std::nullopt;
    if (!uuid->isString()) {
        platform::setError(error, rrl::noSuchObject("folder", folder));
        return std::nullopt;
    }
    return uuid->string();
}

std::optional<RedRockLibrary::Private::AlbumRow> RedRockLibrary::Private::album(Id album, platform::ErrorPtr* error)
{
    auto results = database->executeQuery(
        QStringLiteral("SELECT RKAlbum.modelId, RKAlbum.uuid, RKAlbum.albumType, RKAlbum.albumSubclass, "
                       "RKAlbum.folderUuid, (SELECT RKFolder.uuid FROM RKFolder WHERE RKFolder.implicitAlbumUuid = "
                       "RKAlbum.uuid AND RKFolder.folderType = 1) FROM RKAlbum WHERE RKAlbum.modelId = ?"),
        {platform::Value(static_cast<long long>(album))}, error);
    if (!results)
        return std::nullopt;
    platform::ErrorPtr failure;
    if (!results->next(&failure)) {
        platform::setError(error, failure ? failure : rrl::noSuchObject("album", album));
        return std::nullopt;
    }
    AlbumRow row;
    row.id = results->int64(0);
    row.uuid = results->string(1);
    row.albumType = results->int32(2);
    row.albumSubclass = results->int32(3);
    row.folderUuid = results->string(4);
    row.standsForFolder = results->string(5);
    return row;
}

std::optional<QStringList> RedRockLibrary::Private::containerOrder(const QString& container, platform::ErrorPtr* error)
{
    auto results = database->executeQuery(QStringLiteral("SELECT objectUuid FROM RKCustomSortOrder WHERE containerUuid = ? "
                                                         "ORDER BY orderNumber, rowid"),
                                          {platform::Value(container)}, error);
    if (!results)
        return std::nullopt;
    QStringList objects;
    platform::ErrorPtr failure;
    while (results->next(&failure))
        objects << results->string(0);
    if (failure) {
        platform::setError(error, failure);
        return std::nullopt;
    }
    return objects;
}

std::optional<std::int64_t> RedRockLibrary::Private::nextOrderNumber(const QString& container, platform::ErrorPtr* error)
{
    const auto highest = scalar(QStringLiteral("SELECT max(orderNumber) FROM RKCustomSortOrder WHERE containerUuid = ?"),
                                {platform::Value(container)}, error);
    if (!highest)
        return std::nullopt;
    return (highest->isNumber() ? highest->toInt64() : 0) + 1;
}

bool RedRockLibrary::Private::placeInContainer(const QString& object, const QString& container, int index,
                                               platform::ErrorPtr* error)
{
    // Albums and folders have one place: their row in the folder that holds them.
    if (!execute(QStringLiteral("DELETE FROM RKCustomSortOrder WHERE objectUuid = ? AND purpose IN ('default', 'kind')"),
                 {platform::Value(object)}, error))
        return false;
    auto order = containerOrder(container, error);
    if (!order)
        return false;
    if (index < 0 || index > order->size())
        index = static_cast<int>(order->size());
    order->insert(index, object);
    if (!execute(QStringLiteral("DELETE FROM RKCustomSortOrder WHERE containerUuid = ?"), {platform::Value(container)}, error))
        return false;
    std::int64_t number = 0;
    for (const QString& each : *order) {
        if (!execute(QStringLiteral("INSERT INTO RKCustomSortOrder (objectUuid, containerUuid, orderNumber, purpose) "
                                    "VALUES (?, ?, ?, 'default')"),
                     {platform::Value(each), platform::Value(container), platform::Value(static_cast<long long>(++number))},
                     error))
            return false;
    }
    return true;
}

// ---- create and open

RedRockLibrary::RedRockLibrary() : d(std::make_unique<Private>()) {}

RedRockLibrary::~RedRockLibrary()
{
    // Always written before quitting, as the application did.
    d->albumData.reset();
    if (d->database)
        d->database->close();
}

bool RedRockLibrary::create(const QString& path, const LibraryVersion& version, platform::ErrorPtr* error)
{
    return createRedRockLibrary(path, version, error);
}

std::unique_ptr<RedRockLibrary> RedRockLibrary::open(const QString& path, const LibraryVersion& version,
                                                     platform::ErrorPtr* error)
{
    const auto fail = [&](LibraryErrorCode code, const QString& description, const platform::ErrorPtr& underlying = nullptr) {
        platform::setError(error, libraryError(code, description, underlying));
        return nullptr;
    };
    const std::optional<RedRockLayout> layout = redRockLayout(version);
    if (!layout)
        return fail(LibraryErrorCode::WrongFormat, QStringLiteral("No library format for version %1").arg(version.version));
    if (!QFileInfo(path).isDir())
        return fail(LibraryErrorCode::NotALibrary, QStringLiteral("No library at %1").arg(path));

    // A library of another format is refused, never upgraded.
    const LibraryVersion onDisk = rrl::versionOnDisk(path);
    const std::optional<RedRockLayout> diskLayout = redRockLayout(onDisk);
    if (!diskLayout || !diskLayout->sameFormat(*layout))
        return fail(LibraryErrorCode::WrongFormat,
                    QStringLiteral("The library at %1 (version \u201c%2\u201d) is not of the format of %3")
                        .arg(path, onDisk.version, version.version));

    std::unique_ptr<RedRockLibrary> library(new RedRockLibrary());
    Private& d = *library->d;
    d.path = QFileInfo(path).absoluteFilePath();
    d.version = version;
    d.layout = *layout;

    QStringList databases{QStringLiteral("Library.apdb"), QStringLiteral("Properties.apdb"),
                          QStringLiteral("ImageProxies.apdb")};
    if (d.layout.history)
        databases << QStringLiteral("History.apdb");
    for (const QString& name : databases) {
        if (!QFileInfo(redRockDatabasePath(d.path, d.layout, name)).isFile())
            return fail(LibraryErrorCode::NotALibrary, QStringLiteral("The library at %1 has no %2").arg(path, name));
    }
    // Refused now rather than at the first write.
    QStringList mustWrite{d.path, QFileInfo(redRockDatabasePath(d.path, d.layout, databases.first())).absolutePath()};
    for (const QString& name : databases)
        mustWrite << redRockDatabasePath(d.path, d.layout, name);
    for (const char* folder : {"Masters", "Previews", "Thumbnails", "Import"}) {
        const QString folderPath = d.folderPath(QLatin1String(folder));
        if (QFileInfo::exists(folderPath))
            mustWrite << folderPath;
    }
    for (const QString& each : mustWrite) {
        if (!rrl::isWritable(each))
            return fail(LibraryErrorCode::NotWritable, QStringLiteral("%1 cannot be written").arg(each));
    }

    const int lockFailure = d.lock.lock(d.path);
    if (lockFailure == EWOULDBLOCK)
        return fail(LibraryErrorCode::InUse, QStringLiteral("The library at %1 is in use").arg(path));
    if (lockFailure != 0)
        return fail(LibraryErrorCode::NotWritable,
                    QStringLiteral("The library at %1 cannot be locked (%2)").arg(path, QString::fromLocal8Bit(strerror(lockFailure))));

    d.database = std::make_unique<platform::SqliteDatabase>(redRockDatabasePath(d.path, d.layout, databases.first()));
    d.database->setVfsName(unsyncedSqliteVfsName());
    platform::ErrorPtr failure;
    if (!d.database->open(platform::SqliteDatabase::OpenMode::ReadWrite, &failure))
        return fail(LibraryErrorCode::Damaged, QStringLiteral("The library database of %1 cannot be opened").arg(path), failure);
    const QStringList schemas{QStringLiteral("Properties"), QStringLiteral("ImageProxies"), QStringLiteral("History")};
    for (int i = 1; i < databases.size(); ++i) {
        if (!d.execute(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schemas[i - 1]),
                       {platform::Value(redRockDatabasePath(d.path, d.layout, databases[i]))}, &failure))
            return fail(LibraryErrorCode::Damaged, QStringLiteral("%1 of %2 cannot be opened").arg(databases[i], path), failure);
    }
    // Each database whole (a damaged one is refused, never repaired), and kept in rollback-journal mode.
    QStringList attached{QStringLiteral("main")};
    attached << schemas.mid(0, databases.size() - 1);
    d.schemas = attached;
    for (int i = 0; i < attached.size(); ++i) {
        const auto check = d.scalar(QStringLiteral("PRAGMA %1.quick_check").arg(attached[i]), {}, &failure);
        if (!check || check->toString() != QLatin1String("ok"))
            return fail(LibraryErrorCode::Damaged,
                        QStringLiteral("%1 of %2 is damaged%3")
                            .arg(databases[i], path, check ? QStringLiteral(": ") + check->toString() : QString()),
                        failure);
        const auto mode = d.scalar(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(attached[i]), {}, &failure);
        if (!mode || mode->toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
            return fail(LibraryErrorCode::NotWritable,
                        QStringLiteral("%1 of %2 cannot be put in rollback-journal mode").arg(databases[i], path), failure);
        // Written without waiting for the disk, yet whole across the
        // databases for a killed process (see UnsyncedSqliteVfs.h).
        if (!d.execute(QStringLiteral("PRAGMA %1.synchronous = NORMAL").arg(attached[i]), {}, &failure))
            return fail(LibraryErrorCode::NotWritable, QStringLiteral("%1 of %2 cannot be set up").arg(databases[i], path), failure);
    }
    for (const char* folder : {"Masters", "Previews", "Thumbnails"}) {
        if (!QDir(d.path).mkpath(QLatin1String(folder)))
            return fail(LibraryErrorCode::NotWritable, QStringLiteral("%1 cannot be made in %2").arg(QLatin1String(folder), path));
    }
    if (!library->recoverImports(&failure))
        return fail(LibraryErrorCode::FileFailure, QStringLiteral("An unfinished import of %1 cannot be undone").arg(path), failure);

    if (d.layout.iPhoto) {
        // A rewrite cut off by a kill leaves its temporary file.
        for (const char* name : {"AlbumData.xml.standin-new", "iLifeShared/AlbumData2.xml.standin-new"})
            QFile::remove(QDir(d.path).filePath(QLatin1String(name)));
        // The files may be a change behind (a process killed before its
        // rewrite): they are written again now, and replaced only when they differ.
        const QString libraryPath = d.path;
        const LibraryVersion written = version;
        const RedRockLayout writtenLayout = d.layout;
        const std::shared_ptr<std::atomic<bool>> stale = d.libraryFilesStale;
        d.albumData = std::make_unique<AlbumDataRewriter>(
            [libraryPath, written, writtenLayout, stale](const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr* failed) {
                if (!writeRedRockAlbumData(libraryPath, written, abandoned, failed))
                    return false;
                if (stale->exchange(false) && !updateRedRockLibraryFiles(libraryPath, writtenLayout, failed)) {
                    stale->store(true);
                    return false;
                }
                return true;
            });
        d.albumData->changed();
    }
    return library;
}

bool RedRockLibrary::flushAlbumData(platform::ErrorPtr* error)
{
    return !d->albumData || d->albumData->flush(error);
}

bool RedRockLibrary::beginChanges(platform::ErrorPtr* error)
{
    return beginLibraryBatch(*d, error);
}

bool RedRockLibrary::endChanges(platform::ErrorPtr* error)
{
    return endLibraryBatch(*d, error);
}

void RedRockLibrary::Private::changing()
{
    if (albumData)
        albumData->changing();
}

void RedRockLibrary::Private::changed()
{
    if (albumData) {
        libraryFilesStale->store(true);
        albumData->changed();
    }
}

QString RedRockLibrary::path() const
{
    return d->path;
}

LibraryVersion RedRockLibrary::version() const
{
    return d->version;
}

const RedRockLayout& RedRockLibrary::layout() const
{
    return d->layout;
}

// ---- keywords

std::optional<Id> RedRockLibrary::findOrAddKeyword(const QString& name, platform::ErrorPtr* error)
{
    if (name.isEmpty()) {
        platform::setError(error, rrl::invalid(QStringLiteral("A keyword needs a name")));
        return std::nullopt;
    }
    rrl::Write write(*d, error);
    if (!write.active())
        return std::nullopt;
    const auto existing = d->scalar(QStringLiteral("SELECT modelId FROM RKKeyword WHERE name = ? ORDER BY modelId"),
                                    {platform::Value(name)}, error);
    if (!existing)
        return std::nullopt;
    if (existing->isNumber())
        return existing->toInt64();
    const auto id = d->allocateIds(QStringLiteral("RKKeyword"), QStringLiteral("RKKeyword"), 1, error);
    if (!id || !d->execute(QStringLiteral("INSERT INTO RKKeyword (modelId, name) VALUES (?, ?)"),
                           {platform::Value(static_cast<long long>(*id)), platform::Value(name)}, error)
        || !write.commit(error))
        return std::nullopt;
    d->touched.newKeywords.insert(*id);
    return *id;
}

bool RedRockLibrary::assignKeywords(const std::vector<Id>& keywords, const std::vector<Id>& photos, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photos.begin(), photos.end());
    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    for (Id keyword : keywords) {
        const auto found = d->scalar(QStringLiteral("SELECT modelId FROM RKKeyword WHERE modelId = ?"),
                                     {platform::Value(static_cast<long long>(keyword))}, error);
        if (!found)
            return false;
        if (!found->isNumber()) {
            platform::setError(error, rrl::noSuchObject("keyword", keyword));
            return false;
        }
    }
    for (Id photo : photos) {
        if (!d->versionUuid(photo, error))
            return false;
        for (Id keyword : keywords) {
            if (!d->execute(QStringLiteral("INSERT INTO RKKeywordForVersion (keywordId, versionId) SELECT ?, ? WHERE NOT "
                                           "EXISTS (SELECT 1 FROM RKKeywordForVersion WHERE keywordId = ? AND versionId = ?)"),
                            {platform::Value(static_cast<long long>(keyword)), platform::Value(static_cast<long long>(photo)),
                             platform::Value(static_cast<long long>(keyword)), platform::Value(static_cast<long long>(photo))},
                            error))
                return false;
        }
        if (!keywords.empty()
            && !d->execute(QStringLiteral("UPDATE RKVersion SET hasKeywords = 1, exportMetadataChangeDate = ? WHERE modelId = ?"),
                           {rrl::now(), platform::Value(static_cast<long long>(photo))}, error))
            return false;
    }
    return write.commit(error);
}

// ---- albums

namespace redrocklibrary {

// The rows of a new album placed at `index` of the library's top level,
// inside the caller's write.
std::optional<Id> createAlbumRows(RedRockLibrary::Private* d, const NewAlbum& album, int index, platform::ErrorPtr* error)
{
    const QString& name = album.name;
    const AlbumKind kind = album.kind;
    const QByteArray& conditions = album.conditions;
    if (name.isEmpty()) {
        platform::setError(error, invalid(QStringLiteral("An album needs a name")));
        return std::nullopt;
    }
    const auto id = d->allocateIds(QStringLiteral("RKAlbum"), QStringLiteral("RKAlbum"), 1, error);
    if (!id)
        return std::nullopt;
    const QString albumUuid = newRedRockUuid();
    // albumType and albumSubclass: 1 and 3 for albums, 1 and 1 for a folder's
    // implicit album (both seen in the applications' databases); 2 and 2 for
    // smart albums (the subclass is the applications', the type our choice).
    int albumType = 1, albumSubclass = 3;
    QString folderUuid = LibraryFolderUuid;
    QString placed = albumUuid;
    if (kind == AlbumKind::SmartAlbum)
        albumType = albumSubclass = 2;
    if (kind == AlbumKind::Folder) {
        albumSubclass = 1;
        const auto folderId = d->allocateIds(QStringLiteral("RKFolder"), QStringLiteral("RKFolder"), 1, error);
        if (!folderId)
            return std::nullopt;
        folderUuid = newRedRockUuid();
        placed = folderUuid;
        const auto parentPath = d->scalar(QStringLiteral("SELECT folderPath FROM RKFolder WHERE uuid = ?"),
                                          {platform::Value(LibraryFolderUuid)}, error);
        if (!parentPath
            || !d->execute(QStringLiteral("INSERT INTO RKFolder (modelId, uuid, folderType, name, parentFolderUuid, "
                                          "implicitAlbumUuid, automaticallyGenerateFullSizePreviews, versionCount, "
                                          "folderPath, createDate, isExpanded, isFavorite, isInTrash, isMagic, "
                                          "colorLabelIndex, sortAscending, isHidden) VALUES (?, ?, 1, ?, ?, ?, 0, 0, ?, ?, "
                                          "0, 0, 0, 0, 0, 1, 0)"),
                           {platform::Value(static_cast<long long>(*folderId)), platform::Value(folderUuid),
                            platform::Value(name), platform::Value(LibraryFolderUuid), platform::Value(albumUuid),
                            platform::Value(parentPath->toString() + QString::number(*folderId) + QLatin1Char('/')),
                            rrl::now()},
                           error))
            return std::nullopt;
    }
    if (!d->execute(QStringLiteral("INSERT INTO RKAlbum (modelId, uuid, name, albumType, albumSubclass, queryData, "
                                   "folderUuid, isHidden, isInTrash) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                    {platform::Value(static_cast<long long>(*id)), platform::Value(albumUuid), platform::Value(name),
                     platform::Value(albumType), platform::Value(albumSubclass),
                     kind == AlbumKind::SmartAlbum && !conditions.isEmpty() ? platform::Value(conditions)
                                                                             : platform::Value::null(),
                     platform::Value(folderUuid)},
                    error))
        return std::nullopt;
    if (!d->placeInContainer(placed, LibraryFolderUuid, index, error))
        return std::nullopt;
    return *id;
}

} // namespace redrocklibrary

std::optional<Id> RedRockLibrary::createAlbum(const QString& name, AlbumKind kind, const QByteArray& conditions,
                                              platform::ErrorPtr* error)
{
    d->touched.albums = true;
    rrl::Write write(*d, error);
    if (!write.active())
        return std::nullopt;
    const auto id = rrl::createAlbumRows(d.get(), NewAlbum{.name = name, .kind = kind, .conditions = conditions}, -1, error);
    if (!id || !write.commit(error))
        return std::nullopt;
    return *id;
}

std::optional<Id> RedRockLibrary::addAlbum(const NewAlbum& album, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    rrl::Write write(*d, error);
    if (!write.active())
        return std::nullopt;
    // Right after the album named, where it stands at the top level; first otherwise.
    int index = 0;
    if (album.after != 0) {
        platform::ErrorPtr missing;
        const auto after = d->album(album.after, &missing);
        const auto order = d->containerOrder(LibraryFolderUuid, error);
        if (!order)
            return std::nullopt;
        if (after) {
            const qsizetype at = order->indexOf(after->standsForFolder.isEmpty() ? after->uuid : after->standsForFolder);
            index = at < 0 ? 0 : static_cast<int>(at) + 1;
        }
    }
    const auto id = rrl::createAlbumRows(d.get(), album, index, error);
    if (!id || !write.commit(error))
        return std::nullopt;
    return *id;
}


bool RedRockLibrary::moveAlbum(Id album, Id folder, int index, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    const auto row = d->album(album, error);
    if (!row)
        return false;
    const auto target = d->folderUuidForId(folder, error);
    if (!target)
        return false;
    const bool isFolder = !row->standsForFolder.isEmpty();
    if (!isFolder && row->albumSubclass == 1) {
        platform::setError(error, rrl::invalid(QStringLiteral("Album %1 cannot be moved").arg(album)));
        return false;
    }
    if (row->uuid == QLatin1String("allPhotosAlbum") || row->uuid == QLatin1String("trashAlbum")
        || row->uuid == QLatin1String("allProjectsAlbum")) {
        platform::setError(error, rrl::invalid(QStringLiteral("The built-in album %1 stays where it is").arg(album)));
        return false;
    }
    if (isFolder) {
        const auto paths = [&](const QString& uuid) {
            return d->scalar(QStringLiteral("SELECT folderPath FROM RKFolder WHERE uuid = ?"), {platform::Value(uuid)}, error);
        };
        const auto moved = paths(row->standsForFolder);
        const auto into = paths(*target);
        if (!moved || !into)
            return false;
        const QString oldPath = moved->toString();
        // A folder never goes into itself or a folder inside it.
        if (*target == row->standsForFolder || (!oldPath.isEmpty() && into->toString().startsWith(oldPath))) {
            platform::setError(error, rrl::invalid(QStringLiteral("A folder cannot go inside itself")));
            return false;
        }
        const Id folderId = oldPath.section(QLatin1Char('/'), -2, -2).toLongLong();
        const QString newPath = into->toString() + QString::number(folderId) + QLatin1Char('/');
        if (!d->execute(QStringLiteral("UPDATE RKFolder SET parentFolderUuid = ? WHERE uuid = ?"),
                        {platform::Value(*target), platform::Value(row->standsForFolder)}, error)
            || (!oldPath.isEmpty()
                && !d->execute(QStringLiteral("UPDATE RKFolder SET folderPath = ? || substr(folderPath, ?) WHERE "
                                              "substr(folderPath, 1, ?) = ?"),
                               {platform::Value(newPath), platform::Value(static_cast<long long>(oldPath.size() + 1)),
                                platform::Value(static_cast<long long>(oldPath.size())), platform::Value(oldPath)},
                               error))
            || !d->placeInContainer(row->standsForFolder, *target, index, error))
            return false;
    } else {
        if (!d->execute(QStringLiteral("UPDATE RKAlbum SET folderUuid = ? WHERE modelId = ?"),
                        {platform::Value(*target), platform::Value(static_cast<long long>(album))}, error)
            || !d->placeInContainer(row->uuid, *target, index, error))
            return false;
    }
    return write.commit(error);
}

namespace redrocklibrary {

// Plain albums of the user hold photos by RKAlbumVersion rows; the built-in
// albums, folders and smart albums do not.
bool holdsPhotoRows(const RedRockLibrary::Private::AlbumRow& row)
{
    return row.standsForFolder.isEmpty() && row.albumSubclass != 2 && row.albumSubclass != 1;
}

} // namespace redrocklibrary

bool RedRockLibrary::addPhotosToAlbum(Id album, const std::vector<Id>& photos, platform::ErrorPtr* error)
{
    d->touched.albumPhotos.insert(album);
    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    const auto row = d->album(album, error);
    if (!row)
        return false;
    if (!rrl::holdsPhotoRows(*row)) {
        platform::setError(error, rrl::invalid(QStringLiteral("Album %1 does not take photos").arg(album)));
        return false;
    }
    auto order = d->nextOrderNumber(row->uuid, error);
    if (!order)
        return false;
    std::set<Id> seen;
    for (Id photo : photos) {
        const auto uuid = d->versionUuid(photo, error);
        if (!uuid)
            return false;
        const auto member = d->scalar(QStringLiteral("SELECT 1 FROM RKAlbumVersion WHERE albumId = ? AND versionId = ?"),
                                      {platform::Value(static_cast<long long>(album)),
                                       platform::Value(static_cast<long long>(photo))},
                                      error);
        if (!member)
            return false;
        if (member->isNumber() || !seen.insert(photo).second)
            continue;
        // The photos keep the order they were added in: a custom sort row each.
        if (!d->execute(QStringLiteral("INSERT INTO RKAlbumVersion (albumId, versionId) VALUES (?, ?)"),
                        {platform::Value(static_cast<long long>(album)), platform::Value(static_cast<long long>(photo))},
                        error)
            || !d->execute(QStringLiteral("INSERT INTO RKCustomSortOrder (objectUuid, containerUuid, orderNumber, purpose) "
                                          "VALUES (?, ?, ?, 'default')"),
                           {platform::Value(*uuid), platform::Value(row->uuid),
                            platform::Value(static_cast<long long>((*order)++))},
                           error))
            return false;
    }
    return write.commit(error);
}

bool RedRockLibrary::removeAllPhotosFromAlbum(Id album, platform::ErrorPtr* error)
{
    d->touched.albumPhotos.insert(album);
    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    const auto row = d->album(album, error);
    if (!row)
        return false;
    if (!rrl::holdsPhotoRows(*row)) {
        platform::setError(error, rrl::invalid(QStringLiteral("Album %1 does not hold photos").arg(album)));
        return false;
    }
    if (!d->execute(QStringLiteral("DELETE FROM RKAlbumVersion WHERE albumId = ?"),
                    {platform::Value(static_cast<long long>(album))}, error)
        || !d->execute(QStringLiteral("DELETE FROM RKCustomSortOrder WHERE containerUuid = ?"), {platform::Value(row->uuid)},
                       error))
        return false;
    return write.commit(error);
}

bool RedRockLibrary::setAlbumSortOrder(Id album, int order, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    // The album's sort as key path and direction (no reader reads them). Our
    // choice, in the style of the applications' project sort: 1 by date, 2 by
    // title, 3 by rating, anything else the manual order.
    QString keyPath;
    switch (order) {
    case 1:
        keyPath = QStringLiteral("exifProperties.ImageDate");
        break;
    case 2:
        keyPath = QStringLiteral("basicProperties.VersionName");
        break;
    case 3:
        keyPath = QStringLiteral("basicProperties.MainRating");
        break;
    default:
        keyPath = QStringLiteral("custom.default");
        break;
    }
    rrl::Write write(*d, error);
    if (!write.active() || !d->album(album, error))
        return false;
    if (!d->execute(QStringLiteral("UPDATE RKAlbum SET sortKeyPath = ?, sortAscending = 1 WHERE modelId = ?"),
                    {platform::Value(keyPath), platform::Value(static_cast<long long>(album))}, error))
        return false;
    return write.commit(error);
}

bool RedRockLibrary::setAlbumAnnotation(Id album, const QString& annotation, platform::ErrorPtr* error)
{
    d->touched.albums = true;
    rrl::Write write(*d, error);
    if (!write.active() || !d->album(album, error))
        return false;
    const auto existing = d->scalar(QStringLiteral("SELECT viewData FROM RKAlbum WHERE modelId = ?"),
                                    {platform::Value(static_cast<long long>(album))}, error);
    if (!existing)
        return false;
    const auto data = rrl::viewDataWithAnnotation(existing->isData() ? existing->toData() : QByteArray(), annotation, error);
    if (!data || !d->execute(QStringLiteral("UPDATE RKAlbum SET viewData = ? WHERE modelId = ?"),
                             {platform::Value(*data), platform::Value(static_cast<long long>(album))}, error))
        return false;
    return write.commit(error);
}

// ---- photos

bool RedRockLibrary::movePhotosToTrash(const std::vector<Id>& photos, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photos.begin(), photos.end());
    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    for (Id photo : photos) {
        if (!d->versionUuid(photo, error))
            return false;
        const platform::Value id(static_cast<long long>(photo));
        if (!d->execute(QStringLiteral("UPDATE RKVersion SET isInTrash = 1, exportMetadataChangeDate = ? WHERE modelId = ?"),
                        {rrl::now(), id}, error)
            // A master goes to the trash with the last of its versions.
            || !d->execute(QStringLiteral("UPDATE RKMaster SET isInTrash = 1 WHERE uuid = (SELECT masterUuid FROM RKVersion "
                                          "WHERE modelId = ?) AND NOT EXISTS (SELECT 1 FROM RKVersion WHERE masterUuid = "
                                          "RKMaster.uuid AND isInTrash = 0)"),
                           {id}, error))
            return false;
    }
    return write.commit(error);
}

namespace redrocklibrary {
bool isSafeLibraryPath(const QString& path);
}

bool RedRockLibrary::changePhoto(Id photo, const PhotoChanges& changes, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photo);
    d->touched.events = d->touched.events || changes.date.has_value();  // an event spans its photos' dates
    const auto outside = [](const std::optional<double>& value, double limit) {
        return value && (!std::isfinite(*value) || std::fabs(*value) > limit);
    };
    if ((changes.rating && (*changes.rating < 0 || *changes.rating > 5)) || outside(changes.latitude, 90.0)
        || outside(changes.longitude, 180.0) || (changes.name && changes.name->isNull())) {
        platform::setError(error, rrl::invalid(QStringLiteral("A photo value out of range")));
        return false;
    }
    // A full-size preview is a file in Previews that is there.
    QString previewFile;
    if (changes.fullSizePreviewPath) {
        previewFile = d->folderPath(QStringLiteral("Previews/") + *changes.fullSizePreviewPath);
        if (!rrl::isSafeLibraryPath(*changes.fullSizePreviewPath) || !QFileInfo(previewFile).isFile()) {
            platform::setError(error, rrl::invalid(QStringLiteral("No preview file %1").arg(*changes.fullSizePreviewPath)));
            return false;
        }
    }
    rrl::Write write(*d, error);
    if (!write.active() || !d->versionUuid(photo, error))
        return false;
    const platform::Value id(static_cast<long long>(photo));
    QStringList assignments{QStringLiteral("exportMetadataChangeDate = ?")};
    platform::ValueArray values{rrl::now()};
    const auto set = [&](const char* column, platform::Value value) {
        assignments << QStringLiteral("%1 = ?").arg(QLatin1String(column));
        values.push_back(std::move(value));
    };
    if (changes.name)
        set("name", platform::Value(*changes.name));
    if (changes.date)
        set("imageDate", platform::Value(changes.date->timeIntervalSinceReferenceDate()));
    if (changes.rating)
        set("mainRating", platform::Value(*changes.rating));
    if (changes.latitude)
        set("exifLatitude", platform::Value(*changes.latitude));
    if (changes.longitude)
        set("exifLongitude", platform::Value(*changes.longitude));
    if (changes.hidden)
        set("isHidden", platform::Value(*changes.hidden ? 1 : 0));
    if (changes.flagged)
        set("isFlagged", platform::Value(*changes.flagged ? 1 : 0));
    if (changes.editState)
        set("editState", platform::Value(*changes.editState));
    if (changes.editList)
        set("editListData", platform::Value(*changes.editList));
    values.push_back(id);
    if (!d->execute(QStringLiteral("UPDATE RKVersion SET %1 WHERE modelId = ?").arg(assignments.join(QStringLiteral(", "))),
                    values, error))
        return false;
    if (changes.date) {
        // The project's span follows its versions' dates.
        if (!d->execute(QStringLiteral("UPDATE RKFolder SET minImageDate = (SELECT min(imageDate) FROM RKVersion WHERE "
                                       "projectUuid = RKFolder.uuid), maxImageDate = (SELECT max(imageDate) FROM RKVersion "
                                       "WHERE projectUuid = RKFolder.uuid) WHERE uuid = (SELECT projectUuid FROM RKVersion "
                                       "WHERE modelId = ?)"),
                        {id}, error))
            return false;
    }
    if (changes.comment) {
        // The comment is the IPTC caption: a property row naming a shared string.
        if (!d->execute(QStringLiteral("DELETE FROM RKIptcProperty WHERE versionId = ? AND propertyKey = 'Caption/Abstract'"),
                        {id}, error))
            return false;
        if (!changes.comment->isEmpty()) {
            auto stringId = d->scalar(QStringLiteral("SELECT modelId FROM RKUniqueString WHERE stringProperty = ? ORDER BY modelId"),
                                      {platform::Value(*changes.comment)}, error);
            if (!stringId)
                return false;
            Id string = stringId->isNumber() ? stringId->toInt64() : 0;
            if (!stringId->isNumber()) {
                const auto allocated = d->allocateIds(QStringLiteral("RKUniqueString"), QStringLiteral("RKUniqueString"), 1, error);
                if (!allocated
                    || !d->execute(QStringLiteral("INSERT INTO RKUniqueString (modelId, stringProperty) VALUES (?, ?)"),
                                   {platform::Value(static_cast<long long>(*allocated)), platform::Value(*changes.comment)},
                                   error))
                    return false;
                string = *allocated;
            }
            if (!d->execute(QStringLiteral("INSERT INTO RKIptcProperty (versionId, propertyKey, stringId) VALUES (?, "
                                           "'Caption/Abstract', ?)"),
                            {id, platform::Value(static_cast<long long>(string))}, error))
                return false;
        }
    }
    if (changes.externallyEditable
        && !d->execute(QStringLiteral("UPDATE RKMaster SET isExternallyEditable = ? WHERE uuid = (SELECT masterUuid FROM "
                                      "RKVersion WHERE modelId = ?)"),
                       {platform::Value(*changes.externallyEditable ? 1 : 0), id}, error))
        return false;
    if (changes.fullSizePreviewPath) {
        const QSize size = QImageReader(previewFile).size();
        if (!d->execute(QStringLiteral("UPDATE RKImageProxyState SET fullSizePreviewPath = ?, previewJpegWidth = ?, "
                                       "previewJpegHeight = ?, previewFilesize = ? WHERE versionId = ?"),
                        {platform::Value(*changes.fullSizePreviewPath), platform::Value(size.width()), platform::Value(size.height()),
                         platform::Value(static_cast<long long>(QFileInfo(previewFile).size())), id},
                        error))
            return false;
    }
    return write.commit(error);
}

std::optional<VersionEdit> RedRockLibrary::versionEdit(Id photo, platform::ErrorPtr* error)
{
    auto results = d->database->executeQuery(
        QStringLiteral("SELECT RKVersion.editState, RKVersion.editListData, RKMaster.isExternallyEditable, RKMaster.imagePath, "
                       "(SELECT fullSizePreviewPath FROM RKImageProxyState WHERE versionId = RKVersion.modelId) FROM RKVersion "
                       "LEFT JOIN RKMaster ON RKMaster.uuid = RKVersion.masterUuid WHERE RKVersion.modelId = ?"),
        {platform::Value(static_cast<long long>(photo))}, error);
    if (!results)
        return std::nullopt;
    platform::ErrorPtr failure;
    if (!results->next(&failure)) {
        platform::setError(error, failure ? failure : rrl::noSuchObject("photo", photo));
        return std::nullopt;
    }
    return VersionEdit{static_cast<int>(results->int64(0)), results->data(1), results->int64(2) != 0, results->string(3),
                       results->string(4)};
}

// ---- events

bool RedRockLibrary::changeEvent(Id event, const EventChanges& changes, platform::ErrorPtr* error)
{
    d->touched.events = true;
    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    const platform::Value id(static_cast<long long>(event));
    const auto project = d->scalar(QStringLiteral("SELECT uuid FROM RKFolder WHERE modelId = ? AND folderType = 2"), {id}, error);
    if (!project)
        return false;
    if (!project->isString()) {
        platform::setError(error, rrl::noSuchObject("event", event));
        return false;
    }
    if (changes.name && !d->execute(QStringLiteral("UPDATE RKFolder SET name = ? WHERE modelId = ?"),
                                    {rrl::textOrNull(*changes.name), id}, error))
        return false;
    if (changes.keyPhoto) {
        const auto uuid = d->scalar(QStringLiteral("SELECT uuid FROM RKVersion WHERE modelId = ? AND projectUuid = ?"),
                                    {platform::Value(static_cast<long long>(*changes.keyPhoto)), *project}, error);
        if (!uuid)
            return false;
        if (!uuid->isString()) {
            platform::setError(error, rrl::invalid(QStringLiteral("Photo %1 is not in event %2").arg(*changes.keyPhoto).arg(event)));
            return false;
        }
        if (!d->execute(QStringLiteral("UPDATE RKFolder SET posterVersionUuid = ? WHERE modelId = ?"), {*uuid, id}, error))
            return false;
    }
    // The application keeps an event's comment as a note on its project
    // (RKNote, propertyKey "comment"); an emptied comment keeps its note.
    if (changes.comment) {
        const auto note = d->scalar(QStringLiteral("SELECT modelId FROM RKNote WHERE attachedToUuid = ? AND propertyKey = "
                                                   "'comment' ORDER BY modelId LIMIT 1"),
                                    {*project}, error);
        if (!note)
            return false;
        if (note->isNumber()) {
            if (!d->execute(QStringLiteral("UPDATE RKNote SET note = ? WHERE modelId = ?"),
                            {platform::Value(*changes.comment), *note}, error))
                return false;
        } else if (!changes.comment->isEmpty()) {
            const auto noteId = d->allocateIds(QStringLiteral("RKNote"), QStringLiteral("RKNote"), 1, error);
            if (!noteId
                || !d->execute(QStringLiteral("INSERT INTO RKNote (modelId, uuid, attachedToUuid, propertyKey, note, data) "
                                              "VALUES (?, ?, ?, 'comment', ?, NULL)"),
                               {platform::Value(static_cast<long long>(*noteId)), platform::Value(newRedRockUuid()),
                                *project, platform::Value(*changes.comment)},
                               error))
                return false;
        }
    }
    return write.commit(error);
}

QString RedRockLibrary::eventComment(Id event) const
{
    const auto note = d->scalar(QStringLiteral("SELECT RKNote.note FROM RKNote JOIN RKFolder ON RKFolder.uuid = "
                                               "RKNote.attachedToUuid WHERE RKFolder.modelId = ? AND RKNote.propertyKey = "
                                               "'comment' ORDER BY RKNote.modelId LIMIT 1"),
                                {platform::Value(static_cast<long long>(event))}, nullptr);
    return note && note->isString() ? note->string() : QString();
}

// ---- images

namespace redrocklibrary {

struct ImageRow
{
    QString masterPath;   // relative to Masters
    QString previewPath;  // relative to Previews
    QString thumbnailPath;
};

std::optional<ImageRow> imageRow(RedRockLibrary::Private& d, Id photo, platform::ErrorPtr* error)
{
    const QString thumbnails = d.layout.ipImageProxyState
        ? QStringLiteral("(SELECT thumbnailPath FROM IPImageProxyState WHERE versionId = RKVersion.modelId)")
        : QStringLiteral("(SELECT thumbnailPath FROM RKImageProxyState WHERE versionId = RKVersion.modelId)");
    auto results = d.database->executeQuery(
        QStringLiteral("SELECT RKMaster.imagePath, (SELECT fullSizePreviewPath FROM RKImageProxyState WHERE versionId = "
                       "RKVersion.modelId), %1 FROM RKVersion JOIN RKMaster ON RKMaster.uuid = RKVersion.masterUuid "
                       "WHERE RKVersion.modelId = ?")
            .arg(thumbnails),
        {Value(static_cast<long long>(photo))}, error);
    if (!results)
        return std::nullopt;
    platform::ErrorPtr failure;
    if (!results->next(&failure)) {
        platform::setError(error, failure ? failure : noSuchObject("photo", photo));
        return std::nullopt;
    }
    return ImageRow{results->string(0), results->string(1), results->string(2)};
}

// A relative path from the library's data that stays inside its folder.
bool isSafeLibraryPath(const QString& path)
{
    return !path.isEmpty() && platform::isSafeRelativePath(path);
}

} // namespace redrocklibrary

bool RedRockLibrary::recordEditedVersion(Id photo, const EditedVersion& edit, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photo);
    const auto row = rrl::imageRow(*d, photo, error);
    if (!row)
        return false;
    const QString previews = d->folderPath(QStringLiteral("Previews"));
    if (edit.imagePath.isEmpty()) {
        // Without a file the current preview only counts as changed now.
        if (rrl::isSafeLibraryPath(row->previewPath)) {
            QFile preview(QDir(previews).filePath(row->previewPath));
            if (preview.exists() && preview.open(QIODevice::ReadWrite))
                preview.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        }
        return true;
    }
    QFile source(edit.imagePath);
    if (!source.open(QIODevice::ReadOnly)) {
        platform::setError(error, libraryError(LibraryErrorCode::FileFailure,
                                               QStringLiteral("Cannot read %1: %2").arg(edit.imagePath, source.errorString())));
        return false;
    }
    const QByteArray bytes = source.readAll();
    const QSize size = QImageReader(edit.imagePath).size();
    // The master's path with the new file's extension, below Previews; the
    // current preview is replaced in place when it is that file.
    if (!rrl::isSafeLibraryPath(row->masterPath)) {
        platform::setError(error, rrl::invalid(QStringLiteral("Photo %1 has no master path").arg(photo)));
        return false;
    }
    const QFileInfo master(row->masterPath);
    const QString folder = master.path() == QLatin1String(".") ? QString() : master.path() + QLatin1Char('/');
    QString relative = folder + master.completeBaseName() + QLatin1Char('.') + QFileInfo(edit.imagePath).suffix().toLower();
    const bool inPlace = comparableFileName(relative) == comparableFileName(row->previewPath);
    if (inPlace) {
        relative = row->previewPath;
    } else {
        QDir().mkpath(QDir(previews).filePath(folder));
        const QString name = uniqueFileName(QDir(previews).filePath(folder), QFileInfo(relative).fileName());
        relative = folder + name;
    }
    QString failure;
    if (!writeFileThroughSibling(QDir(previews).filePath(relative), bytes, &failure)) {
        platform::setError(error, libraryError(LibraryErrorCode::FileFailure,
                                               QStringLiteral("Cannot write the edited version of photo %1: %2").arg(photo).arg(failure)));
        return false;
    }
    // The thumbnail follows the edited image.
    std::optional<EncodedImage> thumbnail = encodeScaledFile(edit.imagePath, ThumbnailSide);
    QString thumbnailRelative = row->thumbnailPath;
    if (thumbnail && !rrl::isSafeLibraryPath(thumbnailRelative))
        thumbnailRelative = folder + master.completeBaseName() + QStringLiteral(".jpg");
    if (thumbnail) {
        const QString thumbnailPath = d->folderPath(QStringLiteral("Thumbnails/") + thumbnailRelative);
        QDir().mkpath(QFileInfo(thumbnailPath).absolutePath());
        if (!writeFileThroughSibling(thumbnailPath, thumbnail->jpeg, &failure))
            thumbnail.reset();
    }

    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    const platform::Value id(static_cast<long long>(photo));
    QString versionUpdate = QStringLiteral("UPDATE RKVersion SET editState = ?, exportImageChangeDate = ?, "
                                           "exportMetadataChangeDate = ?");
    platform::ValueArray values{platform::Value(edit.editState.value_or(2)), rrl::now(), rrl::now()};
    if (edit.editList) {
        versionUpdate += QStringLiteral(", editListData = ?");
        values.push_back(platform::Value(*edit.editList));
    }
    values.push_back(id);
    if (!d->execute(versionUpdate + QStringLiteral(" WHERE modelId = ?"), values, error)
        || !d->execute(QStringLiteral("UPDATE RKMaster SET isExternallyEditable = 1 WHERE uuid = (SELECT masterUuid FROM "
                                      "RKVersion WHERE modelId = ?)"),
                       {id}, error)
        || !d->execute(QStringLiteral("UPDATE RKImageProxyState SET fullSizePreviewPath = ?, previewJpegWidth = ?, "
                                      "previewJpegHeight = ?, previewFilesize = ? WHERE versionId = ?"),
                       {platform::Value(relative), platform::Value(size.width()), platform::Value(size.height()),
                        platform::Value(static_cast<long long>(bytes.size())), id},
                       error))
        return false;
    if (thumbnail) {
        const QString table = d->layout.ipImageProxyState ? QStringLiteral("IPImageProxyState") : QStringLiteral("RKImageProxyState");
        if (!d->execute(QStringLiteral("UPDATE %1 SET thumbnailPath = ?, thumbnailWidth = ?, thumbnailHeight = ? WHERE "
                                       "versionId = ?")
                            .arg(table),
                        {platform::Value(thumbnailRelative), platform::Value(thumbnail->width),
                         platform::Value(thumbnail->height), id},
                        error))
            return false;
    }
    if (!write.commit(error))
        return false;
    // The old preview goes once nothing names it.
    if (!inPlace && rrl::isSafeLibraryPath(row->previewPath) && row->previewPath != relative)
        QFile::remove(QDir(previews).filePath(row->previewPath));
    return true;
}

bool RedRockLibrary::regenerateImages(const std::vector<Id>& photos, RegenerateKind kind, platform::ErrorPtr* error)
{
    d->touched.photos.insert(photos.begin(), photos.end());
    struct Made
    {
        Id photo;
        QString relative;
        EncodedImage image;
    };
    std::vector<Made> made;
    for (Id photo : photos) {
        const auto row = rrl::imageRow(*d, photo, error);
        if (!row)
            return false;
        // Face tiles are kept by the applications outside the databases the
        // readers read: asking for them changes nothing here.
        if (kind == RegenerateKind::FaceTiles)
            continue;
        std::optional<EncodedImage> thumbnail;
        const QString masterPath = d->folderPath(QStringLiteral("Masters/") + row->masterPath);
        if (rrl::isSafeLibraryPath(row->previewPath))
            thumbnail = encodeScaledFile(d->folderPath(QStringLiteral("Previews/") + row->previewPath), ThumbnailSide);
        if (!thumbnail && rrl::isSafeLibraryPath(row->masterPath)) {
            QString reason;
            if (const auto image = readMasterImage(masterPath, &reason))
                thumbnail = image->thumbnail;
        }
        if (!thumbnail) {
            qCWarning(lcLibrary) << "No image to make a thumbnail of photo" << photo << "from";
            continue;
        }
        QString relative = row->thumbnailPath;
        if (!rrl::isSafeLibraryPath(relative)) {
            const QFileInfo master(row->masterPath);
            relative = (master.path() == QLatin1String(".") ? QString() : master.path() + QLatin1Char('/'))
                + master.completeBaseName() + QStringLiteral(".jpg");
        }
        const QString target = d->folderPath(QStringLiteral("Thumbnails/") + relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QString failure;
        if (!writeFileThroughSibling(target, thumbnail->jpeg, &failure)) {
            platform::setError(error, libraryError(LibraryErrorCode::FileFailure,
                                                   QStringLiteral("Cannot write a thumbnail of photo %1: %2").arg(photo).arg(failure)));
            return false;
        }
        made.push_back({photo, relative, *thumbnail});
    }
    if (made.empty())
        return true;
    rrl::Write write(*d, error);
    if (!write.active())
        return false;
    const QString table = d->layout.ipImageProxyState ? QStringLiteral("IPImageProxyState") : QStringLiteral("RKImageProxyState");
    for (const Made& each : made) {
        if (!d->execute(QStringLiteral("UPDATE %1 SET thumbnailPath = ?, thumbnailWidth = ?, thumbnailHeight = ? WHERE "
                                       "versionId = ?")
                            .arg(table),
                        {platform::Value(each.relative), platform::Value(each.image.width),
                         platform::Value(each.image.height), platform::Value(static_cast<long long>(each.photo))},
                        error))
            return false;
    }
    return write.commit(error);
}

bool RedRockLibrary::recordPlaceLookup(Id photo, platform::ErrorPtr* error)
{
    if (!d->versionUuid(photo, error))
        return false;
    // The lookup itself needs the application's place service; the request is kept for the peer to see.
    d->placeLookups.push_back(photo);
    return true;
}

std::vector<Id> RedRockLibrary::placeLookupRequests() const
{
    return d->placeLookups;
}

} // namespace standin
