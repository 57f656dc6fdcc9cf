#pragma once

// A transaction for the length of a scope: begun by the constructor, written
// only by an explicit commit(), rolled back by the destructor otherwise (an
// early return, an error, an exception). Nothing is ever committed by leaving
// a scope.
//
//     platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, error);
//     if (!transaction.isActive())
//         return false;
//     ... statements ...
//     return transaction.commit(error);
//
// Writers use Immediate: it takes the write lock at once (waiting up to the
// busy time-out), where a Deferred transaction that starts by reading may
// fail with SQLITE_BUSY at its first write without waiting.
//
// Transactions do not nest (use savepoints inside one). The transaction keeps
// the connection alive, not the SqliteDatabase object; closing the database
// rolls it back, after which this object does nothing. Same thread rule as
// the database.

#include "Platform/Foundation/Error.h"

#include <cstdint>
#include <memory>

namespace platform {

class SqliteDatabase;

namespace detail {
class SqliteConnection;
}

enum class SqliteTransactionMode { Deferred, Immediate, Exclusive };

class SqliteTransaction
{
public:
    // Begins; on failure the object is inactive, `*error` says why and
    // commit() answers that error again.
    SqliteTransaction(SqliteDatabase& database, SqliteTransactionMode mode, ErrorPtr* error);
    ~SqliteTransaction();

    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Begun, and neither committed nor rolled back yet.
    bool isActive() const;

    // Writes the transaction. After SQLITE_BUSY it stays active: try again, or
    // let it roll back. When SQLite had already rolled it back after an error,
    // answers false with SQLITE_ABORT_ROLLBACK: nothing of it was written.
    bool commit(ErrorPtr* error);
    // Rolls back now; true when nothing is left of the transaction.
    bool rollback(ErrorPtr* error);

private:
    std::shared_ptr<detail::SqliteConnection> m_connection;  // null when beginning failed
    std::uint64_t m_serial = 0;
    ErrorPtr m_beginError;
    bool m_finished = false;
};

} // namespace platform
