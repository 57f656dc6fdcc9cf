#include "Varnel/Source/Readers/VLFileListing.h"

#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumHashingPool.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRMD5Operation.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/ThreadPool.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VLFileListingSupport {

// Seconds between 1970 and 2001.
constexpr std::int64_t ReferenceDateOffset = 978307200;

platform::Date modificationDateOf(const struct stat& status)
{
    // Whole seconds first, so that the fraction keeps what precision a double allows.
    return platform::Date(double(std::int64_t(status.st_mtim.tv_sec) - ReferenceDateOffset)
                          + double(status.st_mtim.tv_nsec) / 1e9);
}

// The file-system attribute type string of the entry itself.
const QString& typeStringOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return platform::FileTypeRegular;
    case S_IFDIR: return platform::FileTypeDirectory;
    case S_IFLNK: return platform::FileTypeSymbolicLink;
    case S_IFBLK: return platform::FileTypeBlockSpecial;
    case S_IFCHR: return platform::FileTypeCharacterSpecial;
    case S_IFSOCK: return platform::FileTypeSocket;
    default: return platform::FileTypeUnknown;  // pipes among them
    }
}

platform::ErrorPtr readError(int code, const QString& path, const QString& what)
{
    return platform::Error::create(platform::POSIXErrorDomain, code,
                                   {{platform::LocalizedDescriptionKey, what.arg(path)},
                                    {platform::FilePathErrorKey, path}});
}

QByteArray defaultDigest(const std::shared_ptr<QIODevice>& stream, std::int64_t size, platform::ErrorPtr* error)
{
    ZRMD5Operation operation(stream, size);
    operation.setBufferSize(VLFileListing::digestBufferSizeForFileSize(size));
    const platform::Value result = operation.performOperationWithError(error);
    return result.isData() ? result.toData() : QByteArray();
}

std::shared_ptr<QIODevice> defaultOpenStream(const QString& path)
{
    auto stream = std::make_shared<QFile>(path);
    // Unbuffered: the digest reads large pieces, which need no second copy.
    if (!stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    // Read straight through: the kernel may read far ahead.
    ::posix_fadvise(stream->handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return stream;
}

struct DirectoryCloser
{
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace VLFileListingSupport

std::uint64_t VLFileListing::digestBufferSizeForFileSize(std::int64_t size)
{
    // Pieces that stay in the processor's cache between the read and the
    // digest; a small file in one piece (one read past the end ends it).
    const std::uint64_t wanted = size > 0 ? std::uint64_t(size) + 1 : 1;
    return std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, 4096), DigestPieceSize);
}

VLFileListing::VLFileListing(QString libraryPath)
    : m_libraryPath(std::move(libraryPath))
    , m_digest(VLFileListingSupport::defaultDigest)
    , m_openStream(VLFileListingSupport::defaultOpenStream)
    , m_digestThreadCount(platform::ThreadPool::availableProcessorCount())
{
}

VLFileListing::~VLFileListing()
{
    stopDigestPool();
}

void VLFileListing::setDigestThreadCount(int count)
{
    m_digestThreadCount = std::clamp(count, 1, platform::ThreadPool::availableProcessorCount());
}

void VLFileListing::cancelDigests()
{
    std::lock_guard lock(m_poolMutex);
    if (m_pool)
        m_pool->cancelAll();
}

void VLFileListing::setDigestsPaused(bool paused)
{
    std::lock_guard lock(m_poolMutex);
    m_digestsPaused = paused;
    if (m_pool)
        m_pool->setPaused(paused);
}

void VLFileListing::stopDigestPool()
{
    std::unique_ptr<VLChecksumHashingPool> pool;
    {
        std::lock_guard lock(m_poolMutex);
        pool = std::move(m_pool);
    }
    if (pool)
        pool->stop();  // closes the files it was handed and not read
    m_pending.clear();
}

platform::ErrorPtr VLFileListing::run()
{
    m_recordsStored = 0;
    m_digestsComputed = 0;
    m_uncommitted = 0;
    m_pruned = false;
    m_checksumDatabase = VLChecksumDatabase::create(m_libraryPath);
    if (!m_checksumDatabase)
        return errorWithDescription(QStringLiteral("The library %1 has no checksum database").arg(m_libraryPath));
    if (platform::ErrorPtr error = m_checksumDatabase->openDatabase()) {
        m_checksumDatabase->closeDatabase();
        return error;
    }

    platform::ErrorPtr error;
    m_keptKeys.clear();
    if (m_digestThreadCount > 1 && m_shouldCalculateChecksum) {
        std::lock_guard lock(m_poolMutex);
        m_pool = std::make_unique<VLChecksumHashingPool>(m_digestThreadCount);
        if (m_digestsPaused)
            m_pool->setPaused(true);
    }
    if (m_checksumDatabase->beginUpdates(&error)) {
        error = walk();
        // The last records wait for their digests; a stopped walk stores none of them.
        if (!error)
            error = storePendingRecords(0);
    }
    stopDigestPool();
    // Unchanged records get this run's generation all at once, not one write each.
    if (m_checksumDatabase->checksumDatabase() && m_checksumDatabase->checksumDatabase()->isInTransaction()) {
        if (platform::ErrorPtr stampError = m_checksumDatabase->stampKeptRecords(m_keptKeys, !error); stampError && !error)
            error = stampError;
    }
    m_keptKeys.clear();
    platform::ErrorPtr commitError;
    if (m_checksumDatabase->checksumDatabase() && m_checksumDatabase->checksumDatabase()->isInTransaction()
        && !m_checksumDatabase->commitUpdates(&commitError) && !error)
        error = commitError;
    // Only a complete walk knows which records are gone.
    if (!error) {
        m_checksumDatabase->pruneObsoleteRecords();
        m_pruned = true;
    }
    m_checksumDatabase->closeDatabase();
    return error;
}

struct VLFileListing::WalkedEntry
{
    QString relativePath;
    struct stat status {};
    // The reason the walk stops here instead, with no entry.
    platform::ErrorPtr error;
};

class VLFileListing::Traversal
{
public:
    static constexpr std::size_t EntriesPerBatch = 256;
    static constexpr std::size_t BatchesAhead = 8;

    explicit Traversal(const VLFileListing& listing)
        : m_listing(listing)
        , m_thread([this] { run(); })
    {
    }

    ~Traversal()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next entries in walk order; empty when the walk is over.
    std::vector<WalkedEntry> next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_batches.empty() || m_finished; });
        if (m_batches.empty())
            return {};
        std::vector<WalkedEntry> batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        return batch;
    }

private:
    // False when the listing stopped taking entries.
    bool hand(std::vector<WalkedEntry>& batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_batches.size() < BatchesAhead || m_stopped; });
        if (m_stopped)
            return false;
        m_batches.push_back(std::move(batch));
        batch.clear();
        batch.reserve(EntriesPerBatch);
        m_changed.notify_all();
        return true;
    }

    void run()
    {
        std::vector<WalkedEntry> batch;
        batch.reserve(EntriesPerBatch);
        traverse(batch);
        if (!batch.empty())
            hand(batch);
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    void traverse(std::vector<WalkedEntry>& batch)
    {
        using namespace VLFileListingSupport;
        const QString& root = m_listing.m_rootPath;
        // Folders still to read, as paths relative to the root ("" for the root).
        std::vector<QString> pending{QString()};
        while (!pending.empty()) {
            const QString relativeFolder = std::move(pending.back());
            pending.pop_back();
            const QString folderPath = relativeFolder.isEmpty() ? root : root + QLatin1Char('/') + relativeFolder;
            std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(QFile::encodeName(folderPath).constData()));
            if (!directory) {
                batch.push_back({{}, {}, readError(errno, folderPath, QStringLiteral("The directory %1 could not be read"))});
                return;
            }
            const int directoryFD = ::dirfd(directory.get());
            std::vector<QString> folders;
            for (;;) {
                errno = 0;
                const struct dirent* entry = ::readdir(directory.get());
                if (!entry) {
                    if (errno != 0) {
                        batch.push_back(
                            {{}, {}, readError(errno, folderPath, QStringLiteral("The directory %1 could not be read"))});
                        return;
                    }
                    break;
                }
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                const QString fileName = QFile::decodeName(name);
                // The database describes the library, not itself: it changes with every store.
                if (relativeFolder.isEmpty()
                    && (fileName == m_listing.m_databaseName || fileName == m_listing.m_journalName))
                    continue;
                WalkedEntry walked;
                walked.relativePath = relativeFolder.isEmpty() ? fileName : relativeFolder + QLatin1Char('/') + fileName;
                if (::fstatat(directoryFD, name, &walked.status, AT_SYMLINK_NOFOLLOW) != 0) {
                    batch.push_back({{}, {},
                                     readError(errno, root + QLatin1Char('/') + walked.relativePath,
                                               QStringLiteral("The attributes of %1 could not be read"))});
                    return;
                }
                if (S_ISDIR(walked.status.st_mode)
                    && !m_listing.m_pathsToSkip.contains(root + QLatin1Char('/') + walked.relativePath)
                    && !m_listing.m_pathsToSkip.contains(
                        platform::stringByAppendingPathComponent(m_listing.m_libraryPath, walked.relativePath)))
                    folders.push_back(walked.relativePath);
                batch.push_back(std::move(walked));
                if (batch.size() >= EntriesPerBatch && !hand(batch))
                    return;
            }
            // Reversed, so that folders are read in the order they were met.
            pending.insert(pending.end(), std::make_move_iterator(folders.rbegin()), std::make_move_iterator(folders.rend()));
        }
    }

    const VLFileListing& m_listing;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<WalkedEntry>> m_batches;
    bool m_stopped = false;
    bool m_finished = false;
    std::thread m_thread;  // last: it starts once the rest is made
};

platform::ErrorPtr VLFileListing::walk()
{
    using namespace VLFileListingSupport;
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(m_libraryPath).constData(), resolved))
        return readError(errno, m_libraryPath, QStringLiteral("The directory %1 could not be read"));
    m_rootPath = QFile::decodeName(resolved);
    m_databaseName = QFileInfo(m_checksumDatabase->databasePath()).fileName();
    m_journalName = m_databaseName + QStringLiteral("-journal");
    m_relativePathIsKey =
        m_checksumDatabase->databaseKeyForFilePath(m_rootPath + QStringLiteral("/a/b")) == QLatin1String("a/b");

    Traversal traversal(*this);
    for (std::vector<WalkedEntry> batch = traversal.next(); !batch.empty(); batch = traversal.next()) {
        for (const WalkedEntry& entry : batch) {
            if (entry.error)
                return entry.error;
            if (m_cancellationCheck)
                if (platform::ErrorPtr cancelled = m_cancellationCheck())
                    return cancelled;
            if (platform::ErrorPtr error = storeEntry(entry))
                return error;
        }
    }
    return nullptr;
}

platform::ErrorPtr VLFileListing::storeEntry(const WalkedEntry& entry)
{
    using namespace VLFileListingSupport;
    const struct stat& status = entry.status;
    const std::uint32_t type = VLChecksumRecord::fileTypeFromFileManagerTypeString(typeStringOf(status.st_mode));
    const std::optional<platform::Date> date = modificationDateOf(status);
    std::optional<std::int64_t> size;
    if (type == VLChecksumFileTypeRegular || type == VLChecksumFileTypeSymbolicLink)
        size = std::int64_t(status.st_size);

    // An up-to-date record is kept, digest included, and only gets this run's
    // generation (at the end of the run, with the others).
    platform::ErrorPtr error;
    bool upToDate = false;
    // Built only when needed: most entries of a listing are unchanged.
    QString path;
    const auto fullPath = [&]() -> const QString& {
        if (path.isNull())
            path = m_rootPath + QLatin1Char('/') + entry.relativePath;
        return path;
    };
    const QString key = m_relativePathIsKey ? entry.relativePath : m_checksumDatabase->databaseKeyForFilePath(fullPath());
    if (!m_checksumDatabase->recordIsUpToDate(key, date, size, &upToDate, &error))
        return error;
    if (upToDate) {
        m_keptKeys.append(key);
        ++m_recordsStored;
        // Unchanged entries count too: an empty transaction commits without a
        // write, and others waiting to write get their turn as before.
        if (platform::ErrorPtr commitError = countTowardCommit())
            return commitError;
    } else {
        auto record = std::make_unique<VLChecksumRecord>();
        record->setFilePath(fullPath());
        record->setModDate(date);
        record->setFileSize(size);
        record->setFileType(type);
        QString digestKey;
        if (type == VLChecksumFileTypeRegular && m_shouldCalculateChecksum
            && m_shouldCalculateChecksum(QUrl::fromLocalFile(path))) {
            // A file that does not open keeps no digest; that is no error.
            if (std::shared_ptr<QIODevice> stream = m_openStream(path)) {
                if (m_pool) {
                    m_pool->enqueueStream(path, std::move(stream), digestBufferSizeForFileSize(*size));
                    digestKey = path;
                } else {
                    const QByteArray digest = m_digest(stream, *size, &error);
                    stream->close();
                    if (error)
                        return error;
                    record->setChecksum(digest);
                    ++m_digestsComputed;
                }
            }
        }
        if (digestKey.isNull() && m_pending.empty()) {
            if (platform::ErrorPtr storeError = storeRecord(*record))
                return storeError;
        } else {
            // Behind the records still waiting, so that records are stored in walk order.
            m_pending.push_back(PendingRecord{std::move(record), std::move(digestKey)});
            const std::size_t ahead =
                std::size_t(std::min(m_digestThreadCount * FilesAheadPerDigestThread, MaximumFilesAhead));
            if (platform::ErrorPtr storeError = storePendingRecords(ahead))
                return storeError;
        }
    }
    return nullptr;
}

platform::ErrorPtr VLFileListing::storeRecord(const VLChecksumRecord& record)
{
    platform::ErrorPtr error;
    if (!m_checksumDatabase->updateWithChecksumRecord(record, &error))
        return error;
    ++m_recordsStored;
    return countTowardCommit();
}

platform::ErrorPtr VLFileListing::storePendingRecords(std::size_t ahead)
{
    while (m_pending.size() > ahead) {
        PendingRecord& next = m_pending.front();
        if (!next.digestKey.isNull()) {
            QByteArray digest;
            platform::ErrorPtr error;
            // A pool cancelled before the file was handed in has no job for it.
            if (!m_pool->takeDigest(next.digestKey, &digest, &error))
                return VLChecksumHashingPool::cancelledError();
            if (error)
                return error;
            next.record->setChecksum(digest);
            ++m_digestsComputed;
        }
        if (platform::ErrorPtr error = storeRecord(*next.record))
            return error;
        m_pending.pop_front();
    }
    return nullptr;
}

platform::ErrorPtr VLFileListing::countTowardCommit()
{
    if (++m_uncommitted < RecordsPerTransaction)
        return nullptr;
    m_uncommitted = 0;
    platform::ErrorPtr error;
    if (!m_checksumDatabase->commitUpdates(&error) || !m_checksumDatabase->beginUpdates(&error))
        return error;
    return nullptr;
}
