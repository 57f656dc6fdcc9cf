#pragma once

// The file questions of the snapshot model and the readers (does a file
// exist, its size and dates, what lies in a folder), asked of one instance per
// thread: VLFileManager::currentThreadFileManager(). Each instance keeps the
// checksum databases of the libraries it has met open for the life of its
// thread, and remembers a database that failed to open instead of retrying.
//
// Names from Mac disks: a path is looked up exactly first; when nothing is
// there, each missing component is looked up in its folder without regard to
// case or Unicode normalisation, through one cached listing per folder
// (listed again once the folder's modification date changes). Where a folder
// that is missing as named lies (or that it lies nowhere) is remembered while
// the folders that decided it keep their dates and inodes, so the files of
// one missing folder are not each looked for from the top. Existence,
// sizes, resource values and enumeration answer through that lookup, and
// resolvedPath() gives the name on disk.
//
// Mock file system (setMockFilesystem, per thread): a file or folder missing
// on disk is answered from the records of the checksum database of the
// library that contains it (the nearest folder above it holding
// "com.quillfen.varn.checksums.db"). Outside mock mode every question goes to
// the disk, and a file that exists costs one question to the file system.
//
// Failures: a database that cannot be opened gives its error once and null
// afterwards; a path outside every library has no record; a failed lookup
// hands its error out where the operation has an error argument and counts as
// no record for fileExistsAtPath(). Nothing here writes to a library: an
// existing checksum database is opened for reading only (no new generation),
// except that checksumDatabaseForLibraryAtPath() creates a missing one, as
// VLChecksumDatabase does, and that openWritableChecksumDatabaseForLibraryAtPath()
// hands the one caller that stores digests a writable connection of its own.
//
// One thread: an instance is never handed to another thread.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class VLChecksumDatabase;
class VLChecksumRecord;

namespace platform {
class FileManager;
struct FileStatus;
}

// The resource values the file manager answers, also from checksum records.
enum class VLResourceKey {
    FileAllocatedSize,        // bytes held on disk (a record's size); regular files only
    FileSize,                 // bytes; regular files only
    ContentModificationDate,  // platform::Date
    IsDirectory,              // bool
};
using VLResourceValues = std::map<VLResourceKey, platform::Value>;

// A file's size and content modification date, each absent where
// resourceValuesForKeys() gives no value for it.
struct VLFileSizeAndDate {
    std::optional<std::int64_t> fileSize;
    std::optional<platform::Date> modificationDate;
};

// Options of VLFileManager::enumeratorAtURL().
enum VLDirectoryEnumerationOptions : std::uint32_t {
    VLDirectoryEnumerationSkipsSubdirectoryDescendants = 1,
    VLDirectoryEnumerationSkipsHiddenFiles = 4,
};

// A one-pass walk over file URLs; nextObject() answers nothing at the end.
class VLFileEnumerator
{
public:
    using Source = std::function<std::optional<QUrl>()>;
    explicit VLFileEnumerator(Source source) : m_source(std::move(source)) {}

    std::optional<QUrl> nextObject();
    std::vector<QUrl> allObjects();

private:
    Source m_source;
};

class VLFileManager : public ZRObject
{
    PLATFORM_OBJECT(VLFileManager, ZRObject)

public:
    // Answers whether the enumeration goes on after a folder could not be read.
    using EnumerationErrorHandler = std::function<bool(const QUrl& url, const platform::ErrorPtr& error)>;

    // The calling thread's instance, made on first use; it lives as long as
    // the thread.
    static VLFileManager& currentThreadFileManager();
    static VLFileManager& defaultManager() { return currentThreadFileManager(); }

    // A system file manager of its own and an empty cache.
    VLFileManager();
    ~VLFileManager() override;

    // Answers every real file question. Tests put a counting one in its place.
    platform::FileManager& fileManager() const { return *m_fileManager; }
    void setFileManager(std::shared_ptr<platform::FileManager> fileManager);

    bool mockFilesystem() const { return m_mockFilesystem; }
    void setMockFilesystem(bool mock) { m_mockFilesystem = mock; }

    // Library folder path -> open database, or null for one that failed to open.
    const std::map<QString, std::shared_ptr<VLChecksumDatabase>>& checksumDatabases() const
    {
        return m_checksumDatabases;
    }

    // The library's open checksum database: opened (created when missing) on
    // the first call and kept. Null with the error when it cannot be opened,
    // null without one on later calls; null and nothing cached for a saved
    // snapshot file (".varndb").
    std::shared_ptr<VLChecksumDatabase> checksumDatabaseForLibraryAtPath(const QString& libraryPath,
                                                                        platform::ErrorPtr* error);
    // A connection of the caller's own to the library's checksum database,
    // opened for writing (created when missing, a new generation begun) and
    // never cached here: for duplicate finding, which stores the digests it
    // computes. The caller closes it, on this thread. Null with the error
    // when it cannot be opened; null without one for a saved snapshot file.
    std::shared_ptr<VLChecksumDatabase> openWritableChecksumDatabaseForLibraryAtPath(const QString& libraryPath,
                                                                                     platform::ErrorPtr* error);
    // The cached library that contains the path (compared by components,
    // without touching the disk), else the nearest folder above it that holds
    // a checksum database; null when there is none below "/".
    QString containingLibraryPathForPath(const QString& path);
    // The file's record in its library's database; null without an error for
    // a path outside every library or without a record.
    std::shared_ptr<VLChecksumRecord> checksumRecordForPath(const QString& path, platform::ErrorPtr* error);

    // The path as it is on disk: the path itself when it exists, else with
    // each missing component replaced by the name in its folder that equals
    // it without regard to case and normalisation; null when there is none.
    QString resolvedPath(const QString& path);

    // On disk (through resolvedPath), or in mock mode a record.
    bool fileExistsAtPath(const QString& path);
    // Reads the status of each path once, on up to `threads` threads at once,
    // and answers fileExistsAtPath() and the disk values of the paths found
    // from it until forgetPrefetchedStatuses(): for a run that asks both of
    // many files. A path not found is asked again as usual, so that names
    // from Mac disks and mock records are still looked up.
    void prefetchStatusesOfPaths(const QStringList& paths, int threads);
    void forgetPrefetchedStatuses();

    // The values found on disk; in mock mode for a missing file those of its
    // record (an empty dictionary when there is none). Null with the error
    // when the file is missing outside mock mode or the lookup fails.
    std::optional<VLResourceValues> resourceValuesForKeys(const std::vector<VLResourceKey>& keys, const QUrl& url,
                                                          platform::ErrorPtr* error);
    // What resourceValuesForKeys() answers for FileSize and
    // ContentModificationDate, asked with a plain path: for callers that ask
    // it of many files.
    std::optional<VLFileSizeAndDate> sizeAndModificationDateOfFileAtPath(const QString& path,
                                                                         platform::ErrorPtr* error);
    // The size of all forks of a regular file on disk; in mock mode for a
    // missing file its recorded size; 0 otherwise.
    std::uint64_t totalSizeOfFileAtPath(const QString& path, platform::ErrorPtr* error);
    // Every item below the folder, depth first, each folder before its
    // contents. For a folder missing in mock mode: the recorded files below
    // it, as absolute file URLs under the library folder (keys, options and
    // handler play no part). Null for a missing folder otherwise, or when it
    // lies in no library or its database cannot be opened.
    std::shared_ptr<VLFileEnumerator> enumeratorAtURL(const QUrl& url, const std::vector<VLResourceKey>& keys,
                                                      std::uint32_t options, EnumerationErrorHandler errorHandler);

    platform::ValueDictionary debugDictionary() const override;

private:
    struct FolderListing;
    struct FolderCheck;
    struct MissingFolder;

    // resolvedPath() for a path that is not on disk as given.
    QString resolveMissingPath(const QString& path);
    // Where a folder that is not on disk as named lies on disk (null: nowhere),
    // looked up from the nearest folder above it that is; `checks` gets each
    // folder whose contents decided the answer.
    QString resolveMissingFolder(const QString& folder, std::vector<FolderCheck>* checks);
    // The remembered answer of resolveMissingFolder() while every folder that
    // decided it is unchanged; none when there is no such answer.
    std::optional<QString> rememberedMissingFolder(const QString& folder);
    // Whether an answer decided by these folders may be remembered: none of
    // them changed so recently that a change could leave its date as it is.
    static bool isLastingAnswer(const std::vector<FolderCheck>& checks);
    // The child of a folder on disk: tried exactly first when `exactFirst`,
    // then by name without regard to case and normalisation.
    QString childInFolder(const QString& folder, const QString& name, bool exactFirst,
                          std::vector<FolderCheck>* checks = nullptr);
    // The name in the folder (whose status is given) equal to `name` up to
    // case and normalisation.
    QString nameInFolder(const QString& folder, const QString& name, const platform::FileStatus& status);
    // The prefetched status of the path, else the disk's; null with the error
    // when there is none. `read` holds a status read here.
    const platform::FileStatus* diskStatus(const QString& path, std::optional<platform::FileStatus>* read,
                                           platform::ErrorPtr* error) const;
    static VLResourceValues statusResourceValues(const std::vector<VLResourceKey>& keys,
                                                 const platform::FileStatus& status);
    // Where a file's attributes come from, looked for in this order: the disk
    // at the path, the disk where the path resolves up to case and
    // normalisation, then (mock file system only) the file's checksum record,
    // which may be absent. False with the error when none answers.
    struct FoundAttributes
    {
        const platform::FileStatus* status = nullptr;
        std::shared_ptr<VLChecksumRecord> record;
    };
    bool findAttributes(const QString& path, std::optional<platform::FileStatus>* read, FoundAttributes* found,
                        platform::ErrorPtr* error);
    std::shared_ptr<VLFileEnumerator> diskEnumerator(const QString& folder, std::uint32_t options,
                                                     EnumerationErrorHandler errorHandler) const;
    std::shared_ptr<VLFileEnumerator> recordEnumerator(const QString& folder);

    std::shared_ptr<platform::FileManager> m_fileManager;
    std::map<QString, std::shared_ptr<VLChecksumDatabase>> m_checksumDatabases;
    QHash<QString, std::shared_ptr<FolderListing>> m_folderListings;
    // Folders not on disk as named -> where they are on disk, while the
    // folders that decided it are unchanged: the files of one missing folder
    // cost one question each for their folder, not one per folder above it.
    QHash<QString, std::shared_ptr<const MissingFolder>> m_missingFolders;
    // Statuses read by prefetchStatusesOfPaths(), links followed.
    QHash<QString, std::shared_ptr<const platform::FileStatus>> m_prefetchedStatuses;
    bool m_mockFilesystem = false;
};
