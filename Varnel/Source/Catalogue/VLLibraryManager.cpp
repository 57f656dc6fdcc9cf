#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Varnel/Source/Catalogue/VLCatalogueContainerServices.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRDisk.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <algorithm>
#include <atomic>
#include <utility>

namespace vllibrarymanager {

// The display snapshots that stay cached at most.
constexpr std::int64_t largestDisplayArchiveCacheLimit = 2;

const QString LibrariesKey = QStringLiteral("libraries");
const QString ActiveLibraryKey = QStringLiteral("activeLibrary");
const QString LibraryBeingOpenedKey = QStringLiteral("libraryBeingOpened");

// What of a library the stored list keeps: a change of any saves the list.
const QStringList& savedLibraryKeyPaths()
{
    static const QStringList keyPaths{QStringLiteral("name"), QStringLiteral("path"), QStringLiteral("savedViewState"),
                                      QStringLiteral("bookmarkData"), QStringLiteral("sqlStoreURL")};
    return keyPaths;
}

std::mutex& sharedManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<VLLibraryManager>& sharedManagerInstance()
{
    static std::shared_ptr<VLLibraryManager> manager;
    return manager;
}

void requireMainThread(const char* text)
{
    if (!platform::MainQueue::isMainThread())
        platform::Exception::raise(platform::Exception::InternalInconsistency, QString::fromLatin1(text));
}

// A record of the right class for a stored entry; null when it gives none.
std::shared_ptr<VLLibrary> libraryForEntry(const platform::ValueDictionary& entry)
{
    const platform::Value path = platform::Value(entry).value(QStringLiteral("path"));
    if (platform::pathExtension(path.toString()) == QLatin1String("varndb"))
        return VLVirtualLibrary::create(entry);
    return VLLibrary::create(entry);
}

} // namespace vllibrarymanager

const platform::Class& VLLibraryManager::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLibraryManager>(QStringLiteral("VLLibraryManager"))
            .orderedToMany<&VLLibraryManager::libraries>(vllibrarymanager::LibrariesKey)
            .arrayAccessors<&VLLibraryManager::countOfLibraries, &VLLibraryManager::objectInLibrariesAtIndex,
                            &VLLibraryManager::insertObjectInLibrariesAtIndex,
                            &VLLibraryManager::removeObjectFromLibrariesAtIndex,
                            &VLLibraryManager::replaceObjectInLibrariesAtIndex>()
            .toOne<&VLLibraryManager::activeLibrary>(vllibrarymanager::ActiveLibraryKey)
            .toOne<&VLLibraryManager::libraryBeingOpened>(vllibrarymanager::LibraryBeingOpenedKey)
            .manualNotification(vllibrarymanager::LibrariesKey)
            .manualNotification(vllibrarymanager::ActiveLibraryKey)
            .manualNotification(vllibrarymanager::LibraryBeingOpenedKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryManager);

VLLibraryManager::VLLibraryManager()
{
    // The setting can only lower the limit; 0 or below leaves none.
    const std::int64_t setting =
        platform::UserDefaults::standardUserDefaults()->integerForKey(QStringLiteral("displayArchiveCacheLimit"));
    const std::int64_t limit = std::min(setting, vllibrarymanager::largestDisplayArchiveCacheLimit);
    m_displayArchiveCache.setTotalCostLimit(limit > 0 ? static_cast<std::size_t>(limit) : 0);
}

VLLibraryManager::~VLLibraryManager()
{
    m_iPhotoPrefsObservation.reset();
    m_displayArchiveObservations.clear();
    // The libraries may outlive the catalogue and join another one.
    if (m_observingLibraries) {
        removeObserverForKey(*this, vllibrarymanager::LibrariesKey, vllibrarymanager::savedLibraryKeyPaths());
        removeObserverForKeyPath(*this, vllibrarymanager::LibrariesKey, QString());
    }
}

// ---- the shared catalogue and start-up

std::shared_ptr<VLLibraryManager> VLLibraryManager::sharedManager()
{
    {
        std::lock_guard lock(vllibrarymanager::sharedManagerMutex());
        if (auto manager = vllibrarymanager::sharedManagerInstance())
            return manager;
    }
    PLATFORM_ASSERT(platform::MainQueue::isMainThread());
    return create();
}

std::shared_ptr<VLLibraryManager> VLLibraryManager::create()
{
    auto manager = std::make_shared<VLLibraryManager>();
    {
        std::lock_guard lock(vllibrarymanager::sharedManagerMutex());
        vllibrarymanager::sharedManagerInstance() = manager;
    }
    // The snapshot model asks this catalogue from now on (original
    // libraries of copied albums and photos, pasteboard references), unless
    // other services were set before it (an earlier catalogue's are replaced).
    auto services = std::make_shared<VLCatalogueContainerServices>(manager);
    if (std::dynamic_pointer_cast<VLCatalogueContainerServices>(VLContainerServices::shared()))
        VLContainerServices::setShared(std::move(services));
    else
        VLContainerServices::setSharedUnlessSet(std::move(services));
    manager->startUp();
    return manager;
}

void VLLibraryManager::resetSharedManagerForTesting()
{
    std::shared_ptr<VLLibraryManager> previous;
    {
        std::lock_guard lock(vllibrarymanager::sharedManagerMutex());
        previous.swap(vllibrarymanager::sharedManagerInstance());
    }
    VLContainerServices::setShared(nullptr);
}

void VLLibraryManager::startUp()
{
    m_autosave = true;
    m_iPhotoPrefs = VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath());
    loadLibraries(platform::UserDefaults::standardUserDefaults()->arrayForKey(vllibrarymanager::LibrariesKey), true);
    cleanUnusedSQLStores();
    beginObservations();
    refreshActiveLibrary();
}

void VLLibraryManager::beginObservations()
{
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    if (!m_observingLibraries) {
        m_observingLibraries = true;
        addObserverForKey(*this, vllibrarymanager::LibrariesKey, vllibrarymanager::savedLibraryKeyPaths(), {}, nullptr,
                          [weak](platform::Object&, const QString&, const platform::KeyValueChange& change) {
                              if (change.isPrior)
                                  return;
                              if (const auto strong = std::static_pointer_cast<VLLibraryManager>(weak.lock()))
                                  strong->libraryChanged();
                          });
        // The task above hears the elements; the list itself is heard here.
        addObserverForKeyPath(*this, vllibrarymanager::LibrariesKey, platform::ObservingOptions{}, QString(), nullptr,
                              [weak](platform::Object&, const platform::KeyValueChange&) {
                                  if (const auto strong = std::static_pointer_cast<VLLibraryManager>(weak.lock()))
                                      strong->libraryChanged();
                              });
    }
    setIPhotoPrefs(m_iPhotoPrefs);
}

void VLLibraryManager::setIPhotoPrefs(const std::shared_ptr<VLPreferences>& prefs)
{
    m_iPhotoPrefsObservation.reset();
    m_iPhotoPrefs = prefs;
    if (!prefs)
        return;
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    m_iPhotoPrefsObservation = platform::observe(
        *prefs, QStringLiteral("libraryPath"), platform::ObservingOption::New | platform::ObservingOption::Old,
        [weak](platform::Object& observed, const platform::KeyValueChange& change) {
            const auto strong = std::static_pointer_cast<VLLibraryManager>(weak.lock());
            if (!strong)
                return;
            auto& prefs = static_cast<VLPreferences&>(observed);
            if (platform::MainQueue::isMainThread()) {
                strong->iPhotoPrefsChanged(prefs, QStringLiteral("libraryPath"), change);
                return;
            }
            // The active library is the main thread's.
            const std::shared_ptr<VLPreferences> kept =
                std::static_pointer_cast<VLPreferences>(prefs.shared_from_this());
            platform::MainQueue::async([weak, kept, change] {
                if (const auto manager = std::static_pointer_cast<VLLibraryManager>(weak.lock()))
                    manager->iPhotoPrefsChanged(*kept, QStringLiteral("libraryPath"), change);
            });
        });
}

// ---- the stored list

void VLLibraryManager::loadLibraries(const platform::ValueArray& entries, bool includeActiveLibrary)
{
    const QString currentPath = VLCurrentIPhotoLibraryPath();
    // Every record makes a bookmark of its folder: one reading of the mount table for all.
    const ZRDisk::MountTableSnapshot mounts;
    willChangeValueForKey(vllibrarymanager::LibrariesKey);
    for (const auto& library : m_libraries)
        unobserveDisplayArchiveForLibrary(library);
    {
        std::lock_guard lock(m_librariesMutex);
        m_libraries.clear();
        ++m_catalogueGeneration;
    }
    std::vector<std::shared_ptr<VLLibrary>> loaded;
    // One folder is one record, however its path was written.
    std::vector<VLLibraryIdentity> identities;
    const auto isLoaded = [&identities](const VLLibraryIdentity& identity) {
        return std::find(identities.begin(), identities.end(), identity) != identities.end();
    };
    for (const platform::Value& entry : entries) {
        if (!entry.isDictionary())
            continue;
        auto library = vllibrarymanager::libraryForEntry(entry.dictionary());
        if (!library)
            continue;
        VLLibraryIdentity identity(library->path());
        if (isLoaded(identity))
            continue;
        identities.push_back(std::move(identity));
        loaded.push_back(library);
        observeDisplayArchiveForLibrary(library);
    }
    if (includeActiveLibrary && !isLoaded(VLLibraryIdentity(currentPath))) {
        if (auto library = VLLibrary::create(currentPath)) {
            loaded.push_back(library);
            observeDisplayArchiveForLibrary(library);
        }
    }
    {
        std::lock_guard lock(m_librariesMutex);
        m_libraries = loaded;
        ++m_catalogueGeneration;
    }
    const auto self = std::static_pointer_cast<VLLibraryManager>(shared_from_this());
    for (const auto& library : loaded)
        library->setLibraryManager(self);
    didChangeValueForKey(vllibrarymanager::LibrariesKey);
}

void VLLibraryManager::loadLibrariesFromTestRepository(const QString& folder)
{
    platform::ErrorPtr error;
    const platform::Value info = platform::readPropertyListFile(
        platform::stringByAppendingPathComponent(folder, QStringLiteral("LibraryInfo.plist")), nullptr, &error);
    platform::ValueArray entries;
    for (const platform::Value& entry : info.value(vllibrarymanager::LibrariesKey).array()) {
        if (!entry.isDictionary()) {
            entries.push_back(entry);
            continue;
        }
        platform::ValueDictionary record = entry.dictionary();
        const auto path = record.find(QStringLiteral("path"));
        if (path != record.end() && path->second.isString() && !path->second.string().startsWith(u'/'))
            path->second = platform::Value(platform::stringByAppendingPathComponent(folder, path->second.string()));
        entries.push_back(platform::Value(std::move(record)));
    }
    // The user's own catalogue is never overwritten by a test catalogue.
    m_autosave = false;
    loadLibraries(entries, false);
}

void VLLibraryManager::saveLibraryList()
{
    if (!m_autosave)
        return;
    platform::ValueArray records;
    records.reserve(m_libraries.size());
    for (const auto& library : m_libraries)
        records.push_back(platform::Value(library->infoDictionary()));
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(std::move(records)), vllibrarymanager::LibrariesKey);
    (void)defaults->synchronize();
}

// ---- the list

void VLLibraryManager::setLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
{
    willChangeValueForKey(vllibrarymanager::LibrariesKey);
    {
        std::lock_guard lock(m_librariesMutex);
        m_libraries = libraries;
        ++m_catalogueGeneration;
    }
    didChangeValueForKey(vllibrarymanager::LibrariesKey);
    saveLibraryList();
}

std::vector<std::shared_ptr<VLLibrary>> VLLibraryManager::libraries() const
{
    std::lock_guard lock(m_librariesMutex);
    return m_libraries;
}

std::uint32_t VLLibraryManager::countOfLibraries() const
{
    std::lock_guard lock(m_librariesMutex);
    return static_cast<std::uint32_t>(m_libraries.size());
}

std::shared_ptr<VLLibrary> VLLibraryManager::objectInLibrariesAtIndex(std::uint32_t index) const
{
    std::lock_guard lock(m_librariesMutex);
    return index < m_libraries.size() ? m_libraries[index] : nullptr;
}

std::shared_ptr<VLLibrary> VLLibraryManager::libraryWithGUID(const QString& GUID) const
{
    if (GUID.isEmpty())
        return nullptr;
    for (const auto& library : libraries()) {
        if (library->GUID() == GUID)
            return library;
    }
    return nullptr;
}

void VLLibraryManager::addLibrary(const std::shared_ptr<VLLibrary>& library)
{
    insertObjectInLibrariesAtIndex(library, countOfLibraries());
}

void VLLibraryManager::linkLibrary(const std::shared_ptr<VLLibrary>& library)
{
    library->setLibraryManager(std::static_pointer_cast<VLLibraryManager>(shared_from_this()));
    observeDisplayArchiveForLibrary(library);
}

void VLLibraryManager::unlinkLibrary(const std::shared_ptr<VLLibrary>& library)
{
    unobserveDisplayArchiveForLibrary(library);
    library->setLibraryManager(nullptr);
}

void VLLibraryManager::insertObjectInLibrariesAtIndex(const std::shared_ptr<VLLibrary>& library, std::uint32_t index)
{
    if (!library)
        return;
    index = std::min(index, countOfLibraries());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, vllibrarymanager::LibrariesKey);
    {
        std::lock_guard lock(m_librariesMutex);
        m_libraries.insert(m_libraries.begin() + index, library);
        ++m_catalogueGeneration;
    }
    linkLibrary(library);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, vllibrarymanager::LibrariesKey);
    saveLibraryList();
}

void VLLibraryManager::removeObjectFromLibrariesAtIndex(std::uint32_t index)
{
    if (index >= m_libraries.size())
        return;
    const std::shared_ptr<VLLibrary> library = m_libraries[index];
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, vllibrarymanager::LibrariesKey);
    unlinkLibrary(library);
    {
        std::lock_guard lock(m_librariesMutex);
        m_libraries.erase(m_libraries.begin() + index);
        ++m_catalogueGeneration;
    }
    didChange(platform::KeyValueChangeKind::Removal, indexes, vllibrarymanager::LibrariesKey);
    saveLibraryList();
}

void VLLibraryManager::replaceObjectInLibrariesAtIndex(std::uint32_t index, const std::shared_ptr<VLLibrary>& library)
{
    if (index >= m_libraries.size() || !library)
        return;
    const std::shared_ptr<VLLibrary> previous = m_libraries[index];
    if (previous == library)
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Replacement, indexes, vllibrarymanager::LibrariesKey);
    // Like a removal and an insertion: the snapshot observation goes with the
    // place, so the new library's loads reach the cache and the old one's no longer do.
    unlinkLibrary(previous);
    {
        std::lock_guard lock(m_librariesMutex);
        m_libraries[index] = library;
        ++m_catalogueGeneration;
    }
    linkLibrary(library);
    didChange(platform::KeyValueChangeKind::Replacement, indexes, vllibrarymanager::LibrariesKey);
    saveLibraryList();
}

std::shared_ptr<VLLibrary> VLLibraryManager::catalogedLibraryWithPath(const QString& path) const
{
    const VLLibraryIdentity wanted(path);
    if (wanted.isNull())
        return nullptr;
    const auto list = libraries();
    // Records keep canonical paths: most lookups end at a plain comparison.
    for (const auto& library : list)
        if (library->path() == wanted.path())
            return library;
    for (const auto& library : list)
        if (wanted.isFolderAt(library->path()))
            return library;
    return nullptr;
}

// ---- iPhoto's current library

std::shared_ptr<VLLibrary> VLLibraryManager::activeLibrary() const
{
    const QString currentPath = VLCurrentIPhotoLibraryPath();
    // Read before looking, so a change made meanwhile leaves the answer stale.
    const std::uint64_t generation = m_catalogueGeneration.load();
    {
        std::lock_guard lock(m_activeAnswerMutex);
        const ActiveLibraryAnswer& kept = m_activeAnswer;
        if (kept.valid && kept.generation == generation && kept.currentPath == currentPath) {
            if (!kept.found)
                return nullptr;
            if (auto library = kept.library.lock())
                return library;
        }
    }
    auto library = catalogedLibraryWithPath(currentPath);
    std::lock_guard lock(m_activeAnswerMutex);
    m_activeAnswer = ActiveLibraryAnswer{currentPath, generation, library, library != nullptr, true};
    return library;
}

void VLLibraryManager::libraryPathDidChange()
{
    ++m_catalogueGeneration;
}

void VLLibraryManager::refreshActiveLibrary()
{
    vllibrarymanager::requireMainThread("Tried to refresh active library on background thread");
    // Folders may have come and gone (a disk mounted, a link changed) without
    // any path in the list changing: compare them afresh.
    ++m_catalogueGeneration;
    willChangeValueForKey(vllibrarymanager::ActiveLibraryKey);
    const auto active = activeLibrary();
    if (active)
        active->setCurrentPrefs(VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath()));
    didChangeValueForKey(vllibrarymanager::ActiveLibraryKey);
    // A library whose folder moved may turn out to be iPhoto's current one.
    if (!active)
        relocateLibraries();
}

void VLLibraryManager::relocateLibraries()
{
    // Finding a moved folder may search the disk for seconds: each library
    // looks on a worker, and the answers are taken up here once all came.
    if (m_relocating) {
        m_relocateAgain = true;
        return;
    }
    const auto list = libraries();
    if (list.empty())
        return;
    m_relocating = true;
    const auto pending = std::make_shared<std::atomic<std::size_t>>(list.size());
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    const auto queue = platform::DispatchQueue::global(platform::DispatchQueue::Priority::Low);
    for (const auto& library : list) {
        (void)library->updatePathWithAutoMount(false, false, queue, [pending, weak](bool, const platform::ErrorPtr&) {
            if (pending->fetch_sub(1) != 1)
                return;
            platform::MainQueue::async([weak] {
                if (const auto manager = std::static_pointer_cast<VLLibraryManager>(weak.lock()))
                    manager->librariesRelocated();
            });
        }, nullptr);
    }
}

void VLLibraryManager::librariesRelocated()
{
    m_relocating = false;
    const bool again = std::exchange(m_relocateAgain, false);
    ++m_catalogueGeneration;
    willChangeValueForKey(vllibrarymanager::ActiveLibraryKey);
    const auto active = activeLibrary();
    if (active)
        active->setCurrentPrefs(m_iPhotoPrefs ? m_iPhotoPrefs : VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath()));
    didChangeValueForKey(vllibrarymanager::ActiveLibraryKey);
    // iPhoto switched again while the libraries were looking.
    if (!active && again)
        relocateLibraries();
}

bool VLLibraryManager::isRelocatingLibraries() const
{
    return m_relocating;
}

void VLLibraryManager::iPhotoPrefsChanged(VLPreferences& prefs, const QString& keyPath,
                                          const platform::KeyValueChange& change)
{
    (void)keyPath;
    const platform::Value oldPath = change.oldValue;
    if (oldPath.isString() && oldPath != change.newValue) {
        if (const auto previous = catalogedLibraryWithPath(oldPath.string()))
            previous->setCurrentPrefs(previous->savedPrefs());
    }
    refreshActiveLibrary();
    if (const auto active = activeLibrary())
        active->setCurrentPrefs(std::static_pointer_cast<VLPreferences>(prefs.shared_from_this()));
}

// ---- the open-library task

platform::ErrorPtr VLLibraryManager::makeLibraryActive(const std::shared_ptr<VLLibrary>& library)
{
    // iPhoto's settings made while the old library was current go with it;
    // a failure there must not keep the user from switching.
    if (const auto active = activeLibrary())
        (void)active->saveData();
    return library->makeActive();
}

platform::ErrorPtr VLLibraryManager::beginOpenLibraryOperation(const std::shared_ptr<VLOperation>& operation,
                                                               const std::shared_ptr<VLLibrary>& library)
{
    vllibrarymanager::requireMainThread("Tried to begin open library operation on a background thread");
    if (const auto opening = libraryBeingOpened(); openLibraryOperation()) {
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLLibraryManager.libraryBeingOpenedError.description"),
            QStringLiteral("Tried to open library \u201c%@\u201d while still in the process of opening library "
                           "\u201c%@\u201d"),
            library ? library->name() : QString(), opening ? opening->name() : QString()));
    }
    willChangeValueForKey(vllibrarymanager::LibraryBeingOpenedKey);
    {
        std::lock_guard lock(m_openLibraryMutex);
        m_openLibraryOperation = operation;
        m_libraryBeingOpened = library;
    }
    if (library)
        library->setOperation(operation);
    didChangeValueForKey(vllibrarymanager::LibraryBeingOpenedKey);
    return nullptr;
}

void VLLibraryManager::endOpenLibraryOperation()
{
    vllibrarymanager::requireMainThread("Tried to end open library operation on a background thread");
    willChangeValueForKey(vllibrarymanager::LibraryBeingOpenedKey);
    std::shared_ptr<VLLibrary> library;
    {
        std::lock_guard lock(m_openLibraryMutex);
        library = std::move(m_libraryBeingOpened);
        m_libraryBeingOpened.reset();
        m_openLibraryOperation.reset();
    }
    if (library)
        library->setOperation(nullptr);
    didChangeValueForKey(vllibrarymanager::LibraryBeingOpenedKey);
}

std::shared_ptr<VLOperation> VLLibraryManager::openLibraryOperation() const
{
    std::lock_guard lock(m_openLibraryMutex);
    return m_openLibraryOperation;
}

std::shared_ptr<VLLibrary> VLLibraryManager::libraryBeingOpened() const
{
    std::lock_guard lock(m_openLibraryMutex);
    return m_libraryBeingOpened;
}

// ---- display snapshots

void VLLibraryManager::observeDisplayArchiveForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    m_displayArchiveObservations[library.get()] = platform::observe(
        *library, QStringLiteral("displayArchive.isLoaded"),
        platform::ObservingOption::New | platform::ObservingOption::Old,
        [weak](platform::Object& observed, const platform::KeyValueChange&) {
            const auto strong = weak.lock();
            if (!strong)
                return;
            auto& library = static_cast<VLLibrary&>(observed);
            const std::shared_ptr<VLArchive> archive = library.displayArchive();
            if (archive && archive->isLoaded()) {
                static_cast<VLLibraryManager*>(strong.get())
                    ->m_displayArchiveCache.setObject(archive, library.GUID(), 1);
            }
        });
}

void VLLibraryManager::unobserveDisplayArchiveForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    m_displayArchiveObservations.erase(library.get());
}

void VLLibraryManager::discardAllLoadedDisplayArchives()
{
    for (const std::shared_ptr<VLLibrary>& library : m_libraries) {
        if (const auto archive = library->displayArchive())
            archive->discardContentIfPossible();
        m_displayArchiveCache.removeObjectForKey(library->GUID());
    }
}

void VLLibraryManager::cleanUnusedSQLStores()
{
    platform::FileManager& fileManager = currentThreadFileManager();
    const QString storeFolder = QDir::cleanPath(VLLibrary::sqlStoreCacheDirectory());
    QSet<QString> kept;
    for (const std::shared_ptr<VLLibrary>& library : m_libraries) {
        const QUrl url = library->sqlStoreURL();
        if (!url.isLocalFile())
            continue;
        const QString store = QDir::cleanPath(url.toLocalFile());
        kept.insert(store);
        kept.insert(store + QStringLiteral("-journal"));
        // The folders on the way to a kept store stay, or removing one would take the store along.
        for (QString folder = QFileInfo(store).path(); folder.startsWith(storeFolder + QLatin1Char('/'));
             folder = QFileInfo(folder).path()) {
            kept.insert(folder);
        }
    }
    QStringList removable;
    QDirIterator items(storeFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext()) {
        const QString path = QDir::cleanPath(items.next());
        if (!kept.contains(path))
            removable.append(path);
    }
    for (const QString& path : removable) {
        // Items below a folder removed before are gone already; errors are ignored.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            (void)removeFileAtPath(fileManager, path);
    }
    (void)removeFileAtPath(fileManager, VLLibrary::previewSqlStoreCacheDirectory());
}
