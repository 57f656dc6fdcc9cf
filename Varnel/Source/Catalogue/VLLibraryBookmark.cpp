#include "Varnel/Source/Catalogue/VLLibraryBookmark.h"

#include "EventGlue/CUAlias.h"

#include "ZRFoundation/ZRDisk.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Files/MountTable.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>

namespace vllibrarybookmark {

const QString errorDomain = QStringLiteral("com.quillfen.Varnel");
constexpr std::int64_t libraryNotFoundCode = 1103;

QString fieldString(const platform::ValueDictionary& fields, const QString& key)
{
    const auto found = fields.find(key);
    return found != fields.end() && found->second.isString() ? found->second.string() : QString();
}

bool statPath(const QString& path, struct stat* status)
{
    return ::lstat(QFile::encodeName(path).constData(), status) == 0;
}

QString nearestExistingAncestor(QString path)
{
    struct stat status {};
    while (!path.isEmpty() && path != QStringLiteral("/")) {
        path = QFileInfo(path).path();
        if (statPath(path, &status) && S_ISDIR(status.st_mode))
            return path;
    }
    return QStringLiteral("/");
}

// Whether the folder was made when the recorded one was. An inode number
// freed by a deleted folder can be given to a new one; its birth time tells
// the two apart. Without a birth time on either side, the inode alone decides.
bool bornWhenRecorded(const QString& path, const std::optional<platform::Date>& recordedCreation)
{
    if (!recordedCreation)
        return true;
    const auto dates = platform::itemDatesAtPath(path);
    if (!dates || !dates->creationDate)
        return true;
    return std::abs(dates->creationDate->timeIntervalSinceReferenceDate()
                    - recordedCreation->timeIntervalSinceReferenceDate()) < 0.001;
}

// Breadth first below `root`, skipping `skip` (searched already), links and
// other file systems. Empty when not found or out of time.
QString searchForInode(const QString& root, const QString& skip, dev_t device, ino_t inode,
                       const std::optional<platform::Date>& recordedCreation,
                       const VLLibraryBookmark::LibraryTest& isLibrary,
                       std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancelled,
                       bool* stopped)
{
    std::deque<QString> folders{root};
    while (!folders.empty()) {
        if (std::chrono::steady_clock::now() > deadline || (cancelled && cancelled->load())) {
            *stopped = true;
            return {};
        }
        const QString folder = folders.front();
        folders.pop_front();
        DIR* listing = ::opendir(QFile::encodeName(folder).constData());
        if (!listing)
            continue;
        while (const dirent* entry = ::readdir(listing)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            const QString child = folder == QLatin1String("/") ? u'/' + name : folder + u'/' + name;
            if (child == skip)
                continue;
            struct stat status {};
            if (!statPath(child, &status) || !S_ISDIR(status.st_mode) || status.st_dev != device)
                continue;
            if (status.st_ino == inode && bornWhenRecorded(child, recordedCreation)
                && (!isLibrary || isLibrary(child))) {
                ::closedir(listing);
                return child;
            }
            folders.push_back(child);
        }
        ::closedir(listing);
    }
    return {};
}

// Whether the volume the record names is mounted now.
bool recordedVolumeIsMounted(const platform::ValueDictionary& fields)
{
    const QString mountPoint = fieldString(fields, QStringLiteral("mountPoint"));
    if (mountPoint.isEmpty() || mountPoint == QStringLiteral("/"))
        return true;
    const QString name = fieldString(fields, QStringLiteral("volumeName"));
    const QString device = fieldString(fields, QStringLiteral("volumeDevice"));
    for (const auto& disk : ZRDisk::mountedDisks()) {
        if (disk->mountPath() == mountPoint || (!device.isEmpty() && disk->devicePath() == device) ||
            (!name.isEmpty() && disk->volumeName() == name))
            return true;
    }
    return false;
}

platform::ErrorPtr notFoundError(const QString& recorded)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(
        errorDomain, libraryNotFoundCode,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.error.libraryNotFound.description"),
                                          QStringLiteral("The library “%@” could not be found."),
                                          QFileInfo(recorded).fileName()),
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.error.libraryNotFound.recoverySuggestion"),
                                          QStringLiteral("It was last seen at %@."), recorded));
}

platform::ErrorPtr volumeMissingError(const QString& volume, const QString& recorded)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(
        errorDomain, libraryNotFoundCode,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.error.volumeNotMounted.description"),
                                          QStringLiteral("The volume “%@” is not available."), volume),
        ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLLibrary.error.volumeNotMounted.recoverySuggestion"),
            QStringLiteral("Connect the volume “%@” to use the library at %@."), volume, recorded));
}

// Searches that found nothing, by bookmark, with the mount table they ran
// under: a search takes seconds and finds nothing new until a disk comes or goes.
struct FailedSearches
{
    std::mutex mutex;
    std::map<QByteArray, QByteArray> mountTables;
};

FailedSearches& failedSearches()
{
    static FailedSearches searches;
    return searches;
}

QByteArray currentMountTable()
{
    QFile file(platform::MountTable::sources().mountInfoPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool searchFailedBefore(const QByteArray& bookmark, const QByteArray& mountTable)
{
    auto& searches = failedSearches();
    std::lock_guard lock(searches.mutex);
    const auto found = searches.mountTables.find(bookmark);
    return found != searches.mountTables.end() && found->second == mountTable;
}

void rememberFailedSearch(const QByteArray& bookmark, const QByteArray& mountTable)
{
    auto& searches = failedSearches();
    std::lock_guard lock(searches.mutex);
    searches.mountTables[bookmark] = mountTable;
}

} // namespace vllibrarybookmark

QByteArray VLLibraryBookmark::bookmarkDataForPath(const QString& path)
{
    const auto alias = CUAlias::aliasWithPath(path, platform::StandardPaths::homeFolder());
    return alias ? alias->aliasData() : QByteArray();
}

QString VLLibraryBookmark::recordedPath(const QByteArray& bookmark)
{
    return CUAlias(bookmark).aliasPath();
}

void VLLibraryBookmark::forgetFailedSearches()
{
    auto& searches = vllibrarybookmark::failedSearches();
    std::lock_guard lock(searches.mutex);
    searches.mountTables.clear();
}

VLLibraryBookmark::Resolution VLLibraryBookmark::resolve(const QByteArray& bookmark, const LibraryTest& isLibrary,
                                                         std::chrono::milliseconds searchTimeLimit,
                                                         const std::atomic<bool>* cancelled)
{
    using namespace vllibrarybookmark;
    Resolution resolution;
    CUAlias alias(bookmark);
    const platform::ValueDictionary fields = alias.recordFields();
    const QString recorded = fieldString(fields, QStringLiteral("path"));
    if (fields.empty() || recorded.isEmpty()) {
        resolution.error = notFoundError(recorded);
        return resolution;
    }
    bool changed = false;
    const QString found = alias.resolveAliasRelativeToPath(platform::StandardPaths::homeFolder(), &changed);
    if (!found.isEmpty()) {
        resolution.path = found;
        resolution.isStale = changed;
        return resolution;
    }
    if (!recordedVolumeIsMounted(fields)) {
        const QString name = fieldString(fields, QStringLiteral("volumeName"));
        resolution.error = volumeMissingError(name.isEmpty() ? fieldString(fields, QStringLiteral("mountPoint")) : name,
                                              recorded);
        return resolution;
    }

    const auto number = fields.find(QStringLiteral("fileNumber"));
    const auto inode = static_cast<ino_t>(number != fields.end() ? number->second.toUInt64() : 0);
    QString folder = nearestExistingAncestor(recorded);
    struct stat status {};
    if (inode == 0 || !statPath(folder, &status)) {
        resolution.error = notFoundError(recorded);
        return resolution;
    }
    const dev_t device = status.st_dev;
    std::optional<platform::Date> recordedCreation;
    if (const auto creation = fields.find(QStringLiteral("creationDate"));
        creation != fields.end() && creation->second.isDate())
        recordedCreation = creation->second.toDate();
    const QByteArray mountTable = currentMountTable();
    if (searchFailedBefore(bookmark, mountTable)) {
        resolution.error = notFoundError(recorded);
        return resolution;
    }
    const auto deadline = std::chrono::steady_clock::now() + searchTimeLimit;
    QString searched;
    bool stoppedEarly = false;
    for (;;) {
        bool stopped = false;
        const QString candidate =
            searchForInode(folder, searched, device, inode, recordedCreation, isLibrary, deadline, cancelled,
                           &stopped);
        if (!candidate.isEmpty()) {
            resolution.path = candidate;
            resolution.isStale = true;
            return resolution;
        }
        if (stopped) {
            stoppedEarly = cancelled && cancelled->load();
            break;
        }
        if (folder == QStringLiteral("/"))
            break;
        const QString parent = QFileInfo(folder).path();
        struct stat parentStatus {};
        if (!statPath(parent, &parentStatus) || parentStatus.st_dev != device)
            break;
        searched = folder;
        folder = parent;
    }
    // A cancelled search proves nothing; one that ran out of time or
    // searched everything is not run again under the same mounts.
    if (!stoppedEarly)
        rememberFailedSearch(bookmark, mountTable);
    resolution.error = notFoundError(recorded);
    return resolution;
}
