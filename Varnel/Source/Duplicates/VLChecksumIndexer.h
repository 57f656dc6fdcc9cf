#pragma once

// The indexer every duplicate search runs: photos whose image files hold the
// same bytes. Each candidate is filed under the size of the file that stands
// for it (imageToIndexForPhoto()); a size shared by several photos is split
// by the files' MD5 digests, so only files of equal size are ever read.
//
// Digests are kept in each library's checksum database while the user
// default "useChecksumCache" is on: a record whose modification date and
// size are those of the file now supplies the digest (on the mock file
// system every record does, standing in for its file); other files are read
// and their records stored. The indexer opens connections of its own per
// library for the run (the file manager's connection is read-only): an
// existing database is read through a read-only one until the first record
// is stored, when a writable one, which takes a new generation, replaces it;
// a missing or unreadable database is opened writable at once. With
// "findDuplicatesAlwaysUseExistingChecksum" on, records are only read,
// through the file manager's connection, and new digests are not stored.
// Stores are grouped into transactions and committed when the run ends.
// Before the grouping segment the records of every file whose size will be
// refined are read a few hundred per query, so that a second search over
// unchanged files costs no query per file.
//
// Files are compared before they are hashed. For a size whose files all lack
// an up-to-date record, the first piece (FirstPieceSize bytes) of each is
// read before the grouping segment: a file whose first piece no other file of
// that size shares cannot be in a group, so it gets no digest and no record
// in this search (a later one that gives it a partner makes both); a file that
// ends within its first piece takes the digest of the bytes read. The files
// of each first piece are then hashed whole, and on the worker thread they
// are read side by side: the bytes of each are compared with one of them, and
// every file found identical throughout takes that file's digest instead of
// being hashed again. Files that part from it at a byte take a copy of the
// digest of the bytes before it and are compared with one another from
// there, so no byte of a file is hashed twice. So the groups, the digests
// stored and the records are those of hashing every file whole. These
// digests are OpenSSL's MD5 (libcrypto), whose state can be copied midway.
// While one size is hashed on the worker thread, the files of the next are
// announced to the kernel (POSIX_FADV_WILLNEED), so that the disk reads them
// while the processor hashes.
//
// Failures: a database that cannot be opened is logged once per run and its
// library hashed without cache; a record that cannot be stored is logged
// once per library, storing ends for that library, and the photo keeps its
// digest. A file that cannot be looked up, opened or read is logged (1505)
// and its photo left out of the refinement. Cancellation is checked before
// each file and ends the run with the cancel error; a digest being computed
// stops within one piece of the file.
//
// Threads: the run, the file manager, every database connection and the log
// belong to the indexing task's worker thread. With more than one hashing
// thread (default 3) the files of every size that will certainly be refined
// (one of its photos is in no group yet) are read ahead on a small pool, in the order the sizes are refined: about
// what it takes for several files to be read at once to keep pace with a
// fast disk, while MD5 of one file runs at roughly the speed of one core.
// Digests are still taken, records looked up and stored, and lines written on
// the worker thread in the sequential order, so groups, log lines and their
// order do not depend on the thread count. Sizes whose photos all lie in one
// existing group are skipped by the base: no record or file of theirs is read
// ahead. After a search by guid most photos are grouped already, and a size
// shared by several of those groups is refined all the same: its records are
// read with the batch, its files on the worker thread.

#include "Varnel/Source/Duplicates/VLDuplicateIndexer.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QIODevice;
class VLChecksumHashingPool;
class VLChecksumRecord;
class VLImageFile;
class VLLibrary;

class VLChecksumIndexer : public VLDuplicateIndexer
{
    PLATFORM_OBJECT(VLChecksumIndexer, VLDuplicateIndexer)

public:
    static constexpr int DefaultHashingThreadCount = 3;
    // The bytes compared before a file is hashed.
    static constexpr qint64 FirstPieceSize = 4096;

    VLChecksumIndexer();
    ~VLChecksumIndexer() override;

    // Checksum the original files rather than the current images.
    bool analyzeOriginals() const { return m_analyzeOriginals; }
    void setAnalyzeOriginals(bool analyzeOriginals) { m_analyzeOriginals = analyzeOriginals; }
    // Files are read ahead on this many threads; 1 reads each on the worker
    // thread when its size is refined. Set before the run.
    int hashingThreadCount() const { return m_hashingThreadCount; }
    void setHashingThreadCount(int count) { m_hashingThreadCount = count < 1 ? 1 : count; }

    // The user default "useChecksumCache" (NO when absent), read at each use.
    static bool useChecksumCache();
    // The user default "findDuplicatesAlwaysUseExistingChecksum".
    static bool alwaysUseExistingChecksum();

    // The library's checksum database for this run, opened on first use;
    // null with the cache off, without a library, or after it failed to open.
    std::shared_ptr<VLChecksumDatabase> checksumDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library);
    // Commits and closes the connections of this run, forgets every database.
    void closeChecksumDatabases();

    // The file whose size and content stand for the photo.
    VLImageFile* imageToIndexForPhoto(VLPhoto* photo) const;
    // The file's digest, from the database when its record is up to date.
    // An error (1505 with the cause, or the cancel error) beside a null
    // digest; a failed store is logged here and keeps the digest.
    QByteArray calculateChecksumForImageFile(VLImageFile* file, std::int64_t fileSize, platform::ErrorPtr* error);
    RefinedSets performExpensiveIndexingForKey(const platform::Value& key, platform::ErrorPtr* error) override;
    // Files the file's photo under its size, or logs why not.
    void indexImageFile(VLImageFile* file);
    void indexPhoto(VLPhoto* photo) override;

    // Also stop, or hold within one piece, the files being read ahead.
    void cancel() override;
    void pause() override;
    void unpause() override;
    // "indexPhotos" 50, "updateDuplicateGroups" 200.
    void calculateSegmentCosts() override;
    // The base's run, reading ahead between its segments; the databases are
    // closed whatever the outcome.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

protected:
    // Opens the file for its digest; on a pool thread when several threads
    // hash. Tests count the files read through it.
    virtual std::shared_ptr<QIODevice> openFileForDigest(const QString& path, platform::ErrorPtr* error) const;

private:
    struct OpenDatabase {
        std::shared_ptr<VLChecksumDatabase> database;  // null: could not be opened
        bool owned = false;                            // our own connection
        bool writableAtFirstStore = false;             // read-only until a record is stored
        bool storing = true;                           // false once a store failed
        std::uint32_t pendingStores = 0;               // in the open transaction
        QString failureLine;                           // why it failed to open, until logged
        // Records read ahead in one batch, by database key; a covered key
        // without an entry has no record.
        std::optional<VLChecksumEntryTable> prefetched;
    };

    // The library's entry, opened on first use, logging nothing; null for a
    // library without a database.
    OpenDatabase* openDatabaseEntry(const QString& libraryPath);

    // The path the file is read from: its name on disk.
    QString diskPathForFile(VLImageFile* file);
    // The path's record (also under its other normalisation forms), from the
    // batch read ahead when it covers the path; none when there is none, or
    // with the error when the lookup fails.
    std::optional<VLChecksumEntry> lookUpRecord(OpenDatabase& open, const QString& path,
                                                platform::ErrorPtr* error) const;
    QByteArray digestOfFile(VLImageFile* file, std::int64_t fileSize, platform::ErrorPtr* error);
    // Replaces the read-only connection by a writable one; false, logged,
    // when it cannot be opened, and storing ends for the library.
    bool openWritableDatabase(OpenDatabase& open, const QString& libraryPath);
    void storeRecord(OpenDatabase& open, const QString& libraryPath, VLImageFile* file, std::int64_t fileSize,
                     const QByteArray& digest);
    void commitPendingStores(OpenDatabase& open, const QString& libraryPath);
    // Reads the records of the files of every size that will be refined, a
    // few hundred per query instead of one query per file.
    void prefetchRecords();
    // Queues the files of every size that will certainly be refined. Sizes
    // whose photos all lie in groups are left to the refinement, which reads
    // them on the worker thread: queueing a whole library's files at once
    // made a first search of a library many times slower.
    void readAhead();
    // Reads the first piece of the files of every size that will be refined
    // and whose files all lack an up-to-date record, and sorts them by it.
    void compareFirstPieces();
    // The files of one first piece, read side by side; the digest or the
    // error of each in m_comparedFiles.
    void hashPartnerSet(std::size_t index);
    // Announces to the kernel the files of the sets hashed after this one on
    // the worker thread.
    void announceSetsAfter(std::size_t index);
    // Whether the key will certainly be refined: one of its photos is in no group.
    bool isKeyCertainlyRefined(const VLPhotoSet& photos) const;
    // Whether the key will be refined: no existing group holds all its
    // photos. Rarely a key judged so is not (see the class comment).
    bool isKeyLikelyRefined(const VLPhotoSet& photos) const;

    bool m_analyzeOriginals = false;
    int m_hashingThreadCount = DefaultHashingThreadCount;
    std::map<QString, OpenDatabase> m_checksumDatabasesByLibrary;
    std::mutex m_poolMutex;  // the pool's pointer, against cancel() from another thread

    // What the first piece told of a file (compareFirstPieces()).
    struct ComparedFile {
        // OnItsOwn: to be hashed alone (its set could not be read side by side).
        enum class State { WithoutPartner, Digest, ToHash, OnItsOwn, Failed };
        State state = State::ToHash;
        int partners = 0;           // ToHash: the index of its files in m_partnerSets
        QByteArray digest;          // Digest
        platform::ErrorPtr error;   // Failed: the open or read error
    };
    QHash<VLImageFile*, ComparedFile> m_comparedFiles;
    // The files of each first piece to be hashed whole, in the order they are refined.
    struct PartnerSet {
        std::vector<VLImageFile*> files;
        std::int64_t fileSize = 0;
    };
    std::vector<PartnerSet> m_partnerSets;
    // The files announced to the kernel: the next set's index.
    std::size_t m_nextAnnouncedSet = 0;
    std::unique_ptr<VLChecksumHashingPool> m_pool;
    // While the run lasts, the path each file is read from (diskPathForFile()).
    bool m_running = false;
    QHash<VLImageFile*, QString> m_diskPaths;
};
