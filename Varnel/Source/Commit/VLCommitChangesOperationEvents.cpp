// The commit's step 9: every event new in the snapshot comes into iPhoto as
// one import of its new photos' files (VLImportOperation), which yields one
// new event in iPhoto. The snapshot event and its photos then take iPhoto's
// identifiers and proxies, the albums that named the photos by their
// temporary identifiers are rewritten to iPhoto's, the event's attributes
// are written, and the photos' own changes follow (commitChangesForPhotos()).
//
// Each event is one item: its error goes through logError() and the next
// event follows; a cancellation (or any error while there is no task log)
// ends the step. After each import iPhoto's crash is looked for and a crashed
// iPhoto relaunched, so one event that brings iPhoto down costs that event.
// An iPhoto found gone before the import command reached it (it died between
// two events or as the step began) has none of the event's photos: it is
// relaunched and sent the event again, so that such a crash costs nothing.
//
// iPhoto slows down as an import session grows: after more than
// relaunchIPhotoInterval() photos since it was last opened it is quit and
// the library opened again, with the commit's launch defaults and with the
// wait for the plug-in. Without the wait the next event's plug-in events
// ('ADD ', 'ASSK', 'EDIT') could reach an iPhoto that has not loaded the
// plug-in yet and fail; without the defaults iPhoto would check for
// duplicates and split imports by day.
//
// A photo that iPhoto did not import keeps its temporary identifier and no
// proxy; the later steps leave it alone. Nothing is undone: photos iPhoto
// imported stay whatever happens afterwards.

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "ZRFoundation/ZRIndexMap.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QHash>

using platform::ErrorPtr;
using platform::Value;

namespace vlcommitchangesoperationevents {

constexpr platform::FourCharCode AlbumType("albm");
constexpr platform::FourCharCode FlaggedType("flag");

} // namespace vlcommitchangesoperationevents

namespace vce = vlcommitchangesoperationevents;

// ---- the step

ErrorPtr VLCommitChangesOperation::importEvents()
{
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    std::vector<VLEvent*> events;
    if (archive)
        for (VLContainer* container : archive->orderedEvents().value_or(std::vector<VLContainer*>{}))
            if (auto* event = dynamic_cast<VLEvent*>(container); event && event->isInserted())
                events.push_back(event);

    beginSegment(VLCommitSegmentImportEvents);
    if (events.empty())
        incrementSegmentPercentComplete(1.0f);
    const std::uint64_t interval = relaunchIPhotoInterval();
    std::uint64_t importedAtLastOpening = 0;
    ErrorPtr error;
    if (!events.empty())
        error = beginStepInIPhoto(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.step.importEvents"),
                                                                    QStringLiteral("importing events")));
    for (VLEvent* event : events) {
        if (error)
            break;
        error = logError(importEvent(event));
        if (!error && interval != 0) {
            const std::uint64_t imported = transferStats()->countForKey(VLTransferStatsPhotosImported);
            if (imported > importedAtLastOpening && imported - importedAtLastOpening > interval) {
                logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.relaunchIPhoto"),
                                                                QStringLiteral("Relaunching iPhoto…")));
                error = quitIPhotoAndWait();
                // Opened as in the commit's step 5: with the commit's launch
                // defaults and the wait for the plug-in (see the file comment).
                if (!error)
                    error = openLibrary(library, true);
                importedAtLastOpening = imported;
            }
        }
        if (error)
            break;
        incrementSegmentPercentComplete(1.0f / float(events.size()));
    }
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.finishedImporting"),
                                                    QStringLiteral("Finished importing events")));
    endSegment(VLCommitSegmentImportEvents);
    return error;
}

// ---- one event

ErrorPtr VLCommitChangesOperation::importEvent(VLEvent* event)
{
    const QString displayName = event->displayName();
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.progress.importingEvent"),
                                                            QStringLiteral("Importing event “%@”…"), displayName));
    std::vector<VLPhoto*> photos;
    for (VLPhoto* photo : event->orderedPhotos())
        if (photo->isInserted() && photo->showInLibraryValue())
            photos.push_back(photo);

    ErrorPtr error;
    if (!photos.empty()) {
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.importingEvent"),
                                                        QStringLiteral("Importing event “%@”…"), displayName));
        std::shared_ptr<ZRIndexMap> indexMap;
        std::shared_ptr<VLScriptEvent> scriptEvent;
        for (int relaunches = 0;; ++relaunches) {
            bool commandSent = false;
            scriptEvent = importPhotos(photos, textForLibrary(event->name()), &indexMap, &error, &commandSent);
            // An iPhoto that died before the import command reached it (killed
            // between two events, or as the step began) has none of these
            // photos: relaunched, it is sent the event again. Once the command
            // went out, a second import could copy photos twice.
            if (!error || commandSent || relaunches == VLCommitMaxRelaunchesBeforeStep || VLIPhotoIsRunning() || isCancelled())
                break;
            if (!checkForIPhotoCrashWithError(error, true, &error))
                break;
            logErrorString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.log.importingEventCrash"),
                QStringLiteral("iPhoto unexpectedly quit before importing the event “%@”, relaunching iPhoto and importing it…"),
                displayName));
            error = nullptr;
        }
        if (!error && scriptEvent) {
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.progress.restoreEventAttributes"), QStringLiteral("Restoring event attributes…")));
            event->setScriptObject(scriptEvent);
            event->setIdValue(scriptEvent->idValue());
            error = copyAttributesForEvent(event);
            if (!error)
                error = copyPlacesForEvent(event);
            if (!error)
                error = mapPhotos(photos, scriptEvent, indexMap);
            if (!error) {
                // The photos iPhoto imported carry its identifiers now.
                std::vector<VLPhoto*> imported;
                for (VLPhoto* photo : photos)
                    if (!photo->hasTemporaryID())
                        imported.push_back(photo);
                if (!imported.empty())
                    error = commitChangesForPhotos(imported, displayName, false);
            }
        }
        // Also after a failed import: iPhoto quitting in the middle of it is
        // the crash most likely to happen here.
        if (checkForIPhotoCrashWithError(error, true, &error))
            logErrorString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.log.copyingEventCrash"),
                QStringLiteral("iPhoto unexpectedly quit while copying the event “%@”, relaunching iPhoto and continuing to the "
                               "next event…"),
                displayName));
    }
    if (!error)
        error = checkForCancellation();
    return error;
}

QString VLCommitChangesOperation::pathToImportForPhoto(VLPhoto* photo) const
{
    return photo->determineImportPathResolvingAliases(false, true, nullptr);
}

std::shared_ptr<VLScriptEvent> VLCommitChangesOperation::importPhotos(const std::vector<VLPhoto*>& photos,
                                                                     const QString& eventName,
                                                                     std::shared_ptr<ZRIndexMap>* photoIndexMap,
                                                                     ErrorPtr* outError, bool* commandSent)
{
    QStringList paths;
    std::vector<VLPhoto*> sources;
    for (VLPhoto* photo : photos) {
        const QString path = pathToImportForPhoto(photo);
        if (path.isEmpty())
            continue;
        paths << path;
        sources.push_back(photo);
    }
    m_importedPhotos = photos;
    m_importedPhotoSources = sources;

    ErrorPtr error;
    std::shared_ptr<VLScriptEvent> scriptEvent;
    std::shared_ptr<ZRIndexMap> indexMap;
    if (!paths.isEmpty()) {
        const auto import = std::make_shared<VLImportOperation>(scriptApplication(), paths, eventName);
        const Value result = performSubOperation(import, 0.0f, &error);
        if (commandSent)
            *commandSent = import->importCommandSent();
        if (!error && result.isDictionary()) {
            const platform::ValueDictionary& entries = result.dictionary();
            if (const auto found = entries.find(VLImportOperation::PhotoIndexMapKey); found != entries.end())
                indexMap = found->second.objectAs<ZRIndexMap>();
            if (const auto found = entries.find(VLImportOperation::ResultEventKey); found != entries.end())
                scriptEvent = found->second.objectAs<VLScriptEvent>();
            const std::uint64_t imported = indexMap ? indexMap->count() : 0;
            const std::uint64_t sent = std::uint64_t(paths.size());
            transferStats()->addCountForKey(imported, VLTransferStatsPhotosImported);
            if (imported < sent)
                transferStats()->addCountForKey(sent - imported, VLTransferStatsPhotosImportFailed);
        }
    }
    if (!error)
        error = checkForCancellation();
    if (photoIndexMap)
        *photoIndexMap = error ? nullptr : indexMap;
    platform::setError(outError, error);
    return error ? nullptr : scriptEvent;
}

ErrorPtr VLCommitChangesOperation::mapPhotos(const std::vector<VLPhoto*>& photos,
                                             const std::shared_ptr<VLScriptEvent>& scriptEvent,
                                             const std::shared_ptr<ZRIndexMap>& indexMap)
{
    if (!indexMap)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to map photos with nil index map"));
    // The files as the import sent them: worked out again now, a file that
    // went away during the import would move every later photo one place up.
    std::vector<VLPhoto*> sources;
    if (photos == m_importedPhotos) {
        sources = std::move(m_importedPhotoSources);
        m_importedPhotos.clear();
        m_importedPhotoSources.clear();
    } else {
        for (VLPhoto* photo : photos)
            if (!pathToImportForPhoto(photo).isEmpty())
                sources.push_back(photo);
    }

    const platform::ValueArray scriptPhotos = scriptEvent ? scriptEvent->photosArray() : platform::ValueArray();
    QHash<std::int64_t, std::int64_t> identifiers;
    const std::uint64_t count = std::min<std::uint64_t>(indexMap->count(), scriptPhotos.size());
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t position = indexMap->indexForIndex(index);
        const auto scriptPhoto = scriptPhotos[index].objectAs<VLScriptPhoto>();
        if (position >= sources.size() || !scriptPhoto)
            continue;
        VLPhoto* photo = sources[position];
        photo->setScriptObject(scriptPhoto);
        identifiers.insert(photo->idValue(), scriptPhoto->idValue());
        photo->setIdValue(scriptPhoto->idValue());
    }

    if (const auto archive = destinationArchive(); archive && !identifiers.isEmpty()) {
        for (VLAlbum* album : archive->albums().value_or(std::vector<VLAlbum*>{})) {
            const platform::FourCharCode type = album->containerType();
            if (type != vce::AlbumType && type != vce::FlaggedType)
                continue;
            const std::shared_ptr<VLIDList> list = album->photoIDList();
            if (!list)
                continue;
            auto rewritten = std::make_shared<VLIDList>(list->count());
            bool replaced = false;
            for (const std::int64_t id : list->ids()) {
                const auto found = id < 0 ? identifiers.constFind(id) : identifiers.constEnd();
                if (found != identifiers.constEnd()) {
                    rewritten->addId(found.value());
                    replaced = true;
                } else {
                    rewritten->addId(id);
                }
            }
            if (replaced)
                album->setPhotoIDList(rewritten);
        }
    }
    return checkForCancellation();
}

// ---- the event's attributes

ErrorPtr VLCommitChangesOperation::copyAttributesForEvent(VLEvent* event)
{
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.restoringEventInfo"),
                                                    QStringLiteral("Restoring info for event “%@”"), event->displayName()));
    ErrorPtr error;
    for (const QString& key : supportedEventAttributes()) {
        error = logError(copyAttributeForEvent(key, event));
        if (error)
            break;
    }
    return error;
}

ErrorPtr VLCommitChangesOperation::copyAttributeForEvent(const QString& key, VLEvent* event)
{
    const Value value = valueForLibrary(event->valueForKey(key));
    if (value.isNone() || value.isNull())
        return nullptr;
    return setPropertyValue(value, key, event->scriptEvent());
}

ErrorPtr VLCommitChangesOperation::copyPlacesForEvent(VLEvent*)
{
    return nullptr;
}
