#include "ZRFoundation/ZRSqliteAdditions.h"

#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"

#include <QtCore/QStringList>

#include <utility>

using platform::ErrorPtr;
using platform::SqliteDatabase;
using platform::SqliteResultSet;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

QString quoted(const QString& name)
{
    return SqliteDatabase::quoteIdentifier(name);
}

// Hands the result set to the handler and closes it afterwards, also when the
// handler throws.
ErrorPtr runHandler(std::unique_ptr<SqliteResultSet> results, const ZRSqliteResultSetHandler& handler)
{
    struct Closer
    {
        SqliteResultSet& results;
        ~Closer() { results.close(); }
    } closer{*results};
    return handler ? handler(*results) : nullptr;
}

ErrorPtr savepointStatement(SqliteDatabase& database, const QString& verb, const QString& name)
{
    ErrorPtr error;
    if (!executeUpdateAndReturnErrorStatementArgs(database, &error, verb + quoted(name) + u';'))
        return error;
    return nullptr;
}

} // namespace

bool executeUpdateAndReturnErrorStatementArgumentArray(SqliteDatabase& database, ErrorPtr* error, const QString& sql,
                                                       const ValueArray& arguments)
{
    ZRSqliteDatabase::logExecution(database, ZRSqliteDatabase::Execution::Update, sql, arguments);
    return database.executeUpdate(sql, arguments, error);
}

std::unique_ptr<SqliteResultSet> executeQueryAndReturnError(SqliteDatabase& database, ErrorPtr* error,
                                                            const QString& sql, const ValueArray& arguments)
{
    ZRSqliteDatabase::logExecution(database, ZRSqliteDatabase::Execution::Query, sql, arguments);
    return database.executeQuery(sql, arguments, error);
}

namespace detail {

bool executeUpdateWithArguments(SqliteDatabase& database, ErrorPtr* error, const QString& sql, ValueArray arguments)
{
    const std::shared_ptr<platform::SqliteStatement> statement = database.prepare(sql, error);
    if (!statement)
        return false;
    bool ok = statement->bind(arguments, error);
    if (ok) {
        ZRSqliteDatabase::logExecution(database, ZRSqliteDatabase::Execution::Update, sql, arguments);
        ok = statement->executeUpdate(error);
    }
    statement->close();
    return ok;
}

} // namespace detail

bool attachDatabaseAtPath(SqliteDatabase& database, const QString& path, const QString& name, ErrorPtr* error)
{
    return executeUpdateAndReturnErrorStatementArgumentArray(database, error, QStringLiteral("ATTACH DATABASE ? AS ?"),
                                                             {Value(path), Value(name)});
}

bool insertIntoTable(SqliteDatabase& database, const QString& table, const ValueDictionary& values, ErrorPtr* error)
{
    QString sql;
    ValueArray arguments;
    if (values.empty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
    } else {
        QStringList columns;
        QStringList parameters;
        arguments.reserve(values.size());
        for (const auto& [column, value] : values) {
            columns.append(quoted(column));
            parameters.append(QStringLiteral("?"));
            arguments.push_back(value);
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(table), columns.join(QStringLiteral(", ")), parameters.join(u','));
    }
    ErrorPtr failure;
    executeUpdateAndReturnErrorStatementArgumentArray(database, &failure, sql, arguments);
    platform::setError(error, failure);
    return !failure;
}

ErrorPtr updateTable(SqliteDatabase& database, const QString& table, const QString& matchingColumn,
                     const Value& matchingValue, const ValueDictionary& newValues)
{
    if (newValues.empty())
        return nullptr;
    QStringList assignments;
    ValueArray arguments;
    arguments.reserve(newValues.size() + 1);
    for (const auto& [column, value] : newValues) {
        assignments.append(quoted(column) + QStringLiteral("=?"));
        arguments.push_back(value);
    }
    arguments.push_back(matchingValue);
    // The matching column is qualified by its table: SQLite reads an unknown
    // double-quoted name standing alone as a string literal, so a misspelt
    // column would match no row instead of failing.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %1.%3=?")
                            .arg(quoted(table), assignments.join(QStringLiteral(", ")), quoted(matchingColumn));
    ErrorPtr error;
    if (!executeUpdateAndReturnErrorStatementArgumentArray(database, &error, sql, arguments))
        return error;
    return nullptr;
}

ErrorPtr markSavepointWithName(SqliteDatabase& database, const QString& name)
{
    return savepointStatement(database, QStringLiteral("SAVEPOINT "), name);
}

ErrorPtr commitSavepointWithName(SqliteDatabase& database, const QString& name)
{
    return savepointStatement(database, QStringLiteral("RELEASE SAVEPOINT "), name);
}

ErrorPtr rollbackSavepointWithName(SqliteDatabase& database, const QString& name)
{
    return savepointStatement(database, QStringLiteral("ROLLBACK TO SAVEPOINT "), name);
}

ErrorPtr executeQuery(SqliteDatabase& database, const QString& sql, const ValueArray& arguments,
                      const ZRSqliteResultSetHandler& handler)
{
    ErrorPtr error;
    std::unique_ptr<SqliteResultSet> results = executeQueryAndReturnError(database, &error, sql, arguments);
    if (!results)
        return error;
    return runHandler(std::move(results), handler);
}

ErrorPtr executeQueryWithHandler(platform::SqliteStatement& statement, const ZRSqliteResultSetHandler& handler)
{
    ErrorPtr error;
    std::unique_ptr<SqliteResultSet> results = statement.executeQuery(&error);
    if (!results)
        return error;
    return runHandler(std::move(results), handler);
}

QString databaseInfo(SqliteDatabase& database)
{
    ErrorPtr error;
    const std::unique_ptr<SqliteResultSet> results =
        database.executeQuery(QStringLiteral("PRAGMA database_list;"), {}, &error);
    QString info;
    if (results) {
        while (results->next(&error))
            info += platform::format(QStringLiteral("Database %@ at path %@\n"), results->string(1), results->string(2));
    }
    // A list that stops part way is as unreadable as one that never started.
    return error ? error->description() : info;
}
