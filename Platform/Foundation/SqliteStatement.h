#pragma once

// A prepared statement of a SqliteDatabase: SQL text compiled once, run many
// times with "?" parameters bound by position.
//
//     auto insert = database.prepare("INSERT INTO t (a, b) VALUES (?, ?)", error);
//     for (...) {
//         if (!insert->bind({a, b}, error) || !insert->executeUpdate(error))
//             return false;
//     }
//
// bind() replaces all earlier arguments. A statement with parameters runs only
// after a successful bind(): a wrong argument count or a value without an
// SQLite form fails the bind and leaves the statement refusing to run, rather
// than running with NULLs or stale values.
//
// Binding table (Value -> SQLite):
//   boolean, integers of every width -> INTEGER (an unsigned value above
//       INT64_MAX is an error, never a wrapped negative number)
//   float, double -> REAL (NaN is an error: SQLite would store NULL for it)
//   string -> TEXT (UTF-8; embedded NULs kept; the empty string is not NULL)
//   data -> BLOB (empty data is an empty blob, not NULL)
//   date -> REAL seconds since 2001-01-01 GMT
//   null, none -> NULL
//   array, dictionary, set, object -> an error naming the parameter
//
// A statement has at most one live result set: running it again, resetting
// or binding makes an earlier result set stale (it answers no rows and a
// misuse error). Closing finalizes; a statement whose database closed is
// closed too. The database's thread rule applies.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

struct sqlite3_stmt;

namespace platform {

class SqliteResultSet;

namespace detail {
class SqliteConnection;
}

class SqliteStatement final : public Object
{
    struct Passkey
    {
    };

public:
    enum class Lifetime {
        Reusable,             // stays open until closed or dropped
        ClosedWithResultSet,  // closed when the result set of a query closes
    };

    SqliteStatement(Passkey, std::shared_ptr<detail::SqliteConnection> connection, sqlite3_stmt* statement,
                    QString sql, Lifetime lifetime);
    ~SqliteStatement() override;

    const QString& sql() const { return m_sql; }
    Lifetime lifetime() const { return m_lifetime; }
    // The number of parameters (the highest "?NNN" index).
    int parameterCount() const { return m_parameterCount; }

    // Binds one argument per parameter, in order.
    bool bind(const ValueArray& arguments, ErrorPtr* error);
    // Runs to the end, passing over any rows; the bound arguments stay.
    bool executeUpdate(ErrorPtr* error);
    // Runs and answers a result set standing before the first row, or null and
    // the error. The result set keeps the statement alive.
    std::unique_ptr<SqliteResultSet> executeQuery(ErrorPtr* error);
    // Ends a run (releasing what it holds in the file); bound arguments stay.
    void reset();
    // Finalizes. Idempotent.
    void close();
    bool isClosed() const { return m_statement == nullptr; }

private:
    friend class SqliteResultSet;
    friend class detail::SqliteConnection;

    // Checks and bookkeeping before a run; false with the error when it may not run.
    bool beginRun(ErrorPtr* error);
    // One step; SQLITE_ROW, SQLITE_DONE or an error code with *error set.
    int step(ErrorPtr* error);
    // Called by the connection as it closes, and by close().
    void finalizeStatement();
    ErrorPtr closedError() const;
    bool bindOne(int parameter, const Value& value, ErrorPtr* error);

    std::shared_ptr<detail::SqliteConnection> m_connection;
    sqlite3_stmt* m_statement;
    QString m_sql;
    Lifetime m_lifetime;
    int m_parameterCount = 0;
    bool m_bound = false;          // arguments bound since the last failed or pending bind
    bool m_running = false;        // stepped since the last reset
    std::uint64_t m_run = 0;       // bumped by every run, reset and bind; result sets compare it
    ValueArray m_arguments;        // for the trace callback, when one was set at binding
};

} // namespace platform
