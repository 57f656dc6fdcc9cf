#pragma once

// One connection to one SQLite database file. Every statement the program runs
// on a database (snapshot stores, iPhoto's and Aperture's databases, the
// checksum database) goes through this class, its statements and result sets.
//
// Order of calls: construct with a path (nothing is opened yet), open() in one
// of three modes, then prepare(), executeUpdate(), executeQuery() and the
// helpers, and close() (the destructor closes too). A closed database may be
// opened again; statements from the earlier opening stay closed.
//
// Threads: a connection is opened with SQLITE_OPEN_NOMUTEX, so a database, its
// statements and its result sets are used by one thread at a time (they may
// change threads between uses). Threads working on the same file at once each
// open a database of their own, as object-store contexts do.
//
// Closing finalizes every statement still open on the connection (their
// result sets then answer no rows and a misuse error) and discards an open
// transaction, so that the file is really closed afterwards and can be moved
// or deleted. Refusing to close while statements live would leave the file
// open behind a caller that believes it closed.
//
// Values travel as platform::Value and follow one binding table (see
// SqliteStatement::bind and SqliteResultSet::value): integers and booleans as
// INTEGER, floats and doubles as REAL, strings as TEXT, data as BLOB, dates as
// REAL seconds since 2001, null and none as NULL.
//
// Safety, because the databases are users' photo libraries:
// - open() reads the schema, so a file that is not a database, or not a
//   readable one, fails there and not at some later statement.
//   Connections run in SQLite's defensive mode (no writable_schema, no
//   journal_mode=OFF, no writes to shadow tables) and without URI file names.
// - prepare() refuses SQL text that holds a NUL or more than one statement
//   (SQLite would silently run only the first); executeScript() runs several.
// - Arguments count: a statement whose arguments do not match its parameters,
//   or whose binding failed, does not run.
// - A transaction begun here (SqliteTransaction, beginTransaction()) is
//   watched: should SQLite roll it back on its own after an error (a full
//   disk, an I/O error), every later statement is refused until the
//   transaction is ended here, so that what follows never commits piece by
//   piece outside it. End such transactions only through this class.
// - Busy: another connection holding the file makes a call wait up to the busy
//   time-out (5 seconds unless set) and then fail with SQLITE_BUSY. Writers
//   should begin IMMEDIATE transactions: a DEFERRED one that must upgrade from
//   reading to writing under contention fails at once instead of waiting.
//
// Errors: SqliteError.h. Each call reports its own error; nothing is sticky.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace platform {

class SqliteResultSet;

namespace detail {
class SqliteConnection;
}

// Told about every statement just before it runs, with the arguments bound to it
// (empty for a statement without parameters). Runs on the thread that runs the
// statement; what it throws is caught and reported.
using SqliteTraceCallback = std::function<void(const QString& sql, const ValueArray& arguments)>;

class SqliteDatabase : public Object
{
    PLATFORM_OBJECT(SqliteDatabase, Object)
public:
    enum class OpenMode {
        ReadOnly,         // the file must exist; writes fail with SQLITE_READONLY
        ReadWrite,        // the file must exist
        ReadWriteCreate,  // an empty database is made when the file is missing
    };

    enum class JournalMode { Delete, Truncate, Persist, Wal };

    static constexpr int DefaultBusyTimeout = 5000;  // milliseconds

    // A database on the file at `path`, not yet open. ":memory:" is a private
    // in-memory database.
    explicit SqliteDatabase(QString path);
    ~SqliteDatabase() override;

    const QString& path() const { return m_path; }

    bool open(OpenMode mode, ErrorPtr* error);
    bool isOpen() const;
    // The SQLite connection, for code that registers functions or collations
    // on it; null while closed. The database keeps owning it.
    sqlite3* nativeHandle() const;
    // Finalizes the connection's open statements, rolls back an open
    // transaction and closes the file. Idempotent; false only when SQLite
    // reported a failure while closing (the connection is gone all the same).
    bool close(ErrorPtr* error = nullptr);

    // How long a call waits for another connection to let go of the file
    // before failing with SQLITE_BUSY. Kept across openings.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeout; }

    // The name of a registered SQLite VFS the next opening uses (databases
    // attached later use it too); empty for the system's default. Kept across
    // openings.
    void setVfsName(const QByteArray& name) { m_vfsName = name; }
    const QByteArray& vfsName() const { return m_vfsName; }

    // Kept across openings; an empty function ends tracing.
    void setTraceCallback(SqliteTraceCallback callback);

    // A statement for one SQL text with "?" parameters; null and the error when
    // the database is closed or the text does not compile. A statement made
    // with Lifetime::ClosedWithResultSet is closed when the result set of its
    // query is closed.
    std::shared_ptr<SqliteStatement> prepare(const QString& sql, ErrorPtr* error,
                                             SqliteStatement::Lifetime lifetime = SqliteStatement::Lifetime::Reusable);

    // Prepares, binds `arguments`, runs to the end and closes the statement.
    bool executeUpdate(const QString& sql, const ValueArray& arguments, ErrorPtr* error);
    // Prepares a statement closed with its result set, binds and runs it; the
    // result set stands before the first row. Null and the error on failure.
    std::unique_ptr<SqliteResultSet> executeQuery(const QString& sql, const ValueArray& arguments, ErrorPtr* error);
    // Runs every statement of the text in turn (schema scripts), without
    // arguments; stops at the first failure.
    bool executeScript(const QString& sql, ErrorPtr* error);

    // Of the last successful INSERT on this connection; 0 while closed.
    std::int64_t lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE; 0 while closed.
    std::int64_t changes() const;
    // Whether the connection is inside a transaction, however it began.
    bool isInTransaction() const;

    // Transactions by hand, for callers that cannot hold a SqliteTransaction
    // across their scope; prefer SqliteTransaction. Closing the database
    // rolls back a transaction that was not committed.
    bool beginTransaction(SqliteTransactionMode mode, ErrorPtr* error);
    // False when the transaction is no longer there to commit (SQLite rolled
    // it back after an error: nothing of it was written, SQLITE_ABORT_ROLLBACK)
    // or when COMMIT failed; after SQLITE_BUSY the transaction stays open and
    // commit may be tried again.
    bool commitTransaction(ErrorPtr* error);
    bool rollbackTransaction(ErrorPtr* error);

    // PRAGMA user_version.
    std::optional<int> userVersion(ErrorPtr* error) const;
    bool setUserVersion(int version, ErrorPtr* error);
    // PRAGMA journal_mode; false when SQLite keeps another mode (an in-memory
    // database stays "memory").
    bool setJournalMode(JournalMode mode, ErrorPtr* error);

    // Whether the main schema has a table of that name (compared without
    // regard to ASCII case, as SQLite compares names). The name is bound.
    bool tableExists(const QString& name, ErrorPtr* error = nullptr) const;
    // The table's columns in order; empty for a table that does not exist.
    QStringList columnNames(const QString& table, ErrorPtr* error = nullptr) const;
    // PRAGMA quick_check: true when the database is whole; otherwise false and
    // an error (SQLITE_CORRUPT with the problems found, or the check's own failure).
    bool integrityCheck(ErrorPtr* error) const;

    // Copies this database as it stands committed into a new file at `path`,
    // through SQLite's online backup: page by page under a read lock of the
    // source, so a transaction another connection has open never reaches the
    // copy, and a hot journal beside the source (a writer killed mid-commit)
    // was rolled back when this connection opened (for writing: a read-only
    // one cannot, and fails to open). The file
    // must be missing or empty: an existing database is never overwritten.
    // The copy is written and synced through its own rollback journal; on
    // failure the file and its "-journal" are removed, so no half copy stays.
    // A source another connection is writing is waited for up to the busy
    // time-out. The database must be open; the copy is closed afterwards.
    bool backupToFile(const QString& path, ErrorPtr* error) const;

    // "name" with embedded quotes doubled: an identifier for SQL text that
    // cannot end the identifier early, whatever the name holds.
    static QString quoteIdentifier(const QString& name);

private:
    friend class SqliteTransaction;

    ErrorPtr notOpenError(const QString& sql) const;
    std::unique_ptr<SqliteResultSet> query(const QString& sql, const ValueArray& arguments, ErrorPtr* error) const;

    QString m_path;
    int m_busyTimeout = DefaultBusyTimeout;
    QByteArray m_vfsName;
    SqliteTraceCallback m_trace;
    std::shared_ptr<detail::SqliteConnection> m_connection;  // null while closed
};

} // namespace platform
