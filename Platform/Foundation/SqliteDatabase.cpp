#include "Platform/Foundation/SqliteDatabase.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/SqliteConnection_p.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace platform {

const Class& SqliteDatabase::staticClass()
{
    static const Class cls(ClassBuilder<SqliteDatabase>(QStringLiteral("SqliteDatabase"))
                               .attribute<&SqliteDatabase::path>(QStringLiteral("path")));
    return cls;
}
PLATFORM_REGISTER_CLASS(SqliteDatabase);

SqliteDatabase::SqliteDatabase(QString path)
    : m_path(std::move(path))
{
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

ErrorPtr SqliteDatabase::notOpenError(const QString& sql) const
{
    return makeSqliteError(SQLITE_MISUSE, QStringLiteral("The database is not open"), sql, m_path);
}

namespace {

// SQLite counts every allocation under one process-wide mutex unless told
// not to, which serialises connections read on several threads at once.
// Nothing here reads those counts. Only possible before SQLite's first use.
void turnOffSqliteMemoryStatistics()
{
    static std::once_flag once;
    std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

bool SqliteDatabase::open(OpenMode mode, ErrorPtr* error)
{
    turnOffSqliteMemoryStatistics();
    if (m_connection) {
        setError(error, makeSqliteError(SQLITE_MISUSE, QStringLiteral("The database is already open"), QString(),
                                        m_path));
        return false;
    }
    // SQLite reads the name up to a NUL and would open another file.
    if (m_path.contains(QChar(u'\0'))) {
        setError(error, makeSqliteError(SQLITE_CANTOPEN, QStringLiteral("The path holds a NUL character"), QString(),
                                        m_path));
        return false;
    }
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    const QByteArray fileName = QFile::encodeName(m_path);
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(fileName.constData(), &handle, flags, m_vfsName.isEmpty() ? nullptr : m_vfsName.constData());
    const auto fail = [&](int code) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
        sqlite3_close_v2(handle);
        setError(error, makeSqliteError(code, message, QString(), m_path));
        return false;
    };
    if (rc != SQLITE_OK)
        return fail(handle ? sqlite3_extended_errcode(handle) : rc);
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, m_busyTimeout);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // A double-quoted word in our statements is always a name: a mistyped or
    // unknown column must fail, not silently become a text value. Schemas
    // written by other programs (DDL) keep the lenient reading.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // Opening touches nothing in the file; reading the schema finds a file
    // that is not a database, or is damaged or unreadable, here.
    rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    m_connection = std::make_shared<detail::SqliteConnection>(handle, m_path);
    m_connection->setTraceCallback(m_trace);
    return true;
}

bool SqliteDatabase::isOpen() const
{
    return m_connection != nullptr;
}

sqlite3* SqliteDatabase::nativeHandle() const
{
    return m_connection ? m_connection->handle() : nullptr;
}

bool SqliteDatabase::close(ErrorPtr* error)
{
    if (!m_connection)
        return true;
    const std::shared_ptr<detail::SqliteConnection> connection = std::exchange(m_connection, nullptr);
    return connection->close(error);
}

void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
    if (m_connection)
        sqlite3_busy_timeout(m_connection->handle(), milliseconds);
}

void SqliteDatabase::setTraceCallback(SqliteTraceCallback callback)
{
    m_trace = std::move(callback);
    if (m_connection)
        m_connection->setTraceCallback(m_trace);
}

std::shared_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql, ErrorPtr* error,
                                                         SqliteStatement::Lifetime lifetime)
{
    if (!m_connection) {
        setError(error, notOpenError(sql));
        return nullptr;
    }
    return m_connection->prepare(sql, lifetime, error);
}

bool SqliteDatabase::executeUpdate(const QString& sql, const ValueArray& arguments, ErrorPtr* error)
{
    const std::shared_ptr<SqliteStatement> statement = prepare(sql, error);
    if (!statement)
        return false;
    const bool ok = statement->bind(arguments, error) && statement->executeUpdate(error);
    statement->close();
    return ok;
}

std::unique_ptr<SqliteResultSet> SqliteDatabase::query(const QString& sql, const ValueArray& arguments,
                                                       ErrorPtr* error) const
{
    if (!m_connection) {
        setError(error, notOpenError(sql));
        return nullptr;
    }
    const std::shared_ptr<SqliteStatement> statement =
        m_connection->prepare(sql, SqliteStatement::Lifetime::ClosedWithResultSet, error);
    if (!statement)
        return nullptr;
    std::unique_ptr<SqliteResultSet> results;
    if (statement->bind(arguments, error))
        results = statement->executeQuery(error);
    if (!results)
        statement->close();
    return results;
}

std::unique_ptr<SqliteResultSet> SqliteDatabase::executeQuery(const QString& sql, const ValueArray& arguments,
                                                              ErrorPtr* error)
{
    return query(sql, arguments, error);
}

bool SqliteDatabase::executeScript(const QString& sql, ErrorPtr* error)
{
    if (!m_connection) {
        setError(error, notOpenError(sql));
        return false;
    }
    return m_connection->executeScript(sql, error);
}

std::int64_t SqliteDatabase::lastInsertRowId() const
{
    return m_connection ? sqlite3_last_insert_rowid(m_connection->handle()) : 0;
}

std::int64_t SqliteDatabase::changes() const
{
    return m_connection ? sqlite3_changes64(m_connection->handle()) : 0;
}

bool SqliteDatabase::isInTransaction() const
{
    return m_connection && !sqlite3_get_autocommit(m_connection->handle());
}

bool SqliteDatabase::beginTransaction(SqliteTransactionMode mode, ErrorPtr* error)
{
    if (!m_connection) {
        setError(error, notOpenError(QStringLiteral("BEGIN")));
        return false;
    }
    return m_connection->beginTransaction(mode, error);
}

bool SqliteDatabase::commitTransaction(ErrorPtr* error)
{
    if (!m_connection) {
        setError(error, notOpenError(QStringLiteral("COMMIT")));
        return false;
    }
    return m_connection->commitTransaction(error);
}

bool SqliteDatabase::rollbackTransaction(ErrorPtr* error)
{
    if (!m_connection) {
        setError(error, notOpenError(QStringLiteral("ROLLBACK")));
        return false;
    }
    return m_connection->rollbackTransaction(error);
}

std::optional<int> SqliteDatabase::userVersion(ErrorPtr* error) const
{
    const std::unique_ptr<SqliteResultSet> results = query(QStringLiteral("PRAGMA user_version"), {}, error);
    if (!results || !results->next(error))
        return std::nullopt;
    return results->int32(0);
}

bool SqliteDatabase::setUserVersion(int version, ErrorPtr* error)
{
    // PRAGMA takes no parameters; an int cannot carry anything but digits.
    return executeUpdate(QStringLiteral("PRAGMA user_version = %1").arg(version), {}, error);
}

bool SqliteDatabase::setJournalMode(JournalMode mode, ErrorPtr* error)
{
    QString name;
    switch (mode) {
    case JournalMode::Delete:
        name = QStringLiteral("delete");
        break;
    case JournalMode::Truncate:
        name = QStringLiteral("truncate");
        break;
    case JournalMode::Persist:
        name = QStringLiteral("persist");
        break;
    case JournalMode::Wal:
        name = QStringLiteral("wal");
        break;
    }
    const QString sql = QStringLiteral("PRAGMA journal_mode = %1").arg(name);
    const std::unique_ptr<SqliteResultSet> results = query(sql, {}, error);
    if (!results || !results->next(error))
        return false;
    const QString kept = results->string(0);
    if (kept.compare(name, Qt::CaseInsensitive) != 0) {
        setError(error, makeSqliteError(SQLITE_ERROR,
                                        QStringLiteral("The journal mode stayed \u201c%1\u201d").arg(kept), sql,
                                        m_path));
        return false;
    }
    return true;
}

bool SqliteDatabase::tableExists(const QString& name, ErrorPtr* error) const
{
    const std::unique_ptr<SqliteResultSet> results = query(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE LIMIT 1"),
        {name}, error);
    return results && results->next(error);
}

QStringList SqliteDatabase::columnNames(const QString& table, ErrorPtr* error) const
{
    QStringList names;
    const std::unique_ptr<SqliteResultSet> results =
        query(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}, error);
    if (!results)
        return names;
    ErrorPtr failure;
    while (results->next(&failure))
        names.append(results->string(0));
    if (failure) {
        setError(error, failure);
        return QStringList();
    }
    return names;
}

bool SqliteDatabase::integrityCheck(ErrorPtr* error) const
{
    const QString sql = QStringLiteral("PRAGMA quick_check");
    const std::unique_ptr<SqliteResultSet> results = query(sql, {}, error);
    if (!results)
        return false;
    QStringList problems;
    ErrorPtr failure;
    while (results->next(&failure))
        problems.append(results->string(0));
    if (failure) {
        setError(error, failure);
        return false;
    }
    if (problems == QStringList{QStringLiteral("ok")})
        return true;
    ValueDictionary userInfo{
        {LocalizedDescriptionKey, QStringLiteral("The database \u201c%1\u201d is damaged.").arg(m_path)},
        {LocalizedFailureReasonErrorKey, problems.join(QLatin1Char('\n'))},
        {SqliteStatementErrorKey, sql},
        {FilePathErrorKey, m_path},
    };
    setError(error, Error::create(SqliteErrorDomain, SQLITE_CORRUPT, std::move(userInfo)));
    return false;
}

bool SqliteDatabase::backupToFile(const QString& path, ErrorPtr* error) const
{
    if (!m_connection) {
        setError(error, notOpenError(QString()));
        return false;
    }
    const auto refuse = [&](int code, const QString& message) {
        setError(error, makeSqliteError(code, message, QString(), path));
        return false;
    };
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return refuse(SQLITE_CANTOPEN, QStringLiteral("The backup's path is empty or holds a NUL character"));
    const QFileInfo existing(path);
    if (existing.exists() && (!existing.isFile() || existing.size() != 0))
        return refuse(SQLITE_CANTOPEN, QStringLiteral("A file is in the way of the backup"));

    const QByteArray fileName = QFile::encodeName(path);
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(fileName.constData(), &copy,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    const auto fail = [&](int code, const QString& message) {
        if (copy)
            sqlite3_close_v2(copy);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        setError(error, makeSqliteError(code, message, QString(), path));
        return false;
    };
    if (rc != SQLITE_OK)
        return fail(copy ? sqlite3_extended_errcode(copy) : rc,
                    copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(copy, 1);
    sqlite3_busy_timeout(copy, m_busyTimeout);

    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_connection->handle(), "main");
    if (!backup)
        return fail(sqlite3_extended_errcode(copy), QString::fromUtf8(sqlite3_errmsg(copy)));
    // All pages in one step; a writer elsewhere holding the source makes the
    // step answer busy, tried again until the busy time-out has passed.
    int waited = 0;
    constexpr int pause = 20;
    for (;;) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= m_busyTimeout)
            break;
        sqlite3_sleep(pause);
        waited += pause;
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (finished != SQLITE_OK)
        return fail(finished, QString::fromUtf8(sqlite3_errmsg(copy)));
    rc = sqlite3_close(copy);
    copy = nullptr;
    if (rc != SQLITE_OK)
        return fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    return true;
}

QString SqliteDatabase::quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace platform
