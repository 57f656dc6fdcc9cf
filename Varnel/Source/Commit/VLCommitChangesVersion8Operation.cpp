#include "Varnel/Source/Commit/VLCommitChangesVersion8Operation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLAlbumOrderJournal.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLDateValueTransformer.h"
#include "Varnel/Source/Readers/VLLibraryTimeZone.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptObject.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/CUAppleEventOperation.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/ObjectStore/EntityDescription.h"

#include <algorithm>

using platform::ErrorPtr;
using platform::Value;

namespace vlcommitchangesversion8operation {

const QString Hidden = QStringLiteral("hidden");
const QString PhotoIDList = QStringLiteral("photoIDList");
const QString SortOrder = QStringLiteral("sortOrder");
const QString Photos = QStringLiteral("photos");
const QString NamedPlace = QStringLiteral("namedPlace");
// Day numbers since 2000, counted in the zone of the Mac that wrote the library.
const QString DayDates = QStringLiteral("VLDate-days2000");

constexpr platform::FourCharCode AlbumType("albm");
// iPhoto's sort order of an album in manual order.
constexpr std::int32_t ManualSortOrder = 0;

// The ids of the photos iPhoto's album held when "photos" was last cached.
std::vector<std::int64_t> photoIDsOf(const VLScriptAlbum& scriptAlbum)
{
    std::vector<std::int64_t> ids;
    for (const Value& each : scriptAlbum.photosArray())
        if (const auto scriptPhoto = each.objectAs<VLScriptObject>())
            ids.push_back(scriptPhoto->idValue());
    return ids;
}

bool isPrefix(const std::vector<std::int64_t>& prefix, const std::vector<std::int64_t>& list)
{
    return prefix.size() <= list.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

ErrorPtr rearrangeError(VLAlbum* album, const ErrorPtr& underlying)
{
    return ZRError::errorWithDomainCodeDescriptionUnderlyingError(
        VLErrorDomain, 1604,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.error.rearrangePhotos"),
                                          QStringLiteral("Could not rearrange photos in the album “%@” in the correct order"),
                                          album->name()),
        underlying);
}

} // namespace vlcommitchangesversion8operation

namespace vc8 = vlcommitchangesversion8operation;

const VLCommitChangesOperationClass& VLCommitChangesVersion8Operation::staticClass()
{
    static const VLCommitChangesOperationClass cls(
        platform::ClassBuilder<VLCommitChangesVersion8Operation>(QStringLiteral("VLCommitChangesVersion8Operation")),
        [](const std::shared_ptr<VLArchive>& archive) {
            return std::make_shared<VLCommitChangesVersion8Operation>(archive);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCommitChangesVersion8Operation);

VLCommitChangesVersion8Operation::VLCommitChangesVersion8Operation(std::shared_ptr<VLArchive> archive)
    : VLCommitChangesOperation(std::move(archive))
{
}

VLCommitChangesVersion8Operation::~VLCommitChangesVersion8Operation() = default;

platform::ValueDictionary VLCommitChangesVersion8Operation::iPhotoUserDefaults() const
{
    platform::ValueDictionary defaults = VLCommitChangesOperation::iPhotoUserDefaults();
    defaults[QStringLiteral("AutoSplitNonCameraImport")] = platform::Value(QStringLiteral("NO"));
    defaults[QStringLiteral("PublishPollingInterval2")] = platform::Value(platform::format(QStringLiteral("%d"), 0));
    defaults[QStringLiteral("GeocodeLookupPreference")] = platform::Value(platform::format(QStringLiteral("%d"), 2));
    return defaults;
}

QString VLCommitChangesVersion8Operation::mainDatabasePath() const
{
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    return library ? library->mainDatabasePath() : QString();
}

QString VLCommitChangesVersion8Operation::auxDatabasePath() const
{
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    return library ? library->auxDatabasePath() : QString();
}

// ---- queued statements

Value VLCommitChangesVersion8Operation::storedValue(const Value& value, const QString& key, VLManagedObject* object) const
{
    const QString name = object->sqlValueTransformerNameForKey(key);
    if (name.isEmpty())
        return value;
    // The reader turns the column's value into the snapshot's through this
    // transformer; the value goes back the other way, or iPhoto would read a
    // date of 2001 seconds as some day thousands of years on.
    std::shared_ptr<const platform::ValueTransformer> transformer;
    if (name == vc8::DayDates) {
        if (!m_dayDates) {
            auto days = std::make_shared<VLDateValueTransformer>(VLDateValueTransformer::Days2000);
            const auto archive = destinationArchive();
            const auto library = archive ? archive->library() : nullptr;
            const std::optional<platform::TimeZone> writer =
                library ? VLLibraryWritingTimeZone(library->albumXMLPath()) : std::nullopt;
            days->setTimeZone(writer.value_or(platform::TimeZone::gmt()));
            m_dayDates = std::move(days);
        }
        transformer = m_dayDates;
    } else {
        transformer = zr_valueTransformerWithDynamicName(name);
    }
    if (!transformer)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("No value transformer named %@ for key %@ of entity %@"),
                                                    name, key, object->entity()->name()));
    return transformer->reverseTransformedValue(value);
}

void VLCommitChangesVersion8Operation::addSQLStatementToSetValue(const Value& value, const QString& key,
                                                                 VLManagedObject* object)
{
    const QString entityName = object->entity()->name();
    const QString table = object->sqlTableName();
    if (table.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("No SQL table name found for entity %@"), entityName));
    const QString column = object->sqlColumnNameForKey(key);
    if (column.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("No SQL table name found for key %@ of entity %@"), key,
                                                    entityName));
    if (value.isNone() || value.isNull())
        return;
    addSQLStatement(platform::format(QStringLiteral("UPDATE %@ SET %@=? WHERE primaryKey=?"), table, column),
                    {storedValue(value, key, object), Value(object->scriptObject()->idValue())}, mainDatabasePath());
}

ErrorPtr VLCommitChangesVersion8Operation::copyAttributeForEvent(const QString& key, VLEvent* event)
{
    addSQLStatementToSetValue(valueForLibrary(event->valueForKey(key)), key, event);
    return nullptr;
}

ErrorPtr VLCommitChangesVersion8Operation::copyPlacesForEvent(VLEvent* event)
{
    const std::int64_t eventID = event->scriptObject()->idValue();
    for (VLPlace* place : event->places().toVector()) {
        const bool userDefined = place->userDefinedValue();
        const QString column = userDefined ? vc8::NamedPlace : VLPlace::userPlaceKeyForType(place->typeValue());
        if (column.isNull())
            continue;
        if (place->hasTemporaryID()) {
            // The place copy did not create it: its temporary id would name
            // no place, or another one, in iPhoto's tables.
            const VLPlaceName* name = place->defaultName();
            logErrorString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesVersion8Operation.log.placeNotInLibrary"),
                QStringLiteral("The place “%@” is not in the library, so the event “%@” is not placed there"),
                name ? name->string() : QString(), event->displayName()));
            continue;
        }
        // The user's own places read from the library carry a marker bit that
        // iPhoto's key does not have.
        const std::int64_t placeID = userDefined ? place->adjustedIDValue() : place->idValue();
        addSQLStatement(platform::format(QStringLiteral("UPDATE SqEvent SET %@=? WHERE primaryKey=?"), column),
                        {Value(placeID), Value(eventID)}, mainDatabasePath());
    }
    return nullptr;
}

ErrorPtr VLCommitChangesVersion8Operation::copyAttributeForPhoto(const QString& key, VLPhoto* photo)
{
    if (key != vc8::Hidden)
        return VLCommitChangesOperation::copyAttributeForPhoto(key, photo);
    if (photo->hiddenValue()) {
        addSQLStatementToSetValue(Value(true), vc8::Hidden, photo);
        transferStats()->incrementCountForKey(VLTransferStatsPhotosHidden);
    }
    return nullptr;
}

ErrorPtr VLCommitChangesVersion8Operation::copyAttributesForPhoto(VLPhoto* photo)
{
    ErrorPtr error = VLCommitChangesOperation::copyAttributesForPhoto(photo);
    if (!error && copyPlaces() && !photo->hasTemporaryID() && photo->isTaggedWithGPS()) {
        (void)performSubOperation(photo->scriptPhoto()->operationToReverseGeocode(), 0.0f, &error);
        // Logged like any attribute of the photo: a look-up iPhoto refused
        // must not cost the photo its edited version, which follows.
        error = logError(error);
    }
    return error;
}

bool VLCommitChangesVersion8Operation::copyOriginalForPhoto(VLPhoto* photo, ErrorPtr* outError)
{
    ErrorPtr error;
    const bool refreshed = VLCommitChangesOperation::copyOriginalForPhoto(photo, &error);
    if (refreshed) {
        const Value photoID(photo->scriptObject()->idValue());
        addSQLStatement(QStringLiteral("UPDATE SqPhotoInfo SET editState=? WHERE primaryKey=?"),
                        {Value(std::int64_t(photo->editStateValue())), photoID}, mainDatabasePath());
        const QByteArray editList = photo->editListData();
        const QString rawMethodVersion = photo->rawMethodVersion();
        // iPhoto keeps a row here only for photos it edited itself, so a
        // photo just imported has none, and the update alone would drop its
        // edit list without a word.
        if (!editList.isEmpty() || !rawMethodVersion.isEmpty())
            addSQLStatement(QStringLiteral("INSERT OR IGNORE INTO SqPhotoInfoEdit (primaryKey) VALUES (?)"), {photoID},
                            auxDatabasePath());
        addSQLStatement(QStringLiteral("UPDATE SqPhotoInfoEdit SET editListDictionary=?, rawMethodVersion=? WHERE primaryKey=?"),
                        {editList.isNull() ? Value::null() : Value(editList),
                         rawMethodVersion.isNull() ? Value::null() : Value(rawMethodVersion), photoID},
                        auxDatabasePath());
    }
    platform::setError(outError, error);
    return refreshed;
}

// ---- scripting while iPhoto runs

ErrorPtr VLCommitChangesVersion8Operation::prepareToCopyPhotoAttributes()
{
    return selectLibraryAlbum();
}

ErrorPtr VLCommitChangesVersion8Operation::correctAlbumOrdering()
{
    const auto archive = destinationArchive();
    ErrorPtr error;
    if (!archive)
        return error;
    bool reorders = albumOrderJournal() && !albumOrderJournal()->entries().empty();
    for (VLAlbum* album : archive->albums().value_or(std::vector<VLAlbum*>{}))
        reorders = reorders || (album->containerType() == vc8::AlbumType && album->changedValues().count(vc8::PhotoIDList) != 0);
    // The order is put through iPhoto's scripting: an iPhoto that quit since
    // the last step is relaunched first.
    if (reorders)
        error = beginStepInIPhoto(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.step.correctAlbumOrdering"), QStringLiteral("putting albums in order")));
    if (error)
        return error;
    // First what a killed run left half done, each entry as an album of its own.
    if (VLAlbumOrderJournal* journal = albumOrderJournal()) {
        const std::vector<VLAlbumOrderEntry> left = journal->entries();
        for (const VLAlbumOrderEntry& entry : left) {
            error = finishInterruptedReorder(entry);
            if (!error)
                error = checkForCancellation();
            error = logError(error);
            if (error)
                return error;
        }
    }
    for (VLAlbum* album : archive->albums().value_or(std::vector<VLAlbum*>{})) {
        if (album->containerType() == vc8::AlbumType && album->changedValues().count(vc8::PhotoIDList) != 0) {
            logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.rearrangingPhotos"),
                                                            QStringLiteral("Rearranging photos in album “%@” to the correct order"),
                                                            album->name()));
            error = correctOrderingForAlbum(album);
        }
        if (!error)
            error = checkForCancellation();
        error = logError(error);
        if (error)
            break;
    }
    return error;
}

ErrorPtr VLCommitChangesVersion8Operation::correctOrderingForAlbum(VLAlbum* album)
{
    if (album->changedValues().count(vc8::PhotoIDList) == 0)
        return nullptr;
    // A new album whose creation failed has no album in iPhoto to reorder.
    if (album->hasTemporaryID())
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.error.uncreatedAlbumNotReordered"),
            QStringLiteral("The album “%@” was not put in order because it was not created in iPhoto"), album->name()));
    const std::shared_ptr<VLScriptAlbum> scriptAlbum = album->scriptAlbum();
    // Photos whose import failed keep a temporary id: iPhoto has no such
    // photo, and a list holding one would never match, so the album would be
    // emptied and refilled, or left empty, for nothing.
    std::vector<std::int64_t> wanted;
    std::vector<std::shared_ptr<VLScriptPhoto>> scriptPhotos;
    for (VLPhoto* photo : album->orderedPhotos()) {
        if (photo->hasTemporaryID())
            continue;
        wanted.push_back(photo->idValue());
        scriptPhotos.push_back(photo->scriptPhoto());
    }
    std::optional<std::int32_t> savedSortOrder;
    ErrorPtr error = cacheKeyPath(vc8::SortOrder, scriptAlbum);
    // The album's members as they are, then the reorder in the journal,
    // before anything of the album changes: a run killed from here on is
    // finished by the next commit.
    if (!error)
        error = cacheKeyPath(vc8::Photos, scriptAlbum);
    VLAlbumOrderJournal* journal = error ? nullptr : albumOrderJournal();
    if (journal)
        (void)journal->put(VLAlbumOrderEntry{.albumID = album->idValue(),
                                             .photoIDs = wanted,
                                             .photoIDsBefore = vc8::photoIDsOf(*scriptAlbum),
                                             .sortOrder = scriptAlbum->sortOrderValue()},
                           &error);
    if (!error && scriptAlbum->sortOrderValue() != vc8::ManualSortOrder) {
        savedSortOrder = scriptAlbum->sortOrderValue();
        error = setPropertyValue(Value(vc8::ManualSortOrder), vc8::SortOrder, scriptAlbum);
    }
    if (!error)
        error = cacheKeyPath(vc8::Photos, scriptAlbum);
    if (!error && wanted != vc8::photoIDsOf(*scriptAlbum)) {
        (void)performSubOperation(scriptAlbum->operationToRemoveAllPhotos(), 0.0f, &error);
        if (!error && !scriptPhotos.empty())
            (void)performSubOperation(scriptAlbum->operationToAddPhotos(scriptPhotos), 0.0f, &error);
    }
    bool sortOrderBack = true;
    if (savedSortOrder)
        sortOrderBack = !setPropertyValue(Value(*savedSortOrder), vc8::SortOrder, scriptAlbum);
    // The entry stays while the album lacks its order or its sort order.
    if (!error && sortOrderBack && journal) {
        ErrorPtr journalError;
        if (!journal->remove(album->idValue(), &journalError))
            (void)logError(journalError);
    }
    if (!error)
        return nullptr;
    return vc8::rearrangeError(album, error);
}

VLAlbumOrderJournal* VLCommitChangesVersion8Operation::albumOrderJournal()
{
    if (m_albumOrderJournal)
        return m_albumOrderJournal.get();
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    if (!library)
        return nullptr;
    m_albumOrderJournal = std::make_unique<VLAlbumOrderJournal>(library->path());
    ErrorPtr error;
    if (!m_albumOrderJournal->read(&error)) {
        // Never trusted in part: the file is kept aside for whoever looks
        // into it, and the albums it named are left as they are.
        ErrorPtr setAsideError;
        const QString setAside = m_albumOrderJournal->setAside(&setAsideError);
        logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesVersion8Operation.log.malformedAlbumOrderJournal"),
            QStringLiteral("The album order journal “%@” could not be read (%@); it is set aside as “%@”"),
            m_albumOrderJournal->path(), error->localizedDescription(), setAside));
        if (setAsideError)
            (void)logError(setAsideError);
    }
    return m_albumOrderJournal.get();
}

ErrorPtr VLCommitChangesVersion8Operation::finishInterruptedReorder(const VLAlbumOrderEntry& entry)
{
    VLAlbumOrderJournal* journal = albumOrderJournal();
    const auto archive = destinationArchive();
    if (!journal || !archive)
        return nullptr;
    const auto drop = [&](const QString& line) -> ErrorPtr {
        logInfoString(line);
        ErrorPtr error;
        if (!journal->remove(entry.albumID, &error))
            (void)logError(error);
        return nullptr;
    };
    VLAlbum* album = archive->albumWithID(entry.albumID);
    if (!album || album->containerType() != vc8::AlbumType)
        return drop(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesVersion8Operation.log.reorderedAlbumGone"),
            QStringLiteral("The album %@, whose reordering an earlier commit left unfinished, is no longer in the library"),
            QString::number(entry.albumID)));
    logInfoString(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCommitChangesVersion8Operation.log.finishingReorder"),
        QStringLiteral("Finishing the reordering of the album “%@” that an earlier commit left unfinished"), album->name()));

    // Only the photos iPhoto still has: one deleted since has left its albums.
    const auto inLibrary = [&](const std::vector<std::int64_t>& ids) {
        std::vector<std::int64_t> kept;
        for (std::int64_t id : ids)
            if (VLPhoto* photo = archive->photoWithID(id); photo && !photo->hasTemporaryID())
                kept.push_back(id);
        return kept;
    };
    const std::vector<std::int64_t> wanted = inLibrary(entry.photoIDs);
    const std::vector<std::int64_t> before = inLibrary(entry.photoIDsBefore);
    const std::shared_ptr<VLScriptAlbum> scriptAlbum = album->scriptAlbum();
    ErrorPtr error = cacheKeyPath(vc8::SortOrder, scriptAlbum);
    if (!error)
        error = cacheKeyPath(vc8::Photos, scriptAlbum);
    if (!error) {
        const std::vector<std::int64_t> present = vc8::photoIDsOf(*scriptAlbum);
        const std::int64_t presentSortOrder = scriptAlbum->sortOrderValue();
        // What a kill can leave: the members before, in the order they were
        // read while the album still had its own sort order; the same members
        // in any order once the sort order was made manual (the order shown
        // before was the sorted one); with a manual sort order none, part of
        // the refill or all of it. Anything else, a sort order chosen since
        // included, is the user's.
        const bool leftByKill =
            (presentSortOrder == entry.sortOrder && present == before) ||
            (presentSortOrder == vc8::ManualSortOrder &&
             (vc8::isPrefix(present, wanted) ||
              (entry.sortOrder != vc8::ManualSortOrder && vc8::sorted(present) == vc8::sorted(before))));
        if (!leftByKill)
            return drop(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesVersion8Operation.log.reorderedAlbumChanged"),
                QStringLiteral("The album “%@” changed since an earlier commit left its reordering unfinished; it is left as it is"),
                album->name()));
        std::int64_t sortOrder = presentSortOrder;
        if (present != wanted) {
            if (sortOrder != vc8::ManualSortOrder) {
                error = setPropertyValue(Value(vc8::ManualSortOrder), vc8::SortOrder, scriptAlbum);
                sortOrder = vc8::ManualSortOrder;
            }
            if (!error)
                (void)performSubOperation(scriptAlbum->operationToRemoveAllPhotos(), 0.0f, &error);
            std::vector<std::shared_ptr<VLScriptPhoto>> scriptPhotos;
            for (std::int64_t id : wanted)
                scriptPhotos.push_back(archive->photoWithID(id)->scriptPhoto());
            if (!error && !scriptPhotos.empty())
                (void)performSubOperation(scriptAlbum->operationToAddPhotos(scriptPhotos), 0.0f, &error);
        }
        if (!error && sortOrder != entry.sortOrder)
            error = setPropertyValue(Value(static_cast<std::int32_t>(entry.sortOrder)), vc8::SortOrder, scriptAlbum);
    }
    if (error)
        return vc8::rearrangeError(album, error);
    if (!journal->remove(entry.albumID, &error))
        (void)logError(error);
    return nullptr;
}

// ---- before and after iPhoto runs

ErrorPtr VLCommitChangesVersion8Operation::performPreProcessing()
{
    ErrorPtr error = VLCommitChangesOperation::performPreProcessing();
    const auto archive = destinationArchive();
    if (!error && copyFaces())
        error = backupFacesDatabaseForLibrary(archive ? archive->library() : nullptr);
    if (!error && copyPlaces())
        (void)copyPlacesToDestinationWithError(&error, false);
    return error;
}

ErrorPtr VLCommitChangesVersion8Operation::performPostProcessing()
{
    ErrorPtr error = executeSQLStatements();
    if (!error && copyFaces()) {
        error = copyFacesToDestination();
        if (!error)
            error = regenerateFaceThumbnails();
    }
    return error;
}

ErrorPtr VLCommitChangesVersion8Operation::backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    m_didBackupFacesDatabase = false;
    if (!library)
        return nullptr;
    ErrorPtr error = backupFacesDatabaseAtPath(library->iPhoto8FacesDatabasePath(), QStringLiteral("face"), QStringLiteral("db"));
    if (!error)
        error = backupFacesDatabaseAtPath(library->iPhoto8FaceBlobDatabasePath(), QStringLiteral("face_blob"),
                                          QStringLiteral("db"));
    m_didBackupFacesDatabase = !error;
    return error;
}

ErrorPtr VLCommitChangesVersion8Operation::restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    if (!m_didBackupFacesDatabase || !library)
        return nullptr;
    ErrorPtr error = restoreFacesDatabaseToPath(library->iPhoto8FacesDatabasePath());
    if (!error)
        error = restoreFacesDatabaseToPath(library->iPhoto8FaceBlobDatabasePath());
    return error;
}
