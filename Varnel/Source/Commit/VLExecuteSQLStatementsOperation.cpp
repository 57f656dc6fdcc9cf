#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"

#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <sqlite3.h>

#include <map>

using platform::ErrorPtr;
using platform::Value;

const platform::Class& VLExecuteSQLStatementsOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLExecuteSQLStatementsOperation>(QStringLiteral("VLExecuteSQLStatementsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLExecuteSQLStatementsOperation);

namespace vlexecutesqlstatementsoperation {

void requirePath(const QString& databasePath)
{
    if (databasePath.isNull())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to created VLExecuteSQLStatementsOperation with nil database path"));
}

} // namespace vlexecutesqlstatementsoperation

VLExecuteSQLStatementsOperation::VLExecuteSQLStatementsOperation(const QString& databasePath)
    : m_databasePath(databasePath)
{
    vlexecutesqlstatementsoperation::requirePath(databasePath);
}

VLExecuteSQLStatementsOperation::~VLExecuteSQLStatementsOperation() = default;

void VLExecuteSQLStatementsOperation::setDatabasePath(const QString& databasePath)
{
    vlexecutesqlstatementsoperation::requirePath(databasePath);
    m_databasePath = databasePath;
}

void VLExecuteSQLStatementsOperation::addStatement(const QString& statement, const platform::ValueArray& arguments)
{
    if (statement.isNull())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Tried to add nil SQL statement for database at %@"),
                                                    m_databasePath));
    m_sqlStatements.append(statement);
    m_sqlArguments.push_back(arguments);
}

Value VLExecuteSQLStatementsOperation::performOperationWithError(ErrorPtr* outError)
{
    ErrorPtr error;
    // iPhoto must not open the library while its files are written.
    std::unique_ptr<VLLibraryWriteLock> lock;
    if (const auto owner = library()) {
        lock = VLLibraryWriteLock::lockLibrary(*owner, &error);
        if (!lock) {
            platform::setError(outError, error);
            return {};
        }
    }

    ZRSqliteDatabase database(m_databasePath);
    database.setLogger(logger());
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) {
        platform::setError(outError, error);
        return {};
    }
    // SQLite opens a file it may not write read-only without a word; every
    // statement would then fail one by one.
    if (sqlite3_db_readonly(database.nativeHandle(), "main") == 1) {
        platform::setError(outError, platform::makeSqliteError(SQLITE_READONLY,
                                                                QStringLiteral("attempt to write a readonly database"),
                                                                QString(), m_databasePath));
        return {};
    }

    // The statements of one file commit together: a failure or a kill
    // halfway must not leave the library half updated.
    platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, &error);
    std::map<QString, std::shared_ptr<platform::SqliteStatement>> prepared;
    if (transaction.isActive()) {
        for (qsizetype i = 0; i < m_sqlStatements.size(); ++i) {
            const QString& sql = m_sqlStatements.at(i);
            const platform::ValueArray& arguments = m_sqlArguments.at(std::size_t(i));
            ErrorPtr failure;
            auto found = prepared.find(sql);
            if (found == prepared.end()) {
                if (auto statement = database.prepare(sql, &failure))
                    found = prepared.emplace(sql, std::move(statement)).first;
            }
            if (found != prepared.end()) {
                platform::SqliteStatement& statement = *found->second;
                statement.reset();
                if (statement.bind(arguments, &failure)) {
                    ZRSqliteDatabase::logExecution(database, ZRSqliteDatabase::Execution::Update, sql, arguments);
                    (void)statement.executeUpdate(&failure);
                }
                statement.reset();
            }
            error = logError(failure);
            if (error)
                break;
        }
        if (!error)
            (void)transaction.commit(&error);
    }
    // Ends an uncommitted transaction before the statements go.
    if (transaction.isActive())
        (void)transaction.rollback(nullptr);
    for (auto& [sql, statement] : prepared)
        statement->close();
    ErrorPtr closing;
    if (!database.close(&closing) && !error)
        error = closing;
    platform::setError(outError, error);
    return {};
}
