#include "Platform/Foundation/SqliteStatement.h"

#include "Platform/Foundation/SqliteBind_p.h"
#include "Platform/Foundation/SqliteConnection_p.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace platform {

SqliteStatement::SqliteStatement(Passkey, std::shared_ptr<detail::SqliteConnection> connection,
                                 sqlite3_stmt* statement, QString sql, Lifetime lifetime)
    : m_connection(std::move(connection))
    , m_statement(statement)
    , m_sql(std::move(sql))
    , m_lifetime(lifetime)
    , m_parameterCount(sqlite3_bind_parameter_count(statement))
    , m_bound(m_parameterCount == 0)
{
    m_connection->registerStatement(this);
}

SqliteStatement::~SqliteStatement()
{
    finalizeStatement();
}

void SqliteStatement::finalizeStatement()
{
    if (!m_statement)
        return;
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_running = false;
    ++m_run;
    m_arguments.clear();
    m_connection->unregisterStatement(this);
}

void SqliteStatement::close()
{
    finalizeStatement();
}

void SqliteStatement::reset()
{
    if (!m_statement)
        return;
    sqlite3_reset(m_statement);
    m_running = false;
    ++m_run;
}

ErrorPtr SqliteStatement::closedError() const
{
    return m_connection->error(SQLITE_MISUSE,
                               m_connection->isOpen() ? QStringLiteral("The statement is closed")
                                                      : QStringLiteral("The statement's database is closed"),
                               m_sql);
}

bool SqliteStatement::bind(const ValueArray& arguments, ErrorPtr* error)
{
    if (!m_statement) {
        setError(error, closedError());
        return false;
    }
    if (m_running) {
        sqlite3_reset(m_statement);
        m_running = false;
    }
    ++m_run;
    sqlite3_clear_bindings(m_statement);
    m_bound = false;
    m_arguments.clear();
    if (arguments.size() != static_cast<std::size_t>(m_parameterCount)) {
        setError(error, m_connection->error(SQLITE_RANGE,
                                            QStringLiteral("The statement has %1 parameters but %2 arguments were "
                                                           "given")
                                                .arg(m_parameterCount)
                                                .arg(arguments.size()),
                                            m_sql));
        return false;
    }
    for (int i = 0; i < m_parameterCount; ++i) {
        if (!bindOne(i + 1, arguments[static_cast<std::size_t>(i)], error)) {
            sqlite3_clear_bindings(m_statement);
            return false;
        }
    }
    // Kept only for a trace callback: a save binds hundreds of thousands of rows.
    if (m_connection->isTracing())
        m_arguments = arguments;
    m_bound = true;
    return true;
}

bool SqliteStatement::bindOne(int parameter, const Value& value, ErrorPtr* error)
{
    const auto refuse = [&](const QString& message) {
        setError(error, m_connection->error(SQLITE_MISMATCH, message, m_sql));
        return false;
    };
    int rc = SQLITE_OK;
    switch (sqlitebind::bindScalar(m_statement, parameter, value, &rc)) {
    case sqlitebind::Scalar::Bound:
        break;
    case sqlitebind::Scalar::TooLarge:
        return refuse(QStringLiteral("The unsigned integer %1 of parameter %2 is too large for SQLite")
                          .arg(value.toUInt64())
                          .arg(parameter));
    case sqlitebind::Scalar::NotANumber:
        // SQLite would store NULL for NaN; the value would come back as something else.
        return refuse(
            QStringLiteral("The value of parameter %1 is not a number (NaN), which SQLite cannot store").arg(parameter));
    case sqlitebind::Scalar::NotScalar:
        switch (value.kind()) {
        case Value::Kind::String: {
            const QByteArray utf8 = value.string().toUtf8();
            // A non-null pointer even for the empty string: a null one would bind NULL.
            rc = sqlite3_bind_text64(m_statement, parameter, utf8.isNull() ? "" : utf8.constData(),
                                     static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case Value::Kind::Data: {
            const QByteArray data = value.toData();
            // sqlite3_bind_blob binds NULL for a null pointer, which empty data may have.
            if (data.isEmpty())
                rc = sqlite3_bind_zeroblob(m_statement, parameter, 0);
            else
                rc = sqlite3_bind_blob64(m_statement, parameter, data.constData(),
                                         static_cast<sqlite3_uint64>(data.size()), SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::Array:
        case Value::Kind::Dictionary:
        case Value::Kind::Set:
        case Value::Kind::Object:
            return refuse(QStringLiteral("The value of parameter %1 is of kind %2, which has no SQLite form")
                              .arg(parameter)
                              .arg(QString::fromLatin1(value.kindName())));
        default:
            break;
        }
        break;
    }
    if (rc != SQLITE_OK) {
        setError(error, m_connection->lastError(rc, m_sql));
        return false;
    }
    return true;
}

bool SqliteStatement::beginRun(ErrorPtr* error)
{
    if (!m_statement) {
        setError(error, closedError());
        return false;
    }
    if (!m_bound) {
        setError(error, m_connection->error(SQLITE_MISUSE,
                                            QStringLiteral("The statement's %1 parameters are not bound")
                                                .arg(m_parameterCount),
                                            m_sql));
        return false;
    }
    if (m_running) {
        sqlite3_reset(m_statement);
        m_running = false;
    }
    ++m_run;
    if (!m_connection->mayRunStatement(m_sql, error))
        return false;
    m_connection->trace(m_sql, m_arguments);
    // The trace callback may have closed the database.
    if (!m_statement) {
        setError(error, closedError());
        return false;
    }
    m_running = true;
    return true;
}

int SqliteStatement::step(ErrorPtr* error)
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return rc;
    setError(error, m_connection->lastError(rc, m_sql));
    sqlite3_reset(m_statement);
    m_running = false;
    return rc;
}

bool SqliteStatement::executeUpdate(ErrorPtr* error)
{
    if (!beginRun(error))
        return false;
    int rc;
    while ((rc = step(error)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return false;
    // Ends the statement's hold on the file at once.
    sqlite3_reset(m_statement);
    m_running = false;
    return true;
}

std::unique_ptr<SqliteResultSet> SqliteStatement::executeQuery(ErrorPtr* error)
{
    if (!beginRun(error))
        return nullptr;
    // The first step runs here, so that a query that cannot run (a locked
    // file, a damaged page) fails as a query and not at its first row.
    const int rc = step(error);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return nullptr;
    return std::make_unique<SqliteResultSet>(SqliteResultSet::Passkey{},
                                             std::static_pointer_cast<SqliteStatement>(shared_from_this()), rc);
}

} // namespace platform
