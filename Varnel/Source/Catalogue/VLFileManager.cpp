#include "Varnel/Source/Catalogue/VLFileManager.h"

#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLChecksumRecordEnumerator.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Class.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vlfilemanager {

// The key a name is compared under: composed, then case-folded.
QString foldedName(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// An absolute path without "." or ".." components and without NUL.
bool isPlainAbsolutePath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    // No "." or ".." component, found without splitting the path.
    const char16_t* text = reinterpret_cast<const char16_t*>(path.constData());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && text[i] != u'/')
            continue;
        const qsizetype length = i - start;
        if ((length == 1 || length == 2) && text[start] == u'.' && (length == 1 || text[start + 1] == u'.'))
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace vlfilemanager

struct VLFileManager::FolderListing
{
    // The folder listed: another put in its place has another inode.
    platform::Date modificationDate;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    QHash<QString, QString> namesByFoldedName;
};

// A folder as it was when its contents were looked at: a name added, removed
// or renamed in it changes its date, and a folder put in its place has
// another inode.
struct VLFileManager::FolderCheck
{
    QString path;
    platform::Date modificationDate;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    static FolderCheck of(const QString& path, const platform::FileStatus& status)
    {
        return {path, status.modificationDate, status.device, status.inode};
    }
    bool matches(const platform::FileStatus& status) const
    {
        return status.type == platform::FileType::Directory && status.modificationDate == modificationDate
            && status.device == device && status.inode == inode;
    }
};

struct VLFileManager::MissingFolder
{
    QString onDisk;  // null: not on disk under any case or normalisation
    std::vector<FolderCheck> checks;
};

namespace vlfilemanager {
// Remembered missing folders: past this many the memory is started afresh.
constexpr qsizetype MaximumMissingFolders = 8192;
// A folder changed this recently may change again without its date moving
// (file systems date changes by a clock tick of a few milliseconds).
constexpr double SettledFolderSeconds = 2.0;
} // namespace vlfilemanager

bool VLFileManager::isLastingAnswer(const std::vector<FolderCheck>& checks)
{
    if (checks.empty())
        return false;
    const platform::Date settled = platform::Date::now().addingTimeInterval(-vlfilemanager::SettledFolderSeconds);
    return std::all_of(checks.begin(), checks.end(),
                       [&](const FolderCheck& check) { return check.modificationDate < settled; });
}

std::optional<QUrl> VLFileEnumerator::nextObject()
{
    if (!m_source)
        return std::nullopt;
    auto next = m_source();
    if (!next)
        m_source = nullptr;
    return next;
}

std::vector<QUrl> VLFileEnumerator::allObjects()
{
    std::vector<QUrl> urls;
    while (auto url = nextObject())
        urls.push_back(*url);
    return urls;
}

const platform::Class& VLFileManager::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLFileManager>(QStringLiteral("VLFileManager")));
    return cls;
}

VLFileManager& VLFileManager::currentThreadFileManager()
{
    thread_local const std::shared_ptr<VLFileManager> manager = std::make_shared<VLFileManager>();
    return *manager;
}

VLFileManager::VLFileManager() : m_fileManager(std::make_shared<platform::FileManager>())
{
}

VLFileManager::~VLFileManager() = default;

void VLFileManager::setFileManager(std::shared_ptr<platform::FileManager> fileManager)
{
    m_fileManager = fileManager ? std::move(fileManager) : std::make_shared<platform::FileManager>();
    m_folderListings.clear();
    m_missingFolders.clear();
}

std::shared_ptr<VLChecksumDatabase> VLFileManager::checksumDatabaseForLibraryAtPath(const QString& libraryPath,
                                                                                  platform::ErrorPtr* error)
{
    const auto cached = m_checksumDatabases.find(libraryPath);
    if (cached != m_checksumDatabases.end())
        return cached->second;
    auto database = VLChecksumDatabase::create(libraryPath);
    if (!database)
        return nullptr;
    // An existing database is only read: looking a file up never changes the library.
    const bool exists = m_fileManager->fileExistsAtPath(VLChecksumDatabasePathForLibrary(libraryPath));
    if (platform::ErrorPtr openError = exists ? database->openDatabaseForReading() : database->openDatabase()) {
        m_checksumDatabases[libraryPath] = nullptr;
        if (error)
            *error = std::move(openError);
        return nullptr;
    }
    m_checksumDatabases[libraryPath] = database;
    return database;
}

std::shared_ptr<VLChecksumDatabase> VLFileManager::openWritableChecksumDatabaseForLibraryAtPath(
    const QString& libraryPath, platform::ErrorPtr* error)
{
    auto database = VLChecksumDatabase::create(libraryPath);
    if (!database)
        return nullptr;
    if (platform::ErrorPtr openError = database->openDatabase()) {
        if (error)
            *error = std::move(openError);
        return nullptr;
    }
    return database;
}

QString VLFileManager::containingLibraryPathForPath(const QString& path)
{
    // The deepest cached library, so that a library nested in another is found.
    QString found;
    for (const auto& entry : m_checksumDatabases) {
        if (entry.first.size() > found.size() && containsPath(entry.first, path))
            found = entry.first;
    }
    if (!found.isNull())
        return found;
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    for (QString folder = vlfilemanager::parentOf(path); folder != QLatin1String("/");
         folder = vlfilemanager::parentOf(folder)) {
        if (m_fileManager->fileExistsAtPath(VLChecksumDatabasePathForLibrary(folder)))
            return folder;
    }
    return QString();
}

std::shared_ptr<VLChecksumRecord> VLFileManager::checksumRecordForPath(const QString& path, platform::ErrorPtr* error)
{
    const QString library = containingLibraryPathForPath(path);
    if (library.isNull())
        return nullptr;
    const auto database = checksumDatabaseForLibraryAtPath(library, error);
    if (!database)
        return nullptr;
    platform::ErrorPtr lookupError;
    auto record = database->checksumRecordForFilePath(path, &lookupError);
    // Names from Mac disks are stored decomposed; the library's own data may
    // hold them composed, or the other way round.
    for (const auto form : {QString::NormalizationForm_D, QString::NormalizationForm_C}) {
        if (record || lookupError)
            break;
        const QString other = path.normalized(form);
        if (other != path)
            record = database->checksumRecordForFilePath(other, &lookupError);
    }
    if (record)
        record->setFilePath(path);
    if (lookupError && error)
        *error = std::move(lookupError);
    return record;
}

QString VLFileManager::resolvedPath(const QString& path)
{
    if (m_fileManager->itemExistsAtPath(path))
        return path;
    return resolveMissingPath(path);
}

QString VLFileManager::resolveMissingPath(const QString& path)
{
    if (!vlfilemanager::isPlainAbsolutePath(path))
        return QString();
    QString trimmed = path;
    while (trimmed.endsWith(QLatin1Char('/')) && trimmed.size() > 1)
        trimmed.chop(1);
    const QString folder = vlfilemanager::parentOf(trimmed);
    const QString name = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    if (folder != QLatin1String("/")) {
        // Many files share a folder: what was found for it holds while the
        // folders that decided it are unchanged.
        if (const std::optional<QString> remembered = rememberedMissingFolder(folder))
            return remembered->isNull() ? QString() : childInFolder(*remembered, name, true);
        if (!m_fileManager->itemExistsAtPath(folder)) {
            auto missing = std::make_shared<MissingFolder>();
            missing->onDisk = resolveMissingFolder(folder, &missing->checks);
            if (isLastingAnswer(missing->checks)) {
                if (m_missingFolders.size() >= vlfilemanager::MaximumMissingFolders)
                    m_missingFolders.clear();
                m_missingFolders.insert(folder, missing);
            }
            return missing->onDisk.isNull() ? QString() : childInFolder(missing->onDisk, name, true);
        }
    }
    // The folder is there as named: the caller found no file there as named.
    return childInFolder(folder, name, false);
}

QString VLFileManager::resolveMissingFolder(const QString& folder, std::vector<FolderCheck>* checks)
{
    // Up to the nearest folder that exists as named, then down again by name.
    QStringList missing;
    QString existing = folder;
    do {
        missing.prepend(existing.mid(existing.lastIndexOf(QLatin1Char('/')) + 1));
        existing = vlfilemanager::parentOf(existing);
    } while (existing != QLatin1String("/") && !m_fileManager->itemExistsAtPath(existing));
    QString current = existing;
    bool exact = false;  // the first missing component is known not to exist as named
    for (const QString& component : missing) {
        current = childInFolder(current, component, exact, checks);
        if (current.isNull())
            return QString();
        exact = true;
    }
    return current;
}

std::optional<QString> VLFileManager::rememberedMissingFolder(const QString& folder)
{
    const auto found = m_missingFolders.constFind(folder);
    if (found == m_missingFolders.constEnd())
        return std::nullopt;
    const std::shared_ptr<const MissingFolder> missing = found.value();
    for (const FolderCheck& check : missing->checks) {
        const auto status = m_fileManager->statusOfItemAtPath(check.path, true, nullptr);
        if (!status || !check.matches(*status)) {
            m_missingFolders.remove(folder);
            return std::nullopt;
        }
    }
    return missing->onDisk;
}

QString VLFileManager::childInFolder(const QString& folder, const QString& name, bool exactFirst,
                                     std::vector<FolderCheck>* checks)
{
    const auto status = m_fileManager->statusOfItemAtPath(folder, true, nullptr);
    if (!status || status->type != platform::FileType::Directory)
        return QString();
    if (checks)
        checks->push_back(FolderCheck::of(folder, *status));
    const QString candidate = vlfilemanager::joined(folder, name);
    if (exactFirst && m_fileManager->itemExistsAtPath(candidate))
        return candidate;
    const QString onDisk = nameInFolder(folder, name, *status);
    return onDisk.isNull() ? QString() : vlfilemanager::joined(folder, onDisk);
}

QString VLFileManager::nameInFolder(const QString& folder, const QString& name, const platform::FileStatus& status)
{
    std::shared_ptr<FolderListing>& listing = m_folderListings[folder];
    if (!listing || listing->modificationDate != status.modificationDate || listing->device != status.device
        || listing->inode != status.inode) {
        const auto names = m_fileManager->contentsOfDirectoryAtPath(folder, nullptr);
        if (!names) {
            m_folderListings.remove(folder);
            return QString();
        }
        listing = std::make_shared<FolderListing>();
        listing->modificationDate = status.modificationDate;
        listing->device = status.device;
        listing->inode = status.inode;
        QStringList sorted = *names;
        sorted.sort();
        // Two names that differ only in case or form: the first in order wins,
        // so the answer does not depend on the file system's order.
        for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
            listing->namesByFoldedName.insert(vlfilemanager::foldedName(*it), *it);
    }
    return listing->namesByFoldedName.value(vlfilemanager::foldedName(name));
}

void VLFileManager::prefetchStatusesOfPaths(const QStringList& paths, int threads)
{
    const qsizetype count = paths.size();
    std::vector<std::optional<platform::FileStatus>> statuses(static_cast<std::size_t>(count));
    // Each thread takes every n-th path; the file manager keeps no state.
    const auto readEvery = [&](qsizetype first, qsizetype step) {
        for (qsizetype i = first; i < count; i += step)
            statuses[static_cast<std::size_t>(i)] = m_fileManager->statusOfItemAtPath(paths[i], true, nullptr);
    };
    const qsizetype helpers = std::clamp<qsizetype>(threads, 1, std::max<qsizetype>(1, count / 64)) - 1;
    {
        std::vector<std::jthread> started;
        started.reserve(static_cast<std::size_t>(helpers));
        for (qsizetype t = 1; t <= helpers; ++t)
            started.emplace_back(readEvery, t, helpers + 1);
        readEvery(0, helpers + 1);
    }
    m_prefetchedStatuses.reserve(m_prefetchedStatuses.size() + count);
    for (qsizetype i = 0; i < count; ++i) {
        if (auto& status = statuses[static_cast<std::size_t>(i)])
            m_prefetchedStatuses.insert(paths[i], std::make_shared<const platform::FileStatus>(std::move(*status)));
    }
}

void VLFileManager::forgetPrefetchedStatuses()
{
    m_prefetchedStatuses.clear();
}

bool VLFileManager::fileExistsAtPath(const QString& path)
{
    if (m_prefetchedStatuses.contains(path))
        return true;
    if (m_fileManager->fileExistsAtPath(path))
        return true;
    const QString onDisk = resolveMissingPath(path);
    if (!onDisk.isNull() && m_fileManager->fileExistsAtPath(onDisk))
        return true;
    if (!m_mockFilesystem)
        return false;
    platform::ErrorPtr error;
    return checksumRecordForPath(path, &error) != nullptr;
}

const platform::FileStatus* VLFileManager::diskStatus(const QString& path, std::optional<platform::FileStatus>* read,
                                                     platform::ErrorPtr* error) const
{
    if (const auto prefetched = m_prefetchedStatuses.constFind(path); prefetched != m_prefetchedStatuses.constEnd())
        return prefetched.value().get();
    platform::ErrorPtr statusError;
    *read = m_fileManager->statusOfItemAtPath(path, true, &statusError);
    if (*read)
        return &**read;
    if (error)
        *error = statusError ? statusError : POSIXError(ENOENT, QStringLiteral("No such file: %1").arg(path));
    return nullptr;
}

VLResourceValues VLFileManager::statusResourceValues(const std::vector<VLResourceKey>& keys,
                                                    const platform::FileStatus& status)
{
    VLResourceValues values;
    const bool regular = status.type == platform::FileType::Regular;
    for (const VLResourceKey key : keys) {
        switch (key) {
        case VLResourceKey::FileAllocatedSize:
            if (regular)
                values[key] = platform::Value(static_cast<std::int64_t>(status.allocatedSize));
            break;
        case VLResourceKey::FileSize:
            if (regular)
                values[key] = platform::Value(static_cast<std::int64_t>(status.size));
            break;
        case VLResourceKey::ContentModificationDate:
            values[key] = platform::Value(status.modificationDate);
            break;
        case VLResourceKey::IsDirectory:
            values[key] = platform::Value(status.type == platform::FileType::Directory);
            break;
        }
    }
    return values;
}

bool VLFileManager::findAttributes(const QString& path, std::optional<platform::FileStatus>* read,
                                   FoundAttributes* found, platform::ErrorPtr* error)
{
    platform::ErrorPtr diskError;
    if ((found->status = diskStatus(path, read, &diskError)))
        return true;
    const QString onDisk = resolveMissingPath(path);
    if (!onDisk.isNull() && (found->status = diskStatus(onDisk, read, nullptr)))
        return true;
    if (!m_mockFilesystem) {
        if (error)
            *error = diskError;
        return false;
    }
    platform::ErrorPtr lookupError;
    found->record = checksumRecordForPath(path, &lookupError);
    if (lookupError) {
        if (error)
            *error = lookupError;
        return false;
    }
    return true;
}

std::optional<VLResourceValues> VLFileManager::resourceValuesForKeys(const std::vector<VLResourceKey>& keys,
                                                                     const QUrl& url, platform::ErrorPtr* error)
{
    std::optional<platform::FileStatus> read;
    FoundAttributes found;
    if (!findAttributes(url.toLocalFile(), &read, &found, error))
        return std::nullopt;
    if (found.status)
        return statusResourceValues(keys, *found.status);
    VLResourceValues values;
    if (!found.record)
        return values;
    const VLChecksumRecord& record = *found.record;
    for (const VLResourceKey key : keys) {
        switch (key) {
        case VLResourceKey::FileAllocatedSize:
        case VLResourceKey::FileSize:
            if (record.fileSize())
                values[key] = platform::Value(*record.fileSize());
            break;
        case VLResourceKey::ContentModificationDate:
            if (record.modDate())
                values[key] = platform::Value(*record.modDate());
            break;
        case VLResourceKey::IsDirectory:
            values[key] = platform::Value(record.isDirectory());
            break;
        }
    }
    return values;
}

std::optional<VLFileSizeAndDate> VLFileManager::sizeAndModificationDateOfFileAtPath(const QString& path,
                                                                                   platform::ErrorPtr* error)
{
    std::optional<platform::FileStatus> read;
    FoundAttributes found;
    if (!findAttributes(path, &read, &found, error))
        return std::nullopt;
    VLFileSizeAndDate values;
    if (found.status) {
        if (found.status->type == platform::FileType::Regular)
            values.fileSize = static_cast<std::int64_t>(found.status->size);
        values.modificationDate = found.status->modificationDate;
    } else if (found.record) {
        values.fileSize = found.record->fileSize();
        values.modificationDate = found.record->modDate();
    }
    return values;
}

std::uint64_t VLFileManager::totalSizeOfFileAtPath(const QString& path, platform::ErrorPtr* error)
{
    if (m_fileManager->fileExistsAtPath(path))
        return ::totalSizeOfFileAtPath(*m_fileManager, path);
    const QString onDisk = resolveMissingPath(path);
    if (!onDisk.isNull() && m_fileManager->fileExistsAtPath(onDisk))
        return ::totalSizeOfFileAtPath(*m_fileManager, onDisk);
    if (!m_mockFilesystem)
        return 0;
    const auto record = checksumRecordForPath(path, error);
    return record && record->fileSize() && *record->fileSize() > 0 ? static_cast<std::uint64_t>(*record->fileSize())
                                                                    : 0;
}

std::shared_ptr<VLFileEnumerator> VLFileManager::enumeratorAtURL(const QUrl& url, const std::vector<VLResourceKey>&,
                                                                 std::uint32_t options,
                                                                 EnumerationErrorHandler errorHandler)
{
    const QString folder = url.toLocalFile();
    bool isDirectory = false;
    if (m_fileManager->fileExistsAtPath(folder, &isDirectory) && isDirectory)
        return diskEnumerator(folder, options, std::move(errorHandler));
    const QString onDisk = resolveMissingPath(folder);
    if (!onDisk.isNull() && m_fileManager->fileExistsAtPath(onDisk, &isDirectory) && isDirectory)
        return diskEnumerator(onDisk, options, std::move(errorHandler));
    return m_mockFilesystem ? recordEnumerator(folder) : nullptr;
}

std::shared_ptr<VLFileEnumerator> VLFileManager::diskEnumerator(const QString& folder, std::uint32_t options,
                                                                EnumerationErrorHandler errorHandler) const
{
    struct Level
    {
        QString path;
        QStringList names;
        qsizetype next = 0;
    };
    struct Walk
    {
        std::shared_ptr<platform::FileManager> fileManager;
        std::uint32_t options = 0;
        EnumerationErrorHandler errorHandler;
        std::vector<Level> levels;
        bool stopped = false;

        // False when the enumeration is to stop.
        bool enter(const QString& path)
        {
            platform::ErrorPtr error;
            auto names = fileManager->contentsOfDirectoryAtPath(path, &error);
            if (!names)
                return errorHandler && errorHandler(QUrl::fromLocalFile(path), error);
            names->sort();
            levels.push_back({path, *names, 0});
            return true;
        }

        std::optional<QUrl> next()
        {
            while (!stopped && !levels.empty()) {
                Level& level = levels.back();
                if (level.next >= level.names.size()) {
                    levels.pop_back();
                    continue;
                }
                const QString name = level.names.at(level.next++);
                if ((options & VLDirectoryEnumerationSkipsHiddenFiles) && name.startsWith(QLatin1Char('.')))
                    continue;
                const QString path = vlfilemanager::joined(level.path, name);
                const auto status = fileManager->statusOfItemAtPath(path, false, nullptr);
                if (status && status->type == platform::FileType::Directory
                    && !(options & VLDirectoryEnumerationSkipsSubdirectoryDescendants) && !enter(path))
                    stopped = true;
                return QUrl::fromLocalFile(path);
            }
            return std::nullopt;
        }
    };
    auto walk = std::make_shared<Walk>();
    walk->fileManager = m_fileManager;
    walk->options = options;
    walk->errorHandler = std::move(errorHandler);
    if (!walk->enter(folder))
        walk->stopped = true;
    return std::make_shared<VLFileEnumerator>([walk] { return walk->next(); });
}

std::shared_ptr<VLFileEnumerator> VLFileManager::recordEnumerator(const QString& folder)
{
    const QString library = containingLibraryPathForPath(folder);
    if (library.isNull())
        return nullptr;
    QString relative = folder.mid(library.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    platform::ErrorPtr error;
    auto database = checksumDatabaseForLibraryAtPath(library, &error);
    if (!database)
        return nullptr;
    struct Walk
    {
        std::shared_ptr<VLChecksumDatabase> database;
        QString library;
        QString root;
        std::shared_ptr<VLChecksumRecordEnumerator> records;
        bool started = false;

        std::optional<QUrl> next()
        {
            if (!started) {
                started = true;
                records = database->recordEnumeratorRootedAtPath(root, nullptr);
            }
            if (!records)
                return std::nullopt;
            const auto record = records->nextObject();
            if (!record) {
                records = nullptr;
                return std::nullopt;
            }
            return QUrl::fromLocalFile(vlfilemanager::joined(library, record->filePath()));
        }
    };
    auto walk = std::make_shared<Walk>();
    walk->database = std::move(database);
    walk->library = library;
    walk->root = relative;
    return std::make_shared<VLFileEnumerator>([walk] { return walk->next(); });
}

platform::ValueDictionary VLFileManager::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    platform::ValueArray libraries;
    for (const auto& entry : m_checksumDatabases)
        libraries.push_back(platform::Value(entry.first));
    dictionary[QStringLiteral("checksumDatabases")] = platform::Value(libraries);
    dictionary[QStringLiteral("mockFilesystem")] = platform::Value(m_mockFilesystem);
    return dictionary;
}
