// Importing files into an iPhoto 8 library, and undoing an import that a
// killed process left unfinished: the three steps of RedRockLibrary's import
// (stage, journal and move, one transaction), with iPhoto 8's rolls:
//   - a folder among the paths is imported as one roll named after it, its
//     image files in case-insensitive name order (the order iPhoto 8 gives
//     the photos of a roll);
//   - loose files make a roll "Roll N" (N its key), a name the readers show
//     as the roll's date, unless the request names the event.
// Originals go to "Originals/<year>/<roll>/", thumbnails to "Data/<year>/<roll>/".

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/IPhoto8Library_p.h"
#include "StandIns/Library/ImportCopies.h"
#include "StandIns/Library/ImportJournal.h"

#include "StandIns/Library/LibraryFileNames.h"
#include "StandIns/Library/LibraryImages.h"
#include "StandIns/Library/MasterReadAhead.h"
#include "StandIns/Library/StandInSql.h"
#include "StandIns/Library/StandInLibraryLogging.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <cstdio>
#include <map>

namespace standin {

namespace iphoto8import {

using platform::Value;

// One file the import takes.
struct Source
{
    int pathIndex = 0;
    QString path;
    QString folderName;  // the folder it came in, for a folder import
};

struct Staged
{
    Source source;
    QString stagedName;  // in the staging folder
    QString name;  // in its roll's folder
    QString thumbnailName;
    MasterImage image;
    qint64 size = 0;
    std::size_t group = 0;
};

struct Group
{
    QString name;  // empty: "Roll N"
    QString folder;  // below Originals/<year> and Data/<year>
    QString year;
    std::vector<std::size_t> members;
};

// The files of a folder (not its subfolders), in case-insensitive name order.
QStringList folderFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(folder).filePath(name);
    return paths;
}

// A roll's name as a folder name: one path component.
QString folderNameFor(const QString& name)
{
    QString folder = name;
    folder.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String(".."))
        folder = QStringLiteral("Roll");
    return folder;
}

bool removeFileIfThere(const QString& path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace iphoto8import

namespace i8i = iphoto8import;

std::optional<ImportResult> IPhoto8Library::importFiles(const ImportRequest& request, const ImportProgress& progress,
                                                        platform::ErrorPtr* error)
{
    using platform::Value;
    ImportResult result;
    const platform::Date importDate = platform::Date::now();
    const platform::TimeZone zone = platform::TimeZone::system();
    const QDir library(d->path);
    const QString token = QStringLiteral("standin-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString staging = library.filePath(QStringLiteral("Import/") + token);
    const QString journal = staging + QStringLiteral(".journal");
    const auto fail = [&](LibraryErrorCode code, const QString& description) {
        QDir(staging).removeRecursively();
        platform::setError(error, libraryError(code, description));
        return std::nullopt;
    };
    if (!QDir().mkpath(staging))
        return fail(LibraryErrorCode::FileFailure, QStringLiteral("Cannot make %1").arg(staging));

    // The files the request names: folders stand for their files.
    std::vector<i8i::Source> sources;
    for (int i = 0; i < request.paths.size(); ++i) {
        const QFileInfo info(request.paths[i]);
        if (info.isDir()) {
            for (const QString& file : i8i::folderFiles(request.paths[i]))
                sources.push_back({i, file, info.fileName()});
        } else {
            sources.push_back({i, request.paths[i], QString()});
        }
    }

    // 1. Read and stage each file; then wait once until the copies are on the disk.
    // iPhoto 8 keeps no previews: the masters are read for their thumbnails.
    QStringList sourcePaths;
    for (const i8i::Source& source : sources)
        sourcePaths << source.path;
    MasterReadAhead reader(sourcePaths, MasterImages::ThumbnailOnly);
    ImportCopies copies;
    QString copyFailure;
    std::vector<i8i::Staged> staged;
    QStringList takenNames;
    const int count = static_cast<int>(sources.size());
    for (int i = 0; i < count; ++i) {
        if (progress && !progress(i, count))
            return fail(LibraryErrorCode::Cancelled, QStringLiteral("The import was abandoned"));
        const i8i::Source& source = sources[static_cast<std::size_t>(i)];
        MasterReadAhead::Read read = reader.take(i);
        QString reason = read.reason;
        std::optional<MasterImage> image = std::move(read.image);
        // Staged under a name of its own; its name in the roll's folder is chosen in step 2.
        const QString stagedName = QString::number(i);
        if (image && !copies.copy(source.path, QDir(staging).filePath(stagedName), &copyFailure))
            reason = QStringLiteral("cannot be copied (%1)").arg(copyFailure);
        if (!reason.isEmpty()) {
            qCInfo(lcImport) << "Skipping" << source.path << ":" << reason;
            result.skipped.push_back({source.pathIndex, reason});
            continue;
        }
        i8i::Staged file;
        file.source = source;
        file.stagedName = stagedName;
        file.size = QFileInfo(source.path).size();
        file.image = std::move(*image);
        staged.push_back(std::move(file));
    }
    const std::vector<std::size_t> lost = copies.flush();
    for (auto it = lost.rbegin(); it != lost.rend(); ++it) {
        result.skipped.push_back({staged[*it].source.pathIndex, QStringLiteral("cannot be copied")});
        staged.erase(staged.begin() + std::ptrdiff_t(*it));
    }
    if (staged.empty()) {
        QDir(staging).removeRecursively();
        return result;
    }

    // The rolls: one per folder, one for the loose files (or one per capture day).
    std::vector<i8i::Group> groups;
    std::map<QString, std::size_t> groupByKey;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const platform::Date date = staged[i].image.captureDate;
        QString key = staged[i].source.folderName.isNull() ? QStringLiteral("loose") : QStringLiteral("folder ") + QString::number(staged[i].source.pathIndex);
        if (request.splitByCaptureDay)
            key += QLatin1Char(' ') + date.toQDateTime().toOffsetFromUtc(zone.secondsFromGMT(date)).date().toString(Qt::ISODate);
        auto [found, added] = groupByKey.emplace(key, groups.size());
        if (added) {
            i8i::Group group;
            group.name = !request.eventName.isEmpty() ? request.eventName : staged[i].source.folderName;
            groups.push_back(group);
        }
        staged[i].group = found->second;
        groups[found->second].members.push_back(i);
    }

    platform::ErrorPtr failure;
    std::map<QString, FolderFileNames> namesByFolder;
    const auto firstEvent = d->nextKey("SqEvent", &failure);
    if (!firstEvent)
        return fail(LibraryErrorCode::FileFailure, QStringLiteral("The library cannot be read"));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        i8i::Group& group = groups[g];
        if (group.name.isEmpty())
            group.folder = QStringLiteral("Roll %1").arg(*firstEvent + static_cast<Id>(g));
        else
            group.folder = i8i::folderNameFor(group.name);
        platform::Date first = staged[group.members.front()].image.captureDate;
        for (std::size_t i : group.members)
            first = std::min(first, staged[i].image.captureDate,
                             [](platform::Date a, platform::Date b) { return a.timeIntervalSinceReferenceDate() < b.timeIntervalSinceReferenceDate(); });
        group.year = first.toQDateTime().toOffsetFromUtc(zone.secondsFromGMT(first)).toString(QStringLiteral("yyyy"));
        // Names in the roll's folder, unique also against files already there.
        const QString originals = library.filePath(QStringLiteral("Originals/%1/%2").arg(group.year, group.folder));
        const QString data = library.filePath(QStringLiteral("Data/%1/%2").arg(group.year, group.folder));
        FolderFileNames& taken = namesByFolder.try_emplace(originals, originals).first->second;
        FolderFileNames& takenThumbnails = namesByFolder.try_emplace(data, data).first->second;
        for (std::size_t i : group.members) {
            i8i::Staged& file = staged[i];
            const QString name = taken.uniqueName(QFileInfo(file.source.path).fileName());
            if (name.isEmpty())
                return fail(LibraryErrorCode::InvalidArgument, QStringLiteral("%1 has no usable file name").arg(file.source.path));
            taken.add(name);
            const QString stem = QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName();
            file.thumbnailName = takenThumbnails.uniqueName(stem + QStringLiteral(".jpg"));
            takenThumbnails.add(file.thumbnailName);
            file.name = name;
        }
    }

    // 2. The journal, then the files into place.
    const auto originalOf = [&](const i8i::Staged& file) {
        const i8i::Group& group = groups[file.group];
        return QStringLiteral("Originals/%1/%2/%3").arg(group.year, group.folder, file.name);
    };
    const auto thumbnailOf = [&](const i8i::Staged& file) {
        const i8i::Group& group = groups[file.group];
        return QStringLiteral("Data/%1/%2/%3").arg(group.year, group.folder, file.thumbnailName);
    };
    QStringList placed;
    for (const i8i::Staged& file : staged)
        placed << originalOf(file) << thumbnailOf(file);
    platform::ValueArray journalEntries;
    for (const QString& entry : placed)
        journalEntries.push_back(Value(entry));
    platform::ErrorPtr journalError;
    if (!platform::writePropertyListFile(Value(std::move(journalEntries)), journal, platform::PropertyListFormat::Xml, &journalError))
        return fail(LibraryErrorCode::FileFailure, QStringLiteral("Cannot write the import journal %1").arg(journal));
    const auto undoFiles = [&] {
        for (const QString& entry : placed)
            i8i::removeFileIfThere(library.filePath(entry));
        QFile::remove(journal);
    };
    const auto failPlaced = [&](LibraryErrorCode code, const QString& description) {
        undoFiles();
        return fail(code, description);
    };
    QSet<QString> madeFolders;
    const auto makeFolder = [&](const QString& folder) {
        if (madeFolders.contains(folder))
            return true;
        madeFolders.insert(folder);
        return QDir().mkpath(folder);
    };
    for (const i8i::Staged& file : staged) {
        const QString original = library.filePath(originalOf(file));
        const QString thumbnail = library.filePath(thumbnailOf(file));
        QString reason;
        if (!makeFolder(QFileInfo(original).absolutePath()) || !makeFolder(QFileInfo(thumbnail).absolutePath()))
            return failPlaced(LibraryErrorCode::FileFailure, QStringLiteral("Cannot make the folders of %1").arg(file.name));
        if (::rename(QFile::encodeName(QDir(staging).filePath(file.stagedName)).constData(),
                     QFile::encodeName(original).constData())
            != 0)
            return failPlaced(LibraryErrorCode::FileFailure, QStringLiteral("Cannot move %1 into Originals").arg(file.name));
        if (!writeNewFile(thumbnail, file.image.thumbnail.jpeg, &reason))
            return failPlaced(LibraryErrorCode::FileFailure, QStringLiteral("Cannot write the thumbnail of %1: %2").arg(file.name, reason));
    }

    // 3. The rows, in one transaction over both databases.
    d->changing();
    // What the contents read again: the new photos, the rolls, and the two albums the photos join.
    d->touched.events = true;
    d->touched.albumPhotos.insert({IPhoto8Album::Library, IPhoto8Album::LastImport});
    platform::SqliteTransaction transaction(*d->database, platform::SqliteTransactionMode::Deferred, &failure);
    const auto rowsFailed = [&]() {
        platform::ErrorPtr cause = failure;
        undoFiles();
        QDir(staging).removeRecursively();
        platform::setError(error, libraryError(LibraryErrorCode::FileFailure, QStringLiteral("The import could not be written"), cause));
        return std::nullopt;
    };
    if (!transaction.isActive())
        return rowsFailed();
    const auto firstPhoto = d->nextKey("SqPhotoInfo", &failure);
    const auto firstFileInfo = firstPhoto ? d->nextKey("SqFileInfo", &failure) : std::nullopt;
    const auto displayOrder = firstFileInfo ? d->scalar(QStringLiteral("SELECT coalesce(max(displayOrder), -1) + 1 FROM SqEvent"), {}, &failure)
                                            : std::nullopt;
    if (!displayOrder || !d->execute(QStringLiteral("DELETE FROM AlbumsPhotosJoin WHERE sqAlbum = ?"),
                                     {iphoto8library::integer(IPhoto8Album::LastImport)}, &failure))
        return rowsFailed();
    const Value changed(importDate.timeIntervalSinceReferenceDate());
    PreparedStatements rows(*d->database);
    Id photo = *firstPhoto;
    Id fileInfo = *firstFileInfo;
    std::vector<Id> photoIds(staged.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const i8i::Group& group = groups[g];
        const Id event = *firstEvent + static_cast<Id>(g);
        double first = 0;
        for (std::size_t k = 0; k < group.members.size(); ++k) {
            const double date = iPhoto8DateValue(staged[group.members[k]].image.captureDate);
            first = k == 0 ? date : std::min(first, date);
        }
        // The roll's photos take their keys in the roll's order.
        for (std::size_t i : group.members) {
            d->touched.photos.insert(photo);
            photoIds[i] = photo++;
        }
        if (!d->execute(QStringLiteral("INSERT INTO SqEvent (primaryKey, keyPhotoKey, name, comment, rollDate, displayOrder, "
                                       "uid, ocean, country, province, county, city, neighborhood, aoi, poi, namedPlace) VALUES "
                                       "(?, ?, ?, NULL, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0)"),
                        {iphoto8library::integer(event), iphoto8library::integer(photoIds[group.members.front()]),
                         Value(group.name.isEmpty() ? group.folder : group.name), Value(first),
                         iphoto8library::integer(displayOrder->toInt64() + static_cast<Id>(g)), Value(newIPhoto8Uid())},
                        &failure))
            return rowsFailed();
        result.events.push_back(event);
        for (std::size_t i : group.members) {
            const i8i::Staged& file = staged[i];
            const Value id = iphoto8library::integer(photoIds[i]);
            const QFileInfo named(file.source.path);
            const QString stem = named.completeBaseName().isEmpty() ? named.fileName() : named.completeBaseName();
            if (!rows.execute(QStringLiteral("INSERT INTO SqPhotoInfo (primaryKey, caption, photoDate, isVisible, showInLibrary, "
                                             "isUserHidden, comments, archiveFilename, uid, ranking, editState, metaModDate, "
                                             "modificationDate, needsLocationLookup, manualLocation, ocean, country, province, "
                                             "county, city, neighborhood, aoi, poi, namedPlace, event) VALUES (?, ?, ?, 1, 1, 0, "
                                             "NULL, ?, ?, 0, 0, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?)"),
                              {id, Value(stem), Value(iPhoto8DateValue(file.image.captureDate)), Value(file.name),
                               Value(newIPhoto8Uid()), changed, changed, iphoto8library::integer(event)},
                              &failure))
                return rowsFailed();
            const std::pair<int, QString> images[] = {{IPhoto8ImageType::Original, originalOf(file)},
                                                      {IPhoto8ImageType::Thumbnail, thumbnailOf(file)}};
            for (const auto& [type, relative] : images) {
                const Id key = fileInfo++;
                const qint64 size = type == IPhoto8ImageType::Original ? file.size : file.image.thumbnail.jpeg.size();
                if (!rows.execute(QStringLiteral("INSERT INTO SqFileInfo (primaryKey, relativePath, aliasPath, format) VALUES (?, ?, NULL, ?)"),
                                  {iphoto8library::integer(key), Value(relative),
                                   iphoto8library::integer(iphoto8library::imageFormatCode(relative))},
                                  &failure)
                    || !rows.execute(QStringLiteral("INSERT INTO SqFileImage (photoKey, imageType, fileSize, sqFileInfo) VALUES (?, ?, ?, ?)"),
                                     {id, Value(type), iphoto8library::integer(size), iphoto8library::integer(key)}, &failure))
                    return rowsFailed();
            }
        }
    }
    // The library and last-import albums take the new photos after what they
    // hold, in the order of their keys (rolls in turn, each in its order).
    if (photo > *firstPhoto) {
        for (const Id album : {IPhoto8Album::Library, IPhoto8Album::LastImport}) {
            const auto last = d->scalar(QStringLiteral("SELECT coalesce(max(photosOrder), 0) FROM AlbumsPhotosJoin WHERE sqAlbum = ?"),
                                        {iphoto8library::integer(album)}, &failure);
            if (!last
                || !d->execute(QStringLiteral("INSERT INTO AlbumsPhotosJoin (sqAlbum, sqPhotoInfo, photosOrder) SELECT ?1, primaryKey, "
                                              "?2 + primaryKey - ?3 + 1 FROM SqPhotoInfo WHERE primaryKey BETWEEN ?3 AND ?4 "
                                              "ORDER BY primaryKey"),
                               {iphoto8library::integer(album), *last, iphoto8library::integer(*firstPhoto),
                                iphoto8library::integer(photo - 1)},
                               &failure))
                return rowsFailed();
        }
    }
    if (!transaction.commit(&failure))
        return rowsFailed();
    QFile::remove(journal);
    QDir(staging).removeRecursively();
    d->changed();

    for (std::size_t i = 0; i < staged.size(); ++i)
        result.photos.push_back({staged[i].source.pathIndex, photoIds[i], *firstEvent + static_cast<Id>(staged[i].group)});
    std::stable_sort(result.photos.begin(), result.photos.end(), [](const ImportedPhoto& a, const ImportedPhoto& b) {
        return a.pathIndex != b.pathIndex ? a.pathIndex < b.pathIndex : a.photo < b.photo;
    });
    return result;
}

bool IPhoto8Library::recoverImports(platform::ErrorPtr* error)
{
    return recoverUnfinishedImports(
        d->path, {QStringLiteral("Originals/"), QStringLiteral("Modified/"), QStringLiteral("Data/")},
        [&](const QString& relative, platform::ErrorPtr* failure) -> std::optional<bool> {
            const auto found = d->scalar(QStringLiteral("SELECT 1 FROM SqFileInfo WHERE relativePath = ?"),
                                         {platform::Value(relative)}, failure);
            if (!found)
                return std::nullopt;
            return found->isNumber();
        },
        error);
}

} // namespace standin
