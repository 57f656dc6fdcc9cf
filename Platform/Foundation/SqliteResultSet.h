#pragma once

// The rows of a query: a cursor that starts before the first row.
//
//     while (results->next(error)) { ... results->value("name") ... }
//     if (*error) ...        // next() answered false because reading failed
//
// next() answers false after the last row (leaving *error alone) and on a
// failure (setting *error); the two are told apart by the error.
//
// Values (SQLite -> Value): INTEGER -> integer (Int64), REAL -> double,
// TEXT -> string (UTF-8), BLOB -> data (an empty blob is empty data, not
// null), NULL -> Value::null(). Columns are numbered from 0; names are matched
// without regard to case, and the first of several columns of one name wins.
// An unknown name or index answers None (and a warning, once per name and
// statement) rather than an exception: a reader asking an older database for
// a newer column gets no value. Before the first row, after the last and once
// closed, every column answers None.
//
// Closing a result set resets its statement, or closes it when the statement
// was prepared to close with its result set; the destructor closes too. The
// result set keeps its statement alive; should the database close first,
// the result set answers no rows and a misuse error.
//
// Key-value coding reads columns: valueForKey("name") is value("name").
// Used by one thread at a time, as its database is.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3_stmt;

namespace platform {

class SqliteStatement;

class SqliteResultSet final : public Object
{
    struct Passkey
    {
    };

public:
    // Whether rowDictionary() holds NULL columns as null or leaves them out.
    enum class NullColumns { AsNull, Omit };

    // `pendingStep` is the outcome of the statement's first step (SQLITE_ROW
    // or SQLITE_DONE), which the first next() answers.
    SqliteResultSet(Passkey, std::shared_ptr<SqliteStatement> statement, int pendingStep);
    ~SqliteResultSet() override;

    bool next(ErrorPtr* error = nullptr);

    int columnCount() const { return m_columnCount; }
    QString columnName(int index) const;
    // -1 when no column has the name.
    int columnIndex(const QString& name) const;

    Value value(int index) const;
    Value value(const QString& name) const;
    bool isNull(int index) const;
    bool isNull(const QString& name) const;

    // Typed reads with SQLite's own conversions; NULL and unknown columns
    // give 0, false, a null string or null data.
    std::int64_t int64(int index) const;
    std::int64_t int64(const QString& name) const;
    int int32(int index) const;
    int int32(const QString& name) const;
    double doubleValue(int index) const;
    double doubleValue(const QString& name) const;
    bool boolValue(int index) const;
    bool boolValue(const QString& name) const;
    QString string(int index) const;
    QString string(const QString& name) const;
    QByteArray data(int index) const;
    QByteArray data(const QString& name) const;
    // A stored number of seconds since 2001; nothing for NULL, text and blobs.
    std::optional<Date> date(int index) const;
    std::optional<Date> date(const QString& name) const;

    // The current row from column name to value; empty when not on a row.
    ValueDictionary rowDictionary(NullColumns nulls = NullColumns::AsNull) const;

    // The current row for a reader of many of its columns: the row and its
    // statement are checked once, when it is taken, and each read goes
    // straight to the column. Reads answer exactly what the result set's own
    // reads of the same index answer (an index out of range warns and answers
    // no value, through the result set; so does every read of a Row taken
    // off a row, which answers false). Valid until the next next(), close()
    // or any use of the statement.
    class Row
    {
    public:
        explicit operator bool() const { return m_statement != nullptr; }

        Value value(int index) const;
        bool isNull(int index) const;
        std::int64_t int64(int index) const;
        double doubleValue(int index) const;
        bool boolValue(int index) const;
        QString string(int index) const;
        QByteArray data(int index) const;
        // One read for a column that may be NULL: nothing for NULL, else
        // what int64() or doubleValue() answers.
        std::optional<std::int64_t> int64IfNotNull(int index) const;
        std::optional<double> doubleIfNotNull(int index) const;
        // The bytes string() decodes, without a copy: empty for NULL. Valid
        // until the next read of the row.
        QByteArrayView utf8(int index) const;

    private:
        friend class SqliteResultSet;
        Row(const SqliteResultSet& results, sqlite3_stmt* statement)
            : m_results(&results), m_statement(statement), m_columnCount(results.m_columnCount)
        {
        }
        // A column of a row: anything else is answered by the result set.
        bool readable(int index) const { return m_statement && unsigned(index) < unsigned(m_columnCount); }

        const SqliteResultSet* m_results;
        sqlite3_stmt* m_statement;
        int m_columnCount;
    };
    Row currentRow() const { return Row(*this, row()); }

    // Idempotent.
    void close();
    bool isClosed() const { return m_closed; }

    const std::shared_ptr<SqliteStatement>& statement() const { return m_statement; }

    Value valueForKey(const QString& key) const override;

private:
    friend class SqliteStatement;

    // The statement while it stands on a row of this result set's run, else null.
    sqlite3_stmt* row() const;
    // The statement handle for reading column `index`, or null (warning once
    // for an index out of range).
    sqlite3_stmt* rowForColumn(int index) const;
    int indexForName(const QString& name) const;
    bool isCurrent() const;

    std::shared_ptr<SqliteStatement> m_statement;
    std::uint64_t m_run;
    int m_pendingStep;
    int m_columnCount;
    bool m_started = false;
    bool m_onRow = false;
    bool m_atEnd = false;
    bool m_closed = false;
    ErrorPtr m_failure;
    mutable QHash<QString, int> m_indexByFoldedName;  // built on the first lookup by name
};

} // namespace platform
