#include "Platform/Foundation/SqliteError.h"

#include <sqlite3.h>

namespace platform {

const QString SqliteErrorDomain = QStringLiteral("SQLiteErrorDomain");
const QString SqliteStatementErrorKey = QStringLiteral("SQLiteStatement");

ErrorPtr makeSqliteError(int extendedCode, const QString& message, const QString& sql, const QString& path)
{
    ValueDictionary userInfo;
    userInfo[LocalizedDescriptionKey] =
        message.isEmpty() ? QString::fromUtf8(sqlite3_errstr(extendedCode)) : message;
    if (!sql.isEmpty())
        userInfo[SqliteStatementErrorKey] = sql;
    if (!path.isEmpty())
        userInfo[FilePathErrorKey] = path;
    return Error::create(SqliteErrorDomain, extendedCode, std::move(userInfo));
}

int sqlitePrimaryResultCode(const ErrorPtr& error)
{
    if (!error || error->domain() != SqliteErrorDomain)
        return -1;
    return static_cast<int>(error->code() & 0xff);
}

bool isSqliteBusyError(const ErrorPtr& error)
{
    return sqlitePrimaryResultCode(error) == SQLITE_BUSY;
}

bool isSqliteLockedError(const ErrorPtr& error)
{
    return sqlitePrimaryResultCode(error) == SQLITE_LOCKED;
}

} // namespace platform
