#pragma once

// The SQL statements a commit queued for one database file of the library,
// run in the order they were queued once iPhoto has quit: what iPhoto's
// scripting cannot set. Only ever run as a sub-operation of a commit
// (VLCommitChangesOperation::executeSQLStatements()).
//
// Run (performOperationWithError(), on the commit's thread):
//   1. the library's write lock is taken when a library was given (iPhoto
//      cannot open the library meanwhile); failing that, nothing runs;
//   2. the file is opened for writing as a ZRSqliteDatabase with the task's
//      logger; a missing, unreadable or read-only file ends the run with
//      its error, before any statement;
//   3. one IMMEDIATE transaction is begun;
//   4. each statement in order: prepared once per distinct text (equal
//      texts share a prepared statement, reset and bound anew each time),
//      its arguments bound, logged at debug level
//      ("<path> executing update <sql> with args <arguments>"), run. The
//      error of a statement that cannot be prepared or fails is passed
//      through logError(): with a task log it is written there and the
//      statement is skipped (SQLite undoes what a failed statement began);
//      a user cancellation, or any error without a log, stops the run;
//   5. without an error left the transaction is committed, else rolled back;
//   6. the statements and the database are closed in every case.
// So the file holds all of the run's good statements or none of them: a
// Varnel killed mid-run leaves a hot journal that the next opening rolls
// back, and a failure to commit (a full disk) is the run's error.
//
// Held as std::shared_ptr (make_shared), as every operation.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class VLLibrary;

class VLExecuteSQLStatementsOperation : public VLOperation
{
    PLATFORM_OBJECT(VLExecuteSQLStatementsOperation, VLOperation)

public:
    // A null path raises "Tried to created VLExecuteSQLStatementsOperation
    // with nil database path".
    explicit VLExecuteSQLStatementsOperation(const QString& databasePath);
    ~VLExecuteSQLStatementsOperation() override;

    QString databasePath() const { return m_databasePath; }
    // A null path raises as the constructor does.
    void setDatabasePath(const QString& databasePath);

    // The library the file belongs to, whose write lock the run holds. Not
    // owned; without one the run takes no lock.
    std::shared_ptr<VLLibrary> library() const { return m_library.lock(); }
    void setLibrary(const std::weak_ptr<VLLibrary>& library) { m_library = library; }

    // Queues a statement with "?" parameters and the values bound to them in
    // order (strings, numbers, data, null; none for nil). A null statement
    // raises "Tried to add nil SQL statement for database at %@".
    void addStatement(const QString& statement, const platform::ValueArray& arguments = {});

    const QStringList& sqlStatements() const { return m_sqlStatements; }
    const std::vector<platform::ValueArray>& sqlArguments() const { return m_sqlArguments; }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    QString m_databasePath;
    std::weak_ptr<VLLibrary> m_library;
    QStringList m_sqlStatements;
    std::vector<platform::ValueArray> m_sqlArguments;
};
