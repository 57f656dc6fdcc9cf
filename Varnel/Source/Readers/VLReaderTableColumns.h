#pragma once

// The columns that the tables of a photo application's databases really
// have, learned once per read, so that a reader asks only for columns that
// are there. Libraries of different versions, and tables the applications
// changed over time, lack columns that the snapshot model names; such a
// column reads as no value and costs one line in the task log, not the read.
//
// Only a table's identifying columns (its keys, uuids and the columns that
// tie its rows to the rows they belong to) are required: without one the
// rows cannot be used at all, and require() fails the read with an error
// naming table and column. identifyingColumns() lists them for every table
// the database readers read.
//
//     VLReaderTableColumns columns([this](const QString& line) { logInfoString(line); });
//     if (platform::ErrorPtr error = columns.require(database, {"RKVersion", "RKMaster"}))
//         return error;
//     "SELECT " + columns.select(database, "RKVersion", "name") + ", ..."
//                                  // RKVersion."name" AS "name", or NULL AS "name"
//     "WHERE " + columns.expression(database, "RKVersion", "isInTrash", "RKVersion", "0") + "=0"
//
// Table names are found as SQLite finds an unqualified name: in the main
// database, then in the attached ones. Names compare without regard to case.
// One object serves one read on one thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <initializer_list>

namespace platform {
class SqliteDatabase;
}

class VLReaderTableColumns
{
public:
    // Receives each line for the task log.
    using LogFunction = std::function<void(const QString& line)>;

    explicit VLReaderTableColumns(LogFunction log = {});

    // Forgets what was learned and logged (a new read).
    void clear();

    // Whether the table exists and whether it has the column; nothing is logged.
    bool hasTable(platform::SqliteDatabase& database, const QString& table);
    bool hasColumn(platform::SqliteDatabase& database, const QString& table, const QString& column);

    // Whether the table has a column the reader wants; a missing one is logged
    // once per table and read.
    bool wantColumn(platform::SqliteDatabase& database, const QString& table, const QString& column);

    // None when each table exists with all its identifying columns; else an
    // error naming the first table, and the column, that is missing.
    platform::ErrorPtr require(platform::SqliteDatabase& database, std::initializer_list<QString> tables);

    // The column as an SQL expression: qualifier."column" (the quoted column
    // alone for an empty qualifier) when the table has it; else `absent`, the
    // literal that stands in for it (NULL: no value; in a condition, the
    // value that keeps the row), and the missing column is logged.
    QString expression(platform::SqliteDatabase& database, const QString& table, const QString& column,
                       const QString& qualifier = QString(), const QString& absent = QStringLiteral("NULL"));
    // A result column named `alias` (the column's own name when empty): the
    // expression above, "AS" the alias, qualified by the table's name.
    QString select(platform::SqliteDatabase& database, const QString& table, const QString& column,
                   const QString& alias = QString(), const QString& absent = QStringLiteral("NULL"));

    // The identifying columns of a table the readers read; empty for others.
    static QStringList identifyingColumns(const QString& table);

private:
    struct Table
    {
        bool exists = false;
        // Why the columns could not be learned (a damaged file), if so.
        platform::ErrorPtr error;
        // Lower-case name -> the name as the table spells it.
        QHash<QString, QString> columns;
    };

    const Table& table(platform::SqliteDatabase& database, const QString& name);

    LogFunction m_log;
    QHash<const platform::SqliteDatabase*, QHash<QString, Table>> m_tables;
    // "database table.column" already logged, lower case.
    QSet<QString> m_logged;
};
