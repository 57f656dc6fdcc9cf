// The image adjustments and thumbnails of the photos a commit into an
// iPhoto 9 library recorded.
//
// Invariants of the adjustment copy (transferImageAdjustments()):
//   1. Every write holds the destination's library write lock, so iPhoto
//      cannot open the library meanwhile.
//   2. Library.apdb, History.apdb and ImageProxies.apdb share one connection
//      and one transaction for the whole run; each photo's rows (raw-decode
//      delete, adjustments, change records, RKVersion, RKImageProxyState)
//      lie in one savepoint of it. A photo that fails is rolled back whole
//      and logged; the others go on. A kill at any point leaves either none
//      of the run's rows or the run's finished photos whole.
//   3. A mask file is copied, flushed and renamed into place before the row
//      that names it is written, so no committed row names a mask that is
//      not on disk. The masks copied for a photo that is rolled back, or for
//      a run whose transaction does not commit, are removed again; a kill
//      before the commit leaves them as files no row names.
//   4. Mask paths are built only from identifiers (22 characters of the
//      identifier alphabet, or a UUID), so no path leaves Masks.
//   5. RKVersion's uuid of the photo's modelId is what the rows name: a
//      photo copied from another library still carries its source's uuid in
//      the snapshot, which names another version here, or none.

#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLChange.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUCacheOperations.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRSqliteSavepoint.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

using platform::ErrorPtr;
using platform::Value;

namespace vlcommitchangesversion9edits {

const QString RawDecodeOperation = QStringLiteral("RKRawDecodeOperation");
const QString ChangeTable = QStringLiteral("RKImageAdjustmentChange");
const QString AdjustmentTable = QStringLiteral("RKImageAdjustment");
const QString VersionTable = QStringLiteral("RKVersion");
const QString ProxyStateTable = QStringLiteral("RKImageProxyState");
const QString PhotoSavepoint = QStringLiteral("photoImageAdjustments");

// A new uuid is drawn again when the Masks folder already holds a name that
// differs from it only in case; this many draws are plenty.
constexpr int NewMaskUuidAttempts = 8;

// The forms of the photo databases' identifiers: 22 characters of the
// alphabet VLUniqueIDString() draws from, or a UUID. Neither holds "/" or
// ".", so a path made from one stays in its folder.
bool isMaskIdentifier(const QString& uuid)
{
    static const QRegularExpression forms(QStringLiteral(
        "\\A(?:[A-Za-z0-9+%]{22}|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\\z"));
    return forms.match(uuid).hasMatch();
}

ErrorPtr missingVersionError(std::int64_t photoID)
{
    return ZRError::errorWithDomain(
        VLErrorDomain, 1602,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesVersion9Operation.missingVersionError"),
                                          QStringLiteral("Could not find uuid for photo ID %d"), photoID));
}

// The adjustments in the order iPhoto applies them.
std::vector<VLImageAdjustment*> adjustmentsInOrder(VLPhoto* photo)
{
    std::vector<VLImageAdjustment*> adjustments = photo->imageAdjustments().toVector();
    std::stable_sort(adjustments.begin(), adjustments.end(), [](VLImageAdjustment* a, VLImageAdjustment* b) {
        if (a->adjIndexValue() != b->adjIndexValue())
            return a->adjIndexValue() < b->adjIndexValue();
        return a->name() < b->name();
    });
    return adjustments;
}

Value valueOf(const QString& string)
{
    return string.isNull() ? Value::null() : Value(string);
}

Value valueOf(const QByteArray& data)
{
    return data.isNull() ? Value::null() : Value(data);
}

template <class T>
Value valueOf(const std::optional<T>& value)
{
    return value ? Value(*value) : Value::null();
}

// The folder below the library that holds the mask of the uuid, made where
// it is missing; a folder there whose name differs only in case is used as
// it is, as the Mac disk the library comes from would. Null with the error.
QString maskFolderForUuid(const QString& libraryPath, const QString& uuid, ErrorPtr* error)
{
    VLFileManager& files = VLFileManager::currentThreadFileManager();
    const QStringList components = VLCommitChangesVersion9Operation::maskPathForUuid(uuid).split(u'/');
    QString folder = libraryPath;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const QString wanted = folder + u'/' + components.at(i);
        const QString onDisk = files.resolvedPath(wanted);
        if (!onDisk.isEmpty()) {
            folder = onDisk;
            continue;
        }
        if (!files.fileManager().createDirectoryAtPath(wanted, false, error))
            return {};
        folder = wanted;
    }
    return folder;
}

// Removes the copy of a mask that no row names, where it lies on disk; a
// failure is only logged, as the file harms nothing.
void removeMaskCopy(ZROperation& operation, const QString& libraryPath, const QString& uuid)
{
    VLFileManager& files = VLFileManager::currentThreadFileManager();
    const QString path = files.resolvedPath(libraryPath + u'/' + VLCommitChangesVersion9Operation::maskPathForUuid(uuid));
    ErrorPtr error;
    if (!path.isEmpty() && !files.fileManager().removeItemAtPath(path, &error))
        operation.logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesVersion9Operation.log.maskNotRemoved"),
            QStringLiteral("The mask file %@, copied for edits that were not written, could not be removed (%@)"), path,
            error->localizedDescription()));
}

} // namespace vlcommitchangesversion9edits

namespace vc9e = vlcommitchangesversion9edits;

// ---- the step

ErrorPtr VLCommitChangesVersion9Operation::updateThumbnails()
{
    if (m_photosNeedingThumbnailUpdate.empty())
        return nullptr;
    ErrorPtr error;
    if (ZRVersionNumberIsAtLeast(VLIPhotoVersion(), QStringLiteral("9.3")))
        error = transferImageAdjustments();
    if (!error)
        error = performThumbnailUpdate();
    return error;
}

// ---- image adjustments

ErrorPtr VLCommitChangesVersion9Operation::transferImageAdjustments()
{
    beginSegment(VLCommitSegmentCopyImageAdjustments);
    ErrorPtr error = quitIPhotoAndWait();
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    std::unique_ptr<VLLibraryWriteLock> lock;
    if (!error && library)
        lock = VLLibraryWriteLock::lockLibrary(*library, &error);
    if (error || !library) {
        endSegment(VLCommitSegmentCopyImageAdjustments);
        return error;
    }

    ZRSqliteDatabase database(library->currentIPhoto9LibraryDatabasePath());
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCommitChangesVersion9Operation.progress.transferImageAdjustments"), QStringLiteral("Copying photo edits…")));
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesVersion9Operation.log.transferImageAdjustments"),
                                                    QStringLiteral("Copying photo edits…")));
    database.setLogger(logger());
    if (database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)
        && sqlite3_db_readonly(database.nativeHandle(), "main") == 1) {
        // SQLite opens a file it may not write read-only without a word;
        // every photo would then fail on its own.
        error = platform::makeSqliteError(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"), QString(),
                                          database.path());
    }
    // A database missing here is an error: the connection may not create files.
    if (!error)
        (void)attachDatabaseAtPath(database, library->currentIPhoto9HistoryDatabasePath(), QStringLiteral("History"), &error);
    if (!error)
        (void)attachDatabaseAtPath(database, library->currentIPhoto9ImageProxiesDatabasePath(), QStringLiteral("ImageProxies"),
                                   &error);

    std::map<QString, QString> maskMap;
    if (!error) {
        platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, &error);
        if (transaction.isActive()) {
            const std::vector<VLPhoto*> photos = m_photosNeedingThumbnailUpdate;
            const float share = 1.0f / float(photos.size());
            for (VLPhoto* photo : photos) {
                error = transferImageAdjustmentsForPhoto(photo, database, maskMap);
                if (!error)
                    error = checkForCancellation();
                error = logError(error);
                incrementSegmentPercentComplete(share);
                if (error)
                    break;
            }
            // The finished photos are whole: they are kept also when the run
            // stops early.
            ErrorPtr commitError;
            if (!transaction.commit(&commitError)) {
                (void)transaction.rollback(nullptr);
                if (!error)
                    error = commitError;
                else
                    (void)logError(commitError);
                // No row of the run was written: its masks go too.
                for (const auto& [source, copy] : maskMap)
                    if (!copy.isNull())
                        vc9e::removeMaskCopy(*this, library->path(), copy);
            }
        }
    }
    ErrorPtr closing;
    if (!database.close(&closing) && !error)
        error = closing;
    endSegment(VLCommitSegmentCopyImageAdjustments);
    return error;
}

ErrorPtr VLCommitChangesVersion9Operation::transferImageAdjustmentsForPhoto(VLPhoto* photo, platform::SqliteDatabase& database,
                                                                           std::map<QString, QString>& maskMap)
{
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    ErrorPtr error;
    // Shares the run's lock; taken here too for callers of one photo.
    std::unique_ptr<VLLibraryWriteLock> lock;
    if (library && !(lock = VLLibraryWriteLock::lockLibrary(*library, &error)))
        return error;

    const std::int64_t photoID = photo->idValue();
    platform::ValueDictionary versionValues;
    if (photo->rotation())
        versionValues[QStringLiteral("rotation")] = Value(*photo->rotation());
    if (photo->processedHeight())
        versionValues[QStringLiteral("processedHeight")] = Value(*photo->processedHeight());
    if (photo->processedWidth())
        versionValues[QStringLiteral("processedWidth")] = Value(*photo->processedWidth());

    // The uuid the library gives the version (invariant 5).
    QString versionUuid;
    error = executeQuery(database, QStringLiteral("SELECT uuid FROM RKVersion WHERE modelId=?"), {Value(photoID)},
                         [&](platform::SqliteResultSet& results) -> ErrorPtr {
                             ErrorPtr failure;
                             if (results.next(&failure))
                                 versionUuid = results.string(0);
                             return failure;
                         });
    if (error)
        return error;
    if (versionUuid.isEmpty())
        return vc9e::missingVersionError(photoID);
    if (photo->guid() != versionUuid) {
        if (!photo->guid().isNull())
            logDebugFormat(QStringLiteral("Photo %lld is version %@ in the library, not %@"), (long long)photoID, versionUuid,
                           photo->guid());
        photo->setGuid(versionUuid);
    }

    ZRSqliteSavepoint savepoint(database, vc9e::PhotoSavepoint, &error);
    if (!savepoint.isActive())
        return error;
    // What this photo added to the run's masks, undone when it fails.
    std::vector<QString> mapped;
    std::vector<QString> copied;

    const std::vector<VLImageAdjustment*> adjustments = vc9e::adjustmentsInOrder(photo);
    bool anyEnabled = false;
    for (VLImageAdjustment* adjustment : adjustments) {
        const QString uuid = VLUniqueIDString();
        if (adjustment->name() == vc9e::RawDecodeOperation)
            (void)executeUpdateAndReturnErrorStatementArgs(
                database, &error, QStringLiteral("DELETE FROM RKImageAdjustment WHERE name='RKRawDecodeOperation' AND versionUuid=?"),
                versionUuid);
        QString mask;
        const QString sourceMask = adjustment->maskUuid();
        if (!error && !sourceMask.isEmpty()) {
            const auto known = maskMap.find(sourceMask);
            if (known != maskMap.end()) {
                mask = known->second;
            } else {
                ErrorPtr maskError;
                mask = transferMaskWithUuid(sourceMask, photo->originalLibrary(), &maskError);
                if (maskError) {
                    // The row would name a mask that is not there. A failed
                    // copy leaves nothing of its own behind; what lies at its
                    // name was there before and is not removed.
                    error = ZRError::errorWithDomainCodeDescriptionUnderlyingError(
                        VLErrorDomain, 1602,
                        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesVersion9Operation.error.maskCopy"),
                                                          QStringLiteral("Could not copy the adjustment mask %@ of the photo ID %d"),
                                                          sourceMask, photoID),
                        maskError);
                } else {
                    logDebugFormat(QStringLiteral("Copied adjustment mask %@ to %@"), sourceMask, mask);
                    maskMap[sourceMask] = mask;
                    mapped.push_back(sourceMask);
                    if (!mask.isNull())
                        copied.push_back(mask);
                }
            }
        }
        if (!error)
            (void)insertIntoTable(database, vc9e::AdjustmentTable,
                                  {{QStringLiteral("uuid"), Value(uuid)},
                                   {QStringLiteral("name"), vc9e::valueOf(adjustment->name())},
                                   {QStringLiteral("maskUuid"), vc9e::valueOf(mask)},
                                   {QStringLiteral("isEnabled"), vc9e::valueOf(adjustment->isEnabled())},
                                   {QStringLiteral("adjIndex"), vc9e::valueOf(adjustment->adjIndex())},
                                   {QStringLiteral("data"), vc9e::valueOf(adjustment->data())},
                                   {QStringLiteral("versionUuid"), Value(versionUuid)}},
                                  &error);
        if (!error) {
            std::vector<VLChange*> changes = adjustment->imageAdjustmentChanges().toVector();
            for (VLChange* change : changes)
                change->setChangeUuid(uuid);
            error = transferChanges(changes, vc9e::ChangeTable, database);
        }
        anyEnabled = anyEnabled || adjustment->isEnabledValue();
        if (error)
            break;
    }
    if (!error && !adjustments.empty()) {
        versionValues[QStringLiteral("hasAdjustments")] = Value(1);
        versionValues[QStringLiteral("hasEnabledAdjustments")] = Value(anyEnabled ? 1 : 0);
        versionValues[QStringLiteral("adjSeqNum")] = Value(1);
        if (photo->renderVersion())
            versionValues[QStringLiteral("renderVersion")] = Value(*photo->renderVersion());
    }
    if (!error)
        error = updateTable(database, vc9e::VersionTable, QStringLiteral("modelId"), Value(photoID), versionValues);
    if (!error && photo->rotationValue() != 0) {
        const Value rotation(photo->rotationValue());
        error = updateTable(database, vc9e::ProxyStateTable, QStringLiteral("versionUuid"), Value(versionUuid),
                            {{QStringLiteral("previewJpegRotation"), rotation},
                             {QStringLiteral("thumbnailRotation"), rotation},
                             {QStringLiteral("miniThumbnailRotation"), rotation},
                             {QStringLiteral("tinyThumbnailRotation"), rotation},
                             {QStringLiteral("microThumbnailRotation"), rotation}});
    }
    if (!error)
        (void)savepoint.release(&error);
    if (error) {
        (void)savepoint.rollback(nullptr);
        for (const QString& source : mapped)
            maskMap.erase(source);
        // No row names them any more (invariant 3).
        for (const QString& mask : copied)
            vc9e::removeMaskCopy(*this, library->path(), mask);
    }
    return error;
}

ErrorPtr VLCommitChangesVersion9Operation::transferChanges(const std::vector<VLChange*>& changes, const QString& tableName,
                                                           platform::SqliteDatabase& database)
{
    ErrorPtr error;
    for (VLChange* change : changes) {
        if (!insertIntoTable(database, tableName,
                             {{QStringLiteral("changeUuid"), vc9e::valueOf(change->changeUuid())},
                              {QStringLiteral("changeType"), vc9e::valueOf(change->changeType())},
                              {QStringLiteral("changeMask"), vc9e::valueOf(change->changeMask())},
                              {QStringLiteral("changeDate"), vc9e::valueOf(change->changeDate())}},
                             &error))
            break;
    }
    return error;
}

QString VLCommitChangesVersion9Operation::transferMaskWithUuid(const QString& uuid, const std::shared_ptr<VLLibrary>& fromLibrary,
                                                               platform::ErrorPtr* error)
{
    platform::setError(error, nullptr);
    if (!vc9e::isMaskIdentifier(uuid)) {
        logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesVersion9Operation.log.invalidMaskUuid"),
            QStringLiteral("The adjustment mask “%@” is not named by an identifier; the adjustment is copied without it"), uuid));
        return {};
    }
    const auto archive = destinationArchive();
    const auto destination = archive ? archive->library() : nullptr;
    if (!fromLibrary || !destination)
        return {};
    VLFileManager& files = VLFileManager::currentThreadFileManager();
    const QString source = files.resolvedPath(fromLibrary->path() + u'/' + maskPathForUuid(uuid));
    bool isFolder = false;
    if (source.isEmpty() || !files.fileManager().fileExistsAtPath(source, &isFolder) || isFolder)
        return {};

    // No file in the folder may differ from the new one only in case: such
    // a uuid is drawn again.
    QString newUuid;
    QString target;
    ErrorPtr failure;
    for (int attempt = 0; attempt < vc9e::NewMaskUuidAttempts; ++attempt) {
        newUuid = VLUniqueIDString();
        const QString folder = vc9e::maskFolderForUuid(destination->path(), newUuid, &failure);
        if (folder.isNull())
            break;
        target = folder + u'/' + newUuid + QStringLiteral(".tiff");
        if (files.resolvedPath(target).isEmpty())
            break;
    }
    if (!failure)
        (void)files.fileManager().copyItemAtPath(source, target, platform::ExistingDestination::Fail, &failure);
    platform::setError(error, failure);
    return newUuid;
}

QString VLCommitChangesVersion9Operation::maskPathForUuid(const QString& uuid)
{
    return QStringLiteral("Masks/%1/%2/%3.tiff").arg(uuid.left(1).toLower(), uuid.left(2).toLower(), uuid);
}

// ---- thumbnails

ErrorPtr VLCommitChangesVersion9Operation::performThumbnailUpdate()
{
    beginSegment(VLCommitSegmentUpdateThumbnails);
    const auto archive = destinationArchive();
    ErrorPtr error = quitIPhotoAndWait();
    if (!error)
        error = openLibrary(archive ? archive->library() : nullptr, true);
    if (!error) {
        updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChanges9Operation.progress.updatingThumbnails"),
                                                                QStringLiteral("Updating thumbnails…")));
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChanges9Operation.log.updatingThumbnails"),
                                                        QStringLiteral("Updating thumbnails…")));
        // The photos are addressed by their own ids: a failed selection only
        // costs the view.
        (void)logError(selectLibraryAlbum());
    }
    if (!error) {
        if (ZRVersionNumberIsAtLeast(VLIPhotoVersion(), QStringLiteral("9.4")))
            error = updateThumbnailsInBatches();
        else
            error = updateThumbnailsIndividually();
    }
    endSegment(VLCommitSegmentUpdateThumbnails);
    return error;
}

ErrorPtr VLCommitChangesVersion9Operation::updateThumbnailsInBatches()
{
    const auto archive = destinationArchive();
    const auto regeneration = std::make_shared<VLRegenerateThumbnailsOperation>(archive ? archive->library() : nullptr,
                                                                                m_photosNeedingThumbnailUpdate);
    regeneration->setRegenFullThumbs(true);
    const std::int64_t interval =
        platform::UserDefaults::standardUserDefaults()->integerForKey(QStringLiteral("thumbnailRelaunchInterval"));
    regeneration->setRelaunchInterval(interval > 0 ? static_cast<std::uint64_t>(interval) : 0);
    ErrorPtr error;
    (void)performSubOperation(regeneration, 1.0f, &error);
    return error;
}

ErrorPtr VLCommitChangesVersion9Operation::updateThumbnailsIndividually()
{
    const std::vector<VLPhoto*>& photos = m_photosNeedingThumbnailUpdate;
    if (photos.empty())
        return nullptr;
    std::unordered_set<std::int64_t> ids;
    for (VLPhoto* photo : photos)
        ids.insert(photo->idValue());

    // In the order iPhoto lists them; without that list, through each
    // photo's own proxy.
    std::vector<std::shared_ptr<VLScriptPhoto>> scriptPhotos;
    const auto application = scriptApplication();
    ErrorPtr cacheError;
    (void)performSubOperation(application->operationToCacheKeyPath(QStringLiteral("photos")), 0.0f, &cacheError);
    if (!cacheError) {
        for (const Value& element : application->photosArray())
            if (auto scriptPhoto = element.objectAs<VLScriptPhoto>(); scriptPhoto && ids.count(scriptPhoto->idValue()) != 0)
                scriptPhotos.push_back(std::move(scriptPhoto));
    } else {
        for (VLPhoto* photo : photos)
            if (auto scriptPhoto = photo->scriptPhoto())
                scriptPhotos.push_back(std::move(scriptPhoto));
    }

    const float share = 1.0f / float(photos.size());
    ErrorPtr error;
    for (const auto& scriptPhoto : scriptPhotos) {
        (void)performSubOperation(scriptPhoto->operationToEditWithModifiedPhotoPath(QString(), std::nullopt, QByteArray()), 0.0f,
                                  &error);
        if (!error)
            error = checkForCancellation();
        error = logError(error);
        incrementSegmentPercentComplete(share);
        if (error)
            break;
    }
    return error;
}
