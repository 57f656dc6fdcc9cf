#pragma once

// The photo application's databases as one read opens them: read-only, and
// never changed by the read, whatever state they were left in.
//
//     VLReaderDatabase databases(logger());
//     auto library = databases.open(libraryPath, &error);
//     if (library && databases.attach(*library, propertiesPath, "Properties", &error)) ...
//     ...
//     databases.close();   // also done by the destructor
//
// A file SQLite could read in place only by writing beside it (a hot rollback
// journal to roll back, a write-ahead log to replay, or a database in
// write-ahead-log mode, for which SQLite creates "-wal" and "-shm" files even
// on a read-only connection) is copied with its journal or log into a private
// folder (mkdtemp below the temporary folder), recovered there, and the copy
// is read instead. The library's files stay as they were; close() removes the
// folder.
//
// Attaching a file that does not exist is an error (SQLITE_CANTOPEN): it never
// creates an empty database in the library. Connections are ZRSqliteDatabases
// given the logger, so their statements reach the task log at debug level.
//
// One object serves one read on one thread; it may open several databases and
// attach several files to each.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace platform {
class SqliteDatabase;
}
class ZRLogger;
class ZRSqliteDatabase;

class VLReaderDatabase
{
public:
    explicit VLReaderDatabase(std::shared_ptr<ZRLogger> logger = nullptr);
    ~VLReaderDatabase();
    VLReaderDatabase(const VLReaderDatabase&) = delete;
    VLReaderDatabase& operator=(const VLReaderDatabase&) = delete;

    // A read-only connection to the database at `path` (or to its private
    // copy); null and the error when the file is missing or not a readable
    // database.
    std::shared_ptr<ZRSqliteDatabase> open(const QString& path, platform::ErrorPtr* error);

    // Attaches the database at `path` (or its private copy) to a connection
    // under `schemaName`. False and the error when the file is missing or
    // cannot be attached.
    bool attach(platform::SqliteDatabase& connection, const QString& path, const QString& schemaName,
                platform::ErrorPtr* error);

    // Closes every connection opened here and removes the private folder.
    // Idempotent.
    void close();

    // Whether reading the file in place would write beside it: a "-journal"
    // or "-wal" file lies next to it, or its header says write-ahead-log mode.
    static bool needsPrivateCopy(const QString& path);

    // The original paths read from private copies so far, and the folder that
    // holds the copies (empty until the first copy).
    const QStringList& copiedPaths() const { return m_copiedPaths; }
    const QString& privateFolder() const { return m_privateFolder; }

private:
    // The path to read for `path`: itself, or a recovered private copy.
    QString readablePath(const QString& path, platform::ErrorPtr* error);
    QString makePrivateCopy(const QString& path, platform::ErrorPtr* error);

    std::shared_ptr<ZRLogger> m_logger;
    std::vector<std::shared_ptr<ZRSqliteDatabase>> m_connections;
    QString m_privateFolder;
    QStringList m_copiedPaths;
    int m_copyCount = 0;
};
