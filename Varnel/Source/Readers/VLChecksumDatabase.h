#pragma once

// A library's own database of file records, "com.quillfen.varn.checksums.db"
// in the library folder. Written by the file listing and the checksum cache of
// duplicate finding; read by the bill-of-materials export, the mock file
// system, the populating tool and support archives. Everyone goes through
// this class; nobody touches the tables.
//
// File format (SQLite 3, format version 2):
//   CREATE TABLE checksum_records (filePath VARCHAR PRIMARY KEY, modDate DOUBLE,
//       fileSize INTEGER, fileType INTEGER, checksum BLOB, generationNumber INTEGER)
//   CREATE TABLE version (primaryKey  INTEGER PRIMARY KEY, versionNumber INTEGER)
//   version rows: (1, 2) the format version, (2, n) the last generation handed out.
//   modDate is REAL seconds since 2001 (NULL when unknown); fileSize NULL for
//   everything but regular files and links; checksum the 16-byte MD5 or NULL.
//
// Keys: a path strictly below the library folder, or below the folder's
// resolved form (symbolic links followed), is stored relative to it without a
// leading "/"; any other path is stored unchanged (absolute). Relative keys
// never begin with "/", absolute ones always do.
//
// Generations: every opening raises the counter (a new file runs at 0), and
// every record stored carries the generation of the opening that stored it,
// so that a complete walk can prune what it did not store again.
//
// A file that is not a database, or a damaged one, gives SQLite's error and is
// left as it is; only a file whose table `version` is missing, or whose row 1
// reads as another format number, is deleted and made anew.
//
// Keys read back that could lead outside the library (a relative key with a
// ".." component, any key with a NUL) or that name no file (empty) are
// skipped with a log line by the enumerator and allRecordedFilePaths().
//
// Calling order: create(), openDatabase(), lookups, stores, enumerations and
// prunes, closeDatabase() (also done on destruction). One thread at a time;
// several objects, each with its own connection, may hold the file at once
// (busy time-out of the database class).

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

class VLChecksumRecord;
class VLChecksumRecordEnumerator;
class ZRSqliteDatabase;

namespace platform {
class SqliteStatement;
}

// The library folder joined with "com.quillfen.varn.checksums.db".
QString VLChecksumDatabasePathForLibrary(const QString& libraryPath);

// Whether a key read from the file may be used to build a path: false for an
// empty key, a relative key with a ".." component and any key holding a NUL.
bool VLChecksumDatabaseKeyIsSafe(const QString& key);

// What a lookup needs of a record, as a plain value: for reading many
// records at once without a record object each.
struct VLChecksumEntry
{
    std::optional<platform::Date> modDate;
    std::optional<std::int64_t> fileSize;
    std::uint32_t fileType = 0;
    QByteArray checksum;  // null when none was stored

    // What VLChecksumRecord::isUpToDateForFileModDate() answers for the
    // record: the same date (or both none) and the same size, exactly.
    bool isUpToDateForFileModDate(std::optional<platform::Date> date, std::optional<std::int64_t> size) const
    {
        const bool sameDate = date.has_value() == modDate.has_value()
            && (!date || date->timeIntervalSinceReferenceDate() == modDate->timeIntervalSinceReferenceDate());
        return sameDate && size == fileSize;
    }
};

// Records read at once, by entry key (VLChecksumDatabase::entryKeyForFilePath(),
// one per database key). The table answers for the keys it covers: a covered
// key without an entry has no record. A table read whole covers every key.
class VLChecksumEntryTable
{
public:
    bool coversKey(const QString& key) const { return m_coversAll || m_coveredKeys.contains(key); }
    // Null when the table holds no entry for the key.
    const VLChecksumEntry* entryForKey(const QString& key) const
    {
        const auto found = m_entries.constFind(key);
        return found == m_entries.constEnd() ? nullptr : &found.value();
    }
    // Adds or replaces the key's entry; the key is covered from then on.
    void setEntryForKey(const QString& key, const VLChecksumEntry& entry);
    qsizetype entryCount() const { return m_entries.size(); }

private:
    friend class VLChecksumDatabase;

    QHash<QString, VLChecksumEntry> m_entries;
    QSet<QString> m_coveredKeys;
    bool m_coversAll = false;
};

class VLChecksumDatabase : public ZRObject
{
    struct Passkey
    {
    };

public:
    static constexpr std::int64_t CurrentVersion = 2;

    // Null for a library that exists only as a saved snapshot (extension
    // "varndb"): such a library has no checksum database. Opens nothing.
    static std::shared_ptr<VLChecksumDatabase> create(const QString& libraryPath);
    VLChecksumDatabase(Passkey, const QString& libraryPath);
    ~VLChecksumDatabase() override;

    const QString& libraryPath() const { return m_libraryPath; }
    const QString& databasePath() const { return m_databasePath; }
    // 0 until the first opening sets it.
    std::uint64_t generationNumber() const { return m_generationNumber; }
    // The open connection; null while closed.
    const std::shared_ptr<ZRSqliteDatabase>& checksumDatabase() const { return m_checksumDatabase; }

    // Opens the file, creating it or replacing one of another format version,
    // and starts a new generation. Null on success.
    platform::ErrorPtr openDatabase();
    // Opens an existing file for lookups and walks only, writing nothing: no
    // new generation, and a file of another format version is an error here,
    // not replaced. What the mock file system uses, so that reading a
    // library never changes it.
    platform::ErrorPtr openDatabaseForReading();
    void closeDatabase();

    QString databaseKeyForFilePath(const QString& path) const;
    // The key of a VLChecksumEntryTable for the path: the path itself for a
    // path plainly below the library, so that asking costs no new string;
    // two paths have the same entry key exactly when they have the same
    // database key.
    QString entryKeyForFilePath(const QString& path) const;

    // The record stored under the path's key, carrying `path` as its filePath;
    // null when there is none (error unset) or on failure (error set).
    std::shared_ptr<VLChecksumRecord> checksumRecordForFilePath(const QString& path, platform::ErrorPtr* error);
    // The records of many paths at once, a few hundred keys per query: each
    // found record under the path it was asked for, carrying that path; a
    // path without a record is absent. None and the error on failure.
    std::optional<QHash<QString, std::shared_ptr<VLChecksumRecord>>> checksumRecordsForFilePaths(
        const QStringList& paths, platform::ErrorPtr* error);
    // The same read as a table by key: covering the keys of the paths, or
    // every key when the paths ask for a good part of the file, whose records
    // are then read in one pass. None and the error on failure.
    std::optional<VLChecksumEntryTable> checksumEntriesForFilePaths(const QStringList& paths, platform::ErrorPtr* error);
    // Stores the record under its path's key with this opening's generation,
    // replacing any record of that key.
    bool updateWithChecksumRecord(const VLChecksumRecord& record, platform::ErrorPtr* error);
    // Stamps the record stored under the path's key with this opening's
    // generation when its date and size are exactly these (the record's
    // up-to-date test), keeping everything else, digest included: what a
    // lookup followed by storing the unchanged record does, in one statement.
    // *stamped says whether there was such a record.
    bool updateGenerationIfUpToDate(const QString& path, std::optional<platform::Date> modDate,
                                    std::optional<std::int64_t> fileSize, bool* stamped, platform::ErrorPtr* error);
    // The same test reading only, by database key: whether the record stored
    // under `key` has exactly this date and size. What a listing asks, so that
    // an unchanged file costs no write.
    bool recordIsUpToDate(const QString& key, std::optional<platform::Date> modDate,
                          std::optional<std::int64_t> fileSize, bool* upToDate, platform::ErrorPtr* error);
    // Gives the records under `keptKeys` (found up to date and not stored
    // again, each key once) this opening's generation. After a complete walk
    // that kept every older record, one statement over the older records
    // does it.
    platform::ErrorPtr stampKeptRecords(const QStringList& keptKeys, bool walkComplete);
    bool removeRecordForFilePath(const QString& path, platform::ErrorPtr* error);
    // Deletes every record with a relative key and an older generation.
    platform::ErrorPtr pruneObsoleteRecords();
    // 0 when the count cannot be read.
    std::uint64_t checksumRecordCountForFileType(std::uint32_t fileType);
    // All records; 0 when the count cannot be read.
    std::uint64_t checksumRecordCount();
    // Full paths of all records (relative keys joined to the library path).
    std::optional<QSet<QString>> allRecordedFilePathsWithError(platform::ErrorPtr* error);
    // A depth-first walk over the records below the folder key `rootPath`, or
    // over all records in key order without descent for a null root.
    std::shared_ptr<VLChecksumRecordEnumerator> recordEnumeratorRootedAtPath(const QString& rootPath,
                                                                            platform::ErrorPtr* error);

    // Groups the stores that follow into one write transaction (IMMEDIATE, so
    // that it waits for other users of the file), so that a walk does not pay
    // one synchronous write per record. Closing the database commits nothing.
    bool beginUpdates(platform::ErrorPtr* error);
    bool commitUpdates(platform::ErrorPtr* error);

    platform::ValueDictionary debugDictionary() const override;

private:
    platform::ErrorPtr initializeDatabase();
    platform::ErrorPtr checkDatabaseVersion();
    // Whether the open file's "version" table names the current format.
    platform::ErrorPtr readIsCurrentFormat(bool* current);
    platform::ErrorPtr retrieveGenerationNumber();
    platform::ErrorPtr notOpenError() const;
    QString entryKeyForDatabaseKey(const QString& key) const;
    // The column "checksumRecordCount" of the query's first row; 0 on failure.
    std::uint64_t countRecords(const QString& sql, const platform::ValueArray& arguments);

    QString m_libraryPath;
    QString m_resolvedLibraryPath;  // null when it equals the library path or cannot be resolved
    QString m_libraryPrefix;          // the library path and "/"
    QString m_resolvedLibraryPrefix;  // the resolved path and "/", or null
    QString m_databasePath;
    std::uint64_t m_generationNumber = 0;
    std::shared_ptr<ZRSqliteDatabase> m_checksumDatabase;
    std::shared_ptr<platform::SqliteStatement> m_lookupStatement;
    std::shared_ptr<platform::SqliteStatement> m_storeStatement;
    std::shared_ptr<platform::SqliteStatement> m_stampStatement;
    std::shared_ptr<platform::SqliteStatement> m_upToDateStatement;
};
