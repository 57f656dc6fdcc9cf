#pragma once

// The state one opening of a SqliteDatabase shares with its statements, result
// sets and transactions: the SQLite handle, the statements still open on it,
// the trace callback and the watch over transactions begun through the
// wrapper. Statements and transactions hold it, so it outlives the database
// object; close() finalizes the statements and leaves it handle-less.
//
// Invariant: every sqlite3_stmt of the handle belongs to exactly one open
// SqliteStatement registered here, so closing can finalize them all and
// sqlite3_close() then succeeds.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <unordered_set>

struct sqlite3;

namespace platform {

namespace detail {

class SqliteConnection : public std::enable_shared_from_this<SqliteConnection>
{
public:
    SqliteConnection(sqlite3* handle, QString path);
    ~SqliteConnection();

    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return m_handle; }
    bool isOpen() const { return m_handle != nullptr; }
    const QString& path() const { return m_path; }

    bool close(ErrorPtr* error);

    std::shared_ptr<SqliteStatement> prepare(const QString& sql, SqliteStatement::Lifetime lifetime, ErrorPtr* error);
    // Runs one statement without arguments to its end.
    bool execute(const QString& sql, ErrorPtr* error);
    bool executeScript(const QString& sql, ErrorPtr* error);

    bool beginTransaction(SqliteTransactionMode mode, ErrorPtr* error);
    bool commitTransaction(ErrorPtr* error);
    bool rollbackTransaction(ErrorPtr* error);
    // A transaction begun here and not yet ended here.
    bool hasTransaction() const { return m_transactionOpen; }
    // Tells transactions apart, so that a SqliteTransaction never ends a later one.
    std::uint64_t transactionSerial() const { return m_transactionSerial; }
    // False with the error when a transaction begun here was rolled back by
    // SQLite itself: the statement would otherwise run, and commit, outside it.
    bool mayRunStatement(const QString& sql, ErrorPtr* error) const;

    void trace(const QString& sql, const ValueArray& arguments) const;
    void setTraceCallback(SqliteTraceCallback callback) { m_trace = std::move(callback); }
    bool isTracing() const { return static_cast<bool>(m_trace); }

    void registerStatement(SqliteStatement* statement) { m_statements.insert(statement); }
    void unregisterStatement(SqliteStatement* statement) { m_statements.erase(statement); }

    // The error of the call on this handle that just failed with `code`.
    ErrorPtr lastError(int code, const QString& sql) const;
    ErrorPtr error(int code, const QString& message, const QString& sql) const;

    // Logs a warning the first time `key` is seen on this connection.
    void warnOnce(const QString& key, const QString& message);

private:
    std::shared_ptr<SqliteStatement> makeStatement(struct sqlite3_stmt* statement, QString sql,
                                                   SqliteStatement::Lifetime lifetime);

    sqlite3* m_handle;
    QString m_path;
    SqliteTraceCallback m_trace;
    std::unordered_set<SqliteStatement*> m_statements;
    bool m_transactionOpen = false;
    std::uint64_t m_transactionSerial = 0;
    QSet<QString> m_warned;
};

} // namespace detail
} // namespace platform
