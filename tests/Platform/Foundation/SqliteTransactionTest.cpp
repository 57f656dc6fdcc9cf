#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

using platform::ErrorPtr;
using platform::SqliteDatabase;
using platform::SqliteTransaction;
using platform::SqliteTransactionMode;
using OpenMode = platform::SqliteDatabase::OpenMode;

namespace sqlitetransactiontest {

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

class SqliteTransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = folder.filePath("store.db");
        db = std::make_unique<SqliteDatabase>(path);
        ErrorPtr error;
        ASSERT_TRUE(db->open(OpenMode::ReadWriteCreate, &error)) << describe(error);
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE t (a UNIQUE)", {}, &error));
    }

    qint64 rows(SqliteDatabase& database)
    {
        auto results = database.executeQuery("SELECT count(*) FROM t", {}, nullptr);
        return results && results->next() ? results->int64(0) : -1;
    }
    qint64 rows() { return rows(*db); }

    bool insert(int value, ErrorPtr* error = nullptr)
    {
        return db->executeUpdate("INSERT INTO t VALUES (?)", {value}, error);
    }

    testsupport::TemporaryFolder folder;
    QString path;
    std::unique_ptr<SqliteDatabase> db;
};

TEST_F(SqliteTransactionTest, LeavingTheScopeRollsBackAndOnlyCommitWrites)
{
    {
        SqliteTransaction transaction(*db, SqliteTransactionMode::Immediate, nullptr);
        ASSERT_TRUE(transaction.isActive());
        EXPECT_TRUE(db->isInTransaction());
        ASSERT_TRUE(insert(1));
    }
    EXPECT_FALSE(db->isInTransaction());
    EXPECT_EQ(rows(), 0);

    try {
        SqliteTransaction transaction(*db, SqliteTransactionMode::Deferred, nullptr);
        ASSERT_TRUE(insert(2));
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rows(), 0);

    {
        SqliteTransaction transaction(*db, SqliteTransactionMode::Exclusive, nullptr);
        ASSERT_TRUE(insert(3));
        ErrorPtr error;
        ASSERT_TRUE(transaction.commit(&error)) << describe(error);
        EXPECT_FALSE(transaction.isActive());
        EXPECT_FALSE(transaction.commit(&error));  // once only
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    }
    EXPECT_EQ(rows(), 1);

    {
        SqliteTransaction transaction(*db, SqliteTransactionMode::Immediate, nullptr);
        ASSERT_TRUE(insert(4));
        EXPECT_TRUE(transaction.rollback(nullptr));
        EXPECT_FALSE(transaction.isActive());
        ASSERT_TRUE(insert(5));  // after the rollback: outside any transaction
    }
    EXPECT_EQ(rows(), 2);
}

TEST_F(SqliteTransactionTest, TransactionsDoNotNest)
{
    SqliteTransaction outer(*db, SqliteTransactionMode::Immediate, nullptr);
    ASSERT_TRUE(insert(1));
    {
        ErrorPtr error;
        SqliteTransaction inner(*db, SqliteTransactionMode::Immediate, &error);
        EXPECT_FALSE(inner.isActive());
        ASSERT_TRUE(error);
        ErrorPtr commitError;
        EXPECT_FALSE(inner.commit(&commitError));
        EXPECT_EQ(commitError, error);
    }  // the inner one's end leaves the outer alone
    EXPECT_TRUE(outer.isActive());
    ASSERT_TRUE(outer.commit(nullptr));
    EXPECT_EQ(rows(), 1);
}

// After SQLite rolls a transaction back by itself, nothing that follows may
// run on its own and commit: the rest of the work would land without the start.
TEST_F(SqliteTransactionTest, StatementsAfterAnAutomaticRollbackAreRefused)
{
    ASSERT_TRUE(insert(1));
    SqliteTransaction transaction(*db, SqliteTransactionMode::Immediate, nullptr);
    ASSERT_TRUE(insert(2));
    ErrorPtr error;
    EXPECT_FALSE(db->executeUpdate("INSERT OR ROLLBACK INTO t VALUES (1)", {}, &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_CONSTRAINT);
    EXPECT_FALSE(db->isInTransaction());  // SQLite ended it

    EXPECT_FALSE(insert(3, &error));
    EXPECT_EQ(error->code(), SQLITE_ABORT_ROLLBACK) << describe(error);
    EXPECT_FALSE(db->executeQuery("SELECT * FROM t", {}, &error));
    EXPECT_FALSE(transaction.commit(&error));
    EXPECT_EQ(error->code(), SQLITE_ABORT_ROLLBACK) << describe(error);
    EXPECT_FALSE(transaction.isActive());

    // Once the transaction is ended, the connection works again.
    EXPECT_TRUE(insert(4, &error)) << describe(error);
    EXPECT_EQ(rows(), 2);  // 1 and 4; neither 2 nor 3
}

TEST_F(SqliteTransactionTest, BusyCommitStaysOpenAndCanBeTriedAgain)
{
    ASSERT_TRUE(insert(1));
    SqliteDatabase reader(path);
    ASSERT_TRUE(reader.open(OpenMode::ReadOnly, nullptr));
    db->setBusyTimeout(50);

    SqliteTransaction transaction(*db, SqliteTransactionMode::Immediate, nullptr);
    ASSERT_TRUE(insert(2));
    // A reader in the middle of its rows holds the file shared.
    auto reading = reader.executeQuery("SELECT a FROM t", {}, nullptr);
    ASSERT_TRUE(reading && reading->next());
    ErrorPtr error;
    EXPECT_FALSE(transaction.commit(&error));
    EXPECT_TRUE(platform::isSqliteBusyError(error)) << describe(error);
    EXPECT_TRUE(transaction.isActive());

    reading->close();
    EXPECT_TRUE(transaction.commit(&error)) << describe(error);
    EXPECT_EQ(rows(reader), 2);
}

TEST_F(SqliteTransactionTest, ClosingTheDatabaseEndsTheTransaction)
{
    auto transaction = std::make_unique<SqliteTransaction>(*db, SqliteTransactionMode::Immediate, nullptr);
    ASSERT_TRUE(insert(1));
    ASSERT_TRUE(db->close());
    EXPECT_FALSE(transaction->isActive());
    ErrorPtr error;
    EXPECT_FALSE(transaction->commit(&error));
    // The transaction outlives its database object without harm.
    db.reset();
    transaction.reset();

    SqliteDatabase reopened(path);
    ASSERT_TRUE(reopened.open(OpenMode::ReadWrite, nullptr));
    EXPECT_EQ(rows(reopened), 0);
    // A transaction object from before the reopening never ends a new transaction.
    SqliteTransaction fresh(reopened, SqliteTransactionMode::Immediate, nullptr);
    EXPECT_TRUE(fresh.isActive());
}

// A writer killed in the middle of a transaction, after it has already
// written pages into the file, leaves a database that opens whole and without
// any of the transaction.
TEST_F(SqliteTransactionTest, WriterKilledMidTransactionLeavesTheDatabaseWhole)
{
    ASSERT_TRUE(insert(-1));
    ASSERT_TRUE(db->close());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqliteDatabase writer(path);
        if (!writer.open(OpenMode::ReadWrite, nullptr))
            _exit(2);
        // A tiny page cache makes SQLite write changed pages into the file long before COMMIT.
        writer.executeUpdate("PRAGMA cache_size = 2", {}, nullptr);
        writer.beginTransaction(SqliteTransactionMode::Immediate, nullptr);
        auto statement = writer.prepare("INSERT INTO t VALUES (?)", nullptr);
        for (int i = 0; i < 4000; ++i) {
            if (!statement->bind({QString(200, QChar('a' + i % 26)) + QString::number(i)}, nullptr)
                || !statement->executeUpdate(nullptr))
                _exit(3);
        }
        _exit(0);  // no commit, no close: as if the process died here
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(path + "-journal"));  // the hot journal the crash left

    SqliteDatabase after(path);
    ErrorPtr error;
    ASSERT_TRUE(after.open(OpenMode::ReadWrite, &error)) << describe(error);
    EXPECT_TRUE(after.integrityCheck(&error)) << describe(error);
    EXPECT_EQ(rows(after), 1);
    ASSERT_TRUE(after.close());
    EXPECT_FALSE(QFile::exists(path + "-journal"));
}

} // namespace sqlitetransactiontest
