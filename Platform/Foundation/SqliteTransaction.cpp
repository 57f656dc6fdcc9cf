#include "Platform/Foundation/SqliteTransaction.h"

#include "Platform/Foundation/SqliteConnection_p.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"

#include <sqlite3.h>

namespace platform {

SqliteTransaction::SqliteTransaction(SqliteDatabase& database, SqliteTransactionMode mode, ErrorPtr* error)
{
    if (database.beginTransaction(mode, &m_beginError)) {
        m_connection = database.m_connection;
        m_serial = m_connection->transactionSerial();
    } else {
        m_finished = true;
        setError(error, m_beginError);
    }
}

SqliteTransaction::~SqliteTransaction()
{
    if (!isActive())
        return;
    ErrorPtr error;
    if (!m_connection->rollbackTransaction(&error))
        qCWarning(lcSqlite) << "Rolling back a transaction on" << m_connection->path()
                            << "failed:" << error->localizedDescription();
}

bool SqliteTransaction::isActive() const
{
    return !m_finished && m_connection && m_connection->isOpen() && m_connection->hasTransaction()
        && m_connection->transactionSerial() == m_serial;
}

bool SqliteTransaction::commit(ErrorPtr* error)
{
    if (m_beginError) {
        setError(error, m_beginError);
        return false;
    }
    if (!isActive()) {
        setError(error, makeSqliteError(SQLITE_MISUSE,
                                        QStringLiteral("The transaction has already ended, or its database was "
                                                       "closed"),
                                        QStringLiteral("COMMIT"), m_connection ? m_connection->path() : QString()));
        return false;
    }
    const bool ok = m_connection->commitTransaction(error);
    if (ok || !m_connection->hasTransaction())
        m_finished = true;
    return ok;
}

bool SqliteTransaction::rollback(ErrorPtr* error)
{
    if (!isActive()) {
        m_finished = true;
        return true;
    }
    const bool ok = m_connection->rollbackTransaction(error);
    if (ok || !m_connection->hasTransaction())
        m_finished = true;
    return ok;
}

} // namespace platform
