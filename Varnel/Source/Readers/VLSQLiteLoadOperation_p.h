#pragma once

// What the three files of the iPhoto 8 reader share: reading integers and
// reals out of database values of any type, and the two album tables.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class SqliteResultSet;
class SqliteStatement;
} // namespace platform

namespace vlsqliteloadoperation {

// An integer value, a real holding a whole number, or a boolean; none for
// NULL, text, data and reals with a fraction or out of range.
std::optional<std::int64_t> integerOf(const platform::Value& value);
// A number as a double; none for anything else.
std::optional<double> doubleOf(const platform::Value& value);
// The value, with NULL as none.
platform::Value valueOrNone(const platform::Value& value);

// The eight place columns of photos, events and user places, largest first.
inline constexpr const char* PlaceColumns[] = {"ocean", "country", "province", "county", "city", "neighborhood",
                                               "aoi", "poi"};

// SqAlbum.primaryKey of the special albums -> container type.
const QHash<std::int64_t, platform::FourCharCode>& specialAlbumTypes();
// SqAlbum.className -> container type.
const QHash<QString, platform::FourCharCode>& albumClassTypes();

// The columns of one result set by name, each name looked up (without regard
// to case, as the result set does) on its first use instead of on every row.
// A name no column has is asked of the result set each time, which warns once.
class ColumnLookup
{
public:
    explicit ColumnLookup(const platform::SqliteResultSet& results) : m_results(&results) {}

    // -1 when no column has the name.
    int index(const QString& name) const;
    // As SqliteResultSet::value(name) and isNull(name) answer.
    platform::Value value(const QString& name) const;
    bool isNull(const QString& name) const;
    const platform::SqliteResultSet& results() const { return *m_results; }

private:
    const platform::SqliteResultSet* m_results;
    mutable QHash<QString, int> m_indexes;
};

// The rows of a statement ordered by a key column, walked alongside the
// photos in ascending id order: one pass over the table for all photos
// instead of one search of it per photo (the photo application's tables
// need not have an index on the key).
struct KeyedRows
{
    explicit KeyedRows(QString column) : keyColumn(std::move(column)) {}
    ~KeyedRows();

    QString keyColumn;
    std::unique_ptr<platform::SqliteResultSet> results;
    // The columns of `results`, once the statement runs.
    std::unique_ptr<ColumnLookup> columns;
    bool started = false;
    bool pending = false;
    // The statement's error, answered again for every later key.
    platform::ErrorPtr error;
};

// Calls `row` with each row whose key is `key`, after skipping the rows of
// lower (or unreadable) keys; the statement runs on the first call. Answers
// the statement's error; after an error no further rows are offered and every
// later call answers the same error.
platform::ErrorPtr walkRowsOfKey(platform::SqliteStatement& statement, KeyedRows& rows, std::int64_t key,
                                 const std::function<void(const platform::SqliteResultSet&)>& row);

} // namespace vlsqliteloadoperation
