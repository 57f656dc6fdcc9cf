#pragma once

// Errors of the SQLite wrapper (SqliteDatabase, SqliteStatement,
// SqliteResultSet, SqliteTransaction).
//
// Domain "SQLiteErrorDomain"; the code is SQLite's extended result code
// (SQLITE_BUSY 5, SQLITE_BUSY_SNAPSHOT 517, SQLITE_CONSTRAINT_UNIQUE 2067, ...),
// so the low byte is the primary code. The description is SQLite's message for
// the failing call ("database is locked", "no such table: Foo"); the user info
// also holds the statement's text under SqliteStatementErrorKey and the
// database file under FilePathErrorKey.
//
// Faults the wrapper finds itself use SQLite's codes for the same kind of
// fault: SQLITE_MISUSE (21) for a closed or unopened database, statement or
// result set, SQLITE_RANGE (25) for an argument count that does not match the
// parameters, SQLITE_MISMATCH (20) for a value that has no SQLite form.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace platform {

extern const QString SqliteErrorDomain;         // "SQLiteErrorDomain"
extern const QString SqliteStatementErrorKey;   // "SQLiteStatement": the SQL text

// An error of the domain. Empty `sql` or `path` leave their keys out.
ErrorPtr makeSqliteError(int extendedCode, const QString& message, const QString& sql = QString(),
                         const QString& path = QString());

// The primary result code (low byte of the code) of an error of the domain;
// -1 for a null error or another domain.
int sqlitePrimaryResultCode(const ErrorPtr& error);

// Another connection held the database (SQLITE_BUSY and its extended codes):
// the busy time-out ran out. Trying again later may succeed.
bool isSqliteBusyError(const ErrorPtr& error);
// A conflict inside this process's shared cache or connection (SQLITE_LOCKED).
bool isSqliteLockedError(const ErrorPtr& error);

} // namespace platform
