#pragma once

// Additions to the SQLite wrapper (category ZRAdditions): statements run with
// an argument array, attaching database files, INSERT and UPDATE statements
// built from a column-to-value dictionary, savepoints, queries answered
// through a handler, and a summary of the attached databases.
//
// Names of tables, columns and savepoints are written into the statement text
// as quoted identifiers (embedded quotes doubled), so no name, whatever it
// holds, can change what a statement does; values always travel as bound
// parameters. Columns are listed in the dictionary's key order (sorted), so
// one dictionary always gives one statement text.
//
// Given a ZRSqliteDatabase with a logger, the argument-array forms, the
// variable-argument update and everything built on them (insert, update,
// attach, savepoints, handler queries) write each statement with its
// arguments to the task log at debug level (ZRSqliteDatabase.h).
//
// Same thread rule as the wrapper: a database, its statements and result sets
// are used by one thread at a time. Nothing here takes a lock.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <utility>

namespace platform {
class SqliteDatabase;
class SqliteResultSet;
class SqliteStatement;
} // namespace platform

// Reads a query's rows; answers an error to report, or null. The result set
// stands before the first row and is closed after the handler returns.
using ZRSqliteResultSetHandler = std::function<platform::ErrorPtr(platform::SqliteResultSet& results)>;

// Prepares `sql`, binds `arguments`, runs it as an update and closes it.
bool executeUpdateAndReturnErrorStatementArgumentArray(platform::SqliteDatabase& database, platform::ErrorPtr* error,
                                                       const QString& sql, const platform::ValueArray& arguments);

// Prepares `sql` as a statement closed with its result set, binds `arguments`
// and runs it; the caller closes the result set. Null and the error on failure.
std::unique_ptr<platform::SqliteResultSet> executeQueryAndReturnError(platform::SqliteDatabase& database,
                                                                      platform::ErrorPtr* error, const QString& sql,
                                                                      const platform::ValueArray& arguments);

namespace detail {
bool executeUpdateWithArguments(platform::SqliteDatabase& database, platform::ErrorPtr* error, const QString& sql,
                                platform::ValueArray arguments);
} // namespace detail

// The update given with its arguments in line:
//     executeUpdateAndReturnErrorStatementArgs(database, &error, "DELETE FROM t WHERE a=? AND b=?", a, b);
// Prepares (failing with nothing logged), binds the arguments, logs, runs and
// closes. A count of arguments other than the statement's parameters fails
// with SQLITE_RANGE and runs nothing.
template <class... A>
bool executeUpdateAndReturnErrorStatementArgs(platform::SqliteDatabase& database, platform::ErrorPtr* error,
                                              const QString& sql, A&&... arguments)
{
    return detail::executeUpdateWithArguments(database, error, sql,
                                              platform::ValueArray{platform::Value(std::forward<A>(arguments))...});
}

// ATTACH DATABASE ? AS ? with the path and schema name bound.
bool attachDatabaseAtPath(platform::SqliteDatabase& database, const QString& path, const QString& name,
                          platform::ErrorPtr* error);

// INSERT INTO "table" ("a", "b") VALUES (?,?) with the values in key order;
// INSERT INTO "table" DEFAULT VALUES for an empty dictionary.
bool insertIntoTable(platform::SqliteDatabase& database, const QString& table, const platform::ValueDictionary& values,
                     platform::ErrorPtr* error);

// UPDATE "table" SET "a"=?, "b"=? WHERE "table"."column"=? with the new values in key
// order and then `matchingValue`. An empty dictionary runs nothing and answers
// null. Answers the error, or null.
platform::ErrorPtr updateTable(platform::SqliteDatabase& database, const QString& table, const QString& matchingColumn,
                               const platform::Value& matchingValue, const platform::ValueDictionary& newValues);

// SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO SAVEPOINT for the name. A
// rollback leaves the savepoint in place (release it after). Prefer the
// scoped ZRSqliteSavepoint, which always ends what it began.
platform::ErrorPtr markSavepointWithName(platform::SqliteDatabase& database, const QString& name);
platform::ErrorPtr commitSavepointWithName(platform::SqliteDatabase& database, const QString& name);
platform::ErrorPtr rollbackSavepointWithName(platform::SqliteDatabase& database, const QString& name);

// Runs the query and hands its result set to the handler; the result set is
// closed afterwards in every case, also when the handler throws (the
// exception passes on). Answers the query's error (the handler is then not
// called) or the handler's answer.
platform::ErrorPtr executeQuery(platform::SqliteDatabase& database, const QString& sql,
                                const platform::ValueArray& arguments, const ZRSqliteResultSetHandler& handler);

// One line "Database <schema> at path <file>\n" per attached database (the
// path is empty for in-memory ones); the error's description when the list
// cannot be read.
QString databaseInfo(platform::SqliteDatabase& database);

// Runs a prepared statement as a query with its bound arguments and proceeds
// as executeQuery() above.
platform::ErrorPtr executeQueryWithHandler(platform::SqliteStatement& statement,
                                           const ZRSqliteResultSetHandler& handler);
