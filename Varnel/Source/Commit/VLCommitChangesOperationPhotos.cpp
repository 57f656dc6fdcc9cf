// The commit's changes to photos that are in iPhoto already: attributes,
// keywords, edited versions and album membership, for the existing photos
// (applyChangesToExistingPhotos(), the "updateExistingPhotos" segment) and
// for the photos of each event right after its import (commitChangesForPhotos()).
//
// Every event is a sub-operation with a progress share of 0. An item's error
// (one attribute, the keywords, the edited version, one album, one trash
// batch but the last) goes through logError(): written to the task log and
// cleared, so the next item follows; a user cancellation, or any error while
// there is no log, survives and ends the step. After each photo iPhoto's
// crash is looked for and a crashed iPhoto relaunched, so that one photo that
// brings iPhoto down costs that photo's remaining changes only; the same
// after each album filled, so that a crash there costs that album's new
// photos only.

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLDateAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUCacheOperations.h"
#include "EventGlue/CUScriptObject.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QSet>

using platform::ErrorPtr;
using platform::Value;

namespace vlcommitchangesoperationphotos {

const QString Latitude = QStringLiteral("latitude");
const QString Longitude = QStringLiteral("longitude");
const QString Date = QStringLiteral("date");
const QString Flagged = QStringLiteral("flagged");
const QString Hidden = QStringLiteral("hidden");
const QString Keywords = QStringLiteral("keywords");
const QString PhotoIDList = QStringLiteral("photoIDList");
const QString EventID = QStringLiteral("eventID");

constexpr platform::FourCharCode AlbumType("albm");
constexpr platform::FourCharCode FlaggedType("flag");
constexpr platform::FourCharCode TrashType("tral");

// Edit state of a photo whose edit is described by its edit list.
constexpr std::int32_t EditStateWithEditList = 4;

QString addingPhotosToAlbumsMessage()
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.progress.addingPhotosToAlbums"),
                                             QStringLiteral("Adding photos to albums…"));
}

// A value that writes nothing: none, the null marker, or the snapshot's
// marker of a photo without location (which iPhoto would take for a place
// near no pole at all).
bool isClearedValue(const Value& value, const QString& key)
{
    if (value.isNone() || value.isNull())
        return true;
    if (key == Latitude || key == Longitude)
        return value.isNumber() && float(value.toDouble()) == VLPhotoNoLocation;
    return false;
}

// The names of the photos as one array value, for the log's standard description.
Value namesOf(const std::vector<VLPhoto*>& photos)
{
    platform::ValueArray names;
    names.reserve(photos.size());
    for (VLPhoto* photo : photos)
        names.push_back(photo->name().isNull() ? Value::null() : Value(photo->name()));
    return Value(std::move(names));
}

} // namespace vlcommitchangesoperationphotos

namespace vcp = vlcommitchangesoperationphotos;

// ---- the step and a set of photos

ErrorPtr VLCommitChangesOperation::applyChangesToExistingPhotos()
{
    std::vector<VLPhoto*> existing;
    if (const auto archive = destinationArchive())
        for (VLPhoto* photo : archive->photos().value_or(std::vector<VLPhoto*>{}))
            if (!photo->isInserted())
                existing.push_back(photo);
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCommitChangesOperation.progress.updatingPhotoAttributes"), QStringLiteral("Updating photo attributes…")));
    beginSegment(VLCommitSegmentUpdateExistingPhotos);
    const ErrorPtr error = commitChangesForPhotos(existing, QString(), true);
    endSegment(VLCommitSegmentUpdateExistingPhotos);
    return error;
}

ErrorPtr VLCommitChangesOperation::commitChangesForPhotos(const std::vector<VLPhoto*>& photos, const QString& eventName,
                                                         bool updatingSegmentProgress)
{
    updateProgressMessage(
        eventName.isNull()
            ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.progress.restoringPhotoAttributes"),
                                                QStringLiteral("Restoring photo attributes…"))
            : ZRLocalizedStringWithDefaultValue(
                  QStringLiteral("VLCommitChangesOperation.progress.restoringPhotoAttributesForEvent"),
                  QStringLiteral("Restoring photo attributes for event “%@”…"), eventName));
    // Selecting the library album changes nothing in iPhoto, so an iPhoto
    // that died before or with it is relaunched and asked again.
    ErrorPtr error = beginStepInIPhoto(
        eventName.isNull()
            ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.step.restoringPhotoAttributes"),
                                                QStringLiteral("restoring photo attributes"))
            : ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.step.restoringPhotoAttributesForEvent"),
                                                QStringLiteral("restoring photo attributes for event “%@”"), eventName),
        [this] { return prepareToCopyPhotoAttributes(); });
    if (error)
        return error;

    std::vector<VLPhoto*> handled;
    handled.reserve(photos.size());
    const float share = photos.empty() ? 0.0f : 1.0f / float(photos.size());
    for (VLPhoto* photo : photos) {
        // A photo the snapshot left as it was has nothing to write and sends
        // iPhoto nothing, so nothing can have crashed it: it only joins the
        // albums below. Most photos of a library are such; passing them by
        // keeps a commit of a few changes from paying for every photo.
        if (!photo->hasTemporaryID()) {
            handled.push_back(photo);
            if (photo->hasChanges()) {
                logChangesNotWritten(photo);
                error = copyAttributesForPhoto(photo);
                if (!error)
                    (void)copyOriginalForPhoto(photo, &error);
                if (checkForIPhotoCrashWithError(error, true, &error)) {
                    VLImageFile* image = photo->image();
                    logErrorString(ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLCommitChangesOperation.log.restoringPhotoInfoCrash"),
                        QStringLiteral("iPhoto unexpectedly quit while restoring information for the photo “%@”, "
                                       "restarting iPhoto and continuing…"),
                        image ? image->path() : QString()));
                }
            }
        }
        if (updatingSegmentProgress)
            incrementSegmentPercentComplete(share);
        error = logError(error);
        if (!error)
            error = checkForCancellation();
        if (error)
            break;
    }
    if (!error)
        error = addPhotosToAlbums(handled);
    return error;
}

// ---- attributes and keywords

QStringList VLCommitChangesOperation::photoAttributesAlwaysCopied() const
{
    std::lock_guard lock(m_alwaysCopiedMutex);
    return m_photoAttributesAlwaysCopied;
}

void VLCommitChangesOperation::setPhotoAttributesAlwaysCopied(const QStringList& keys)
{
    std::lock_guard lock(m_alwaysCopiedMutex);
    m_photoAttributesAlwaysCopied = keys;
}

bool VLCommitChangesOperation::shouldCopyPhotoAttribute(const QString& key) const
{
    if (key == vcp::Latitude || key == vcp::Longitude)
        return copyPlaces();
    if (key.isEmpty())
        return false;
    if (photoAttributesAlwaysCopied().contains(key))
        return true;
    return platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("preservePhoto") + key.left(1).toUpper() +
                                                                       key.mid(1));
}

Value VLCommitChangesOperation::adjustPhotoAttributeValue(const Value& value, const QString& key) const
{
    if (key == vcp::Date && value.isDate())
        return Value(varn_adjustedDateForDaylightSavingsSwitch(value.toDate()));
    return value;
}

ErrorPtr VLCommitChangesOperation::copyAttributesForPhoto(VLPhoto* photo)
{
    if (photo->hasTemporaryID())
        return nullptr;
    const bool inserted = photo->isInserted();
    const platform::ValueDictionary changed = inserted ? platform::ValueDictionary() : photo->changedValues();
    const auto wasChanged = [&](const QString& key) { return inserted || changed.count(key) != 0; };
    const QStringList together = supportedBatchPhotoAttributes();

    ErrorPtr error;
    platform::ValueDictionary batch;
    for (const QString& key : supportedPhotoAttributes()) {
        if (!wasChanged(key) || !shouldCopyPhotoAttribute(key))
            continue;
        const Value value = photo->valueForKey(key);
        if (vcp::isClearedValue(value, key))
            continue;
        if (together.contains(key))
            batch[key] = valueForLibrary(adjustPhotoAttributeValue(value, key));
        else
            error = logError(copyAttributeForPhoto(key, photo));
        if (error)
            break;
    }
    if (!error && !batch.empty()) {
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.restorePhotoInfo"),
                                                        QStringLiteral("Restoring info for photo “%@”"), photo->name()));
        (void)performSubOperation(photo->scriptPhoto()->operationToSetPropertiesWithDictionary(batch), 0.0f, &error);
        error = logError(error);
    }
    if (!error && wasChanged(vcp::Keywords) && shouldCopyPhotoAttribute(vcp::Keywords) && !photo->keywords().empty())
        error = logError(assignKeywords(photo->keywords().toVector(), photo->scriptPhoto()));
    if (!error)
        error = checkForCancellation();
    return error;
}

void VLCommitChangesOperation::logChangesNotWritten(VLPhoto* photo)
{
    if (photo->isInserted() || photo->hasTemporaryID())
        return;
    const platform::ValueDictionary changed = photo->changedValues();
    const auto notWritten = [this](const QString& text) {
        transferStats()->incrementCountForKey(VLTransferStatsChangesNotWritten);
        (void)logError(errorWithDescription(text));
    };
    if (changed.count(vcp::Keywords) && shouldCopyPhotoAttribute(vcp::Keywords)) {
        QSet<QString> kept;
        for (VLKeyword* keyword : photo->keywords().toVector())
            kept.insert(keyword->name());
        const platform::ValueDictionary committed = photo->committedValuesForKeys({vcp::Keywords});
        QStringList removed;
        if (const auto found = committed.find(vcp::Keywords); found != committed.end() && found->second.isSet())
            for (const Value& element : found->second.set())
                if (const auto keyword = element.objectAs<VLKeyword>(); keyword && !kept.contains(keyword->name()))
                    removed << keyword->name();
        removed.sort();
        for (const QString& name : removed)
            notWritten(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.error.keywordNotRemoved"),
                QStringLiteral("Not written: the keyword “%@” was not removed from the photo “%@” (%lld) because iPhoto "
                               "cannot remove keywords from photos"),
                name, photo->name(), photo->idValue()));
    }
    if (const auto found = changed.find(vcp::EventID); found != changed.end()) {
        const platform::ValueDictionary committed = photo->committedValuesForKeys({vcp::EventID});
        const auto before = committed.find(vcp::EventID);
        if (before != committed.end() && before->second.isNumber() && found->second.toInt64() != before->second.toInt64()) {
            VLEvent* event = photo->event();
            notWritten(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.error.photoNotMoved"),
                QStringLiteral("Not written: the photo “%@” (%lld) was not moved to the event “%@” because iPhoto cannot "
                               "move photos to another event"),
                photo->name(), photo->idValue(), event ? event->name() : QString::number(found->second.toInt64())));
        }
    }
}

ErrorPtr VLCommitChangesOperation::copyAttributeForPhoto(const QString& key, VLPhoto* photo)
{
    const Value value = valueForLibrary(adjustPhotoAttributeValue(photo->valueForKey(key), key));
    const ErrorPtr error = setPropertyValue(value, key, photo->scriptPhoto());
    // The counters name the photos now flagged or hidden: a "no" written (a
    // photo shown or unflagged again, or an imported one that never was)
    // would make the completion message report photos the commit never hid.
    if (!error && value.toBool() && key == vcp::Flagged)
        transferStats()->incrementCountForKey(VLTransferStatsPhotosFlagged);
    else if (!error && value.toBool() && key == vcp::Hidden)
        transferStats()->incrementCountForKey(VLTransferStatsPhotosHidden);
    return error;
}

ErrorPtr VLCommitChangesOperation::assignKeywords(const std::vector<VLKeyword*>& keywords,
                                                  const std::shared_ptr<VLScriptPhoto>& scriptPhoto)
{
    ErrorPtr error;
    if (!keywords.empty()) {
        VLPluginEvents::Specifiers specifiers;
        specifiers.reserve(keywords.size());
        for (VLKeyword* keyword : keywords)
            specifiers.push_back(keyword->scriptObject()->specifier());
        const auto event = VLPluginEvents::assignKeywordsEvent(VLIPhotoAddress(), specifiers,
                                                               scriptPhoto ? scriptPhoto->specifier() : nullptr);
        (void)performSubOperation(CUAppleEventOperation::operationWithAppleEvent(event), 0.0f, &error);
        if (!error)
            transferStats()->incrementCountForKey(VLTransferStatsPhotosAssignedKeyword);
    }
    if (!error)
        error = checkForCancellation();
    return error;
}

// ---- edited versions

bool VLCommitChangesOperation::copyOriginalForPhoto(VLPhoto* photo, ErrorPtr* outError)
{
    if (photo->hasTemporaryID())
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to copy original for photo \"%@\" that wasn't imported into the destination library"),
                             photo->name()));
    ErrorPtr error;
    bool refreshThumbnail = false;
    if (photo->isMovie()) {
        // iPhoto keeps no edited version of a movie.
    } else if (!photo->isInserted()) {
        VLImageFile* image = photo->image();
        if (image && image->isInserted())
            error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.error.cantPerformReplacement"),
                QStringLiteral("Cannot perform replacement for photo “%@”."), photo->name()));
    } else if (shouldCopyOriginalForPhoto(photo)) {
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.copyEditedPhoto"),
                                                        QStringLiteral("Copying edited version of photo “%@”"), photo->name()));
        ErrorPtr editError;
        (void)performSubOperation(photo->scriptPhoto()->operationToEditWithModifiedPhotoPath(
                                      photo->image()->path(), photo->editState(), photo->editListData()),
                                  0.0f, &editError);
        if (editError)
            error = ZRError::errorWithDomainCodeDescriptionUnderlyingError(
                VLErrorDomain, 1615,
                ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.error.copyEditedPhoto"),
                                                  QStringLiteral("Could not copy the edited version of photo “%@”."),
                                                  photo->name()),
                editError);
        else
            refreshThumbnail = true;
    } else {
        refreshThumbnail = shouldUpdateThumbnailForPhoto(photo);
    }
    if (!error)
        error = checkForCancellation();
    platform::setError(outError, error);
    return refreshThumbnail;
}

bool VLCommitChangesOperation::shouldCopyOriginalForPhoto(VLPhoto* photo)
{
    if (!photo->originalImage() || !photo->image())
        return false;
    return !(photo->editStateValue() == vcp::EditStateWithEditList && photo->editListData().isEmpty());
}

bool VLCommitChangesOperation::shouldUpdateThumbnailForPhoto(VLPhoto* photo) const
{
    const std::int32_t editState = photo->editStateValue();
    return photo->rotationValue() != 0 && (editState == 0 || editState == vcp::EditStateWithEditList);
}

// ---- album membership

ErrorPtr VLCommitChangesOperation::addPhotosToAlbums(const std::vector<VLPhoto*>& photos)
{
    updateProgressMessage(vcp::addingPhotosToAlbumsMessage());
    const auto archive = destinationArchive();
    ErrorPtr error;
    if (archive) {
        for (VLAlbum* album : archive->albums().value_or(std::vector<VLAlbum*>{})) {
            const platform::FourCharCode type = album->containerType();
            if (type == vcp::AlbumType || type == vcp::FlaggedType) {
                // One album is one item: a crash while it was filled costs
                // that album's new photos, and the next album reaches a
                // relaunched iPhoto instead of failing against a dead one.
                error = checkForCrashAfterItem(
                    addPhotos(photos, album),
                    ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLCommitChangesOperation.log.fillingAlbumCrash"),
                        QStringLiteral("iPhoto unexpectedly quit while adding photos to the album “%@”, relaunching iPhoto and continuing to the next album…"),
                        album->name()));
            }
            if (!error)
                error = checkForCancellation();
            error = logError(error);
            if (error)
                break;
        }
    }
    if (!error && archive)
        if (VLAlbum* trash = archive->trashAlbum())
            error = addPhotos(photos, trash);
    return error;
}

ErrorPtr VLCommitChangesOperation::addPhotos(const std::vector<VLPhoto*>& photos, VLAlbum* album)
{
    QSet<std::int64_t> given;
    given.reserve(qsizetype(photos.size()));
    for (VLPhoto* photo : photos)
        given.insert(photo->idValue());
    QSet<std::int64_t> saved;
    const platform::ValueDictionary committed = album->committedValuesForKeys({vcp::PhotoIDList});
    if (const auto found = committed.find(vcp::PhotoIDList); found != committed.end())
        if (const auto list = found->second.objectAs<VLIDList>())
            for (std::int64_t id : list->ids())
                saved.insert(id);
    const std::shared_ptr<VLIDList> current = album->photoIDList();
    const std::uint64_t listCount = current ? current->count() : 0;

    std::vector<VLPhoto*> taken;
    bool first = true;
    // The album's photos by id, made at the first photo to add: the list may
    // name ids the snapshot has no photo for, so a place in the list is not
    // a place among the photos.
    QHash<std::int64_t, VLPhoto*> photoOfID;
    bool flushed = false;
    const auto mapPhotos = [&] {
        photoOfID.clear();
        for (VLPhoto* photo : album->orderedPhotos())
            photoOfID.insert(photo->idValue(), photo);
    };
    for (std::uint64_t position = 0; position < listCount; ++position) {
        const std::int64_t id = current->idAtIndex(position);
        if (!given.contains(id) || saved.contains(id))
            continue;
        if (first) {
            first = false;
            const std::uint64_t cached = album->orderedPhotos().size();
            if (listCount != cached) {
                logDebugFormat(QStringLiteral("Album %@ photo count mismatch (photo list %d, cached photos %d), flushing cache"),
                               album->name(), listCount, cached);
                album->flushCachedPhotos();
                flushed = true;
            }
            mapPhotos();
        }
        if (!photoOfID.contains(id) && !flushed) {
            // A cache of the right size can still be of another list.
            album->flushCachedPhotos();
            flushed = true;
            mapPhotos();
        }
        if (VLPhoto* photo = photoOfID.value(id)) {
            taken.push_back(photo);
            continue;
        }
        (void)logError(errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.error.photoNotAddedToAlbum"),
            QStringLiteral("Photo %lld was not added to the album “%@”: none of the album's %llu photos has that id"),
            id, album->name(), std::uint64_t(photoOfID.size()))));
    }
    if (taken.empty())
        return nullptr;
    // A new album whose creation failed (iPhoto refused it, or quit while
    // making it) has no album in iPhoto to take the photos.
    if (album->hasTemporaryID())
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.error.photosNotAddedToUncreatedAlbum"),
            QStringLiteral("Photos were not added to the album “%@” because it was not created in iPhoto"), album->name()));

    std::vector<std::shared_ptr<VLScriptPhoto>> scriptPhotos;
    scriptPhotos.reserve(taken.size());
    for (VLPhoto* photo : taken)
        scriptPhotos.push_back(photo->scriptPhoto());

    ErrorPtr error;
    if (album->containerType() == vcp::TrashType) {
        updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.progress.movingPhotosToTrash"),
                                                                QStringLiteral("Moving photos to trash…")));
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.movingPhotosToTrash"),
                                                        QStringLiteral("Moving photos to trash: %@"), vcp::namesOf(taken)));
        VLPluginEvents::Specifiers specifiers;
        specifiers.reserve(scriptPhotos.size());
        for (const auto& scriptPhoto : scriptPhotos)
            specifiers.push_back(scriptPhoto->specifier());
        const auto batches = VLPluginEvents::moveToTrashEvents(VLIPhotoAddress(), specifiers);
        std::uint64_t left = taken.size();
        for (std::size_t index = 0; index < batches.size(); ++index) {
            const std::uint64_t size = std::min<std::uint64_t>(left, VLPluginEvents::MaxPhotosPerTrashEvent);
            left -= size;
            // The last batch's error is the result; each earlier one is the
            // task log's, so that no failed batch goes unreported.
            if (error) {
                error = logError(error);
                if (error)
                    break;
            }
            (void)performSubOperation(CUAppleEventOperation::operationWithAppleEvent(batches[index]), 0.0f, &error);
            if (!error)
                transferStats()->addCountForKey(size, VLTransferStatsPhotosTrashed);
        }
        updateProgressMessage(vcp::addingPhotosToAlbumsMessage());
    } else {
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.addingPhotosToAlbum"),
                                                        QStringLiteral("Adding photos to album “%@”: %@"), album->name(),
                                                        vcp::namesOf(taken)));
        (void)performSubOperation(album->scriptAlbum()->operationToAddPhotos(scriptPhotos), 0.0f, &error);
        error = logError(error);
        if (!error && album->containerType() == vcp::AlbumType)
            transferStats()->addCountForKey(taken.size(), VLTransferStatsPhotosAddedToAlbum);
        // Where the commit does not write the flagged attribute (iPhoto 8's
        // table lacks it), joining the flagged album is what flags a photo:
        // counted here, or the completion message would not report it.
        else if (!error && album->containerType() == vcp::FlaggedType
                 && !(supportedPhotoAttributes().contains(vcp::Flagged) && shouldCopyPhotoAttribute(vcp::Flagged)))
            transferStats()->addCountForKey(taken.size(), VLTransferStatsPhotosFlagged);
    }
    return error;
}

// ---- the library album and the proxies' operations

ErrorPtr VLCommitChangesOperation::selectLibraryAlbum()
{
    const auto archive = destinationArchive();
    VLAlbum* album = archive ? archive->libraryAlbum() : nullptr;
    if (!album)
        return nullptr;
    ErrorPtr error;
    (void)performSubOperation(album->scriptAlbum()->operationToSelectInIPhoto(), 0.0f, &error);
    return error;
}

ErrorPtr VLCommitChangesOperation::cacheKeyPath(const QString& keyPath, const std::shared_ptr<CUScriptObject>& scriptObject)
{
    ErrorPtr error;
    (void)performSubOperation(scriptObject->operationToCacheKeyPath(keyPath), 0.0f, &error);
    return error;
}

ErrorPtr VLCommitChangesOperation::setPropertyValue(const Value& value, const QString& key,
                                                    const std::shared_ptr<CUScriptObject>& scriptObject)
{
    ErrorPtr error;
    (void)performSubOperation(scriptObject->operationToSetPropertyValue(value, key), 0.0f, &error);
    return error;
}
