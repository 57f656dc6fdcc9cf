#pragma once

// The two ways the stand-ins' library code reads its databases: row by row,
// and a single value.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace standin {

// Runs the query and hands each row to `row`. A row function that answers a
// bool stops the walk by answering false. False when the query failed (the
// error set) or a row stopped it.
template <typename Row>
bool forEachRow(platform::SqliteDatabase& database, const QString& sql, const platform::ValueArray& arguments,
                platform::ErrorPtr* error, Row&& row)
{
    auto results = database.executeQuery(sql, arguments, error);
    if (!results)
        return false;
    platform::ErrorPtr failure;
    while (results->next(&failure)) {
        if constexpr (std::is_same_v<std::invoke_result_t<Row&, platform::SqliteResultSet&>, bool>) {
            if (!row(*results))
                return false;
        } else {
            row(*results);
        }
    }
    if (failure) {
        platform::setError(error, failure);
        return false;
    }
    return true;
}

template <typename Row>
bool forEachRow(platform::SqliteDatabase& database, const QString& sql, platform::ErrorPtr* error, Row&& row)
{
    return forEachRow(database, sql, platform::ValueArray(), error, std::forward<Row>(row));
}

// The first column of the first row; a null value when there is no row, none
// when the query failed.
inline std::optional<platform::Value> scalarValue(platform::SqliteDatabase& database, const QString& sql,
                                                  const platform::ValueArray& arguments, platform::ErrorPtr* error)
{
    auto results = database.executeQuery(sql, arguments, error);
    if (!results)
        return std::nullopt;
    platform::ErrorPtr failure;
    if (!results->next(&failure)) {
        if (failure) {
            platform::setError(error, failure);
            return std::nullopt;
        }
        return platform::Value();
    }
    return results->value(0);
}

// Statements prepared on first use and run again with each call's
// arguments, for the rows a write makes one of per photo.
class PreparedStatements
{
public:
    explicit PreparedStatements(platform::SqliteDatabase& database) : m_database(database) {}

    // Runs the statement of that text to its end; false with the error.
    bool execute(const QString& sql, const platform::ValueArray& arguments, platform::ErrorPtr* error)
    {
        std::shared_ptr<platform::SqliteStatement>& statement = m_statements[sql];
        if (!statement)
            statement = m_database.prepare(sql, error);
        return statement && statement->bind(arguments, error) && statement->executeUpdate(error);
    }

private:
    platform::SqliteDatabase& m_database;
    std::map<QString, std::shared_ptr<platform::SqliteStatement>> m_statements;
};

} // namespace standin
