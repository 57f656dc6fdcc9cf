#pragma once

// The work of a file listing: walks a library folder on disk and brings the
// library's checksum database up to date, one record per file and folder
// below it (hidden files and package contents included; the folder itself
// gets none), with the MD5 digest for the regular files that the caller's
// function selects. A record whose date and size are unchanged is kept with
// its digest; only new and changed files are read.
//
// - The walk sees the real disk, starting from the library folder with its
//   symbolic links resolved; links inside are recorded, never followed.
// - Records are stored in transactions of about a thousand, committed as the
//   walk goes and when it stops, so that other users of the file wait briefly
//   and a large library does not pay one synchronous write per file.
// - The folders and the entries' attributes are read on a thread of their
//   own, up to about two thousand entries ahead of the records being looked
//   up and stored, in the same order.
// - An unchanged file costs a lookup and no write: the records found up to
//   date get the run's generation together at the end (one statement when the
//   walk was complete and kept every older record).
// - Only a complete walk prunes the records that it did not store again. A
//   walk that stops (an unreadable folder, an entry that cannot be read, a
//   failed lookup, store or digest, a cancellation) keeps every record and
//   answers its error.
// - The checksum database and its journal get no records of their own.
// - A folder in the paths to skip (given as the library path or its resolved
//   form joined with the folder's relative path) is recorded but not entered.
// - Digests are read on digestThreadCount() threads (the processors this
//   process may use unless set; never more). With one, each is read on the
//   walking thread by the digest function. With more, the walk opens each
//   file and hands it to a pool that reads several files at once, and
//   stores the records in walk order as their digests come in, at most
//   sixteen files per thread (and 64 in all) ahead of the oldest digest it
//   waits for. Records waiting for their digest when the walk stops are not
//   stored.
//
// run() and the walk are one thread's; the database is open only while run()
// runs. cancelDigests() and setDigestsPaused() may come from any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QIODevice;
class VLChecksumDatabase;
class VLChecksumHashingPool;
class VLChecksumRecord;

class VLFileListing
{
public:
    // Answers whether the file's digest is to be computed.
    using ShouldCalculateChecksumBlock = std::function<bool(const QUrl& fileURL)>;
    // Answers an error (the cancellation) to stop the walk, or null; asked
    // between entries.
    using CancellationCheck = std::function<platform::ErrorPtr()>;
    // Computes the 16-byte digest of an open stream of the given size; null
    // and an error when reading fails. The default reads it on the calling
    // thread with ZRMD5Operation. Used with one digest thread only.
    using DigestFunction =
        std::function<QByteArray(const std::shared_ptr<QIODevice>& stream, std::int64_t size, platform::ErrorPtr* error)>;
    // Opens a file for its digest; null when it does not open, which leaves
    // the file without a digest and is no error. The default opens it
    // unbuffered for reading straight through.
    using StreamOpener = std::function<std::shared_ptr<QIODevice>(const QString& path)>;

    // The largest read of a file's digest.
    static constexpr std::uint64_t DigestPieceSize = 65536;
    // Records per transaction.
    static constexpr int RecordsPerTransaction = 1000;
    // Files opened ahead of the oldest digest waited for, per digest thread
    // and at most in all (each holds a file descriptor until it is read).
    static constexpr int FilesAheadPerDigestThread = 16;
    static constexpr int MaximumFilesAhead = 64;

    // The read size for a file's digest: the file in one piece, up to
    // DigestPieceSize, so that small files do not pay for a large buffer.
    static std::uint64_t digestBufferSizeForFileSize(std::int64_t size);

    explicit VLFileListing(QString libraryPath);
    ~VLFileListing();

    const QString& libraryPath() const { return m_libraryPath; }
    void setShouldCalculateChecksumBlock(ShouldCalculateChecksumBlock block) { m_shouldCalculateChecksum = std::move(block); }
    void setPathsToSkip(const QSet<QString>& paths) { m_pathsToSkip = paths; }
    void setCancellationCheck(CancellationCheck check) { m_cancellationCheck = std::move(check); }
    void setDigestFunction(DigestFunction function) { m_digest = std::move(function); }
    void setStreamOpener(StreamOpener opener) { m_openStream = std::move(opener); }
    // 1 up to the processors available; the setter clamps into that range.
    int digestThreadCount() const { return m_digestThreadCount; }
    void setDigestThreadCount(int count);

    // Reach the digests being read on other threads, if any: a cancel ends
    // each within one piece (the walk then stops with the cancel error); a
    // pause holds each within one piece until unpaused. Any thread.
    void cancelDigests();
    void setDigestsPaused(bool paused);

    // Created by run() for the library and kept after it.
    const std::shared_ptr<VLChecksumDatabase>& checksumDatabase() const { return m_checksumDatabase; }
    // Of the last run.
    std::uint64_t recordsStored() const { return m_recordsStored; }
    std::uint64_t digestsComputed() const { return m_digestsComputed; }
    bool pruned() const { return m_pruned; }

    // The first error met, or null.
    platform::ErrorPtr run();

private:
    // A record waiting to be stored behind a digest on the pool.
    struct PendingRecord
    {
        std::unique_ptr<VLChecksumRecord> record;
        QString digestKey;  // null when the record waits for no digest of its own
    };

    // An entry met by the walk's traversal, with its attributes.
    struct WalkedEntry;
    // Reads the folders and the entries' attributes on a thread of its own,
    // a little ahead of the entries being stored.
    class Traversal;

    platform::ErrorPtr walk();
    platform::ErrorPtr storeEntry(const WalkedEntry& entry);
    platform::ErrorPtr storeRecord(const VLChecksumRecord& record);
    // Stores pending records in order while more than `ahead` wait, taking
    // (and waiting for) their digests.
    platform::ErrorPtr storePendingRecords(std::size_t ahead);
    platform::ErrorPtr countTowardCommit();
    void stopDigestPool();

    QString m_libraryPath;
    QString m_rootPath;
    QString m_databaseName;
    QString m_journalName;
    ShouldCalculateChecksumBlock m_shouldCalculateChecksum;
    QSet<QString> m_pathsToSkip;
    CancellationCheck m_cancellationCheck;
    DigestFunction m_digest;
    StreamOpener m_openStream;
    int m_digestThreadCount;
    std::mutex m_poolMutex;  // guards m_pool's pointer against other threads
    std::unique_ptr<VLChecksumHashingPool> m_pool;
    bool m_digestsPaused = false;
    std::deque<PendingRecord> m_pending;
    std::shared_ptr<VLChecksumDatabase> m_checksumDatabase;
    std::uint64_t m_recordsStored = 0;
    std::uint64_t m_digestsComputed = 0;
    int m_uncommitted = 0;
    // Keys of the records found up to date, stamped together at the end.
    QStringList m_keptKeys;
    // Whether a walked entry's relative path is its database key, as it is
    // whenever the database keys paths below the walked folder.
    bool m_relativePathIsKey = false;
    bool m_pruned = false;
};
