#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Varnel/Source/Catalogue/VLLibraryBookmark.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"

#include "EventGlue/CUAlias.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRCalculateFolderSizeOperation.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRFileWatcher.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Files/Trash.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vllibrary {

std::atomic<std::int64_t>& bookmarkSearchMilliseconds()
{
    static std::atomic<std::int64_t> milliseconds{5000};
    return milliseconds;
}

// A folder found by its inode must hold a library too: inodes are reused.
bool looksLikeLibrary(const QString& path)
{
    return VLLibraryVersionAtPath(path) != nullptr;
}

bool folderExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

} // namespace vllibrary

const platform::Class& VLLibrary::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLLibrary>(QStringLiteral("VLLibrary"))
                                         .adoptsProtocol(QStringLiteral("ZRSupportLibraryObject"))
                                         .attribute<&VLLibrary::path, &VLLibrary::setPath>(QStringLiteral("path"))
                                         .attribute<&VLLibrary::size>(QStringLiteral("size"))
                                         .attribute<&VLLibrary::bookmarkData>(QStringLiteral("bookmarkData"))
                                         .attribute<&VLLibrary::sqlStoreURLString>(QStringLiteral("sqlStoreURL"))
                                         // Duplicate criteria choose photos by "archive.library.GUID".
                                         .attribute<&VLLibrary::GUID>(QStringLiteral("GUID"))
                                         .attribute<&VLListItem::savedViewState, &VLListItem::setSavedViewState>(
                                             QStringLiteral("savedViewState"))
                                         .manualNotification(QStringLiteral("path"))
                                         .manualNotification(QStringLiteral("bookmarkData"))
                                         .manualNotification(QStringLiteral("sqlStoreURL"))
                                         .manualNotification(QStringLiteral("size"))
                                         // The catalogue gives a library being opened its open task.
                                         .dependentKey(QStringLiteral("statusMessage"), {QStringLiteral("operation")}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibrary);

VLLibrary::VLLibrary() = default;

VLLibrary::~VLLibrary() = default;

std::shared_ptr<VLLibrary> VLLibrary::create(const QString& path)
{
    auto library = std::make_shared<VLLibrary>();
    return library->initWithPath(path) ? library : nullptr;
}

std::shared_ptr<VLLibrary> VLLibrary::create(const platform::ValueDictionary& infoDictionary)
{
    auto library = std::make_shared<VLLibrary>();
    return library->initWithInfoDictionary(infoDictionary) ? library : nullptr;
}

bool VLLibrary::initWithPath(const QString& rawPath)
{
    const QString expanded = platform::stringByExpandingTildeInPath(rawPath);
    if (expanded.size() <= 1 || !expanded.startsWith(u'/'))
        return false;
    // The record keeps the folder's canonical path, links resolved.
    const QString path = VLLibraryIdentity::canonicalPath(expanded);
    if (path.size() <= 1)
        return false;
    m_libraryType = VLLibraryTypeAtPath(path);
    setPath(path);
    QString name = QFileInfo(path).fileName();
    if (platform::pathExtension(name) == QLatin1String("photolibrary"))
        name = platform::stringByDeletingPathExtension(name);
    setName(name);
    setGUID(UUIDString());
    (void)updatePathWithAutoMount(false, false, nullptr, nullptr, nullptr);
    createDisplayArchive();
    return true;
}

bool VLLibrary::initWithInfoDictionary(const platform::ValueDictionary& infoDictionary)
{
    const platform::Value record(infoDictionary);
    if (!initWithPath(record.value(QStringLiteral("path")).toString()))
        return false;
    // A bookmark made just now for the existing folder beats the stored one.
    if (bookmarkData().isEmpty())
        setBookmarkData(record.value(QStringLiteral("bookmarkData")).toData());
    setName(record.value(QStringLiteral("name")).toString());
    const platform::Value guid = record.value(QStringLiteral("GUID"));
    setGUID(guid.isString() && !guid.string().isEmpty() ? guid.string() : UUIDString());
    // Panes' states hold live objects (their undo manager): they are kept in
    // their info-dictionary form.
    setSavedViewState(convertFromInfoDictionary(record.value(QStringLiteral("savedViewState"))).dictionary());
    const platform::Value storePath = record.value(QStringLiteral("sqlStorePath"));
    if (storePath.isString() && !storePath.string().isEmpty())
        setSqlStoreURL(QUrl::fromLocalFile(storePath.string()));
    createDisplayArchive();
    return true;
}

platform::ValueDictionary VLLibrary::infoDictionary() const
{
    platform::ValueDictionary record;
    const auto put = [&record](const char* key, platform::Value value) {
        record[QString::fromLatin1(key)] = std::move(value);
    };
    if (const QString p = path(); !p.isEmpty())
        put("path", platform::Value(p));
    if (!name().isNull())
        put("name", platform::Value(name()));
    if (!m_GUID.isEmpty())
        put("GUID", platform::Value(m_GUID));
    if (const auto state = savedViewState(); !state.empty())
        put("savedViewState", convertToInfoDictionary(platform::Value(state)));
    if (const QByteArray bookmark = bookmarkData(); !bookmark.isEmpty())
        put("bookmarkData", platform::Value(bookmark));
    if (const QUrl store = sqlStoreURL(); store.isLocalFile())
        put("sqlStorePath", platform::Value(store.toLocalFile()));
    return record;
}

platform::ValueDictionary VLLibrary::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLListItem::debugDictionary();
    dictionary[QStringLiteral("path")] = platform::Value(path());
    dictionary[QStringLiteral("GUID")] = platform::Value(m_GUID);
    return dictionary;
}

QString VLLibrary::sqlStoreCacheDirectory()
{
    return platform::stringByAppendingPathComponent(ZRApplicationCachesFolderPath(), QStringLiteral("Library Data"));
}

QString VLLibrary::previewSqlStoreCacheDirectory()
{
    return platform::stringByAppendingPathComponent(ZRApplicationCachesFolderPath(), QStringLiteral("Preview Cache"));
}

void VLLibrary::createDisplayArchive()
{
    auto archive = std::make_shared<VLArchive>(std::static_pointer_cast<VLLibrary>(shared_from_this()));
    archive->setAlwaysCreateContextOnMainThread(true);
    archive->setUseSQLiteStore(
        platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("archiveUseSQLiteStore")));
    archive->setArchiveType(VLArchiveTypeDisplay);
    setDisplayArchive(std::move(archive));
}

// ---- location

QString VLLibrary::path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void VLLibrary::setPath(const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        if (path == m_path)
            return;
    }
    const bool watching = !m_changeObservers.empty();
    if (watching)
        setPackageWatcher(nullptr);
    willChangeValueForKey(QStringLiteral("path"));
    {
        std::lock_guard lock(m_mutex);
        m_path = path;
    }
    if (const auto manager = libraryManager())
        manager->libraryPathDidChange();
    didChangeValueForKey(QStringLiteral("path"));
    setBookmarkData(vllibrary::folderExists(path) ? VLLibraryBookmark::bookmarkDataForPath(path) : QByteArray());
    if (!path.isEmpty())
        setSavedPrefs(VLPreferences::prefsForPath(savedPrefsPath()));
    (void)createDefaultPrefsIfNecessary();
    if (watching)
        startPackageWatcher();
}

QByteArray VLLibrary::bookmarkData() const
{
    std::lock_guard lock(m_mutex);
    return m_bookmarkData;
}

void VLLibrary::setBookmarkData(const QByteArray& data)
{
    {
        std::lock_guard lock(m_mutex);
        if (data == m_bookmarkData && data.isNull() == m_bookmarkData.isNull())
            return;
    }
    willChangeValueForKey(QStringLiteral("bookmarkData"));
    {
        std::lock_guard lock(m_mutex);
        m_bookmarkData = data;
    }
    didChangeValueForKey(QStringLiteral("bookmarkData"));
}

void VLLibrary::setBookmarkSearchTimeLimit(std::chrono::milliseconds limit)
{
    vllibrary::bookmarkSearchMilliseconds().store(limit.count());
}

std::chrono::milliseconds VLLibrary::bookmarkSearchTimeLimit()
{
    return std::chrono::milliseconds(vllibrary::bookmarkSearchMilliseconds().load());
}

bool VLLibrary::updatePathWithAutoMount(bool autoMount, bool presentUI,
                                        const std::shared_ptr<platform::DispatchQueue>& queue,
                                        const PathUpdateCompletionHandler& completionHandler, platform::ErrorPtr* error)
{
    if (queue) {
        auto self = std::static_pointer_cast<VLLibrary>(shared_from_this());
        queue->async([self, autoMount, presentUI, completionHandler] {
            platform::ErrorPtr localError;
            const bool changed = self->updatePathWithAutoMount(autoMount, presentUI, nullptr, nullptr, &localError);
            if (completionHandler)
                completionHandler(changed, localError);
        });
        return false;
    }
    // Volumes are mounted by the desktop when they appear, never by us; and
    // nothing here asks the user anything.
    (void)autoMount;
    (void)presentUI;

    const QString current = path();
    const bool wasActive = isActive();
    const QString resolved = CUAlias::pathByResolvingSymlinksAndAliasesInPath(current, nullptr);
    const bool resolvedExists = !resolved.isEmpty() && QFileInfo::exists(resolved);
    QString candidate;
    bool renewBookmark = false;
    platform::ErrorPtr resolveError;
    if (resolvedExists) {
        if (resolved != current) {
            candidate = resolved;
            renewBookmark = true;
        }
    } else if (const QByteArray bookmark = bookmarkData(); !bookmark.isEmpty()) {
        const auto resolution = VLLibraryBookmark::resolve(
            bookmark, vllibrary::looksLikeLibrary,
            std::chrono::milliseconds(vllibrary::bookmarkSearchMilliseconds().load()));
        candidate = resolution.path;
        renewBookmark = resolution.isStale;
        resolveError = resolution.error;
    }

    bool changed = false;
    if (!candidate.isEmpty() && candidate != current && !platform::isInTrash(candidate)) {
        // The catalogue and the path change belong to the main thread.
        platform::MainQueue::sync([&] {
            if (const auto manager = libraryManager()) {
                for (const auto& other : manager->libraries())
                    if (other.get() != this && VLLibraryIdentity::isSameLibrary(other->path(), candidate))
                        return;
            }
            if (const auto archive = displayArchive())
                archive->setArchiveModificationDate(std::nullopt);
            setPath(candidate);
            if (renewBookmark) {
                const QByteArray renewed = VLLibraryBookmark::bookmarkDataForPath(candidate);
                if (!renewed.isEmpty())
                    setBookmarkData(renewed);
            }
            if (resolvedExists) {
                (void)updateiAppsPrefsFile();
                // iPhoto's own record of its current library follows the move.
                if (wasActive)
                    VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath())->setLibraryPath(candidate);
            }
            changed = true;
        });
    }
    if (error)
        *error = resolveError;
    return changed;
}

void VLLibrary::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    m_libraryManager = libraryManager;
    if (!libraryManager) {
        cancelSizeCalculation();
        if (const auto archive = displayArchive())
            archive->cancelAllLoadOperations();
    }
    if (const auto archive = displayArchive())
        archive->setLibraryManager(libraryManager);
}

void VLLibrary::setGUID(const QString& GUID)
{
    m_GUID = GUID;
}

void VLLibrary::setLibraryType(VLLibraryType libraryType)
{
    m_libraryType = libraryType;
}

QUrl VLLibrary::sqlStoreURL() const
{
    std::lock_guard lock(m_mutex);
    return m_sqlStoreURL;
}

void VLLibrary::setSqlStoreURL(const QUrl& url)
{
    {
        std::lock_guard lock(m_mutex);
        if (url == m_sqlStoreURL)
            return;
    }
    willChangeValueForKey(QStringLiteral("sqlStoreURL"));
    {
        std::lock_guard lock(m_mutex);
        m_sqlStoreURL = url;
    }
    didChangeValueForKey(QStringLiteral("sqlStoreURL"));
}

std::shared_ptr<ZRVersionNumber> VLLibrary::versionNumber() const
{
    const auto archive = displayArchive();
    if (!archive)
        return VLLibraryVersionAtPath(path());
    if (!archive->versionNumber())
        archive->setVersionNumber(VLLibraryVersionAtPath(path()));
    return archive->versionNumber();
}

// ---- preferences

std::shared_ptr<VLPreferences> VLLibrary::currentPrefs() const
{
    std::lock_guard lock(m_mutex);
    return m_currentPrefs;
}

void VLLibrary::setCurrentPrefs(const std::shared_ptr<VLPreferences>& prefs)
{
    std::lock_guard lock(m_mutex);
    m_currentPrefs = prefs;
}

std::shared_ptr<VLPreferences> VLLibrary::savedPrefs() const
{
    std::lock_guard lock(m_mutex);
    return m_savedPrefs;
}

void VLLibrary::setSavedPrefs(const std::shared_ptr<VLPreferences>& prefs)
{
    std::lock_guard lock(m_mutex);
    m_savedPrefs = prefs;
}

// ---- size

std::shared_ptr<ZRCalculateFolderSizeOperation> VLLibrary::sizeOperation() const
{
    std::lock_guard lock(m_mutex);
    return m_sizeOperation;
}

void VLLibrary::calculateSizeIfNecessary()
{
    if (m_size)
        return;
    std::shared_ptr<ZRCalculateFolderSizeOperation> operation;
    {
        std::lock_guard lock(m_mutex);
        if (m_sizeOperation)
            return;
        operation = std::make_shared<ZRCalculateFolderSizeOperation>(m_path);
        m_sizeOperation = operation;
        m_sizeCancelled = false;
    }
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    platform::DispatchQueue::global(platform::DispatchQueue::Priority::Low)->async([weakSelf, operation] {
        operation->start();
        platform::MainQueue::sync([&] {
            if (const auto self = std::static_pointer_cast<VLLibrary>(weakSelf.lock()))
                self->finishSizeCalculation(operation);
        });
    });
}

void VLLibrary::finishSizeCalculation(const std::shared_ptr<ZRCalculateFolderSizeOperation>& operation)
{
    bool cancelled = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_sizeOperation != operation)
            return;
        m_sizeOperation.reset();
        cancelled = m_sizeCancelled;
    }
    platform::ErrorPtr error = operation->operationError();
    // Cancelled before it ran, or before its outcome arrived here: no size.
    if (!error && (cancelled || operation->isCancelled()))
        error = cocoaError(static_cast<std::int32_t>(platform::CocoaError::UserCancelled),
                           QStringLiteral("The size calculation was cancelled."));
    // Set before the size changes, so that observers of "size" find it.
    m_sizeError = error;
    willChangeValueForKey(QStringLiteral("size"));
    if (error)
        m_size.reset();
    else
        m_size = operation->operationResult().toInt64();
    didChangeValueForKey(QStringLiteral("size"));
}

void VLLibrary::setSize(std::int64_t size)
{
    m_sizeError.reset();
    willChangeValueForKey(QStringLiteral("size"));
    m_size = size;
    didChangeValueForKey(QStringLiteral("size"));
}

void VLLibrary::resetSize()
{
    if (!m_size && !m_sizeError)
        return;
    m_sizeError.reset();
    willChangeValueForKey(QStringLiteral("size"));
    m_size.reset();
    didChangeValueForKey(QStringLiteral("size"));
}

void VLLibrary::cancelSizeCalculation()
{
    std::shared_ptr<ZRCalculateFolderSizeOperation> operation;
    {
        std::lock_guard lock(m_mutex);
        operation = m_sizeOperation;
        if (operation)
            m_sizeCancelled = true;
    }
    if (operation)
        operation->cancel();
}

// ---- files of the library

QString VLLibrary::pathInLibrary(const QString& relative) const
{
    return platform::stringByAppendingPathComponent(path(), relative);
}

QString VLLibrary::savedPrefsPath() const
{
    return VLSavedPrefsPathForLibrary(path());
}

QString VLLibrary::checksumDatabasePath() const
{
    return VLChecksumDatabasePathForLibrary(path());
}

QString VLLibrary::albumXMLPath() const
{
    return pathInLibrary(QStringLiteral("AlbumData.xml"));
}

QString VLLibrary::albumXML2Path() const
{
    return pathInLibrary(QStringLiteral("AlbumData2.xml"));
}

QString VLLibrary::apertureXMLPath() const
{
    return pathInLibrary(QStringLiteral("ApertureData.xml"));
}

QString VLLibrary::tmSyncPath() const
{
    return databasePathForFilename(QStringLiteral("tmSync.plist"), false);
}

QString VLLibrary::mainDatabasePath() const
{
    return pathInLibrary(QStringLiteral("iPhotoMain.db"));
}

QString VLLibrary::auxDatabasePath() const
{
    return pathInLibrary(QStringLiteral("iPhotoAux.db"));
}

QString VLLibrary::iPhoto8FacesDatabasePath() const
{
    return pathInLibrary(QStringLiteral("face.db"));
}

QString VLLibrary::iPhoto8FaceBlobDatabasePath() const
{
    return pathInLibrary(QStringLiteral("face_blob.db"));
}

QString VLLibrary::importFolderPath() const
{
    return pathInLibrary(QStringLiteral("Import"));
}

QString VLLibrary::libraryLockPath() const
{
    return pathInLibrary(QStringLiteral("iPhotoLock.data"));
}

QString VLLibrary::iPhoto9AlbumXML2Path() const
{
    return pathInLibrary(QStringLiteral("iLifeShared/AlbumData2.xml"));
}

QString VLLibrary::iLifeSharedPath() const
{
    return pathInLibrary(QStringLiteral("iLifeShared"));
}

QString VLLibrary::iPhoto9LibraryDatabasePath() const
{
    return pathInLibrary(QStringLiteral("Database/Library.apdb"));
}

QString VLLibrary::iPhoto92LibraryDatabasePath() const
{
    return pathInLibrary(QStringLiteral("Database/apdb/Library.apdb"));
}

QString VLLibrary::currentIPhoto9LibraryDatabasePath() const
{
    return databasePathForFilename(QStringLiteral("Library.apdb"));
}

QString VLLibrary::currentIPhoto9PropertiesDatabasePath() const
{
    return databasePathForFilename(QStringLiteral("Properties.apdb"));
}

QString VLLibrary::currentIPhoto9FacesDatabasePath() const
{
    return databasePathForFilename(QStringLiteral("Faces.db"));
}

QString VLLibrary::currentIPhoto9ImageProxiesDatabasePath() const
{
    return databasePathForFilename(QStringLiteral("ImageProxies.apdb"));
}

QString VLLibrary::currentIPhoto9HistoryDatabasePath() const
{
    return databasePathForFilename(QStringLiteral("History.apdb"));
}

QString VLLibrary::mastersDirectoryPath() const
{
    return pathInLibrary(QStringLiteral("Masters"));
}

QString VLLibrary::previewsDirectoryPath() const
{
    return pathInLibrary(QStringLiteral("Previews"));
}

QString VLLibrary::thumbnailsDirectoryPath() const
{
    return pathInLibrary(QStringLiteral("Thumbnails"));
}

bool VLLibrary::databaseInApdbFolder() const
{
    const auto version = versionNumber();
    if (!version)
        return true;
    const char* first = libraryType() == VLLibraryTypeIPhoto ? "9.1.5" : "3.2";
    return version->compare(QString::fromLatin1(first)) != platform::ComparisonResult::OrderedAscending;
}

QString VLLibrary::databasePathForFilename(const QString& filename, bool inApdbFolder) const
{
    return pathInLibrary((inApdbFolder ? QStringLiteral("Database/apdb/") : QStringLiteral("Database/")) + filename);
}

QString VLLibrary::databasePathForFilename(const QString& filename) const
{
    return databasePathForFilename(filename, databaseInApdbFolder());
}

QStringList VLLibrary::allDataFilePaths() const
{
    QStringList paths{checksumDatabasePath()};
    for (const char* name : {"com.apple.iPhoto.plist", "AlbumData.xml", "Library.iPhoto", "Library6.iPhoto", "Dir.data",
                             "Library.data", "iPhoto.db", "iPhotoMain.db", "iPhotoAux.db", "face.db", "face_blob.db",
                             "iLifeShared"})
        paths.append(pathInLibrary(QString::fromLatin1(name)));
    for (const char* name : {"Library.apdb", "Properties.apdb", "Faces.db", "ImageProxies.apdb", "History.apdb"}) {
        paths.append(databasePathForFilename(QString::fromLatin1(name), true));
        paths.append(databasePathForFilename(QString::fromLatin1(name), false));
    }
    for (const char* name : {"iLifeShared/AlbumData2.xml", "ApertureData.xml", "Aperture.aplib", "Info.plist",
                             "ProjectDBVersion.plist", "Projects.db", "SharingActivity.db"})
        paths.append(pathInLibrary(QString::fromLatin1(name)));
    paths.append(databasePathForFilename(QStringLiteral("Keywords.plist"), true));
    paths.append(databasePathForFilename(QStringLiteral("DataModelVersion.plist"), true));
    return paths;
}

// ---- checks

bool VLLibrary::isValidLibraryAtPath(const QString& path)
{
    const QString extension = platform::pathExtension(path);
    if (extension == QLatin1String("varndb") || extension == QLatin1String("photolibrary")
        || extension == QLatin1String("aplibrary"))
        return true;
    platform::FileManager& fileManager = currentThreadFileManager();
    for (const char* marker : {"Database/apdb/Library.apdb", "Database/Library.apdb", "iPhotoMain.db", "Library.iPhoto",
                               "Library6.iPhoto", "Library.data"}) {
        if (fileManager.fileExistsAtPath(platform::stringByAppendingPathComponent(path, QString::fromLatin1(marker))))
            return true;
    }
    return false;
}

void VLLibrary::separateFileURLs(const QList<QUrl>& urls, QList<QUrl>* validLibraries, QList<QUrl>* nonLibraries)
{
    QList<QUrl> libraries;
    QList<QUrl> others;
    for (const QUrl& url : urls)
        (isValidLibraryAtPath(url.toLocalFile()) ? libraries : others).append(url);
    if (validLibraries)
        *validLibraries = std::move(libraries);
    if (nonLibraries)
        *nonLibraries = std::move(others);
}

bool VLLibrary::libraryExists() const
{
    return currentThreadFileManager().fileExistsAtPath(path());
}

bool VLLibrary::isActive() const
{
    const auto manager = libraryManager();
    return manager && manager->activeLibrary().get() == this;
}

bool VLLibrary::isOpen() const
{
    return isActive() && VLIPhotoIsRunning();
}

// iPhoto keeps "iPhotoLock.data" locked (flock, exclusive) while it has the
// library open; we and the stand-ins do the same. The probe takes a shared
// lock without waiting and drops it at once. On a network volume the answer
// is only as good as that file system's flock: some only lock on the client
// that asks, so a copy of iPhoto on another machine may go unseen.
// The write lock this process holds while it writes the library is flock's
// too, and would look like another iPhoto's to a descriptor opened here: it
// does not count.
VLLibrary::LockState VLLibrary::probeLibraryLock(int* openErrno) const
{
    return probeLockFile(libraryLockPath(), openErrno);
}

VLLibrary::LockState VLLibrary::probeLockFile(const QString& lockPath, int* openErrno)
{
    if (!currentThreadFileManager().fileExistsAtPath(lockPath))
        return LockState::Free;
    const int descriptor = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        if (openErrno)
            *openErrno = errno;
        return LockState::Unavailable;
    }
    if (struct stat file;
        ::fstat(descriptor, &file) == 0 && VLLibraryWriteLock::isHeldByThisProcess(file.st_dev, file.st_ino)) {
        ::close(descriptor);
        return LockState::Free;
    }
    int result;
    do
        result = ::flock(descriptor, LOCK_SH | LOCK_NB);
    while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    if (result == 0)
        ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
    return held ? LockState::Held : LockState::Free;
}

bool VLLibrary::isInUse() const
{
    return probeLibraryLock(nullptr) != LockState::Free;
}

bool VLLibrary::isLockedByAnotherProcess(const QString& libraryPath)
{
    return probeLockFile(platform::stringByAppendingPathComponent(libraryPath, QStringLiteral("iPhotoLock.data")), nullptr)
        == LockState::Held;
}

bool VLLibrary::canOpenWithError(platform::ErrorPtr* error) const
{
    const QString libraryPath = path();
    const auto fail = [&](std::int64_t code, const QString& description) {
        if (error) {
            auto builder = ZRErrorBuilder::errorBuilder();
            builder->setDomain(VLErrorDomain);
            builder->setCode(code);
            builder->setLocalizedDescription(description);
            *error = builder->generateError();
        }
        return false;
    };
    if (error)
        *error = nullptr;
    if (!currentThreadFileManager().fileExistsAtPath(libraryPath)) {
        return fail(VLLibraryMissingError,
                    ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.libraryMissingError.description"),
                                                      QStringLiteral("The library cannot be found at %@"),
                                                      libraryPath));
    }
    if (!isValidLibraryAtPath(libraryPath)) {
        return fail(VLInvalidLibraryError,
                    ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLLibrary.invalidLibraryError.description"),
                        QStringLiteral("The path \u201c%@\u201d does not appear to be a valid iPhoto library"),
                        libraryPath));
    }
    const auto version = versionNumber();
    const auto installed = VLIPhotoVersion();
    if (!VLVersionHelper::sharedVersionHelper()->isLibraryWithType(libraryType(), version.get(), installed.get())) {
        return fail(VLLibraryTooNewError,
                    ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLLibrary.libraryTooNewError.description"),
                        QStringLiteral("The library \u201c%@\u201d is of a newer version (%@) than the installed "
                                       "version of iPhoto (%@)"),
                        name(), version ? version->versionString() : QString(),
                        installed ? installed->versionString() : QString()));
    }
    if (isOpen())
        return true;
    int openErrno = 0;
    switch (probeLibraryLock(&openErrno)) {
    case LockState::Free:
        return true;
    case LockState::Held:
        return fail(VLLibraryInUseError,
                    ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLLibrary.libraryInUseError.description"),
                        QStringLiteral("The library \u201c%@\u201d appears to be in use by another copy of iPhoto "
                                       "(e.g. a copy running on another machine, accessing the library over the "
                                       "network). Please quit any other copies of iPhoto that have this library open "
                                       "and try again."),
                        name()));
    case LockState::Unavailable:
        // Not a sign of another iPhoto: say what really keeps us out.
        if (error) {
            *error = POSIXError(openErrno,
                                ZRLocalizedStringWithDefaultValue(
                                    QStringLiteral("VLLibrary.libraryLockError.description"),
                                    QStringLiteral("The lock file \u201c%@\u201d of the library \u201c%@\u201d "
                                                   "cannot be opened: %@"),
                                    libraryLockPath(), name(), QString::fromLocal8Bit(std::strerror(openErrno))));
        }
        return false;
    }
    return true;
}

// ---- users

void VLLibrary::startBeingUsedByListItem(const std::shared_ptr<VLListItem>& item)
{
    if (!item)
        return;
    std::lock_guard lock(m_usesMutex);
    Use& use = m_uses[item.get()];
    use.item = item;
    ++use.count;
}

void VLLibrary::stopBeingUsedByListItem(const std::shared_ptr<VLListItem>& item, bool removeAllUsages)
{
    std::lock_guard lock(m_usesMutex);
    const auto found = m_uses.find(item.get());
    if (found == m_uses.end())
        return;
    if (removeAllUsages || --found->second.count <= 0)
        m_uses.erase(found);
}

bool VLLibrary::isBeingUsedByListItem(const std::shared_ptr<VLListItem>& item) const
{
    std::lock_guard lock(m_usesMutex);
    const auto found = m_uses.find(item.get());
    return found != m_uses.end() && found->second.count > 0 && !found->second.item.expired();
}

std::set<std::shared_ptr<VLListItem>> VLLibrary::beingUsedByListItems() const
{
    std::set<std::shared_ptr<VLListItem>> items;
    std::lock_guard lock(m_usesMutex);
    for (const auto& [key, use] : m_uses)
        if (auto item = use.item.lock())
            items.insert(std::move(item));
    return items;
}

platform::ErrorPtr VLLibrary::clearImportFolder()
{
    platform::FileManager& fileManager = currentThreadFileManager();
    const QString importFolder = importFolderPath();
    if (!fileManager.fileExistsAtPath(importFolder))
        return nullptr;
    return removeFileAtPath(fileManager, importFolder);
}

// ---- display snapshot

void VLLibrary::loadDisplayArchiveIfNecessary()
{
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default)->async([weakSelf] {
        const auto self = std::static_pointer_cast<VLLibrary>(weakSelf.lock());
        if (!self)
            return;
        if (const auto archive = self->displayArchive())
            archive->loadWithDefaultOperationInBackground(true, true, nullptr);
    });
}

void VLLibrary::loadDisplayArchiveIgnoringCache()
{
    if (const QUrl store = sqlStoreURL(); store.isLocalFile()) {
        platform::FileManager& fileManager = currentThreadFileManager();
        const QString storePath = store.toLocalFile();
        (void)removeFileAtPath(fileManager, storePath);
        // A journal left beside a deleted store would be replayed into the next one.
        const QString journal = storePath + QStringLiteral("-journal");
        if (fileManager.fileExistsAtPath(journal))
            (void)removeFileAtPath(fileManager, journal);
    }
    if (const auto archive = displayArchive())
        archive->loadWithDefaultOperationInBackground(true, false, true, nullptr);
}

// ---- change observers

void VLLibrary::addLibraryChangeObserver(const std::shared_ptr<VLLibraryChangeObserver>& observer)
{
    if (!observer)
        return;
    if (m_changeObservers.empty())
        startPackageWatcher();
    m_changeObservers.emplace(observer.get(), observer);
}

void VLLibrary::removeLibraryChangeObserver(const std::shared_ptr<VLLibraryChangeObserver>& observer)
{
    if (m_changeObservers.erase(observer.get()) > 0 && m_changeObservers.empty())
        setPackageWatcher(nullptr);
}

void VLLibrary::startPackageWatcher()
{
    setPackageWatcher(ZRFileWatcher::create(albumXMLPath()));
}

void VLLibrary::setPackageWatcher(const std::shared_ptr<ZRFileWatcher>& watcher)
{
    if (watcher == m_packageWatcher)
        return;
    m_packageWatcherToken.reset();
    m_packageWatcher = watcher;
    if (!watcher)
        return;
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    m_packageWatcherToken = platform::NotificationCenter::defaultCenter()->addObserver(
        ZRFileDidChangeNotification, watcher.get(), nullptr, [weakSelf](const platform::Notification& notification) {
            if (const auto self = std::static_pointer_cast<VLLibrary>(weakSelf.lock()))
                self->albumXMLFileDidChange(notification);
        });
}

void VLLibrary::albumXMLFileDidChange(const platform::Notification& notification)
{
    (void)notification;
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    const auto tell = [weakSelf] {
        const auto self = std::static_pointer_cast<VLLibrary>(weakSelf.lock());
        if (!self)
            return;
        // Observers may leave while they are told.
        std::vector<std::shared_ptr<VLLibraryChangeObserver>> observers;
        for (const auto& [key, observer] : self->m_changeObservers)
            observers.push_back(observer);
        for (const auto& observer : observers)
            observer->libraryDidChange(*self);
    };
    // Observers are panes: they hear it on the main thread.
    if (platform::MainQueue::isMainThread())
        tell();
    else
        platform::MainQueue::async(tell);
}
