#include "Platform/Foundation/SqliteConnection_p.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SqliteError.h"

#include <sqlite3.h>

namespace platform {

namespace detail {

namespace {

bool isBlank(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v')
            return false;
    }
    return true;
}

const char* beginStatement(SqliteTransactionMode mode)
{
    switch (mode) {
    case SqliteTransactionMode::Deferred:
        return "BEGIN DEFERRED";
    case SqliteTransactionMode::Immediate:
        return "BEGIN IMMEDIATE";
    case SqliteTransactionMode::Exclusive:
        return "BEGIN EXCLUSIVE";
    }
    return "BEGIN";
}

} // namespace

SqliteConnection::SqliteConnection(sqlite3* handle, QString path)
    : m_handle(handle)
    , m_path(std::move(path))
{
}

SqliteConnection::~SqliteConnection()
{
    // Statements hold the connection, so none is left by now.
    if (m_handle)
        sqlite3_close_v2(m_handle);
}

bool SqliteConnection::close(ErrorPtr* error)
{
    if (!m_handle)
        return true;
    const std::unordered_set<SqliteStatement*> statements = m_statements;
    for (SqliteStatement* statement : statements)
        statement->finalizeStatement();

    ErrorPtr failure;
    if (!sqlite3_get_autocommit(m_handle)) {
        qCDebug(lcSqlite) << "Closing" << m_path << "discards an open transaction";
        execute(QStringLiteral("ROLLBACK"), &failure);
    }
    m_transactionOpen = false;

    const int rc = sqlite3_close(m_handle);
    if (rc != SQLITE_OK) {
        if (!failure)
            failure = lastError(rc, QString());
        qCWarning(lcSqlite) << "Closing" << m_path << "failed:" << failure->localizedDescription();
        sqlite3_close_v2(m_handle);
    }
    m_handle = nullptr;
    if (failure) {
        setError(error, failure);
        return false;
    }
    return true;
}

std::shared_ptr<SqliteStatement> SqliteConnection::makeStatement(sqlite3_stmt* statement, QString sql,
                                                                 SqliteStatement::Lifetime lifetime)
{
    return std::make_shared<SqliteStatement>(SqliteStatement::Passkey{}, shared_from_this(), statement,
                                             std::move(sql), lifetime);
}

std::shared_ptr<SqliteStatement> SqliteConnection::prepare(const QString& sql, SqliteStatement::Lifetime lifetime,
                                                           ErrorPtr* error)
{
    if (!m_handle) {
        setError(error, this->error(SQLITE_MISUSE, QStringLiteral("The database is not open"), sql));
        return nullptr;
    }
    // SQLite reads the text up to a NUL and would quietly drop the rest.
    if (sql.contains(QChar(u'\0'))) {
        setError(error, this->error(SQLITE_ERROR, QStringLiteral("The SQL text holds a NUL character"), sql));
        return nullptr;
    }
    const QByteArray utf8 = sql.toUtf8();
    const char* const end = utf8.constData() + utf8.size();
    const unsigned flags = lifetime == SqliteStatement::Lifetime::Reusable ? SQLITE_PREPARE_PERSISTENT : 0;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // The length counts the terminating NUL, which spares SQLite a copy.
    int rc = sqlite3_prepare_v3(m_handle, utf8.constData(), static_cast<int>(utf8.size() + 1), flags, &statement,
                                &tail);
    if (rc != SQLITE_OK) {
        setError(error, lastError(rc, sql));
        return nullptr;
    }
    if (!statement) {
        setError(error, this->error(SQLITE_ERROR, QStringLiteral("The SQL text holds no statement"), sql));
        return nullptr;
    }
    // Only the first statement of a text is prepared; a second one would
    // never run. Comments and blanks after the first are fine.
    if (tail && tail < end && !isBlank(tail, end)) {
        sqlite3_stmt* next = nullptr;
        rc = sqlite3_prepare_v3(m_handle, tail, static_cast<int>(end - tail + 1), 0, &next, nullptr);
        if (rc != SQLITE_OK || next) {
            sqlite3_finalize(next);
            sqlite3_finalize(statement);
            setError(error, this->error(SQLITE_ERROR,
                                        QStringLiteral("The SQL text holds more than one statement; only one may be "
                                                       "prepared at a time"),
                                        sql));
            return nullptr;
        }
    }
    return makeStatement(statement, sql, lifetime);
}

bool SqliteConnection::execute(const QString& sql, ErrorPtr* error)
{
    const std::shared_ptr<SqliteStatement> statement = prepare(sql, SqliteStatement::Lifetime::Reusable, error);
    if (!statement)
        return false;
    const bool ok = statement->executeUpdate(error);
    statement->close();
    return ok;
}

bool SqliteConnection::executeScript(const QString& sql, ErrorPtr* error)
{
    if (!m_handle) {
        setError(error, this->error(SQLITE_MISUSE, QStringLiteral("The database is not open"), sql));
        return false;
    }
    if (sql.contains(QChar(u'\0'))) {
        setError(error, this->error(SQLITE_ERROR, QStringLiteral("The SQL text holds a NUL character"), sql));
        return false;
    }
    const QByteArray utf8 = sql.toUtf8();
    const char* const end = utf8.constData() + utf8.size();
    const char* begin = utf8.constData();
    while (begin < end) {
        sqlite3_stmt* handle = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_handle, begin, static_cast<int>(end - begin + 1), 0, &handle, &tail);
        const QString text = QString::fromUtf8(begin, (tail ? tail : end) - begin).trimmed();
        if (rc != SQLITE_OK) {
            setError(error, lastError(rc, text));
            return false;
        }
        if (!handle)
            break;  // only blanks and comments were left
        const std::shared_ptr<SqliteStatement> statement =
            makeStatement(handle, text, SqliteStatement::Lifetime::Reusable);
        const bool ok = statement->executeUpdate(error);
        statement->close();
        if (!ok)
            return false;
        if (!tail)
            break;
        begin = tail;
    }
    return true;
}

bool SqliteConnection::beginTransaction(SqliteTransactionMode mode, ErrorPtr* error)
{
    if (m_transactionOpen) {
        setError(error, this->error(SQLITE_MISUSE,
                                    QStringLiteral("A transaction is already open on this connection; use a savepoint "
                                                   "inside it"),
                                    QString::fromLatin1(beginStatement(mode))));
        return false;
    }
    if (!execute(QString::fromLatin1(beginStatement(mode)), error))
        return false;
    m_transactionOpen = true;
    ++m_transactionSerial;
    return true;
}

bool SqliteConnection::commitTransaction(ErrorPtr* error)
{
    const QString commit = QStringLiteral("COMMIT");
    if (!m_handle || !m_transactionOpen) {
        setError(error, this->error(SQLITE_MISUSE, QStringLiteral("No transaction is open"), commit));
        return false;
    }
    if (sqlite3_get_autocommit(m_handle)) {
        m_transactionOpen = false;
        setError(error, this->error(SQLITE_ABORT_ROLLBACK,
                                    QStringLiteral("The transaction was rolled back after an earlier error; nothing "
                                                   "of it was written"),
                                    commit));
        return false;
    }
    const bool ok = execute(commit, error);
    // A busy COMMIT leaves the transaction open for another try; other
    // failures may have rolled it back.
    if (ok || sqlite3_get_autocommit(m_handle))
        m_transactionOpen = false;
    return ok;
}

bool SqliteConnection::rollbackTransaction(ErrorPtr* error)
{
    const QString rollback = QStringLiteral("ROLLBACK");
    if (!m_handle || !m_transactionOpen) {
        setError(error, this->error(SQLITE_MISUSE, QStringLiteral("No transaction is open"), rollback));
        return false;
    }
    if (sqlite3_get_autocommit(m_handle)) {
        // SQLite already rolled it back.
        m_transactionOpen = false;
        return true;
    }
    const bool ok = execute(rollback, error);
    if (ok || sqlite3_get_autocommit(m_handle))
        m_transactionOpen = false;
    return ok;
}

bool SqliteConnection::mayRunStatement(const QString& sql, ErrorPtr* error) const
{
    if (m_transactionOpen && sqlite3_get_autocommit(m_handle)) {
        setError(error, this->error(SQLITE_ABORT_ROLLBACK,
                                    QStringLiteral("The transaction was rolled back after an earlier error; the "
                                                   "statement would run outside it"),
                                    sql));
        return false;
    }
    return true;
}

void SqliteConnection::trace(const QString& sql, const ValueArray& arguments) const
{
    if (m_trace)
        invokeCatchingExceptions([&] { m_trace(sql, arguments); }, QStringLiteral("SQLite trace callback"));
}

ErrorPtr SqliteConnection::lastError(int code, const QString& sql) const
{
    const QString message = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString();
    return makeSqliteError(code, message, sql, m_path);
}

ErrorPtr SqliteConnection::error(int code, const QString& message, const QString& sql) const
{
    return makeSqliteError(code, message, sql, m_path);
}

void SqliteConnection::warnOnce(const QString& key, const QString& message)
{
    if (m_warned.contains(key))
        return;
    m_warned.insert(key);
    qCWarning(lcSqlite).noquote() << message;
}

} // namespace detail
} // namespace platform
