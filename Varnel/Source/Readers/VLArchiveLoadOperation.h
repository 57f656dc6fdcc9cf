#pragma once

// Base of every library reader: a task that fills one snapshot (VLArchive)
// from one source. The snapshot asks shouldLoad(), runs the reader (on the
// shared queue or as a sub-operation) and, when it has finished, takes over
// what the reader built: persistentStoreCoordinator(), persistentStore(),
// didLoadNewData(), archiveModificationDate(), versionNumber(), and in load
// mode 1 contextDidSaveNotification().
//
// The read (performOperationWithError() -> performBasicLibraryChecks(), then
// loadArchive()), on the reader's thread:
//   1. performBasicLibraryChecks(): error 1103 when the library folder is gone;
//   2. shouldLoad(); when false nothing is read and didLoadNewData() stays false;
//   3. setupCoreDataStack(): the chain's coordinator when one was given; in
//      load modes 1 and 2 the snapshot's own when it has one; else a new
//      coordinator over the snapshot kind's model with a new store file. Then
//      a context of the reader's own, whose saves the reader observes;
//   4. updateVersionNumber(), then archiveWillLoad() (opens the source);
//   5. the stages, each in its progress segment (costs in
//      calculateSegmentCosts(), 251 in all): keywords, named faces, places
//      (and user places), photos, events, albums; each stage's error stops
//      the rest, and a cancellation check follows every stage but the last;
//   6. archiveDidLoad() whenever archiveWillLoad() succeeded, also after an
//      error or an exception in a stage (the exception then goes on, and
//      ZROperation turns it into error 1003 and calls
//      cleanupAfterCaughtException());
//   7. updatePersistentStoreMetadata() ("versionNumber",
//      "archiveModificationDate", "libraryPath"), then, without error, the
//      final save: the keys reach the file only with it, so a failed or
//      cancelled read never leaves "archiveModificationDate" in its store;
//   8. the save observation ends on every path; didLoadNewData() becomes true.
//
// Photos are saved and turned back into faults in batches of
// photoFlushBatchSize() (periodic flushing: flushPhotoBatchIfNeeded() before
// each photo, addPhotoToCurrentBatch() after it); the events are saved and
// faulted after their stage. So a library of 100,000 photos holds at most one
// batch of full photo objects. The saves of a store that the read made itself
// do not wait for the disk, keep their journal in memory and leave the
// secondary indexes out (PersistentStore::beginFilling); the final save
// builds the indexes and waits for the disk, and with it for every page
// written before it, so a file that counts as complete is whole. A read
// killed before then leaves a file that no library names, which the
// catalogue deletes at its next start without opening it.
//
// Choices of this implementation:
//   - load mode 1 switches periodic flushing off: a flush empties the photo
//     map, and the removal of the photos not met again after the photo stage
//     would otherwise take the photos of earlier batches;
//   - restrictToCopyAlbumIDs() with albums and events reads the albums with
//     their photos and those photos' events, plus the chosen events with all
//     their photos (the union of both single-set restrictions);
//   - identifiers are 64-bit throughout, as the snapshot stores them.
//
// Readers are chosen by score (VLReaderRegistry.h): a reader class declares
// its class object with PLATFORM_OBJECT_WITH_CLASS(T, Super,
// VLArchiveLoadOperationClass), builds a VLArchiveLoadOperationClassFor<T>
// in staticClass() and answers a static scoreForLoadingArchive(); the class
// is added to registerReaderClasses().
//
// A reader is made for one snapshot and one read, and holds its snapshot
// without owning it. copyWithZone() makes a fresh reader with the same
// settings; snapshots copy their reader prototype for every read. Object
// maps, restrictions and the rest of the read's state belong to the reader's
// thread. Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/VLManagedObject/VLFilterPredicateDelegate.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace platform {
template <typename T>
class PrefetchedResult;
class AttributeDescription;
class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
class Notification;
class NotificationObserverToken;
class PersistentStore;
class PersistentStoreCoordinator;
} // namespace platform

class VLArchive;
class VLBitVector;
class VLContainer;
class VLDetectedFace;
class VLEvent;
class VLIDList;
class VLImageFile;
class VLKeyword;
class VLNamedFace;
class VLPhoto;
class VLPlace;
class ZRVersionNumber;

// Identifier -> snapshot object, one per entity name.
using VLObjectMap = QHash<std::int64_t, platform::ManagedObject*>;
// The identifiers a read may load of one entity.
using VLObjectIDSet = QSet<std::int64_t>;

// The class object of every reader: the class-side score.
class VLArchiveLoadOperationClass : public platform::Class
{
public:
    using Class::Class;
    // How well the class reads the snapshot's library; 0 or less: not at all.
    // The base answers -1.
    virtual std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive) const;
};

// The class object of reader T, whose static scoreForLoadingArchive() scores.
template <class T>
class VLArchiveLoadOperationClassFor : public VLArchiveLoadOperationClass
{
public:
    using VLArchiveLoadOperationClass::VLArchiveLoadOperationClass;
    std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive) const override
    {
        return T::scoreForLoadingArchive(archive);
    }
};

class VLArchiveLoadOperation : public VLOperation, public VLFilterPredicateDelegate
{
    PLATFORM_OBJECT_WITH_CLASS(VLArchiveLoadOperation, VLOperation, VLArchiveLoadOperationClass)

public:
    VLArchiveLoadOperation();
    ~VLArchiveLoadOperation() override;

    // ---- registry (VLReaderRegistry::sharedRegistry())

    // Adds a reader class; anything that is no reader class raises "Tried to
    // register load operation class %@ which is not a subclass of
    // VLArchiveLoadOperation". Twice is once.
    static void registerLoadOperationClass(const platform::Class& cls);
    // The base answers -1: never chosen.
    static std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive);
    // The registered class with the highest score above 0 (the first met on
    // a tie), or null.
    static const platform::Class* bestLoadOperationClassForArchive(const std::shared_ptr<VLArchive>& archive);
    // None, the one willing reader, or a mode-0 chain of all willing readers
    // by descending score.
    static std::shared_ptr<VLArchiveLoadOperation> defaultLoadOperationForArchive(const std::shared_ptr<VLArchive>& archive);

    // The keys a read takes from a library: 1 to 2^31-1. The visibility
    // vectors grow to the largest photo id and containers keep their
    // children's ids in 32 bits, so a row with a larger key is skipped.
    static constexpr std::int64_t MaximumObjectID = 2147483647;
    static constexpr bool isUsableObjectID(std::int64_t objectID) { return objectID > 0 && objectID <= MaximumObjectID; }

    // An error of the readers (1103, 1300-1304) in the program's domain,
    // VLErrorDomain.
    static platform::ErrorPtr readerError(std::int32_t code, const QString& description);

    // ---- copying and description

    // A new reader of the same class (made through its class's factory) with
    // the snapshot, the only-if-modified flag, the logger, the load mode, the
    // original-library flag, the detected-face, place and smart-album-filter
    // options and a copy of the restrictions. The other options and all state
    // start from the defaults. Readers with settings of their own extend it.
    virtual std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const;

    // The task's entries plus the settings and "archive".
    platform::ValueDictionary debugDictionary() const override;

    // ---- settings (set before the read)

    std::shared_ptr<VLArchive> archive() const { return m_archive.lock(); }
    // Readers that take their source from the snapshot's library extend it.
    virtual void setArchive(const std::weak_ptr<VLArchive>& archive) { m_archive = archive; }

    bool loadOnlyIfModified() const { return m_loadOnlyIfModified; }
    void setLoadOnlyIfModified(bool loadOnlyIfModified) { m_loadOnlyIfModified = loadOnlyIfModified; }

    // 0 a fresh snapshot in a new store; 1 update the snapshot's store in
    // place (periodic flushing off); 2 add to a store that earlier readers of
    // a chain filled.
    std::int32_t loadMode() const { return m_loadMode; }
    void setLoadMode(std::int32_t loadMode) { m_loadMode = loadMode; }

    // Photos, albums and events the read creates record the library's path
    // as their original library.
    bool assignOriginalLibraryPath() const { return m_assignOriginalLibraryPath; }
    void setAssignOriginalLibraryPath(bool assign) { m_assignOriginalLibraryPath = assign; }

    // Reading options; defaults true, true, false, the user default
    // "alwaysLoadSmartAlbumFilters" when the reader is made, false, false.
    bool loadAllPlaceAttributes() const { return m_loadAllPlaceAttributes; }
    void setLoadAllPlaceAttributes(bool load) { m_loadAllPlaceAttributes = load; }
    bool loadAllDetectedFaceAttributes() const { return m_loadAllDetectedFaceAttributes; }
    void setLoadAllDetectedFaceAttributes(bool load) { m_loadAllDetectedFaceAttributes = load; }
    bool loadImageAdjustments() const { return m_loadImageAdjustments; }
    void setLoadImageAdjustments(bool load) { m_loadImageAdjustments = load; }
    bool loadSmartAlbumFilters() const { return m_loadSmartAlbumFilters; }
    void setLoadSmartAlbumFilters(bool load) { m_loadSmartAlbumFilters = load; }
    bool loadUneditedPreviews() const { return m_loadUneditedPreviews; }
    void setLoadUneditedPreviews(bool load) { m_loadUneditedPreviews = load; }
    // Every photo the read writes is visible (photos in the trash included).
    bool makeTrashedPhotosVisible() const { return m_makeTrashedPhotosVisible; }
    void setMakeTrashedPhotosVisible(bool make) { m_makeTrashedPhotosVisible = make; }

    // Save and release photos in batches of photoFlushBatchSize() (1000), and
    // the events after their stage. Readers may choose their own batch size
    // in archiveWillLoad().
    bool enablePeriodicFlushing() const { return m_enablePeriodicFlushing; }
    void setEnablePeriodicFlushing(bool enable) { m_enablePeriodicFlushing = enable; }
    std::uint64_t photoFlushBatchSize() const { return m_photoFlushBatchSize; }
    void setPhotoFlushBatchSize(std::uint64_t size) { m_photoFlushBatchSize = size; }

    // Order of the events in their album group; set by readers in archiveWillLoad().
    const platform::SortDescriptors& eventSortDescriptors() const { return m_eventSortDescriptors; }
    void setEventSortDescriptors(const platform::SortDescriptors& descriptors) { m_eventSortDescriptors = descriptors; }

    // ---- what a read leaves

    // True once a read was allowed by shouldLoad() and ran to its end (also
    // when it failed).
    bool didLoadNewData() const { return m_didLoadNewData; }
    void setDidLoadNewData(bool didLoadNewData) { m_didLoadNewData = didLoadNewData; }
    // Load mode 1 only: the reader context's last save notification.
    std::shared_ptr<const platform::Notification> contextDidSaveNotification() const;
    void setContextDidSaveNotification(std::shared_ptr<const platform::Notification> notification);
    // Version of the library that was read.
    std::shared_ptr<ZRVersionNumber> versionNumber() const;
    void setVersionNumber(std::shared_ptr<ZRVersionNumber> versionNumber);

    // The stack the read filled; the snapshot adopts it. A chain sets the
    // coordinator and store before a member runs, and the member then works
    // on them.
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator() const;
    void setPersistentStoreCoordinator(std::shared_ptr<platform::PersistentStoreCoordinator> coordinator);
    std::shared_ptr<platform::PersistentStore> persistentStore() const;
    void setPersistentStore(std::shared_ptr<platform::PersistentStore> store);
    // The reader's own context (no undo manager), used on the reader's thread only.
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext() const { return m_managedObjectContext; }
    // Readers that open a saved store instead of reading set their own.
    void setManagedObjectContext(std::shared_ptr<platform::ManagedObjectContext> context)
    {
        m_managedObjectContext = std::move(context);
    }

    // Photos handled by the photo stage so far, and those since the last flush.
    std::uint64_t loadedPhotoCount() const { return m_loadedPhotoCount; }
    void setLoadedPhotoCount(std::uint64_t count) { m_loadedPhotoCount = count; }
    const QSet<VLPhoto*>& currentPhotoBatch() const { return m_currentPhotoBatch; }

    // ---- the read

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;
    // The seven segment costs of the stages.
    void calculateSegmentCosts() override;

    // The whole read (see the class comment); answers its error. The chain
    // and the cached-store reader replace it.
    virtual platform::ErrorPtr loadArchive();

    // Error 1103 "The library “%@” could not be found." when the snapshot
    // has a library whose folder does not exist.
    platform::ErrorPtr performBasicLibraryChecks();

    // Whether to read: always without only-if-modified; with it, when the
    // snapshot's date is earlier than the library data's, when either date
    // is missing, except that with neither date and an earlier load error
    // the answer is no.
    virtual bool shouldLoad();

    // Modification date of the library data: AlbumData.xml for an iPhoto
    // snapshot, tmSync.plist for an Aperture one; none when it cannot be
    // read or the snapshot has no library. Readers answer their own source's.
    virtual std::optional<platform::Date> archiveModificationDate() const;
    // The data date this read stands for: archiveModificationDate() as taken
    // once before the source was opened (a library changed during a long read
    // is then read again), or archiveModificationDate() before a read took
    // it. The store's "archiveModificationDate" and the snapshot get this one.
    std::optional<platform::Date> dataDateOfRead() const;

    // Sets up coordinator, store and context (see the class comment). False
    // and the error when the store cannot be made.
    bool setupCoreDataStack(platform::ErrorPtr* error);

    // With a library: versionNumber() from the library folder and the line
    // "Version number: %@".
    void updateVersionNumber();

    // The three metadata keys, in memory; the next save writes them.
    void updatePersistentStoreMetadata();
    // Takes archiveModificationDate() as this read's dataDateOfRead().
    void takeDataDateOfRead();
    // Removes "archiveModificationDate" from the store's metadata in memory:
    // a store that a failed read filled never claims to be complete.
    void removeDataDateFromStoreMetadata();

    // ---- stage hooks (each answers its error; the base does nothing)

    // Opens the source; may set versionNumber(), eventSortDescriptors(),
    // photoFlushBatchSize(), enablePeriodicFlushing().
    virtual platform::ErrorPtr archiveWillLoad();
    virtual platform::ErrorPtr loadKeywords();
    virtual platform::ErrorPtr loadNamedFaces();
    virtual platform::ErrorPtr loadPlaces();
    virtual platform::ErrorPtr loadUserPlaces();
    // Photos go through flushPhotoBatchIfNeeded() and addPhotoToCurrentBatch().
    virtual platform::ErrorPtr loadPhotos();
    virtual platform::ErrorPtr loadEvents();
    virtual platform::ErrorPtr loadAlbums();
    // Closes what archiveWillLoad() opened; runs whenever it succeeded. Its
    // answer is not used.
    virtual platform::ErrorPtr archiveDidLoad();

    // Steps between the stages whose bodies belong to the reader toolkit
    // (VLReaderToolkit*.cpp): the ten album groups; the removal of
    // objects not met again (load mode 1); the place tree; the events in
    // their album group; the album tree; the smart albums' photos.
    virtual void createAlbumGroups();
    virtual void removeUnusedObjectsForEntityName(const QString& entityName);
    virtual void createPlaceHierarchy();
    virtual void addEventsToAlbumGroup();
    virtual void createAlbumHierarchy();
    virtual void refreshSmartAlbums();

    // ---- periodic flushing (called by the photo toolkit for every photo)

    // Before a photo: with flushing on and a full batch, saveAndFaultPhotos()
    // of the batch, then the batch and the maps of "VLPhoto" and
    // "VLImageFile" are emptied. Answers the save error.
    platform::ErrorPtr flushPhotoBatchIfNeeded();
    // After a photo the restriction let through: counts it, and with
    // flushing on adds the photo object (when there is one) to the batch.
    void addPhotoToCurrentBatch(VLPhoto* photo);
    // Saves; then the line "Loaded %ld photos…", the batch's image files,
    // faces and photos become faults, and saves again. The last failed
    // save's error.
    platform::ErrorPtr saveAndFaultPhotos(const QSet<VLPhoto*>& photos);

    // ---- save notifications

    // Load mode 1 only: logs the change counts at debug level and keeps the
    // notification as contextDidSaveNotification().
    void managedObjectContextDidSave(const std::shared_ptr<const platform::Notification>& notification);
    // From the store set-up to the end of the read (whatever ends it).
    bool isObservingContextSaves() const { return static_cast<bool>(m_saveObservation); }
    // Entity name -> {"inserted"/"deleted"/"updated": count, "<kind> IDs": ascending ids}.
    static platform::ValueDictionary createSaveNotificationDescription(const platform::Notification& notification);
    static void applyObject(const platform::ManagedObject& object, platform::ValueDictionary& changeCounts,
                            const QString& key);

    // ---- logging

    // Information lines only for a snapshot with a library (an import scan
    // logs none).
    void logInfoString(const QString& string);
    // "%@ %@: %@": entity name, idString, the values of the key paths and of
    // the related objects' key paths; built only when debug lines are kept.
    void logDebugObject(const platform::ManagedObject& object, const QStringList& propertyKeys,
                        const QHash<QString, QStringList>& relationshipKeys);
    // Timing spans around the read and its stages; they record nothing.
    void startTimingForName(const QString& name) { (void)name; }
    void endTimingForName(const QString& name) { (void)name; }
    void logTimingInfo() {}

    // ---- object maps (the reader's thread, one read)

    // The entity in the model of the reader's coordinator; null when unknown.
    const platform::EntityDescription* entityForName(const QString& entityName) const;
    // This read's map of the entity, made empty on first request.
    VLObjectMap& objectMapForEntityName(const QString& entityName);
    // The mapped object; with `create`, a new object of the entity with that
    // id, inserted and mapped, when there is none.
    platform::ManagedObject* objectForID(std::int64_t objectID, const QString& entityName, bool create);
    void setObject(platform::ManagedObject* object, std::int64_t objectID, const QString& entityName);
    void removeObjectForID(std::int64_t objectID, const QString& entityName);
    // The objects the store held of the entity (subentities included), by
    // id, fetched once per read; empty when the fetch fails.
    const VLObjectMap& existingObjectMapForEntityName(const QString& entityName);
    platform::ManagedObject* existingObjectForID(std::int64_t objectID, const QString& entityName);

    // Typed forms. photoForID() and albumForID() with `create` set the
    // original library path of the object when assignOriginalLibraryPath().
    VLPhoto* photoForID(std::int64_t photoID, bool create);
    VLEvent* eventForID(std::int64_t eventID, bool create);
    // The entity from the container type (VLContainer::entityNameForAlbumType),
    // each with its own map; with `create` the container's type is set.
    VLContainer* albumForID(std::int64_t albumID, platform::FourCharCode type, bool create);
    VLKeyword* keywordForID(std::int64_t keywordID, bool create);
    VLNamedFace* namedFaceForID(std::int64_t namedFaceID, bool create);
    VLPlace* placeForID(std::int64_t placeID, bool create);

    // Refreshes each object without merging: a fault again, values released.
    template <class Collection>
    void turnObjectsIntoFaults(const Collection& objects)
    {
        for (auto* object : objects)
            turnObjectIntoFault(object);
    }
    void turnObjectIntoFault(platform::ManagedObject* object);

    // A new detected face linked to the named face (null is a valid link),
    // when all detected-face attributes are read or a named face is given;
    // else null.
    VLDetectedFace* createDetectedFaceWithNamedFace(VLNamedFace* namedFace);
    // The named face's key photo, by the photo's source id: set when the
    // photo stage meets that photo (named faces are read before photos).
    void setKeyPhotoIDOfNamedFace(std::int64_t namedFaceID, std::int64_t photoID);
    // Takes back one setKeyPhotoIDOfNamedFace() before the photo is met.
    void forgetKeyPhotoIDOfNamedFace(std::int64_t namedFaceID, std::int64_t photoID);
    // The names of the mapped named faces with those ids (nameless and
    // unmapped ones skipped), case-insensitively sorted and joined by ", ";
    // none for an empty set. Kept per set for the rest of the read.
    std::optional<QString> facesStringForIndexSet(const platform::IndexSet& namedFaceIDs);

    // Every image file of the reader's context with a path, by path (the
    // last of one path wins); answers the fetch error.
    platform::ErrorPtr indexImageFilesByPath();
    VLImageFile* imageFileForPath(const QString& path) const;
    const QHash<QString, VLImageFile*>& imageFilesByPath() const { return m_imageFilesByPath; }

    // ---- photo visibility

    // Sets the id's bit in the visible (true) or the hidden (false) vector
    // (ids of magnitude VisibilityVectorLimit and above go in sets). A
    // trashed photo that the read makes visible is in both: visible for the
    // albums, hidden for the trash album's list.
    void setPhotoWithId(std::int64_t photoID, bool isVisible);
    bool isPhotoWithIdVisible(std::int64_t photoID) const;
    // The ids set in the visible (true) or hidden (false) vector, ascending.
    std::shared_ptr<VLIDList> allPhotoIDsWithVisibleValue(bool visible) const;
    // The list's visible ids, in their order.
    std::shared_ptr<VLIDList> visibleIDListForIDList(const VLIDList& idList) const;

    // ---- keyword ids per photo

    void addKeywordID(std::int64_t keywordID, std::int64_t photoID);
    void setKeywordIDs(std::shared_ptr<VLIDList> keywordIDs, std::int64_t photoID);
    std::shared_ptr<VLIDList> keywordIDsForPhotoID(std::int64_t photoID) const;

    // ---- restrictions (no entry: no restriction)

    QHash<QString, VLObjectIDSet> objectIDsToLoadByEntityName() const { return m_objectIDsToLoad; }
    std::optional<VLObjectIDSet> objectIDsToLoadForEntityName(const QString& entityName) const;
    void setObjectIDsToLoad(const VLObjectIDSet& objectIDs, const QString& entityName);
    void addObjectIDsToLoad(const VLObjectIDSet& objectIDs, const QString& entityName);
    bool shouldLoadObjectWithID(std::int64_t objectID, const QString& entityName) const;
    // Restricts `entityName` to the values at `keyPath` of the objects of
    // `baseEntityName`'s restriction in `archive` (united with its present
    // restriction when `unionWithExistingIDs`); without a base restriction,
    // to nothing.
    void restrictObjectIDsForEntityName(const QString& entityName, const QString& baseEntityName,
                                        const QString& keyPath, bool unionWithExistingIDs,
                                        const std::shared_ptr<VLArchive>& archive);
    // Copying photos: those photos, their events, no album.
    void restrictToCopyPhotoIDs(const VLObjectIDSet& photoIDs, const std::shared_ptr<VLArchive>& archive);
    // Copying albums and events: see the class comment for both together.
    void restrictToCopyAlbumIDs(const VLObjectIDSet& albumIDs, const VLObjectIDSet& eventIDs,
                                const std::shared_ptr<VLArchive>& archive);
    // Keywords, named faces and places of the restricted photos or events.
    void restrictPhotoPropertiesWithArchive(const std::shared_ptr<VLArchive>& archive);
    void restrictEventPropertiesWithArchive(const std::shared_ptr<VLArchive>& archive);

    // ---- VLFilterPredicateDelegate

    // Part of the reader toolkit (smart albums).
    platform::PredicatePtr customPredicateForFilter(VLFilter* filter) override;

private:
    void releaseReadState();
    // Gives the named faces whose key photo this is their key photo.
    void linkNamedFacesToKeyPhoto(VLPhoto* photo);
    void stopObservingContextSaves();
    // Runs the stages 7 to 13 of the read; the current error in and out.
    void loadStages(platform::ErrorPtr& error);

    std::weak_ptr<VLArchive> m_archive;
    bool m_loadOnlyIfModified = false;
    std::int32_t m_loadMode = 0;
    bool m_assignOriginalLibraryPath = false;
    bool m_loadAllPlaceAttributes = true;
    bool m_loadAllDetectedFaceAttributes = true;
    bool m_loadImageAdjustments = false;
    bool m_loadSmartAlbumFilters = false;
    bool m_loadUneditedPreviews = false;
    bool m_makeTrashedPhotosVisible = false;
    bool m_enablePeriodicFlushing = true;
    std::uint64_t m_photoFlushBatchSize = 1000;
    platform::SortDescriptors m_eventSortDescriptors;
    QHash<std::int64_t, QList<std::int64_t>> m_namedFaceIDsByKeyPhotoID;

    // Written by the reader's thread, read by the snapshot once the reader finished.
    bool m_didLoadNewData = false;
    // Set by takeDataDateOfRead().
    bool m_dataDateTaken = false;
    std::optional<platform::Date> m_dataDateOfRead;
    std::shared_ptr<const platform::Notification> m_contextDidSaveNotification;
    std::shared_ptr<ZRVersionNumber> m_versionNumber;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::shared_ptr<platform::PersistentStore> m_persistentStore;
    std::shared_ptr<platform::ManagedObjectContext> m_managedObjectContext;
    std::shared_ptr<platform::NotificationObserverToken> m_saveObservation;

    std::uint64_t m_loadedPhotoCount = 0;
    QSet<VLPhoto*> m_currentPhotoBatch;

    QHash<QString, VLObjectMap> m_objectMaps;
    QHash<QString, VLObjectMap> m_existingObjectMaps;
    std::unique_ptr<VLBitVector> m_visiblePhotoIDs;
    std::unique_ptr<VLBitVector> m_hiddenPhotoIDs;
    // Ids of magnitude VisibilityVectorLimit and above: a few odd keys must not grow the
    // vectors to hundreds of megabytes nor make their walk visit every index.
    static constexpr std::int64_t VisibilityVectorLimit = std::int64_t{1} << 24;
    std::set<std::int64_t> m_visibleLargePhotoIDs;
    std::set<std::int64_t> m_hiddenLargePhotoIDs;
    QHash<std::int64_t, std::shared_ptr<VLIDList>> m_keywordIDsByPhotoID;
    QHash<QString, QString> m_facesStrings;
    QHash<QString, VLImageFile*> m_imageFilesByPath;
    QHash<QString, VLObjectIDSet> m_objectIDsToLoad;

    // ==== Reader toolkit: its declarations go here, in their own block ====
    // (keywords, faces, places, photos, events, albums; attribute providers,
    // album groups and AlbumData dictionaries)
public:
    // The toolkit turns what a reader finds into snapshot objects, on the
    // reader's thread inside the read (VLReaderToolkit*.cpp). Choices it
    // makes where the photo applications' data leave them open:
    //   - a provider value of another kind than its attribute's is stored as
    //     no value, with one debug line per entity and key in a read;
    //   - a keyword id that names no keyword of the read is skipped;
    //   - children with equal sibling indexes keep the order of their calls
    //     (a stable sort); children without an index follow the indexed ones;
    //   - in load mode 1 a photo found by image path is entered in the photo
    //     map under its own id, so the removal after the stage keeps it;
    //   - an album whose parent was not read is deleted with an information
    //     line naming it, its id and the missing parent's id; the albums
    //     inside it go with it, each with its own line;
    //   - a loop of album parents is broken at its member with the lowest id,
    //     which becomes a top-level album of its group (information line); a
    //     place parent link that would close a loop is not made.

    // A reader's source record: the value for an attribute key, none when the
    // source has none. Asked once per key of the entity's key list.
    using AttributeProvider = std::function<platform::Value(const QString& key)>;
    // A reader's source record for place links: the place id per key (0 none).
    using PlaceIDProvider = std::function<std::int64_t(const QString& key)>;
    // Called once with a new (or changed) object to fill what the key lists
    // do not: image files, detected faces, place names, an album's photos.
    using PhotoLoader = std::function<void(VLPhoto* photo)>;
    using PlaceNamesLoader = std::function<void(VLPlace* place)>;
    using ContainerLoader = std::function<void(VLContainer* album)>;
    // Identifiers handed in by a reader, in its order.
    using IDSequence = std::span<const std::int64_t>;

    // ---- attribute providers, album groups, AlbumData dictionaries

    // Stores provider(key) under each key, in order: in load mode 1 only
    // values that differ from the stored ones, in modes 0 and 2 every value.
    void fetchAttributes(const QStringList& keys, platform::ManagedObject* object, const AttributeProvider& provider);
    // The object's places become the mapped places of the ids (0 and unknown
    // ids skipped); answers the one of greatest type, the first on a tie.
    VLPlace* fetchPlacesForObject(platform::ManagedObject* object, IDSequence placeIDs);
    // Sets each key to the mapped place of provider(key); answers the last found.
    VLPlace* fetchPlaces(const QStringList& keys, platform::ManagedObject* object, const PlaceIDProvider& provider);
    // Inserts the container at its group's default place; a container
    // without a group is only written to the system log.
    void addContainerToGroup(VLContainer* container);
    // Path of AlbumData2.xml; the base has none, readers answer theirs.
    virtual QString albumData2Path() const;
    // The parsed AlbumData.xml (the catalogued library's) and AlbumData2.xml,
    // read at most once per reader: an empty dictionary when the file is
    // missing or unreadable, null when there is no path.
    const platform::ValueDictionary* albumDataDict();
    const platform::ValueDictionary* albumData2Dict();
    // The same as albumDataDict() with only its "List of Albums" (all that the
    // photo lists below need), read without making the rest of the file;
    // albumDataDict() itself when that was read already. Takes what
    // prefetchAlbumDataAlbumList() started, waiting for a worker that is
    // reading it, or reads it here when no worker has begun.
    const platform::ValueDictionary* albumDataAlbumListDict();
    // Starts reading the album list of the library's AlbumData.xml on a
    // worker, for a reader that will want it later in the read: the worker
    // gets the path and nothing else of the reader. Nothing when switched
    // off, without a path, or when the file was read before.
    void prefetchAlbumDataAlbumList();
    // Stops a read started above and drops what it found; does not wait.
    // Every read's end does this.
    void dropPrefetchedAlbumDataAlbumList();
    // Started, and neither taken nor dropped yet.
    bool isPrefetchingAlbumDataAlbumList() const;
    // Whether readers prefetch the album list (on by default).
    bool prefetchesAlbumDataAlbumList() const { return m_prefetchesAlbumDataAlbumList; }
    void setPrefetchesAlbumDataAlbumList(bool prefetches) { m_prefetchesAlbumDataAlbumList = prefetches; }
    // The album list of the album data file at `path`, as albumDataAlbumListDict()
    // reads it: empty when the file is missing or refused, and once `stop`
    // is raised (every read of the file fails from then on).
    static platform::ValueDictionary readAlbumDataAlbumList(const QString& path, const std::atomic<bool>* stop = nullptr);
    std::shared_ptr<VLIDList> photoIDListFromAlbumDataDictForAlbumID(std::int64_t albumID);
    std::shared_ptr<VLIDList> photoIDListFromAlbumData2DictForAlbumID(std::int64_t albumID);
    // The mapped photos of that list; ids without a photo skipped.
    std::optional<std::vector<VLPhoto*>> photoListFromAlbumData2DictForAlbumID(std::int64_t albumID);

    // ---- keywords, named faces, places

    VLKeyword* createOrUpdateKeywordWithID(std::int64_t keywordID, const QString& name, const QString& shortcut);
    static const QStringList& namedFaceKeys();
    // Empty here; the database readers answer their own.
    virtual const QStringList& detectedFaceAttributeKeys() const;
    // All twelve place keys, or "type" and "userDefined" without loadAllPlaceAttributes().
    const QStringList& placeAttributeKeys() const;
    VLNamedFace* createOrUpdateNamedFaceWithID(std::int64_t namedFaceID, const AttributeProvider& provider,
                                               platform::ErrorPtr* error = nullptr);
    VLPlace* createOrUpdatePlaceWithID(std::int64_t placeID, std::int64_t parentID, const AttributeProvider& provider,
                                       const PlaceNamesLoader& placeNamesLoader, platform::ErrorPtr* error = nullptr);
    // Place id -> parent place id (0 none), as the place stage recorded them.
    const QHash<std::int64_t, std::int64_t>& placeParentMap() const { return m_placeParentMap; }

    // ---- photos

    // The photo key list for this reader's options, chosen on first use.
    const QStringList& photoAttributeKeys();
    // Finds (load modes 1 and 2: by id, else by image path) or creates the
    // photo, reads again what the dates say changed, records its visibility
    // and passes it through the periodic flush. Null for a photo the
    // restriction excludes (error untouched) or when a flush failed.
    VLPhoto* createOrUpdatePhotoWithID(std::int64_t photoID, const QStringList& imagePaths,
                                       std::optional<platform::Date> newMetaModDate,
                                       std::optional<platform::Date> newModDate, const AttributeProvider& provider,
                                       const PhotoLoader& imageFileLoader, IDSequence keywordIDs, IDSequence placeIDs,
                                       const PhotoLoader& detectedFaceLoader, platform::ErrorPtr* error = nullptr);
    // How many photos the reader will hand in (0: unknown). When known, every
    // photo advances the open "loadPhotos" segment by its share.
    std::uint64_t expectedPhotoCount() const { return m_expectedPhotoCount; }
    void setExpectedPhotoCount(std::uint64_t count) { m_expectedPhotoCount = count; }
    // Adds the image file to the path index (photos are found by it in load mode 2).
    void addImageFileToPathIndex(VLImageFile* imageFile);

    // ---- events

    static const QStringList& eventKeys();
    // A new event gets the photo ids the restriction admits, the visible ones
    // of them, its attributes, places and display order; without any photo
    // none is made. An event already in the store (modes 1 and 2) is kept as
    // it is.
    VLEvent* createOrUpdateEventWithID(std::int64_t eventID, const AttributeProvider& provider, IDSequence placeIDs,
                                       IDSequence photoIDs, std::uint64_t siblingIndex,
                                       platform::ErrorPtr* error = nullptr);

    // ---- albums

    // The attribute keys of an album entity; null for other entities.
    static const QStringList* albumKeysForEntityName(const QString& entityName);
    // Creates (or, in modes 1 and 2, reuses) the album of the entity its type
    // selects and records its parent (0 for none) and sibling index for
    // createAlbumHierarchy(). Null for an album the restriction excludes.
    VLContainer* createOrUpdateAlbumWithID(std::int64_t albumID, platform::FourCharCode albumType,
                                           const AttributeProvider& provider, const ContainerLoader& photoLoader,
                                           std::int64_t parentAlbumID, std::int64_t siblingIndex,
                                           platform::ErrorPtr* error = nullptr);
    // Makes each key's children the ordered child albums of parentProvider(key)
    // (an album or an album group; nothing for none), by sibling index.
    void createAlbumHierarchyWithChildArrays(const QHash<std::int64_t, std::vector<platform::ManagedObject*>>& childArrays,
                                             const std::function<platform::ManagedObject*(std::int64_t key)>& parentProvider);
    const QHash<std::int64_t, std::int64_t>& albumParentMap() const { return m_albumParentMap; }
    const QHash<std::int64_t, std::int64_t>& albumSiblingIndexes() const { return m_albumSiblingIndexes; }

private:
    // Stores one provider value, checked against its attribute's kind.
    void storeAttributeValue(platform::ManagedObject* object, const QString& key, const platform::Value& value,
                             bool onlyWhenChanged);
    // The value storeAttributeValue() stores for the attribute of `key` (null
    // for none): none for a value of the wrong kind, logged once per key.
    platform::Value storedAttributeValue(const platform::ManagedObject& object,
                                         const platform::AttributeDescription* attribute, const QString& key,
                                         const platform::Value& value);
    void advancePhotoProgress();

    QHash<std::int64_t, std::int64_t> m_placeParentMap;
    QHash<std::int64_t, std::int64_t> m_albumParentMap;
    QHash<std::int64_t, std::int64_t> m_albumSiblingIndexes;
    // Order of the album calls (the last call of an id counts).
    QHash<std::int64_t, std::uint64_t> m_albumCallOrder;
    std::uint64_t m_albumCallCount = 0;
    const QStringList* m_photoAttributeKeys = nullptr;
    std::optional<platform::ValueDictionary> m_albumDataDict;
    std::optional<platform::ValueDictionary> m_albumData2Dict;
    std::optional<platform::ValueDictionary> m_albumDataAlbumList;
    std::unique_ptr<platform::PrefetchedResult<platform::ValueDictionary>> m_albumDataAlbumListPrefetch;
    bool m_prefetchesAlbumDataAlbumList = true;
    std::uint64_t m_expectedPhotoCount = 0;
    std::uint64_t m_progressedPhotoCount = 0;
    // "entity.key" of the wrong-kind values already logged in this read.
    QSet<QString> m_wrongKindKeysLogged;
    // fetchAttributes()'s key lists, each looked up once per entity and class.
    struct PreparedKeyLists;
    std::shared_ptr<PreparedKeyLists> m_preparedKeyLists;
public:
    // ==== end of the reader toolkit's block ====
};
