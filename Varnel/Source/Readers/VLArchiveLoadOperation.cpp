#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLBitVector.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/PrefetchedResult.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <algorithm>

namespace {

const QString PhotoEntity = QStringLiteral("VLPhoto");
const QString ImageFileEntity = QStringLiteral("VLImageFile");
const QString EventEntity = QStringLiteral("VLEvent");
const QString AlbumEntity = QStringLiteral("VLAlbum");
const QString KeywordEntity = QStringLiteral("VLKeyword");
const QString NamedFaceEntity = QStringLiteral("VLNamedFace");
const QString PlaceEntity = QStringLiteral("VLPlace");
const QString DetectedFaceEntity = QStringLiteral("VLDetectedFace");

const QString VersionNumberKey = QStringLiteral("versionNumber");
const QString ArchiveModificationDateKey = QStringLiteral("archiveModificationDate");
const QString LibraryPathKey = QStringLiteral("libraryPath");

const QString KeywordsSegment = QStringLiteral("loadKeywords");
const QString NamedFacesSegment = QStringLiteral("loadNamedFaces");
const QString PlacesSegment = QStringLiteral("loadPlaces");
const QString PhotosSegment = QStringLiteral("loadPhotos");
const QString EventsSegment = QStringLiteral("loadEvents");
const QString AlbumsSegment = QStringLiteral("loadAlbums");
const QString SaveSegment = QStringLiteral("contextSave");

} // namespace

// ---- class objects

std::int64_t VLArchiveLoadOperationClass::scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive) const
{
    (void)archive;
    return -1;
}

const VLArchiveLoadOperationClass& VLArchiveLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLArchiveLoadOperation> cls(
        platform::ClassBuilder<VLArchiveLoadOperation>(QStringLiteral("VLArchiveLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLArchiveLoadOperation);

VLArchiveLoadOperation::VLArchiveLoadOperation()
    : m_loadSmartAlbumFilters(
          platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("alwaysLoadSmartAlbumFilters")))
    , m_visiblePhotoIDs(std::make_unique<VLBitVector>())
    , m_hiddenPhotoIDs(std::make_unique<VLBitVector>())
{
    // Readers never take the operation lock: several snapshots load at once,
    // beside any task that holds it.
    setRequiresOperationLock(false);
    setKnowsPercentComplete(true);
}

VLArchiveLoadOperation::~VLArchiveLoadOperation() = default;

// ---- registry

void VLArchiveLoadOperation::registerLoadOperationClass(const platform::Class& cls)
{
    VLReaderRegistry::sharedRegistry().registerLoadOperationClass(cls);
}

std::int64_t VLArchiveLoadOperation::scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive)
{
    (void)archive;
    return -1;
}

const platform::Class* VLArchiveLoadOperation::bestLoadOperationClassForArchive(
    const std::shared_ptr<VLArchive>& archive)
{
    return VLReaderRegistry::sharedRegistry().bestLoadOperationClassForArchive(archive);
}

std::shared_ptr<VLArchiveLoadOperation> VLArchiveLoadOperation::defaultLoadOperationForArchive(
    const std::shared_ptr<VLArchive>& archive)
{
    return VLReaderRegistry::sharedRegistry().defaultLoadOperationForArchive(archive);
}

platform::ErrorPtr VLArchiveLoadOperation::readerError(std::int32_t code, const QString& description)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(VLErrorDomain, code, description, QString());
}

// ---- copying and description

std::shared_ptr<VLArchiveLoadOperation> VLArchiveLoadOperation::copyWithZone() const
{
    auto copy = std::dynamic_pointer_cast<VLArchiveLoadOperation>(objectClass().createInstance());
    if (!copy) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Cannot copy reader of class %@"), className()));
    }
    copy->setArchive(m_archive);
    copy->setLoadOnlyIfModified(m_loadOnlyIfModified);
    copy->setLogger(logger());
    copy->setLoadMode(m_loadMode);
    copy->setAssignOriginalLibraryPath(m_assignOriginalLibraryPath);
    copy->setLoadAllDetectedFaceAttributes(m_loadAllDetectedFaceAttributes);
    copy->setLoadAllPlaceAttributes(m_loadAllPlaceAttributes);
    copy->setLoadSmartAlbumFilters(m_loadSmartAlbumFilters);
    copy->setPrefetchesAlbumDataAlbumList(m_prefetchesAlbumDataAlbumList);
    copy->m_objectIDsToLoad = m_objectIDsToLoad;
    return copy;
}

platform::ValueDictionary VLArchiveLoadOperation::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLOperation::debugDictionary();
    dictionary[QStringLiteral("loadMode")] = platform::Value(m_loadMode);
    dictionary[QStringLiteral("loadOnlyIfModified")] = platform::Value(m_loadOnlyIfModified);
    dictionary[QStringLiteral("assignOriginalLibraryPath")] = platform::Value(m_assignOriginalLibraryPath);
    dictionary[QStringLiteral("loadAllDetectedFaceAttributes")] = platform::Value(m_loadAllDetectedFaceAttributes);
    dictionary[QStringLiteral("loadAllPlaceAttributes")] = platform::Value(m_loadAllPlaceAttributes);
    dictionary[QStringLiteral("loadSmartAlbumFilters")] = platform::Value(m_loadSmartAlbumFilters);
    const auto snapshot = archive();
    dictionary[QStringLiteral("archive")] = snapshot ? platform::Value(snapshot) : platform::Value::null();
    return dictionary;
}

// ---- results

std::shared_ptr<const platform::Notification> VLArchiveLoadOperation::contextDidSaveNotification() const
{
    return m_contextDidSaveNotification;
}

void VLArchiveLoadOperation::setContextDidSaveNotification(std::shared_ptr<const platform::Notification> notification)
{
    m_contextDidSaveNotification = std::move(notification);
}

std::shared_ptr<ZRVersionNumber> VLArchiveLoadOperation::versionNumber() const
{
    return m_versionNumber;
}

void VLArchiveLoadOperation::setVersionNumber(std::shared_ptr<ZRVersionNumber> versionNumber)
{
    m_versionNumber = std::move(versionNumber);
}

std::shared_ptr<platform::PersistentStoreCoordinator> VLArchiveLoadOperation::persistentStoreCoordinator() const
{
    return m_persistentStoreCoordinator;
}

void VLArchiveLoadOperation::setPersistentStoreCoordinator(
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator)
{
    m_persistentStoreCoordinator = std::move(coordinator);
}

std::shared_ptr<platform::PersistentStore> VLArchiveLoadOperation::persistentStore() const
{
    return m_persistentStore;
}

void VLArchiveLoadOperation::setPersistentStore(std::shared_ptr<platform::PersistentStore> store)
{
    m_persistentStore = std::move(store);
}

// ---- the read

platform::Value VLArchiveLoadOperation::performOperationWithError(platform::ErrorPtr* error)
{
    logDebugBlock([this] { return platform::format(QStringLiteral("Archive loader starting %@"), description()); });
    platform::ErrorPtr loadError = performBasicLibraryChecks();
    if (!loadError)
        loadError = loadArchive();
    if (error)
        *error = loadError;
    return platform::Value();
}

void VLArchiveLoadOperation::calculateSegmentCosts()
{
    setCost(1, KeywordsSegment);
    setCost(5, NamedFacesSegment);
    setCost(5, PlacesSegment);
    setCost(100, PhotosSegment);
    setCost(20, EventsSegment);
    setCost(40, AlbumsSegment);
    setCost(80, SaveSegment);
}

platform::ErrorPtr VLArchiveLoadOperation::performBasicLibraryChecks()
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (!library || library->libraryExists())
        return nullptr;
    return readerError(1103, ZRLocalizedStringWithDefaultValue(QStringLiteral("VLArchiveLoadOperation.libraryNotFoundError"),
                                                            QStringLiteral("The library “%@” could not be found."),
                                                            library->name()));
}

bool VLArchiveLoadOperation::shouldLoad()
{
    if (!m_loadOnlyIfModified)
        return true;
    const std::optional<platform::Date> libraryDate = archiveModificationDate();
    const auto snapshot = archive();
    const std::optional<platform::Date> snapshotDate = snapshot ? snapshot->archiveModificationDate() : std::nullopt;
    if (libraryDate && snapshotDate)
        return *snapshotDate < *libraryDate;
    if (libraryDate || snapshotDate)
        return true;
    // Neither date: a library whose data date cannot be read is not read
    // again automatically after a failed read.
    return !(snapshot && snapshot->loadError());
}

std::optional<platform::Date> VLArchiveLoadOperation::archiveModificationDate() const
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (!library)
        return std::nullopt;
    const QString path = snapshot->libraryType() == 0 ? library->albumXMLPath() : library->tmSyncPath();
    const std::optional<platform::FileStatus> status =
        VLFileManager::currentThreadFileManager().fileManager().statusOfItemAtPath(path, true, nullptr);
    if (!status)
        return std::nullopt;
    return status->modificationDate;
}

bool VLArchiveLoadOperation::setupCoreDataStack(platform::ErrorPtr* error)
{
    const auto snapshot = archive();
    if (!snapshot) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Reader has no snapshot to fill"));
    }
    platform::ErrorPtr storeError;
    if (m_persistentStoreCoordinator) {
        // Given by a chain of readers: its coordinator and store.
    } else if (m_loadMode != 0 && snapshot->persistentStoreCoordinator()) {
        m_persistentStoreCoordinator = snapshot->persistentStoreCoordinator();
        m_persistentStore = snapshot->persistentStore();
    } else {
        m_persistentStoreCoordinator = platform::PersistentStoreCoordinator::create(
            snapshot->archiveType() == VLArchiveTypeDisplay ? VLManagedObject::displayManagedObjectModel()
                                                            : VLManagedObject::transferManagedObjectModel());
        ::setArchive(*m_persistentStoreCoordinator, snapshot);
        m_persistentStore = snapshot->createNewPersistentStoreForCoordinator(*m_persistentStoreCoordinator, &storeError);
        // A new store counts as complete only with the read's final save,
        // which waits for the disk and so for every page written before it:
        // until then its saves need not wait, journal in memory and leave
        // the secondary indexes for the final save to build (see the read
        // below). A read that is killed leaves a file that no library names:
        // the catalogue deletes it at its next start.
        if (m_persistentStore)
            (void)m_persistentStore->beginFilling();
    }
    if (m_persistentStore) {
        // A store that an earlier read completed keeps that read's date until
        // this read's final save: any earlier save (a flush) would otherwise
        // leave a half-updated store that still claims to be complete.
        platform::ValueDictionary metadata = m_persistentStoreCoordinator->metadataForPersistentStore(m_persistentStore);
        if (metadata.erase(ArchiveModificationDateKey) > 0)
            m_persistentStoreCoordinator->setMetadata(metadata, m_persistentStore);
    }
    m_managedObjectContext = platform::ManagedObjectContext::create(m_persistentStoreCoordinator);
    // Only this context's saves: saves of other contexts never reach the reader.
    const std::weak_ptr<VLArchiveLoadOperation> weak =
        std::static_pointer_cast<VLArchiveLoadOperation>(sharedVLOperation());
    m_saveObservation = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ManagedObjectContextDidSaveNotification, m_managedObjectContext.get(), nullptr,
        [weak](const platform::Notification& notification) {
            if (const auto reader = weak.lock())
                reader->managedObjectContextDidSave(std::make_shared<const platform::Notification>(notification));
        });
    if (error)
        *error = storeError;
    return !storeError;
}

void VLArchiveLoadOperation::updateVersionNumber()
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (!library)
        return;
    m_versionNumber = VLLibraryVersionAtPath(library->path());
    logInfoString(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLArchiveLoadOperation.log.updateVersionNumber"), QStringLiteral("Version number: %@"),
        m_versionNumber ? platform::Value(m_versionNumber->versionString()) : platform::Value()));
}

void VLArchiveLoadOperation::updatePersistentStoreMetadata()
{
    if (!m_persistentStoreCoordinator || !m_persistentStore)
        return;
    platform::ValueDictionary metadata = m_persistentStoreCoordinator->metadataForPersistentStore(m_persistentStore);
    if (m_versionNumber)
        metadata[VersionNumberKey] = platform::Value(m_versionNumber->versionString());
    else
        metadata.erase(VersionNumberKey);
    if (const std::optional<platform::Date> date = dataDateOfRead())
        metadata[ArchiveModificationDateKey] = platform::Value(*date);
    else
        metadata.erase(ArchiveModificationDateKey);
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (library)
        metadata[LibraryPathKey] = platform::Value(library->path());
    else
        metadata.erase(LibraryPathKey);
    m_persistentStoreCoordinator->setMetadata(metadata, m_persistentStore);
}

std::optional<platform::Date> VLArchiveLoadOperation::dataDateOfRead() const
{
    return m_dataDateTaken ? m_dataDateOfRead : archiveModificationDate();
}

void VLArchiveLoadOperation::takeDataDateOfRead()
{
    m_dataDateOfRead = archiveModificationDate();
    m_dataDateTaken = true;
}

void VLArchiveLoadOperation::removeDataDateFromStoreMetadata()
{
    if (!m_persistentStoreCoordinator || !m_persistentStore)
        return;
    platform::ValueDictionary metadata = m_persistentStoreCoordinator->metadataForPersistentStore(m_persistentStore);
    if (metadata.erase(ArchiveModificationDateKey) > 0)
        m_persistentStoreCoordinator->setMetadata(metadata, m_persistentStore);
}

platform::ErrorPtr VLArchiveLoadOperation::loadArchive()
{
    startTimingForName(QStringLiteral("load"));
    if (platform::ErrorPtr checkError = performBasicLibraryChecks())
        return checkError;
    if (!shouldLoad())
        return nullptr;

    // The observation begun by the store set-up ends however the read ends.
    struct ObservationGuard {
        VLArchiveLoadOperation& reader;
        ~ObservationGuard() { reader.stopObservingContextSaves(); }
    } observationGuard{*this};

    // The date is taken before the source is opened: what changes during the
    // read is newer than the store and is read again next time.
    takeDataDateOfRead();
    // Key lists are looked up again on this read's model.
    m_preparedKeyLists.reset();
    platform::ErrorPtr error;
    (void)setupCoreDataStack(&error);
    // However the read ends, later saves of its store journal in a file,
    // wait for the disk and keep the secondary indexes.
    struct FillingGuard {
        std::shared_ptr<platform::PersistentStore> store;
        void finish() const
        {
            if (store)
                store->finishFilling();
        }
        ~FillingGuard() { finish(); }
    } fillingGuard{m_persistentStore};
    updateVersionNumber();
    if (!error)
        error = archiveWillLoad();
    // An update in place keeps every photo in the map to the end, so that the
    // removal of photos not met again spares those of earlier batches.
    if (m_loadMode == 1)
        m_enablePeriodicFlushing = false;
    if (!error) {
        try {
            loadStages(error);
        } catch (...) {
            // Whatever a stage throws, the source is closed before the
            // exception goes on; a second exception from the closing must not
            // replace the first.
            try {
                (void)archiveDidLoad();
            } catch (const std::exception& closing) {
                logErrorString(platform::format(QStringLiteral("Exception while closing after an exception: %@"),
                                                QString::fromUtf8(closing.what())));
            } catch (...) {
            }
            releaseReadState();
            throw;
        }
        (void)archiveDidLoad();
        if (!error)
            error = checkForCancellation();
        updatePersistentStoreMetadata();
        fillingGuard.finish();
        if (!error) {
            beginSegment(SaveSegment);
            m_managedObjectContext->save(&error);
            endSegment(SaveSegment);
        }
    }
    // A failed read's store is no complete copy of the library: whatever
    // saves it later (the snapshot adopts the stack) must not make the cached
    // reader take it for one.
    if (error)
        removeDataDateFromStoreMetadata();
    stopObservingContextSaves();
    setDidLoadNewData(true);
    releaseReadState();
    endTimingForName(QStringLiteral("load"));
    logTimingInfo();
    return error;
}

void VLArchiveLoadOperation::loadStages(platform::ErrorPtr& error)
{
    auto& context = *m_managedObjectContext;
    const auto loadedLine = [this](const char* key, const char* text, std::int64_t count) {
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLArchiveLoadOperation.log.") + QLatin1String(key), QString::fromUtf8(text), count));
    };

    if (m_loadMode == 2)
        (void)indexImageFilesByPath();
    createAlbumGroups();

    // Keywords.
    startTimingForName(KeywordsSegment);
    beginSegment(KeywordsSegment);
    error = loadKeywords();
    if (!error)
        removeUnusedObjectsForEntityName(KeywordEntity);
    loadedLine("loadedKeywords", "Loaded %ld keywords…", objectMapForEntityName(KeywordEntity).size());
    if (!error)
        error = checkForCancellation();
    endSegment(KeywordsSegment);
    endTimingForName(KeywordsSegment);

    // Named faces.
    if (!error) {
        startTimingForName(NamedFacesSegment);
        beginSegment(NamedFacesSegment);
        context.processPendingChanges();
        error = loadNamedFaces();
        if (!error)
            removeUnusedObjectsForEntityName(NamedFaceEntity);
        endSegment(NamedFacesSegment);
        loadedLine("loadedNamedFaces", "Loaded %ld face names…", objectMapForEntityName(NamedFaceEntity).size());
        if (!error)
            error = checkForCancellation();
        endTimingForName(NamedFacesSegment);
    }

    // Places.
    if (!error) {
        startTimingForName(PlacesSegment);
        beginSegment(PlacesSegment);
        context.processPendingChanges();
        error = loadPlaces();
        if (!error)
            error = loadUserPlaces();
        if (!error) {
            removeUnusedObjectsForEntityName(PlaceEntity);
            createPlaceHierarchy();
        }
        endSegment(PlacesSegment);
        loadedLine("loadedPlaces", "Loaded %ld places…", objectMapForEntityName(PlaceEntity).size());
        if (!error)
            error = checkForCancellation();
        endTimingForName(PlacesSegment);
    }

    // Photos; their count is logged by each flush.
    if (!error) {
        startTimingForName(PhotosSegment);
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLArchiveLoadOperation.log.loadingPhotos"),
                                                        QStringLiteral("Loading photos…")));
        beginSegment(PhotosSegment);
        context.processPendingChanges();
        error = loadPhotos();
        if (!error)
            removeUnusedObjectsForEntityName(PhotoEntity);
        endSegment(PhotosSegment);
        if (!error)
            error = checkForCancellation();
        endTimingForName(PhotosSegment);
    }

    // Events.
    if (!error) {
        startTimingForName(EventsSegment);
        beginSegment(EventsSegment);
        context.processPendingChanges();
        error = loadEvents();
        if (!error) {
            addEventsToAlbumGroup();
            removeUnusedObjectsForEntityName(EventEntity);
        }
        if (!error && m_enablePeriodicFlushing) {
            if (context.save(&error)) {
                const VLObjectMap events = objectMapForEntityName(EventEntity);
                turnObjectsIntoFaults(events);
            }
        }
        endSegment(EventsSegment);
        loadedLine("loadedEvents", "Loaded %ld events…", objectMapForEntityName(EventEntity).size());
        if (!error)
            error = checkForCancellation();
        endTimingForName(EventsSegment);
    }

    // Albums: the last stage, without a cancellation check of its own.
    if (!error) {
        startTimingForName(AlbumsSegment);
        beginSegment(AlbumsSegment);
        context.processPendingChanges();
        error = loadAlbums();
        if (!error) {
            createAlbumHierarchy();
            refreshSmartAlbums();
            removeUnusedObjectsForEntityName(AlbumEntity);
        }
        endSegment(AlbumsSegment);
        loadedLine("loadedAlbums", "Loaded %ld albums…", objectMapForEntityName(AlbumEntity).size());
        endTimingForName(AlbumsSegment);
    }
}

void VLArchiveLoadOperation::stopObservingContextSaves()
{
    if (const auto token = std::exchange(m_saveObservation, nullptr))
        token->remove();
}

void VLArchiveLoadOperation::releaseReadState()
{
    // A background read whose result nobody took ends with the read.
    dropPrefetchedAlbumDataAlbumList();
    // The maps point into the context; the snapshot makes its own context.
    m_currentPhotoBatch.clear();
    m_imageFilesByPath.clear();
    m_namedFaceIDsByKeyPhotoID.clear();
}

// ---- stage hooks

platform::ErrorPtr VLArchiveLoadOperation::archiveWillLoad()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::loadKeywords()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::loadNamedFaces()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::loadPlaces()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::loadUserPlaces()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::loadPhotos()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::loadEvents()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::loadAlbums()
{
    return nullptr;
}

platform::ErrorPtr VLArchiveLoadOperation::archiveDidLoad()
{
    return nullptr;
}

// ---- periodic flushing

platform::ErrorPtr VLArchiveLoadOperation::flushPhotoBatchIfNeeded()
{
    if (!m_enablePeriodicFlushing || static_cast<std::uint64_t>(m_currentPhotoBatch.size()) < m_photoFlushBatchSize)
        return nullptr;
    platform::ErrorPtr error = saveAndFaultPhotos(m_currentPhotoBatch);
    m_currentPhotoBatch.clear();
    objectMapForEntityName(PhotoEntity).clear();
    objectMapForEntityName(ImageFileEntity).clear();
    return error;
}

void VLArchiveLoadOperation::addPhotoToCurrentBatch(VLPhoto* photo)
{
    ++m_loadedPhotoCount;
    if (photo && m_enablePeriodicFlushing)
        m_currentPhotoBatch.insert(photo);
}

platform::ErrorPtr VLArchiveLoadOperation::saveAndFaultPhotos(const QSet<VLPhoto*>& photos)
{
    platform::ErrorPtr error;
    if (!m_managedObjectContext->save(&error))
        return error;
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLArchiveLoadOperation.log.loadedPhotos"),
                                                    QStringLiteral("Loaded %ld photos…"),
                                                    static_cast<std::int64_t>(m_loadedPhotoCount)));
    for (VLPhoto* photo : photos) {
        if (photo->isFault())
            continue;
        turnObjectsIntoFaults(photo->imageFiles().toVector());
        turnObjectsIntoFaults(photo->faces().toVector());
    }
    turnObjectsIntoFaults(photos);
    platform::ErrorPtr secondError;
    if (!m_managedObjectContext->save(&secondError))
        return secondError;
    return nullptr;
}

// ---- save notifications

void VLArchiveLoadOperation::managedObjectContextDidSave(
    const std::shared_ptr<const platform::Notification>& notification)
{
    if (m_loadMode != 1 || !notification)
        return;
    logDebugBlock([&notification] {
        return platform::format(QStringLiteral("Context saved: %@"),
                                platform::Value(createSaveNotificationDescription(*notification)));
    });
    m_contextDidSaveNotification = notification;
}

platform::ValueDictionary VLArchiveLoadOperation::createSaveNotificationDescription(
    const platform::Notification& notification)
{
    platform::ValueDictionary counts;
    const platform::ValueDictionary& userInfo = notification.userInfo();
    for (const QString& key : {platform::InsertedObjectsKey, platform::DeletedObjectsKey, platform::UpdatedObjectsKey}) {
        const auto it = userInfo.find(key);
        if (it == userInfo.end())
            continue;
        const platform::Value& objects = it->second;
        const auto apply = [&](const platform::Value& element) {
            if (const auto object = element.objectAs<platform::ManagedObject>())
                applyObject(*object, counts, key);
        };
        if (objects.isSet()) {
            for (const platform::Value& element : objects.set())
                apply(element);
        } else if (objects.isArray()) {
            for (const platform::Value& element : objects.array())
                apply(element);
        }
    }
    // Ids in ascending order.
    for (auto& [entityName, entry] : counts) {
        for (auto& [key, value] : entry.mutableDictionary()) {
            if (!value.isArray())
                continue;
            platform::ValueArray& ids = value.mutableArray();
            std::sort(ids.begin(), ids.end(),
                      [](const platform::Value& a, const platform::Value& b) { return a.toInt64() < b.toInt64(); });
        }
    }
    return counts;
}

void VLArchiveLoadOperation::applyObject(const platform::ManagedObject& object, platform::ValueDictionary& changeCounts,
                                         const QString& key)
{
    const QString entityName = object.entity() ? object.entity()->name() : object.className();
    platform::Value& entry = changeCounts[entityName];
    if (!entry.isDictionary())
        entry = platform::Value(platform::ValueDictionary());
    platform::ValueDictionary& counts = entry.mutableDictionary();
    platform::Value& count = counts[key];
    count = platform::Value(static_cast<std::int32_t>(count.toInt() + 1));
    if (object.entity() && object.entity()->attributeForName(QStringLiteral("id"))) {
        const platform::Value id = object.primitiveValueForKey(QStringLiteral("id"));
        if (!id.isNone() && !id.isNull()) {
            platform::Value& ids = counts[platform::format(QStringLiteral("%@ IDs"), key)];
            if (!ids.isArray())
                ids = platform::Value(platform::ValueArray());
            ids.mutableArray().push_back(id);
        }
    }
}

// ---- logging

void VLArchiveLoadOperation::logInfoString(const QString& string)
{
    const auto snapshot = archive();
    if (snapshot && snapshot->library())
        VLOperation::logInfoString(string);
}

void VLArchiveLoadOperation::logDebugObject(const platform::ManagedObject& object, const QStringList& propertyKeys,
                                            const QHash<QString, QStringList>& relationshipKeys)
{
    logDebugBlock([&]() -> QString {
        const auto valuesOf = [](const platform::ManagedObject& target, const QStringList& keyPaths) {
            platform::ValueDictionary values;
            for (const QString& keyPath : keyPaths)
                values[keyPath] = target.valueForKeyPath(keyPath);
            return platform::Value(values);
        };
        platform::ValueDictionary values = valuesOf(object, propertyKeys).dictionary();
        for (auto it = relationshipKeys.cbegin(); it != relationshipKeys.cend(); ++it) {
            const platform::Value related = object.valueForKey(it.key());
            const auto describe = [&](const platform::Value& element) {
                const auto target = element.objectAs<platform::ManagedObject>();
                return target ? valuesOf(*target, it.value()) : platform::Value();
            };
            if (related.isSet() || related.isArray()) {
                platform::ValueArray list;
                for (const platform::Value& element : related.isSet() ? related.set().values() : related.array())
                    list.push_back(describe(element));
                values[it.key()] = platform::Value(std::move(list));
            } else {
                values[it.key()] = describe(related);
            }
        }
        const auto* managed = dynamic_cast<const VLManagedObject*>(&object);
        return platform::format(QStringLiteral("%@ %@: %@"), object.entity() ? object.entity()->name() : QString(),
                                managed ? managed->idString() : QString(), platform::Value(values));
    });
}
