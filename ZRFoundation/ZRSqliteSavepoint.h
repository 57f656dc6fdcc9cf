#pragma once

// A savepoint for the length of a scope: marked by the constructor, released
// (kept) only by an explicit release(), rolled back to and released by the
// destructor otherwise (an early return, an error, an exception), so that a
// failed step leaves nothing of its work behind and no savepoint open.
//
//     ZRSqliteSavepoint savepoint(database, "importPhoto", &error);
//     if (!savepoint.isActive())
//         return false;
//     ... statements ...
//     return savepoint.release(&error);
//
// Savepoints nest: an inner one ends before its outer one, and rolling back
// the outer one undoes what a released inner one kept. Outside a transaction
// the outermost savepoint begins one, and releasing it commits. The wrapper
// watches only transactions it began: should SQLite roll back a savepoint's
// own transaction after an I/O error, later statements would run one by one
// outside it, so writes that must stay whole hold their savepoints inside a
// SqliteTransaction.
//
// Runs through markSavepointWithName() and its companions, so a
// ZRSqliteDatabase logs the statements. The database must outlive the
// savepoint; should it close first, ending the savepoint does nothing
// (closing discarded the transaction). Same thread rule as the database.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace platform {
class SqliteDatabase;
}

class ZRSqliteSavepoint
{
public:
    // Marks the savepoint; on failure the object is inactive and `*error` says
    // why.
    ZRSqliteSavepoint(platform::SqliteDatabase& database, QString name, platform::ErrorPtr* error);
    ~ZRSqliteSavepoint();

    ZRSqliteSavepoint(const ZRSqliteSavepoint&) = delete;
    ZRSqliteSavepoint& operator=(const ZRSqliteSavepoint&) = delete;

    const QString& name() const { return m_name; }
    // Marked, and neither released nor rolled back yet.
    bool isActive() const { return m_active; }

    // Keeps the work. When releasing fails (a busy database as the outermost
    // savepoint commits) the savepoint stays active: try again, or let it roll
    // back.
    bool release(platform::ErrorPtr* error);
    // Undoes the work and ends the savepoint now.
    bool rollback(platform::ErrorPtr* error);

private:
    platform::SqliteDatabase& m_database;
    QString m_name;
    bool m_active = false;
};
