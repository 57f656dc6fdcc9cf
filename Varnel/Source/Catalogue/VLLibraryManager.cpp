#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRFileManagerAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <algorithm>

namespace vllibrarymanager {

// The display snapshots that stay cached at most.
constexpr std::int64_t largestDisplayArchiveCacheLimit = 2;

} // namespace vllibrarymanager

const platform::Class& VLLibraryManager::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLLibraryManager>(QStringLiteral("VLLibraryManager")));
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

VLLibraryManager::~VLLibraryManager() = default;

std::shared_ptr<VLLibrary> VLLibraryManager::objectInLibrariesAtIndex(std::uint32_t index) const
{
    return index < m_libraries.size() ? m_libraries[index] : nullptr;
}

void VLLibraryManager::addLibrary(const std::shared_ptr<VLLibrary>& library)
{
    insertObjectInLibrariesAtIndex(library, countOfLibraries());
}

void VLLibraryManager::insertObjectInLibrariesAtIndex(const std::shared_ptr<VLLibrary>& library, std::uint32_t index)
{
    if (!library)
        return;
    index = std::min(index, countOfLibraries());
    m_libraries.insert(m_libraries.begin() + index, library);
    library->setLibraryManager(std::static_pointer_cast<VLLibraryManager>(shared_from_this()));
    observeDisplayArchiveForLibrary(library);
}

void VLLibraryManager::removeObjectFromLibrariesAtIndex(std::uint32_t index)
{
    if (index >= m_libraries.size())
        return;
    const std::shared_ptr<VLLibrary> library = m_libraries[index];
    unobserveDisplayArchiveForLibrary(library);
    library->setLibraryManager(nullptr);
    m_libraries.erase(m_libraries.begin() + index);
}

std::shared_ptr<VLLibrary> VLLibraryManager::activeLibrary() const
{
    const QString current = VLCurrentIPhotoLibraryPath();
    for (const auto& library : m_libraries) {
        if (library->path() == current)
            return library;
    }
    return nullptr;
}

void VLLibraryManager::observeDisplayArchiveForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    m_displayArchiveObservations[library.get()] = platform::observe(
        *library, QStringLiteral("displayArchive.isLoaded"), platform::ObservingOption::New | platform::ObservingOption::Old,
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
