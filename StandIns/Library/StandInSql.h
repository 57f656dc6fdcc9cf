#pragma once

// The two ways the stand-ins' library code reads its databases: row by row,
// and a single value.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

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

} // namespace standin
