#include "Varnel/Source/Model/VLArchive.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/Model/VLModelLogging.h"
#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "SharedParts/CoreData/ZROrderedValueProxy.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRStringAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/Range.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QSet>

#include <cerrno>
#include <limits>

namespace vlarchive {

const QString IsLoadingKey = QStringLiteral("isLoading");
const QString VersionNumberKey = QStringLiteral("versionNumber");
const QString ArchiveModificationDateKey = QStringLiteral("archiveModificationDate");
const QString IsLoadedKey = QStringLiteral("isLoaded");
const QString IdKey = QStringLiteral("id");
const QString NameKey = QStringLiteral("name");
const QString ChildAlbumsKey = QStringLiteral("childAlbums");
const QString TypeKey = QStringLiteral("type");
const QString StoreExtension = QStringLiteral("varndb");

// Store files of all snapshots are named under this lock, so that two
// snapshots never pick the same unique name.
std::mutex& storeCreationMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The key paths that the model lacks, logged once each.
std::mutex& loggedKeyPathsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<QString>& loggedKeyPaths()
{
    static QSet<QString> paths;
    return paths;
}

// The longest leading part of `keyPath` whose every component is a
// relationship of the entity reached so far.
QString keyPathPartInModel(const platform::EntityDescription* entity, const QString& keyPath)
{
    QStringList kept;
    for (const QString& component : keyPath.split(QLatin1Char('.'))) {
        const platform::RelationshipDescription* relationship = entity ? entity->relationshipForName(component) : nullptr;
        if (!relationship)
            break;
        kept.append(component);
        entity = relationship->destinationEntity();
    }
    return kept.join(QLatin1Char('.'));
}

std::int64_t idOf(const platform::ManagedObject& object)
{
    return object.valueForKey(IdKey).toInt64();
}

QHash<std::int64_t, platform::ManagedObject*> indexByID(const std::vector<platform::ManagedObject*>& objects)
{
    QHash<std::int64_t, platform::ManagedObject*> byID;
    byID.reserve(static_cast<qsizetype>(objects.size()));
    for (platform::ManagedObject* object : objects)
        byID.insert(idOf(*object), object);
    return byID;
}

} // namespace vlarchive

// The stack a snapshot owns: the context its callers use, on the coordinator
// and store it reads.
struct VLArchive::Stack {
    std::shared_ptr<platform::ManagedObjectContext> context;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::PersistentStore> store;

    bool isEmpty() const { return !context && !coordinator && !store; }
};

std::shared_ptr<platform::ManagedObjectContext> VLArchive::makeContext(
    const std::shared_ptr<platform::PersistentStoreCoordinator>& coordinator) const
{
    auto context = platform::ManagedObjectContext::create(coordinator);
    // A snapshot that is not the main thread's may be finished or discarded
    // on the main thread and used by its task's thread: the first thread to
    // use the context owns it.
    if (!alwaysCreateContextOnMainThread())
        context->releaseFromThread();
    return context;
}

const platform::Class& VLArchive::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLArchive>(QStringLiteral("VLArchive"))
                                         .attribute<&VLArchive::isLoading>(vlarchive::IsLoadingKey)
                                         .attribute<&VLArchive::isLoaded, &VLArchive::setIsLoaded>(vlarchive::IsLoadedKey)
                                         .toOne<&VLArchive::library>(QStringLiteral("library"))
                                         .toOne<&VLArchive::versionNumber>(vlarchive::VersionNumberKey)
                                         .attribute<&VLArchive::archiveModificationDate>(
                                             vlarchive::ArchiveModificationDateKey)
                                         .manualNotification(vlarchive::IsLoadingKey)
                                         .manualNotification(vlarchive::IsLoadedKey)
                                         .manualNotification(vlarchive::VersionNumberKey)
                                         .manualNotification(vlarchive::ArchiveModificationDateKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLArchive);

VLArchive::VLArchive() = default;

VLArchive::VLArchive(const std::shared_ptr<VLLibrary>& library)
{
    setLibrary(library);
    m_libraryType = library ? library->libraryType() : 0;
}

VLArchive::~VLArchive()
{
    // Nobody can reach the snapshot's objects any more: the stacks go now.
    deletePreviewSQLStoreFile();
}

std::shared_ptr<VLArchive> VLArchive::copyWithZone() const
{
    auto copy = std::make_shared<VLArchive>(library());
    if (const auto prototype = loaderPrototype())
        copy->setLoaderPrototype(prototype->copyWithZone());
    copy->setLibraryManager(libraryManager());
    return copy;
}

platform::ValueDictionary VLArchive::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    const auto owner = library();
    dictionary[QStringLiteral("library")] = owner ? platform::Value(owner) : platform::Value::null();
    return dictionary;
}

// ---- identity

std::shared_ptr<VLLibrary> VLArchive::library() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_library.lock();
}

void VLArchive::setLibrary(const std::shared_ptr<VLLibrary>& library)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        m_library = library;
        updateOwningLibraryReference();
    }
    setLibraryManager(library ? library->libraryManager() : nullptr);
}

bool VLArchive::isOwnedByLibrary() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_ownedByLibrary || m_archiveType == VLArchiveTypeDisplay;
}

void VLArchive::setOwnedByLibrary(bool ownedByLibrary)
{
    std::lock_guard lock(m_fieldsMutex);
    m_ownedByLibrary = ownedByLibrary;
    updateOwningLibraryReference();
}

void VLArchive::updateOwningLibraryReference()
{
    // The library owns its display snapshot; a strong reference back would be a cycle.
    const bool owned = m_ownedByLibrary || m_archiveType == VLArchiveTypeDisplay;
    m_owningLibraryReference = owned ? nullptr : m_library.lock();
}

std::shared_ptr<VLLibraryManager> VLArchive::libraryManager() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_libraryManager.lock();
}

void VLArchive::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    std::lock_guard lock(m_fieldsMutex);
    m_libraryManager = libraryManager;
}

std::int32_t VLArchive::archiveType() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_archiveType;
}

void VLArchive::setArchiveType(std::int32_t archiveType)
{
    std::lock_guard lock(m_fieldsMutex);
    m_archiveType = archiveType;
    updateOwningLibraryReference();
}

std::int32_t VLArchive::libraryType() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_libraryType;
}

bool VLArchive::useSQLiteStore() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_useSQLiteStore;
}

void VLArchive::setUseSQLiteStore(bool useSQLiteStore)
{
    std::lock_guard lock(m_fieldsMutex);
    m_useSQLiteStore = useSQLiteStore;
}

bool VLArchive::alwaysCreateContextOnMainThread() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_alwaysCreateContextOnMainThread;
}

void VLArchive::setAlwaysCreateContextOnMainThread(bool always)
{
    std::lock_guard lock(m_fieldsMutex);
    m_alwaysCreateContextOnMainThread = always;
}

// ---- load state

bool VLArchive::isLoading() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_currentLoadOperation != nullptr;
}

void VLArchive::setIsLoaded(bool isLoaded)
{
    if (m_isLoaded.load(std::memory_order_acquire) == isLoaded)
        return;
    willChangeValueForKey(vlarchive::IsLoadedKey);
    m_isLoaded.store(isLoaded, std::memory_order_release);
    didChangeValueForKey(vlarchive::IsLoadedKey);
}

platform::ErrorPtr VLArchive::loadError() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_loadError;
}

void VLArchive::setLoadError(const platform::ErrorPtr& error)
{
    std::lock_guard lock(m_fieldsMutex);
    m_loadError = error;
}

std::shared_ptr<ZRVersionNumber> VLArchive::versionNumber() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_versionNumber;
}

void VLArchive::setVersionNumber(std::shared_ptr<ZRVersionNumber> versionNumber)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        const bool same = m_versionNumber == versionNumber
            || (m_versionNumber && versionNumber && m_versionNumber->isEqual(*versionNumber));
        if (same)
            return;
    }
    willChangeValueForKey(vlarchive::VersionNumberKey);
    {
        std::lock_guard lock(m_fieldsMutex);
        m_versionNumber = std::move(versionNumber);
    }
    didChangeValueForKey(vlarchive::VersionNumberKey);
}

std::optional<platform::Date> VLArchive::archiveModificationDate() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_archiveModificationDate;
}

void VLArchive::setArchiveModificationDate(std::optional<platform::Date> date)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        if (m_archiveModificationDate == date)
            return;
    }
    willChangeValueForKey(vlarchive::ArchiveModificationDateKey);
    {
        std::lock_guard lock(m_fieldsMutex);
        m_archiveModificationDate = date;
    }
    didChangeValueForKey(vlarchive::ArchiveModificationDateKey);
}

std::shared_ptr<VLArchiveLoadOperation> VLArchive::loaderPrototype() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_loaderPrototype;
}

void VLArchive::setLoaderPrototype(std::shared_ptr<VLArchiveLoadOperation> loaderPrototype)
{
    std::lock_guard lock(m_fieldsMutex);
    m_loaderPrototype = std::move(loaderPrototype);
}

std::shared_ptr<VLArchiveLoadOperation> VLArchive::currentLoadOperation() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_currentLoadOperation;
}

void VLArchive::setCurrentLoadOperation(std::shared_ptr<VLArchiveLoadOperation> operation)
{
    willChangeValueForKey(vlarchive::IsLoadingKey);
    {
        std::lock_guard lock(m_fieldsMutex);
        m_currentLoadOperation = std::move(operation);
    }
    didChangeValueForKey(vlarchive::IsLoadingKey);
}

// ---- stack

std::shared_ptr<platform::ManagedObjectContext> VLArchive::managedObjectContext() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_managedObjectContext;
}

std::shared_ptr<platform::PersistentStore> VLArchive::persistentStore() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_persistentStore;
}

std::shared_ptr<platform::PersistentStoreCoordinator> VLArchive::persistentStoreCoordinator() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_persistentStoreCoordinator;
}

bool VLArchive::adoptPersistentStoreAtPath(const QString& path, platform::ErrorPtr* error)
{
    const auto coordinator = persistentStoreCoordinator();
    const auto current = persistentStore();
    if (!coordinator || !current) {
        platform::setError(error, platform::Error::create(platform::POSIXErrorDomain, ENOENT,
                                                          {{platform::LocalizedDescriptionKey,
                                                            platform::Value(QStringLiteral("The snapshot has no store to replace"))}}));
        return false;
    }
    const platform::ValueDictionary metadata = coordinator->metadataForPersistentStore(current);
    // Added before the current store leaves, so that the coordinator is never without one.
    const auto adopted = coordinator->addPersistentStore(path, error);
    if (!adopted)
        return false;
    if (&adopted->identity() != &current->identity()) {
        (void)coordinator->removePersistentStore(adopted, nullptr);
        platform::setError(error, platform::Error::create(
                                      platform::POSIXErrorDomain, EINVAL,
                                      {{platform::LocalizedDescriptionKey,
                                        platform::Value(QStringLiteral("The file at %1 is not a copy of the snapshot's store").arg(path))},
                                       {platform::FilePathErrorKey, platform::Value(path)}}));
        return false;
    }
    if (!coordinator->removePersistentStore(current, error)) {
        (void)coordinator->removePersistentStore(adopted, nullptr);
        return false;
    }
    coordinator->setMetadata(metadata, adopted);
    std::lock_guard lock(m_fieldsMutex);
    m_persistentStore = adopted;
    m_userStorePath = QDir::cleanPath(adopted->path());
    return true;
}

QString VLArchive::userStorePath() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_userStorePath;
}

std::shared_ptr<platform::PersistentStore> VLArchive::createNewPersistentStoreForCoordinator(
    platform::PersistentStoreCoordinator& coordinator, platform::ErrorPtr* error)
{
    platform::FileManager& fileManager = currentThreadFileManager();
    const bool display = archiveType() == VLArchiveTypeDisplay;
    QString baseName;
    if (display) {
        const auto owner = library();
        baseName = owner ? owner->name() : QString();
    } else {
        baseName = UUIDString();
    }
    const QString folder = display ? VLLibrary::sqlStoreCacheDirectory() : VLLibrary::previewSqlStoreCacheDirectory();

    std::lock_guard lock(vlarchive::storeCreationMutex());
    // A folder that cannot be made shows as the store's own error.
    (void)createDirectoryAtPath(fileManager, folder);
    const QString path =
        uniqueFilePathForName(fileManager, baseName + QLatin1Char('.') + vlarchive::StoreExtension, folder);
    return coordinator.addPersistentStore(path, error);
}

platform::ErrorPtr VLArchive::createNewCoreDataStack()
{
    Stack stack;
    stack.coordinator = platform::PersistentStoreCoordinator::create(
        archiveType() == VLArchiveTypeDisplay ? VLManagedObject::displayManagedObjectModel()
                                              : VLManagedObject::transferManagedObjectModel());
    ::setArchive(*stack.coordinator, std::static_pointer_cast<VLArchive>(shared_from_this()));
    platform::ErrorPtr error;
    stack.store = createNewPersistentStoreForCoordinator(*stack.coordinator, &error);
    stack.context = makeContext(stack.coordinator);
    replaceStack(std::move(stack));
    return error;
}

void VLArchive::resetManagedObjectContext()
{
    Stack stack;
    {
        std::lock_guard lock(m_fieldsMutex);
        stack.coordinator = m_persistentStoreCoordinator;
        stack.store = m_persistentStore;
    }
    if (stack.coordinator)
        stack.context = makeContext(stack.coordinator);
    replaceStack(std::move(stack));
}

void VLArchive::replaceStack(Stack stack)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        std::swap(stack.context, m_managedObjectContext);
        std::swap(stack.coordinator, m_persistentStoreCoordinator);
        std::swap(stack.store, m_persistentStore);
    }
    emptyObjectCaches();
    retireStack(std::move(stack));
}

void VLArchive::retireStack(Stack stack)
{
    if (stack.isEmpty())
        return;
    {
        std::lock_guard lock(m_contentMutex);
        m_retiredStacks.push_back(std::make_shared<Stack>(std::move(stack)));
    }
    scheduleRetiredStackRelease();
}

void VLArchive::scheduleRetiredStackRelease()
{
    if (!QCoreApplication::instance()) {
        // No main loop (a tool): no pass to wait for.
        releaseRetiredStacks();
        return;
    }
    {
        std::lock_guard lock(m_contentMutex);
        if (m_retiredStackReleaseScheduled || m_retiredStacks.empty())
            return;
        m_retiredStackReleaseScheduled = true;
    }
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::MainQueue::async([weak] {
        if (const auto strong = weak.lock())
            static_cast<VLArchive*>(strong.get())->releaseRetiredStacks();
    });
}

void VLArchive::releaseRetiredStacks()
{
    std::vector<std::shared_ptr<Stack>> released;
    {
        std::lock_guard lock(m_contentMutex);
        m_retiredStackReleaseScheduled = false;
        // Held content keeps them; the last endContentAccess() schedules them
        // again. Discard protection does not keep them.
        if (m_contentAccessCounter > 0)
            return;
        released.swap(m_retiredStacks);
    }
    // Contexts first: each holds its coordinator.
    for (const auto& stack : released)
        stack->context.reset();
}

bool VLArchive::isInsidePreviewFolder(const QString& path) const
{
    // Whole components: "Preview Cache2/x" is not inside "Preview Cache".
    const QString folder = QDir::cleanPath(VLLibrary::previewSqlStoreCacheDirectory());
    const QString file = QDir::cleanPath(path);
    return !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

void VLArchive::deletePreviewSQLStoreFile()
{
    const auto store = persistentStore();
    if (!store || store->path().isEmpty() || archiveType() == VLArchiveTypeDisplay)
        return;
    if (!isInsidePreviewFolder(store->path()))
        return;
    // Failures are ignored: the catalogue empties the folder at the next start.
    (void)platform::PersistentStoreCoordinator::destroyPersistentStoreAtPath(store->path());
}

bool VLArchive::hasUncommittedChanges() const
{
    const auto context = managedObjectContext();
    return context && context->hasChanges();
}

void VLArchive::printChanges() const
{
    const auto context = managedObjectContext();
    if (!context)
        return;
    const auto describe = [](platform::ManagedObject* object) {
        platform::ValueDictionary entry;
        entry[QStringLiteral("className")] = platform::Value(object->className());
        const platform::AttributeDescription* idAttribute = object->entity()->attributeForName(vlarchive::IdKey);
        entry[QStringLiteral("identifier")] = idAttribute ? object->valueForKey(vlarchive::IdKey) : platform::Value();
        return platform::Value(entry);
    };
    const auto describeAll = [&](const std::vector<platform::ManagedObject*>& objects) {
        platform::ValueSet set;
        for (platform::ManagedObject* object : objects)
            set.insert(describe(object));
        return platform::Value(set);
    };
    qCInfo(lcVLArchive).noquote() << platform::format(QStringLiteral("inserted objects: %@"),
                                                       describeAll(context->insertedObjects()));
    qCInfo(lcVLArchive).noquote() << platform::format(QStringLiteral("deleted objects: %@"),
                                                       describeAll(context->deletedObjects()));
    for (platform::ManagedObject* object : context->updatedObjects()) {
        platform::ValueArray keys;
        for (const auto& [key, value] : object->changedValues())
            keys.push_back(platform::Value(key));
        qCInfo(lcVLArchive).noquote() << platform::format(QStringLiteral("updated object: %@; changed keys %@"),
                                                           describe(object), platform::Value(keys));
    }
}

// ---- loading

void VLArchive::loadWithDefaultOperationInBackground(bool inBackground, bool onlyIfModified, bool force,
                                                     const LoaderPreparationBlock& prepare)
{
    std::shared_ptr<VLArchiveLoadOperation> loader;
    if (const auto prototype = loaderPrototype())
        loader = prototype->copyWithZone();
    else
        loader = VLArchiveLoadOperation::defaultLoadOperationForArchive(std::static_pointer_cast<VLArchive>(shared_from_this()));
    if (!loader) {
        const auto owner = library();
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("No loader could be created for library at %@"),
                                                    owner ? platform::Value(owner->path()) : platform::Value()));
    }
    if (archiveType() == VLArchiveTypeDisplay) {
        loader->setLoadAllPlaceAttributes(false);
        loader->setLoadAllDetectedFaceAttributes(false);
        loader->setLoadImageAdjustments(false);
        loader->setLoadSmartAlbumFilters(false);
    }
    if (prepare)
        prepare(*loader);
    loadWithOperation(loader, nullptr, 0.0f, inBackground, onlyIfModified, force);
}

void VLArchive::loadWithDefaultOperationInBackground(bool inBackground, bool onlyIfModified,
                                                     const LoaderPreparationBlock& prepare)
{
    loadWithDefaultOperationInBackground(inBackground, onlyIfModified, false, prepare);
}

void VLArchive::loadWithOperation(const std::shared_ptr<VLArchiveLoadOperation>& loader,
                                  const std::shared_ptr<ZROperation>& parent, float percentDuration,
                                  bool inBackground, bool onlyIfModified)
{
    loadWithOperation(loader, parent, percentDuration, inBackground, onlyIfModified, false);
}

void VLArchive::loadWithOperation(const std::shared_ptr<VLArchiveLoadOperation>& loader,
                                  const std::shared_ptr<ZROperation>& parent, float percentDuration,
                                  bool inBackground, bool onlyIfModified, bool force)
{
    PLATFORM_ASSERT(loader);
    const auto self = std::static_pointer_cast<VLArchive>(shared_from_this());
    std::unique_lock lock(m_loadingMutex);
    if (m_loadClaim) {
        const std::shared_ptr<VLArchiveLoadOperation> running = m_loadClaim;
        if (force) {
            // Repeats exactly this request once the running load has been finished.
            const std::weak_ptr<VLArchive> weak = self;
            m_pendingLoadBlock = [weak, loader, parent, percentDuration, inBackground, onlyIfModified] {
                if (const auto archive = weak.lock())
                    archive->loadWithOperation(loader, parent, percentDuration, inBackground, onlyIfModified, true);
            };
            lock.unlock();
            running->cancel();
            return;
        }
        lock.unlock();
        qCInfo(lcVLArchive).noquote() << platform::format(
            QStringLiteral("Load request with %@ for %@ dropped: %@ is loading it"), loader->className(),
            description(), running->className());
        return;
    }
    loader->setArchive(self);
    loader->setLoadOnlyIfModified(onlyIfModified);
    if (!loader->shouldLoad())
        return;
    m_loadClaim = loader;
    lock.unlock();

    const bool onMainThread = platform::MainQueue::isMainThread();
    const bool finishOnMainThread = alwaysCreateContextOnMainThread();
    if (finishOnMainThread && !onMainThread) {
        // Published in order before the finish, which also goes through the main queue.
        const std::weak_ptr<VLArchive> weak = self;
        platform::MainQueue::async([weak, loader] {
            if (const auto archive = weak.lock())
                archive->setCurrentLoadOperation(loader);
        });
    } else {
        setCurrentLoadOperation(loader);
    }

    if (inBackground) {
        const std::weak_ptr<VLArchive> weak = self;
        loader->setCompletionBlock([weak, loader] {
            platform::MainQueue::async([weak, loader] {
                if (const auto archive = weak.lock())
                    archive->finishLoadWithOperation(loader);
            });
        });
        loader->startInBackground();
        return;
    }
    if (parent)
        (void)parent->performSubOperation(loader, percentDuration, nullptr);
    else
        loader->start();
    if (finishOnMainThread && !onMainThread)
        platform::MainQueue::sync([&] { finishLoadWithOperation(loader); });
    else
        finishLoadWithOperation(loader);
}

void VLArchive::finishLoadWithOperation(const std::shared_ptr<VLArchiveLoadOperation>& loader)
{
    if (alwaysCreateContextOnMainThread() && !platform::MainQueue::isMainThread()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Not finishing loading in main thread for archive %@"),
                                                    shortDescription()));
    }
    if (!loader->isCancelled()) {
        if (loader->didLoadNewData()) {
            // The date the read took before it began; a failed read stands
            // for no date, so that the library is read again.
            setArchiveModificationDate(loader->operationError() ? std::nullopt : loader->dataDateOfRead());
            setVersionNumber(loader->versionNumber());
            const auto saveNotification = loader->contextDidSaveNotification();
            const auto context = managedObjectContext();
            QString fileToRemove;
            std::optional<Stack> replaced;
            if (!saveNotification || !context) {
                const auto newStore = loader->persistentStore();
                const QString newPath = newStore ? QDir::cleanPath(newStore->path()) : QString();
                const bool display = archiveType() == VLArchiveTypeDisplay;
                // A file the user saved the store to is never removed.
                const QString userStore = userStorePath();
                if (!display) {
                    const auto previous = persistentStore();
                    if (previous && newStore && QDir::cleanPath(previous->path()) != newPath
                        && QDir::cleanPath(previous->path()) != userStore)
                        fileToRemove = previous->path();
                }
                Stack stack;
                stack.coordinator = loader->persistentStoreCoordinator();
                stack.store = newStore;
                if (stack.coordinator)
                    stack.context = makeContext(stack.coordinator);
                replaced = std::move(stack);
                const auto owner = library();
                if (display && owner && newStore) {
                    // A reader without a store leaves the library's file alone.
                    const QUrl previousURL = owner->sqlStoreURL();
                    if (!previousURL.isEmpty() && QDir::cleanPath(previousURL.toLocalFile()) != newPath)
                        fileToRemove = previousURL.toLocalFile();
                    if (newStore->type() == platform::SQLiteStoreType && newPath != userStore)
                        owner->setSqlStoreURL(newStore->URL());
                }
            } else {
                context->mergeChangesFromContextDidSaveNotification(*saveNotification);
                emptyObjectCaches();
            }
            // Adopted now, released only once the observers below were told.
            Stack old;
            if (replaced) {
                std::lock_guard lock(m_fieldsMutex);
                old.context = std::exchange(m_managedObjectContext, replaced->context);
                old.coordinator = std::exchange(m_persistentStoreCoordinator, replaced->coordinator);
                old.store = std::exchange(m_persistentStore, replaced->store);
                if (!m_persistentStore || QDir::cleanPath(m_persistentStore->path()) != m_userStorePath)
                    m_userStorePath.clear();
            }
            if (replaced)
                emptyObjectCaches();
            setLoadError(loader->operationError());
            if (isLoaded()) {
                // A reload: the value stays, but the objects are new, and
                // whoever shows the old ones must hear it before they go.
                willChangeValueForKey(vlarchive::IsLoadedKey);
                didChangeValueForKey(vlarchive::IsLoadedKey);
            } else {
                setIsLoaded(true);
            }
            if (!fileToRemove.isEmpty())
                (void)platform::PersistentStoreCoordinator::destroyPersistentStoreAtPath(fileToRemove);
            retireStack(std::move(old));
        } else {
            setLoadError(loader->operationError());
            setIsLoaded(false);
            setArchiveModificationDate(std::nullopt);
        }
    }
    endLoad(loader);
}

void VLArchive::endLoad(const std::shared_ptr<VLArchiveLoadOperation>& loader)
{
    std::function<void()> pending;
    {
        std::lock_guard lock(m_loadingMutex);
        if (m_loadClaim != loader)
            return;
        m_loadClaim.reset();
        pending = std::exchange(m_pendingLoadBlock, nullptr);
    }
    setCurrentLoadOperation(nullptr);
    if (pending)
        pending();
}

void VLArchive::cancelAllLoadOperations()
{
    std::shared_ptr<VLArchiveLoadOperation> running;
    {
        std::lock_guard lock(m_loadingMutex);
        running = m_loadClaim;
    }
    if (running)
        running->cancel();
}

bool VLArchive::hasLoadOperationExecutingInThread(std::thread::id thread) const
{
    std::lock_guard lock(m_loadingMutex);
    return m_loadClaim && m_loadClaim->runningThread() == thread;
}

// ---- discardable content

bool VLArchive::beginContentAccess()
{
    std::lock_guard lock(m_contentMutex);
    ++m_contentAccessCounter;
    return true;
}

void VLArchive::endContentAccess()
{
    bool releaseRetired = false;
    {
        std::lock_guard lock(m_contentMutex);
        if (m_contentAccessCounter == 0)
            return;
        --m_contentAccessCounter;
        releaseRetired = m_contentAccessCounter == 0 && !m_retiredStacks.empty();
    }
    if (releaseRetired)
        scheduleRetiredStackRelease();
}

void VLArchive::discardContentIfPossible()
{
    {
        std::lock_guard lock(m_contentMutex);
        if (!isLoaded() || m_contentAccessCounter > 0 || m_discardProtectionCounter > 0)
            return;
    }
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::MainQueue::async([weak] {
        if (const auto strong = weak.lock())
            static_cast<VLArchive*>(strong.get())->discardContentNow();
    });
}

void VLArchive::discardContentNow()
{
    // Checked again: an access or a load may have begun since the discard was asked for.
    {
        std::lock_guard loading(m_loadingMutex);
        if (m_loadClaim)
            return;
    }
    {
        std::lock_guard lock(m_contentMutex);
        if (!isLoaded() || m_contentAccessCounter > 0 || m_discardProtectionCounter > 0)
            return;
    }
    (void)createNewCoreDataStack();
    setIsLoaded(false);
    setArchiveModificationDate(std::nullopt);
}

bool VLArchive::isContentDiscarded() const
{
    return !isLoaded();
}

bool VLArchive::DiscardProtection::beginContentAccess()
{
    std::lock_guard lock(m_archive.m_contentMutex);
    ++m_archive.m_discardProtectionCounter;
    return true;
}

void VLArchive::DiscardProtection::endContentAccess()
{
    std::lock_guard lock(m_archive.m_contentMutex);
    if (m_archive.m_discardProtectionCounter > 0)
        --m_archive.m_discardProtectionCounter;
}

void VLArchive::DiscardProtection::discardContentIfPossible()
{
    m_archive.discardContentIfPossible();
}

bool VLArchive::DiscardProtection::isContentDiscarded() const
{
    return m_archive.isContentDiscarded();
}

// ---- fetching

const platform::EntityDescription* VLArchive::entityForName(const QString& entityName) const
{
    const auto coordinator = persistentStoreCoordinator();
    return coordinator ? coordinator->managedObjectModel()->entityForName(entityName) : nullptr;
}

std::optional<std::vector<platform::ManagedObject*>> VLArchive::fetchAllObjectsForEntityName(
    const QString& entityName, const platform::SortDescriptors& sortDescriptors) const
{
    const auto context = managedObjectContext();
    if (!isLoaded() || !context)
        return std::nullopt;
    platform::FetchRequest request(entityName);
    request.setIncludesSubentities(true);
    request.setSortDescriptors(sortDescriptors);
    request.setRelationshipKeyPathsForPrefetching(relationshipKeyPathsToPrefetchForEntityName(entityName));
    platform::ErrorPtr error;
    auto objects = context->executeFetchRequest(request, &error);
    if (!objects)
        return std::nullopt;
    return objects;
}

QStringList VLArchive::relationshipKeyPathsToPrefetchForEntityName(const QString& entityName) const
{
    QStringList wanted;
    if (entityName == QLatin1String("VLAlbumGroup"))
        wanted = {QStringLiteral("childAlbums.photos")};
    else if (entityName == QLatin1String("VLAlbum"))
        wanted = {QStringLiteral("photos")};
    if (wanted.isEmpty())
        return {};
    const platform::EntityDescription* entity = entityForName(entityName);
    QStringList kept;
    for (const QString& keyPath : wanted) {
        const QString part = vlarchive::keyPathPartInModel(entity, keyPath);
        if (!part.isEmpty() && !kept.contains(part))
            kept.append(part);
        if (part == keyPath || !entity)
            continue;
        const QString logged = entityName + QLatin1Char(' ') + keyPath;
        bool first = false;
        {
            std::lock_guard lock(vlarchive::loggedKeyPathsMutex());
            first = !vlarchive::loggedKeyPaths().contains(logged);
            vlarchive::loggedKeyPaths().insert(logged);
        }
        if (first) {
            qCInfo(lcVLArchive).noquote() << QStringLiteral("%1 has no key path \"%2\" to prefetch; prefetching %3")
                                                 .arg(entityName, keyPath,
                                                      part.isEmpty() ? QStringLiteral("nothing of it")
                                                                     : QStringLiteral("\"%1\"").arg(part));
        }
    }
    return kept;
}

// ---- caches

void VLArchive::emptyObjectCaches()
{
    m_objectCache.clear();
    m_orderedObjectCache.clear();
}

void VLArchive::cacheObjectsForEntityName(const QString& entityName)
{
    if (m_objectCache.contains(entityName))
        return;
    auto objects = fetchAllObjectsForEntityName(entityName, {platform::SortDescriptor(vlarchive::IdKey, true)});
    // A failed fetch stores nothing: the next lookup tries again.
    if (!objects)
        return;
    m_objectCache.insert(entityName, vlarchive::indexByID(*objects));
    m_orderedObjectCache.insert(entityName, std::move(*objects));
}

bool VLArchive::cacheObjectsForEntityNamePrefetching(const QString& entityName, const QStringList& keyPaths)
{
    const auto context = managedObjectContext();
    const platform::EntityDescription* entity = entityForName(entityName);
    if (!isLoaded() || !context || !entity)
        return false;
    QStringList prefetched = relationshipKeyPathsToPrefetchForEntityName(entityName);
    for (const QString& keyPath : keyPaths) {
        const QString part = vlarchive::keyPathPartInModel(entity, keyPath);
        if (!part.isEmpty() && !prefetched.contains(part))
            prefetched.append(part);
    }
    // One read of the rows: filling the caches afterwards would read them again.
    const bool fill = m_objectCachingEnabled && !m_objectCache.contains(entityName);
    platform::FetchRequest request(entityName);
    request.setIncludesSubentities(true);
    if (fill)
        request.setSortDescriptors({platform::SortDescriptor(vlarchive::IdKey, true)});
    request.setRelationshipKeyPathsForPrefetching(prefetched);
    platform::ErrorPtr error;
    auto objects = context->executeFetchRequest(request, &error);
    if (!objects)
        return false;
    if (fill) {
        m_objectCache.insert(entityName, vlarchive::indexByID(*objects));
        m_orderedObjectCache.insert(entityName, std::move(*objects));
    }
    return true;
}

const QHash<std::int64_t, platform::ManagedObject*>* VLArchive::identifierCache(const QString& entityName)
{
    auto found = m_objectCache.constFind(entityName);
    if (found == m_objectCache.constEnd()) {
        cacheObjectsForEntityName(entityName);
        found = m_objectCache.constFind(entityName);
        if (found == m_objectCache.constEnd())
            return nullptr;
    }
    return &found.value();
}

std::optional<QHash<std::int64_t, platform::ManagedObject*>> VLArchive::cachedObjectsForEntityName(
    const QString& entityName)
{
    if (!isLoaded())
        return std::nullopt;
    if (m_objectCachingEnabled) {
        const auto* cache = identifierCache(entityName);
        if (!cache)
            return std::nullopt;
        return *cache;
    }
    auto objects = fetchAllObjectsForEntityName(entityName, {platform::SortDescriptor(vlarchive::IdKey, true)});
    if (!objects)
        return std::nullopt;
    return vlarchive::indexByID(*objects);
}

std::optional<std::vector<platform::ManagedObject*>> VLArchive::orderedCachedObjectsForEntityName(
    const QString& entityName)
{
    if (!isLoaded())
        return std::nullopt;
    if (!m_objectCachingEnabled)
        return fetchAllObjectsForEntityName(entityName, {platform::SortDescriptor(vlarchive::IdKey, true)});
    const auto* cache = identifierCache(entityName);
    if (!cache)
        return std::nullopt;
    auto ordered = m_orderedObjectCache.constFind(entityName);
    if (ordered == m_orderedObjectCache.constEnd()) {
        // An identifier cache given through setObjectCache(): its order is made from it.
        std::vector<platform::ManagedObject*> objects(cache->cbegin(), cache->cend());
        std::sort(objects.begin(), objects.end(), [](platform::ManagedObject* a, platform::ManagedObject* b) {
            return vlarchive::idOf(*a) < vlarchive::idOf(*b);
        });
        ordered = m_orderedObjectCache.insert(entityName, std::move(objects));
    }
    return ordered.value();
}

platform::ManagedObject* VLArchive::objectWithEntityName(const QString& entityName, std::int64_t objectID)
{
    if (!isLoaded())
        return nullptr;
    if (m_objectCachingEnabled) {
        const auto* cache = identifierCache(entityName);
        return cache ? cache->value(objectID, nullptr) : nullptr;
    }
    const auto all = cachedObjectsForEntityName(entityName);
    return all ? all->value(objectID, nullptr) : nullptr;
}

void VLArchive::setObjectCachingEnabled(bool enabled)
{
    m_objectCachingEnabled = enabled;
    if (!enabled)
        emptyObjectCaches();
}

void VLArchive::setObjectCache(const VLArchiveObjectCache& objectCache)
{
    m_objectCache = objectCache;
    m_orderedObjectCache.clear();
}

// ---- collections

template <class T>
std::optional<std::vector<T*>> VLArchive::typedOrderedObjects(const QString& entityName)
{
    const auto objects = orderedCachedObjectsForEntityName(entityName);
    if (!objects)
        return std::nullopt;
    std::vector<T*> typed;
    typed.reserve(objects->size());
    for (platform::ManagedObject* object : *objects)
        typed.push_back(static_cast<T*>(object));
    return typed;
}

template <class T>
T* VLArchive::typedObject(const QString& entityName, std::int64_t objectID)
{
    return static_cast<T*>(objectWithEntityName(entityName, objectID));
}

std::optional<std::vector<VLPhoto*>> VLArchive::photos()
{
    return typedOrderedObjects<VLPhoto>(QStringLiteral("VLPhoto"));
}

std::optional<std::vector<VLAlbum*>> VLArchive::albums()
{
    return typedOrderedObjects<VLAlbum>(QStringLiteral("VLAlbum"));
}

std::optional<std::vector<VLEvent*>> VLArchive::events()
{
    return typedOrderedObjects<VLEvent>(QStringLiteral("VLEvent"));
}

std::optional<std::vector<VLKeyword*>> VLArchive::keywords()
{
    return typedOrderedObjects<VLKeyword>(QStringLiteral("VLKeyword"));
}

std::optional<std::vector<VLPlace*>> VLArchive::places()
{
    return typedOrderedObjects<VLPlace>(QStringLiteral("VLPlace"));
}

std::optional<std::vector<VLAlbumGroup*>> VLArchive::albumGroups()
{
    (void)albums();
    return typedOrderedObjects<VLAlbumGroup>(QStringLiteral("VLAlbumGroup"));
}

std::optional<std::vector<VLNamedFace*>> VLArchive::namedFaces()
{
    const auto objects = fetchAllObjectsForEntityName(QStringLiteral("VLNamedFace"));
    if (!objects)
        return std::nullopt;
    std::vector<VLNamedFace*> faces;
    faces.reserve(objects->size());
    for (platform::ManagedObject* object : *objects)
        faces.push_back(static_cast<VLNamedFace*>(object));
    return faces;
}

// ---- single objects

VLPhoto* VLArchive::photoWithID(std::int64_t photoID)
{
    static const QString entityName = QStringLiteral("VLPhoto");
    return typedObject<VLPhoto>(entityName, photoID);
}

VLAlbum* VLArchive::albumWithID(std::int64_t albumID)
{
    static const QString entityName = QStringLiteral("VLAlbum");
    return typedObject<VLAlbum>(entityName, albumID);
}

VLEvent* VLArchive::eventWithID(std::int64_t eventID)
{
    static const QString entityName = QStringLiteral("VLEvent");
    return typedObject<VLEvent>(entityName, eventID);
}

VLPhoto* VLArchive::objectInPhotosMatchingValueForIdString(const QString& idString)
{
    // The 32-bit value of the text, as scripting gives it: 0 for no number.
    bool ok = false;
    const qlonglong value = idString.trimmed().toLongLong(&ok);
    const std::int32_t photoID = ok ? static_cast<std::int32_t>(value) : 0;
    return photoWithID(photoID);
}

VLAlbum* VLArchive::firstAlbumOfType(std::uint32_t type)
{
    const auto all = albums();
    if (!all)
        return nullptr;
    for (VLAlbum* album : *all) {
        if (static_cast<std::uint32_t>(album->typeValue()) == type)
            return album;
    }
    return nullptr;
}

VLAlbum* VLArchive::libraryAlbum()
{
    return firstAlbumOfType(platform::fourCC("aral"));
}

VLAlbum* VLArchive::trashAlbum()
{
    return firstAlbumOfType(platform::fourCC("tral"));
}

VLAlbum* VLArchive::flaggedAlbum()
{
    return firstAlbumOfType(platform::fourCC("flag"));
}

VLKeyword* VLArchive::keywordForName(const QString& name)
{
    const auto context = managedObjectContext();
    if (!context)
        return nullptr;
    return static_cast<VLKeyword*>(objectForEntityName(*context, QStringLiteral("VLKeyword"), platform::Value(name)));
}

VLNamedFace* VLArchive::namedFaceWithName(const QString& name)
{
    const auto context = managedObjectContext();
    if (!context)
        return nullptr;
    platform::FetchRequest request(QStringLiteral("VLNamedFace"));
    request.setPredicate(platform::predicateWithFormat(QStringLiteral("name == %@"), name));
    platform::ErrorPtr error;
    const auto found = context->executeFetchRequest(request, &error);
    if (!found || found->empty())
        return nullptr;
    return static_cast<VLNamedFace*>(found->front());
}

platform::ManagedObject* VLArchive::albumForPath(const platform::ValueArray& path)
{
    if (path.empty())
        return nullptr;
    const auto groups = albumGroups();
    if (!groups)
        return nullptr;
    ZROrderedManagedObject* found = nullptr;
    for (VLAlbumGroup* group : *groups) {
        if (path.front().isNumber() && group->idValue() == path.front().toInt64()) {
            found = group;
            break;
        }
    }
    for (std::size_t index = 1; found && index < path.size(); ++index) {
        ZROrderedManagedObject* child = nullptr;
        const std::uint32_t count = found->countOfOrderedValueForKey(vlarchive::ChildAlbumsKey);
        for (std::size_t position = 0; position < count; ++position) {
            auto* candidate = static_cast<ZROrderedManagedObject*>(
                found->objectInOrderedValueForKeyAtIndex(vlarchive::ChildAlbumsKey, position));
            if (candidate && candidate->valueForKey(vlarchive::NameKey) == path[index]) {
                child = candidate;
                break;
            }
        }
        found = child;
    }
    return found;
}

// ---- temporary identifiers

std::int64_t VLArchive::createTemporaryObjectID()
{
    return m_uniqueTemporaryObjectID.fetch_sub(1);
}

std::int64_t VLArchive::uniqueTemporaryObjectID() const
{
    return m_uniqueTemporaryObjectID.load();
}

void VLArchive::setUniqueTemporaryObjectID(std::int64_t objectID)
{
    m_uniqueTemporaryObjectID.store(objectID);
}

// ---- album groups and the album outline

std::optional<std::vector<VLContainer*>> VLArchive::orderedEvents()
{
    const auto groups = albumGroups();
    if (!groups)
        return std::nullopt;
    for (VLAlbumGroup* group : *groups) {
        if (group->idValue() == 2)
            return group->orderedAlbums();
    }
    return std::nullopt;
}

platform::ValueArray VLArchive::pathForAlbum(VLAlbum& album) const
{
    return album.albumPath();
}

void VLArchive::addContainerToGroup(VLContainer& container)
{
    addContainerToGroup(container, nullptr);
}

void VLArchive::addContainerToGroup(VLContainer& container, platform::ManagedObjectContext* context)
{
    std::shared_ptr<platform::ManagedObjectContext> own;
    if (!context) {
        own = managedObjectContext();
        context = own.get();
    }
    VLAlbumGroup* group = nullptr;
    if (context) {
        group = static_cast<VLAlbumGroup*>(objectForEntityName(
            *context, QStringLiteral("VLAlbumGroup"), platform::Value(std::int64_t(VLAlbumGroup::groupTypeForContainer(&container)))));
    }
    if (!group) {
        qCWarning(lcVLArchive).noquote() << platform::format(QStringLiteral("Couldn't find album group for %@"),
                                                              container.description());
        return;
    }
    const std::size_t index = group->defaultInsertionIndexForContainer(&container);
    if (index == platform::NotFound) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Could not find insertion index for container %@ into group %@"),
                             container.description(), group->description()));
    }
    group->mutableOrderedValueForKey(vlarchive::ChildAlbumsKey).insertObject(&container, index);
}
