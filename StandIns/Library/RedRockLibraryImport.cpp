// Importing files into an iPhoto 9 or Aperture library, and undoing an import
// that a killed process left unfinished.
//
// An import runs in three steps, so that a kill at any moment leaves the
// library whole:
//   1. each file is read (skipped with its reason when it is no image) and
//      copied into a staging folder "Import/standin-<token>";
//   2. the journal "Import/standin-<token>.journal" is written, naming every
//      file the import will put into Masters, Previews and Thumbnails; then
//      the files move there (previews and thumbnails are written there as new
//      files: the journal names them, whole or not);
//   3. one transaction writes every row, and the journal goes.
// Opening a library removes the staging folders and, for each journal left,
// the files it names that no row names: the database never names a missing
// file, and Masters never keeps a file of an import that did not commit.

#include "StandIns/Library/RedRockLibrary.h"
#include "StandIns/Library/RedRockLibrary_p.h"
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
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <cstdio>
#include <map>

namespace standin {

namespace redrockimport {

using platform::Value;

struct Staged
{
    int index = 0;
    QString name;         // in the masters folder
    QString previewName;  // empty for movies
    QString thumbnailName;
    MasterImage image;
    qint64 size = 0;
    platform::Date fileDate;
};

Value integer(std::int64_t value)
{
    return Value(static_cast<long long>(value));
}

// The photo application's type code of a master, by its extension.
std::int64_t imageFormat(const QString& path)
{
    static const std::map<QString, const char*> codes = {
        {QStringLiteral("jpg"), "JPEG"}, {QStringLiteral("jpeg"), "JPEG"}, {QStringLiteral("png"), "PNGf"},
        {QStringLiteral("tif"), "TIFF"}, {QStringLiteral("tiff"), "TIFF"}, {QStringLiteral("gif"), "GIFf"},
        {QStringLiteral("bmp"), "BMPf"}, {QStringLiteral("mov"), "MooV"}, {QStringLiteral("mp4"), "mpg4"},
        {QStringLiteral("m4v"), "M4V "},
    };
    const auto found = codes.find(QFileInfo(path).suffix().toLower());
    if (found == codes.end())
        return 0;
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<std::uint8_t>(found->second[i]);
    return code;
}

// "YYYY/MM/DD/YYYYMMDD-HHMMSS": where the masters of one import go.
QString importFolder(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy/MM/dd/yyyyMMdd-HHmmss"));
}

bool removeFileIfThere(const QString& path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace redrockimport

namespace rri = redrockimport;

std::optional<ImportResult> RedRockLibrary::importFiles(const ImportRequest& request, const ImportProgress& progress,
                                                        platform::ErrorPtr* error)
{
    using platform::Value;
    ImportResult result;
    const platform::Date importDate = platform::Date::now();
    const platform::TimeZone zone = platform::TimeZone::system();
    const QDateTime localImport = importDate.toQDateTime().toOffsetFromUtc(zone.secondsFromGMT(importDate));
    const QString folder = rri::importFolder(localImport);
    const QString token = QStringLiteral("standin-") + QUuid::createUuid().toString(QUuid::Id128);
    const QDir library(d->path);
    const QString staging = library.filePath(QStringLiteral("Import/") + token);
    const QString journal = staging + QStringLiteral(".journal");
    const QString masters = library.filePath(QStringLiteral("Masters/") + folder);
    const QString previews = library.filePath(QStringLiteral("Previews/") + folder);
    const QString thumbnails = library.filePath(QStringLiteral("Thumbnails/") + folder);
    const auto fail = [&](LibraryErrorCode code, const QString& description) {
        QDir(staging).removeRecursively();
        platform::setError(error, libraryError(code, description));
        return std::nullopt;
    };
    if (!QDir().mkpath(staging))
        return fail(LibraryErrorCode::FileFailure, QStringLiteral("Cannot make %1").arg(staging));

    // 1. Read and stage each file; then wait once until the copies are on the disk.
    MasterReadAhead reader(request.paths);
    ImportCopies copies;
    QString copyFailure;
    std::vector<rri::Staged> staged;
    FolderFileNames takenMasters(masters), takenPreviews(previews), takenThumbnails(thumbnails);
    const int count = static_cast<int>(request.paths.size());
    for (int i = 0; i < count; ++i) {
        if (progress && !progress(i, count))
            return fail(LibraryErrorCode::Cancelled, QStringLiteral("The import was abandoned"));
        const QString& source = request.paths[i];
        MasterReadAhead::Read read = reader.take(i);
        QString reason = read.reason;
        std::optional<MasterImage> image = std::move(read.image);
        const QString name = image ? takenMasters.uniqueName(QFileInfo(source).fileName()) : QString();
        if (image && name.isEmpty())
            reason = QStringLiteral("not a usable file name");
        if (image && !name.isEmpty() && !copies.copy(source, QDir(staging).filePath(name), &copyFailure))
            reason = QStringLiteral("cannot be copied (%1)").arg(copyFailure);
        if (!reason.isEmpty()) {
            qCInfo(lcImport) << "Skipping" << source << ":" << reason;
            result.skipped.push_back({i, reason});
            continue;
        }
        rri::Staged file;
        file.index = i;
        file.name = name;
        const QString stem = QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName();
        if (!image->movie) {
            file.previewName = takenPreviews.uniqueName(stem + QStringLiteral(".jpg"));
            takenPreviews.add(file.previewName);
        }
        file.thumbnailName = takenThumbnails.uniqueName(stem + QStringLiteral(".jpg"));
        takenThumbnails.add(file.thumbnailName);
        takenMasters.add(name);
        const QFileInfo info(source);
        file.size = info.size();
        file.fileDate = platform::Date::fromQDateTime(info.lastModified());
        file.image = std::move(*image);
        staged.push_back(std::move(file));
    }
    const std::vector<std::size_t> lost = copies.flush();
    for (auto it = lost.rbegin(); it != lost.rend(); ++it) {
        result.skipped.push_back({staged[*it].index, QStringLiteral("cannot be copied")});
        staged.erase(staged.begin() + std::ptrdiff_t(*it));
    }
    if (staged.empty()) {
        QDir(staging).removeRecursively();
        return result;
    }

    // 2. The journal, then the files into place.
    QStringList placed;
    for (const rri::Staged& file : staged) {
        placed << QStringLiteral("Masters/%1/%2").arg(folder, file.name)
               << QStringLiteral("Thumbnails/%1/%2").arg(folder, file.thumbnailName);
        if (!file.previewName.isEmpty())
            placed << QStringLiteral("Previews/%1/%2").arg(folder, file.previewName);
    }
    platform::ValueArray journalEntries;
    for (const QString& entry : placed)
        journalEntries.push_back(Value(entry));
    platform::ErrorPtr journalError;
    if (!platform::writePropertyListFile(Value(std::move(journalEntries)), journal, platform::PropertyListFormat::Xml,
                                         &journalError))
        return fail(LibraryErrorCode::FileFailure, QStringLiteral("Cannot write the import journal %1").arg(journal));
    const auto undoFiles = [&] {
        for (const QString& entry : placed)
            rri::removeFileIfThere(library.filePath(entry));
        QFile::remove(journal);
    };
    const auto failPlaced = [&](LibraryErrorCode code, const QString& description) {
        undoFiles();
        return fail(code, description);
    };
    if (!QDir().mkpath(masters) || !QDir().mkpath(previews) || !QDir().mkpath(thumbnails))
        return failPlaced(LibraryErrorCode::FileFailure, QStringLiteral("Cannot make the folders of import %1").arg(folder));
    for (const rri::Staged& file : staged) {
        QString failure;
        if (::rename(QFile::encodeName(QDir(staging).filePath(file.name)).constData(),
                     QFile::encodeName(QDir(masters).filePath(file.name)).constData())
            != 0)
            return failPlaced(LibraryErrorCode::FileFailure, QStringLiteral("Cannot move %1 into Masters").arg(file.name));
        if ((!file.previewName.isEmpty()
             && !writeNewFile(QDir(previews).filePath(file.previewName), file.image.preview.jpeg, &failure))
            || !writeNewFile(QDir(thumbnails).filePath(file.thumbnailName), file.image.thumbnail.jpeg, &failure))
            return failPlaced(LibraryErrorCode::FileFailure, QStringLiteral("Cannot write the images of %1: %2").arg(file.name, failure));
    }

    // 3. The rows, in one transaction.
    std::vector<std::vector<std::size_t>> groups;
    if (request.splitByCaptureDay) {
        std::map<QDate, std::vector<std::size_t>> byDay;
        for (std::size_t i = 0; i < staged.size(); ++i) {
            const platform::Date date = staged[i].image.captureDate;
            byDay[date.toQDateTime().toOffsetFromUtc(zone.secondsFromGMT(date)).date()].push_back(i);
        }
        for (auto& [day, members] : byDay)
            groups.push_back(std::move(members));
    } else {
        groups.emplace_back();
        for (std::size_t i = 0; i < staged.size(); ++i)
            groups.back().push_back(i);
    }

    platform::ErrorPtr failure;
    d->changing();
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
    const Id n = static_cast<Id>(staged.size());
    const auto firstMaster = d->allocateIds(QStringLiteral("RKMaster"), QStringLiteral("RKMaster"), n, &failure);
    const auto firstVersion = firstMaster ? d->allocateIds(QStringLiteral("RKVersion"), QStringLiteral("RKVersion"), n, &failure)
                                          : std::nullopt;
    const auto firstProject = firstVersion ? d->allocateIds(QStringLiteral("RKFolder"), QStringLiteral("RKFolder"),
                                                            static_cast<Id>(groups.size()), &failure)
                                           : std::nullopt;
    const auto projectsPath = firstProject ? d->scalar(QStringLiteral("SELECT folderPath FROM RKFolder WHERE uuid = ?"),
                                                       {Value(AllProjectsItemUuid)}, &failure)
                                           : std::nullopt;
    if (!projectsPath)
        return rowsFailed();
    // What the contents read again: the new photos, the events, and the last-import album.
    d->touched.events = true;
    for (Id version = *firstVersion; version < *firstVersion + n; ++version)
        d->touched.photos.insert(version);
    const Value created(importDate.timeIntervalSinceReferenceDate());
    const Value zoneName(zone.name());
    const QString importGroup = newRedRockUuid();
    if (!d->execute(QStringLiteral("INSERT INTO RKImportGroup (uuid, importYear, importMonth, importDay, importTime) VALUES "
                                   "(?, ?, ?, ?, ?)"),
                    {Value(importGroup), Value(localImport.toString(QStringLiteral("yyyy"))),
                     Value(localImport.toString(QStringLiteral("MM"))), Value(localImport.toString(QStringLiteral("dd"))),
                     Value(localImport.toString(QStringLiteral("HHmmss")))},
                    &failure))
        return rowsFailed();

    PreparedStatements rows(*d->database);
    std::vector<QString> versionUuids(staged.size());
    for (QString& uuid : versionUuids)
        uuid = newRedRockUuid();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Id project = *firstProject + static_cast<Id>(g);
        const QString projectUuid = newRedRockUuid();
        double first = 0, last = 0;
        for (std::size_t k = 0; k < groups[g].size(); ++k) {
            const double date = staged[groups[g][k]].image.captureDate.timeIntervalSinceReferenceDate();
            first = k == 0 ? date : std::min(first, date);
            last = k == 0 ? date : std::max(last, date);
        }
        // An event without a name shows its date (the readers' event-name transformer).
        if (!d->execute(QStringLiteral("INSERT INTO RKFolder (modelId, uuid, folderType, name, parentFolderUuid, "
                                       "posterVersionUuid, automaticallyGenerateFullSizePreviews, versionCount, "
                                       "minImageTimeZoneName, maxImageTimeZoneName, minImageDate, maxImageDate, folderPath, "
                                       "createDate, isExpanded, isFavorite, isInTrash, isMagic, colorLabelIndex, "
                                       "sortAscending, isHidden) VALUES (?, ?, 2, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, "
                                       "0, 0, 1, 0)"),
                        {rri::integer(project), Value(projectUuid),
                         request.eventName.isEmpty() ? Value::null() : Value(request.eventName), Value(AllProjectsItemUuid),
                         Value(versionUuids[groups[g].front()]), rri::integer(static_cast<Id>(groups[g].size())), zoneName,
                         zoneName, Value(first), Value(last),
                         Value(projectsPath->toString() + QString::number(project) + QLatin1Char('/')), created},
                        &failure))
            return rowsFailed();
        result.events.push_back(project);
        for (std::size_t i : groups[g]) {
            const rri::Staged& file = staged[i];
            const MasterImage& image = file.image;
            const Id master = *firstMaster + static_cast<Id>(i);
            const Id version = *firstVersion + static_cast<Id>(i);
            const QString masterUuid = newRedRockUuid();
            // Titled after the file the user imported, whatever name it takes in Masters.
            const QFileInfo original(request.paths[file.index]);
            const QString stem = original.completeBaseName().isEmpty() ? original.fileName() : original.completeBaseName();
            const Value date(image.captureDate.timeIntervalSinceReferenceDate());
            const Value fileDate(file.fileDate.timeIntervalSinceReferenceDate());
            const bool raw = isRawPath(file.name);
            if (!rows.execute(QStringLiteral("INSERT INTO RKMaster (modelId, uuid, name, projectUuid, importGroupUuid, "
                                             "originalVersionUuid, originalFileName, fileName, type, fileIsReference, "
                                             "isExternallyEditable, isTrulyRaw, isMissing, hasAttachments, imagePath, fileSize, "
                                             "imageDate, fileCreationDate, fileModificationDate, originalFileSize, "
                                             "originalFileHeight, originalFileWidth, isInTrash, createDate, "
                                             "faceDetectionState, imageFormat) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 0, 0, "
                                             "?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?)"),
                              {rri::integer(master), Value(masterUuid), Value(stem), Value(projectUuid), Value(importGroup),
                               Value(versionUuids[i]), Value(QFileInfo(request.paths[file.index]).fileName()), Value(file.name),
                               Value(image.movie ? QStringLiteral("VIDT") : QStringLiteral("IMGT")), Value(raw ? 1 : 0),
                               Value(folder + QLatin1Char('/') + file.name), rri::integer(file.size), date, fileDate, fileDate,
                               rri::integer(file.size), Value(image.height), Value(image.width), created,
                               rri::integer(rri::imageFormat(file.name))},
                              &failure)
                || !rows.execute(QStringLiteral("INSERT INTO RKVersion (modelId, uuid, name, fileName, versionNumber, masterId, "
                                                "masterUuid, rawMasterUuid, nonRawMasterUuid, projectUuid, imageTimeZoneName, "
                                                "imageDate, mainRating, isHidden, isFlagged, isOriginal, isEditable, "
                                                "colorLabelIndex, masterHeight, masterWidth, processedHeight, processedWidth, "
                                                "rotation, hasAdjustments, hasEnabledAdjustments, hasNonLibraryAdjustments, "
                                                "createDate, exportImageChangeDate, exportMetadataChangeDate, isInTrash, "
                                                "renderVersion, adjSeqNum, supportedStatus, showInLibrary, editState, "
                                                "contentVersion, propertiesVersion, faceDetectionIsFromPreview, "
                                                "faceDetectionRotationFromMaster, hasKeywords) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, "
                                                "?, ?, ?, 0, 0, 0, 0, 1, 0, ?, ?, ?, ?, 0, 0, 0, 0, ?, ?, ?, 0, 0, 0, 0, 1, 0, 1, "
                                                "1, 0, 0, 0)"),
                                 {rri::integer(version), Value(versionUuids[i]), Value(stem), Value(file.name),
                                  rri::integer(master), Value(masterUuid), raw ? Value(masterUuid) : Value::null(),
                                  raw ? Value::null() : Value(masterUuid), Value(projectUuid), zoneName, date,
                                  Value(image.height), Value(image.width), Value(image.height), Value(image.width), created,
                                  created, created},
                                 &failure))
                return rowsFailed();
            const QString previewPath = file.previewName.isEmpty() ? QString() : folder + QLatin1Char('/') + file.previewName;
            const QString thumbnailPath = folder + QLatin1Char('/') + file.thumbnailName;
            const bool rkThumbnails = !d->layout.ipImageProxyState;
            if (!rows.execute(QStringLiteral("INSERT INTO RKImageProxyState (versionId, versionUuid, fullSizePreviewPath, "
                                             "previewJpegHeight, previewJpegWidth, previewFilesize, thumbnailPath, "
                                             "thumbnailHeight, thumbnailWidth, previewJpegRotation, thumbnailRotation, "
                                             "miniThumbnailRotation, tinyThumbnailRotation, microThumbnailRotation) VALUES (?, "
                                             "?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0)"),
                              {rri::integer(version), Value(versionUuids[i]),
                               previewPath.isEmpty() ? Value::null() : Value(previewPath),
                               previewPath.isEmpty() ? Value::null() : Value(image.preview.height),
                               previewPath.isEmpty() ? Value::null() : Value(image.preview.width),
                               previewPath.isEmpty() ? Value::null() : rri::integer(image.preview.jpeg.size()),
                               rkThumbnails ? Value(thumbnailPath) : Value::null(),
                               rkThumbnails ? Value(image.thumbnail.height) : Value::null(),
                               rkThumbnails ? Value(image.thumbnail.width) : Value::null()},
                              &failure)
                || (!rkThumbnails
                    && !rows.execute(QStringLiteral("INSERT INTO IPImageProxyState (versionId, thumbnailPath, thumbnailHeight, "
                                                    "thumbnailWidth) VALUES (?, ?, ?, ?)"),
                                     {rri::integer(version), Value(thumbnailPath), Value(image.thumbnail.height),
                                      Value(image.thumbnail.width)},
                                     &failure)))
                return rowsFailed();
        }
    }
    // The last-import album lists this import's photos, in the order they came.
    const auto lastImport = d->scalar(QStringLiteral("SELECT modelId FROM RKAlbum WHERE uuid = 'lastImportAlbum'"), {}, &failure);
    if (!lastImport)
        return rowsFailed();
    if (lastImport->isNumber()) {
        d->touched.albumPhotos.insert(lastImport->toInt64());
        if (!d->execute(QStringLiteral("DELETE FROM RKAlbumVersion WHERE albumId = ?"), {*lastImport}, &failure)
            || !d->execute(QStringLiteral("INSERT INTO RKAlbumVersion (albumId, versionId) SELECT ?, modelId FROM RKVersion "
                                          "WHERE modelId BETWEEN ? AND ? ORDER BY modelId"),
                           {*lastImport, rri::integer(*firstVersion), rri::integer(*firstVersion + n - 1)}, &failure))
            return rowsFailed();
    }
    if (!transaction.commit(&failure))
        return rowsFailed();
    d->changed();
    QFile::remove(journal);
    QDir(staging).removeRecursively();

    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t i : groups[g])
            result.photos.push_back({staged[i].index, *firstVersion + static_cast<Id>(i), *firstProject + static_cast<Id>(g)});
    }
    std::sort(result.photos.begin(), result.photos.end(),
              [](const ImportedPhoto& a, const ImportedPhoto& b) { return a.pathIndex < b.pathIndex; });
    return result;
}

bool RedRockLibrary::recoverImports(platform::ErrorPtr* error)
{
    return recoverUnfinishedImports(
        d->path, {QStringLiteral("Masters/"), QStringLiteral("Previews/"), QStringLiteral("Thumbnails/")},
        [&](const QString& relative, platform::ErrorPtr* failure) -> std::optional<bool> {
            const auto column = [&]() -> std::pair<const char*, int> {
                if (relative.startsWith(QLatin1String("Masters/")))
                    return {"SELECT 1 FROM RKMaster WHERE imagePath = ?", 8};
                if (relative.startsWith(QLatin1String("Previews/")))
                    return {"SELECT 1 FROM RKImageProxyState WHERE fullSizePreviewPath = ?", 9};
                return {d->layout.ipImageProxyState ? "SELECT 1 FROM IPImageProxyState WHERE thumbnailPath = ?"
                                                    : "SELECT 1 FROM RKImageProxyState WHERE thumbnailPath = ?",
                        11};
            }();
            const auto found = d->scalar(QLatin1String(column.first), {platform::Value(relative.mid(column.second))}, failure);
            if (!found)
                return std::nullopt;
            return found->isNumber();
        },
        error);
}

} // namespace standin
