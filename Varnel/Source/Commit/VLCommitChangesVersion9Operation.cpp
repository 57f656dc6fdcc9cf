#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <optional>

using platform::ErrorPtr;
using platform::Value;

namespace vlcommitchangesversion9operation {

const QString PhotoIDList = QStringLiteral("photoIDList");
const QString RawDecodeOperation = QStringLiteral("RKRawDecodeOperation");
const QString DefaultPurpose = QStringLiteral("default");
// The version from which libraries keep edits as adjustments.
const QString AdjustmentsVersion = QStringLiteral("9.3");
constexpr platform::FourCharCode AlbumType("albm");
// iPhoto numbers an album's photos 256, 512, 768, ...
constexpr std::int64_t OrderNumberStep = 256;
// Ids per query when looking up uuids.
constexpr qsizetype IDsPerQuery = 5000;

ErrorPtr appError(const QString& description)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(VLErrorDomain, -1, description, QString());
}

} // namespace vlcommitchangesversion9operation

namespace vc9 = vlcommitchangesversion9operation;

const QString VLCommitSegmentUpdateThumbnails = QStringLiteral("updateThumbnails");
const QString VLCommitSegmentCopyImageAdjustments = QStringLiteral("copyImageAdjustments");

const VLCommitChangesOperationClass& VLCommitChangesVersion9Operation::staticClass()
{
    static const VLCommitChangesOperationClass cls(
        platform::ClassBuilder<VLCommitChangesVersion9Operation>(QStringLiteral("VLCommitChangesVersion9Operation")),
        [](const std::shared_ptr<VLArchive>& archive) {
            return std::make_shared<VLCommitChangesVersion9Operation>(archive);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCommitChangesVersion9Operation);

VLCommitChangesVersion9Operation::VLCommitChangesVersion9Operation(std::shared_ptr<VLArchive> archive)
    : VLCommitChangesOperation(std::move(archive))
{
}

VLCommitChangesVersion9Operation::~VLCommitChangesVersion9Operation() = default;

platform::ValueDictionary VLCommitChangesVersion9Operation::iPhotoUserDefaults() const
{
    platform::ValueDictionary defaults = VLCommitChangesOperation::iPhotoUserDefaults();
    defaults[QStringLiteral("AutoSplitNonCameraImport")] = platform::Value(QStringLiteral("NO"));
    defaults[QStringLiteral("GeocodeLookupPreference")] = platform::Value(platform::format(QStringLiteral("%d"), 2));
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    const auto version = library ? library->versionNumber() : nullptr;
    if (ZRVersionNumberIsAtLeast(version, QStringLiteral("9.2")))
        defaults[QStringLiteral("AssetManagementShouldUploadAutomaticallyUserDefaultsKey")] =
            platform::Value(QStringLiteral("NO"));
    return defaults;
}

void VLCommitChangesVersion9Operation::addPhotoNeedingThumbnailUpdate(VLPhoto* photo)
{
    if (photo && m_recordedPhotos.insert(photo).second)
        m_photosNeedingThumbnailUpdate.push_back(photo);
}

// ---- new photos' edited versions

bool VLCommitChangesVersion9Operation::shouldCopyOriginalForPhoto(VLPhoto* photo)
{
    if (!VLCommitChangesOperation::shouldCopyOriginalForPhoto(photo))
        return false;
    const std::int32_t editState = photo->editStateValue();
    if (editState != 0)
        return true;
    // From 9.3 on an unedited photo may still carry adjustments (or a turn)
    // that its current file shows; before that such a photo has nothing to send.
    const auto source = photo->originalLibrary();
    const auto sourceVersion = source ? source->versionNumber() : nullptr;
    const auto installed = VLIPhotoVersion();
    if (!ZRVersionNumberIsAtLeast(sourceVersion, vc9::AdjustmentsVersion)
        || !ZRVersionNumberIsAtLeast(installed, vc9::AdjustmentsVersion))
        return false;
    if (photo->rotationValue() != 0)
        return true;
    for (VLImageAdjustment* adjustment : photo->imageAdjustments())
        if (adjustment->name() != vc9::RawDecodeOperation)
            return true;
    return false;
}

bool VLCommitChangesVersion9Operation::copyOriginalForPhoto(VLPhoto* photo, ErrorPtr* error)
{
    const bool refresh = VLCommitChangesOperation::copyOriginalForPhoto(photo, error);
    if (refresh)
        addPhotoNeedingThumbnailUpdate(photo);
    return refresh;
}

// ---- album order

QString VLCommitChangesVersion9Operation::fetchUUIDForAlbum(VLAlbum* album, platform::SqliteDatabase& database,
                                                            ErrorPtr* outError)
{
    QString uuid;
    const ErrorPtr error = executeQuery(database, QStringLiteral("SELECT uuid FROM RKAlbum WHERE modelId=?"),
                                        {Value(album->idValue())}, [&](platform::SqliteResultSet& results) {
                                            ErrorPtr failure;
                                            if (results.next(&failure) && !results.isNull(0))
                                                uuid = results.string(0);
                                            return failure;
                                        });
    if (error) {
        platform::setError(outError, error);
        return {};
    }
    if (uuid.isEmpty()) {
        platform::setError(outError, vc9::appError(ZRLocalizedStringWithDefaultValue(
                                         QStringLiteral("VLCommitChanges9Operation.error.missingAlbumRecord"),
                                         QStringLiteral("Could not find UUID for album %@"), album->name())));
        return {};
    }
    return uuid;
}

ErrorPtr VLCommitChangesVersion9Operation::fetchPhotoGUIDsForAlbum(VLAlbum* album, platform::SqliteDatabase& database)
{
    // Photos whose import failed are not in the library: nothing to ask.
    std::map<std::int64_t, std::vector<VLPhoto*>> photosByID;
    for (VLPhoto* photo : album->orderedPhotos())
        if (photo->guid().isEmpty() && !photo->hasTemporaryID())
            photosByID[photo->idValue()].push_back(photo);
    if (photosByID.empty())
        return nullptr;

    // The list is made of the ids as numbers, never of text from the
    // snapshot, and asked in parts so that no statement outgrows SQLite's
    // limit on its length, however large the album.
    std::map<std::int64_t, QString> uuids;
    std::uint64_t rows = 0;
    auto next = photosByID.begin();
    while (next != photosByID.end()) {
        QStringList ids;
        for (; next != photosByID.end() && ids.size() < vc9::IDsPerQuery; ++next)
            ids << QString::number(next->first);
        // Each uuid is taken by its row's id, so that no photo can get another's.
        const QString sql = platform::format(QStringLiteral("SELECT uuid, modelId FROM RKVersion WHERE modelId IN %@ ORDER BY modelId"),
                                             QStringLiteral("(") + ids.join(QStringLiteral(", ")) + QStringLiteral(")"));
        const ErrorPtr error = executeQuery(database, sql, {}, [&](platform::SqliteResultSet& results) {
            ErrorPtr failure;
            while (results.next(&failure)) {
                ++rows;
                if (!results.isNull(0))
                    uuids[results.int64(1)] = results.string(0);
            }
            return failure;
        });
        if (error)
            return error;
    }
    if (rows != photosByID.size())
        return vc9::appError(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChanges9Operation.error.missingPhotoRecord"),
                                                               QStringLiteral("Found %lu photo records, expected %lu"),
                                                               static_cast<unsigned long>(rows),
                                                               static_cast<unsigned long>(photosByID.size())));
    for (const auto& [id, photos] : photosByID) {
        const auto found = uuids.find(id);
        if (found == uuids.end() || found->second.isEmpty())
            continue;
        for (VLPhoto* photo : photos)
            photo->setGuid(found->second);
        logDebugFormat(QStringLiteral("Photo guid (%d, %@)"), static_cast<int>(id), found->second);
    }
    return nullptr;
}

ErrorPtr VLCommitChangesVersion9Operation::correctOrderingForAlbum(VLAlbum* album, platform::SqliteDatabase& database)
{
    logDebugFormat(QStringLiteral("Correcting ordering for album %@"), QString::number(album->idValue()));
    ErrorPtr error;
    // iPhoto must not open the library while its order is written.
    std::unique_ptr<VLLibraryWriteLock> lock;
    const auto archive = destinationArchive();
    if (const auto library = archive ? archive->library() : nullptr)
        lock = VLLibraryWriteLock::lockLibrary(*library, &error);
    // One transaction per album: a failure or a kill leaves the album's old
    // order whole, never a part of the new one.
    std::optional<platform::SqliteTransaction> transaction;
    if (!error)
        transaction.emplace(database, platform::SqliteTransactionMode::Immediate, &error);
    QString albumUuid;
    if (!error)
        albumUuid = fetchUUIDForAlbum(album, database, &error);
    if (!error)
        (void)executeUpdateAndReturnErrorStatementArgs(
            database, &error, QStringLiteral("DELETE FROM RKCustomSortOrder WHERE containerUUID=? AND purpose='default'"),
            albumUuid);
    if (!error) {
        std::int64_t orderNumber = 0;
        bool fetched = false;
        const std::vector<VLPhoto*> photos = album->orderedPhotos();
        for (VLPhoto* photo : photos) {
            // Not in the library: its import failed.
            if (photo->hasTemporaryID())
                continue;
            if (photo->guid().isEmpty() && !fetched) {
                fetched = true;
                error = fetchPhotoGUIDsForAlbum(album, database);
                if (error)
                    break;
            }
            const QString guid = photo->guid();
            if (guid.isEmpty())
                continue;
            orderNumber += vc9::OrderNumberStep;
            if (!insertIntoTable(database, QStringLiteral("RKCustomSortOrder"),
                                 {{QStringLiteral("containerUUID"), Value(albumUuid)},
                                  {QStringLiteral("purpose"), Value(vc9::DefaultPurpose)},
                                  {QStringLiteral("objectUUID"), Value(guid)},
                                  {QStringLiteral("orderNumber"), Value(orderNumber)}},
                                 &error))
                break;
        }
    }
    if (!error && transaction)
        (void)transaction->commit(&error);
    if (transaction && transaction->isActive())
        (void)transaction->rollback(nullptr);
    if (!error)
        return nullptr;
    return ZRError::errorWithDomainCodeDescriptionUnderlyingError(
        VLErrorDomain, 1604,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChanges9Operation.error.rearrangePhotos"),
                                          QStringLiteral("Could not rearrange photos in the album “%@” in the correct order"),
                                          album->name()),
        error);
}

ErrorPtr VLCommitChangesVersion9Operation::correctAlbumOrdering()
{
    ErrorPtr error = quitIPhotoAndWait();
    if (error)
        return error;
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    if (!library)
        return nullptr;
    std::unique_ptr<VLLibraryWriteLock> lock;
    std::unique_ptr<ZRSqliteDatabase> database;
    for (VLAlbum* album : archive->albums().value_or(std::vector<VLAlbum*>{})) {
        if (album->containerType() == vc9::AlbumType && album->changedValues().count(vc9::PhotoIDList) != 0 &&
            album->hasManualPhotoOrderingValue()) {
            if (!database) {
                // Opening may roll back a journal a killed iPhoto left: a write.
                lock = VLLibraryWriteLock::lockLibrary(*library, &error);
                if (!lock)
                    return error;
                database = std::make_unique<ZRSqliteDatabase>(library->currentIPhoto9LibraryDatabasePath());
                database->setLogger(logger());
                if (!database->open(platform::SqliteDatabase::OpenMode::ReadWrite, &error))
                    return error;
            }
            error = correctOrderingForAlbum(album, *database);
        }
        if (!error)
            error = checkForCancellation();
        error = logError(error);
        if (error)
            break;
    }
    if (database) {
        ErrorPtr closing;
        if (!database->close(&closing) && !error)
            error = closing;
    }
    return error;
}

// ---- before and after iPhoto runs

ErrorPtr VLCommitChangesVersion9Operation::prepareToCopyPhotoAttributes()
{
    return selectLibraryAlbum();
}

ErrorPtr VLCommitChangesVersion9Operation::performPreProcessing()
{
    m_photosNeedingThumbnailUpdate.clear();
    m_recordedPhotos.clear();
    const auto archive = destinationArchive();
    // A photo new to this library carries the uuid of its version in the
    // library it was copied from; here iPhoto gives it another one on import.
    // Kept, it would put the album order (and the edits) on a version of that
    // uuid in this library, or on none: it is looked up by id once imported.
    // The snapshot's lookups may predate the photos inserted last.
    if (archive) {
        std::vector<VLPhoto*> photos = archive->photos().value_or(std::vector<VLPhoto*>{});
        if (const auto context = archive->managedObjectContext())
            for (platform::ManagedObject* object : context->insertedObjects())
                if (auto* photo = dynamic_cast<VLPhoto*>(object))
                    photos.push_back(photo);
        for (VLPhoto* photo : photos)
            if (photo->hasTemporaryID() && !photo->guid().isNull())
                photo->setGuid(QString());
    }
    ErrorPtr error = VLCommitChangesOperation::performPreProcessing();
    if (!error && copyPlaces())
        (void)copyPlacesToDestinationWithError(&error, true);
    if (!error && copyFaces())
        error = backupFacesDatabaseForLibrary(archive ? archive->library() : nullptr);
    return error;
}

ErrorPtr VLCommitChangesVersion9Operation::performPostProcessing()
{
    ErrorPtr error = executeSQLStatements();
    if (!error)
        error = updateThumbnails();
    if (!error && copyFaces()) {
        // The thumbnail update leaves iPhoto running: Faces.db is never put
        // back under it.
        error = quitIPhotoAndWait();
        if (!error)
            error = copyFacesToDestination();
        // The tiles of the faces iPhoto has already are rebuilt whatever the
        // copy did; but a commit the user cancelled launches iPhoto no more.
        if (!isUserCancelledError(error) && !isCancelled())
            (void)regenerateFaceThumbnails();
    }
    return error;
}

ErrorPtr VLCommitChangesVersion9Operation::backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    m_didBackupFacesDatabase = false;
    if (!library)
        return nullptr;
    const ErrorPtr error =
        backupFacesDatabaseAtPath(library->currentIPhoto9FacesDatabasePath(), QStringLiteral("Faces"), QStringLiteral("db"));
    m_didBackupFacesDatabase = !error;
    return error;
}

ErrorPtr VLCommitChangesVersion9Operation::restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    if (!m_didBackupFacesDatabase || !library)
        return nullptr;
    return restoreFacesDatabaseToPath(library->currentIPhoto9FacesDatabasePath());
}

void VLCommitChangesVersion9Operation::calculateSegmentCosts()
{
    VLCommitChangesOperation::calculateSegmentCosts();
    setCost(40, VLCommitSegmentUpdateThumbnails);
    setCost(10, VLCommitSegmentCopyImageAdjustments);
}
