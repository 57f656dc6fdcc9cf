#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <utility>
#include <vector>

using platform::ErrorPtr;
using platform::SqliteDatabase;
using platform::Value;
using platform::ValueArray;
using OpenMode = platform::SqliteDatabase::OpenMode;

namespace {

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

qint64 countRows(SqliteDatabase& db, const QString& table)
{
    auto results = db.executeQuery("SELECT count(*) FROM " + SqliteDatabase::quoteIdentifier(table), {}, nullptr);
    return results && results->next() ? results->int64(0) : -1;
}

// A file database with one table and a row, closed again.
QString makeDatabase(const testsupport::TemporaryFolder& folder, const QString& name = "test.db")
{
    const QString path = folder.filePath(name);
    SqliteDatabase db(path);
    ErrorPtr error;
    EXPECT_TRUE(db.open(OpenMode::ReadWriteCreate, &error)) << describe(error);
    EXPECT_TRUE(db.executeScript("CREATE TABLE t (a); INSERT INTO t VALUES (1);", &error)) << describe(error);
    return path;
}

TEST(SqliteDatabaseTest, OpenModesAndMissingFiles)
{
    testsupport::TemporaryFolder folder;
    const QString missing = folder.filePath("missing.db");
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        SqliteDatabase db(missing);
        ErrorPtr error;
        EXPECT_FALSE(db.open(mode, &error));
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_CANTOPEN);
        EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey), Value(missing));
        EXPECT_FALSE(db.isOpen());
        EXPECT_FALSE(QFile::exists(missing));
    }
    SqliteDatabase created(missing);
    ErrorPtr error;
    ASSERT_TRUE(created.open(OpenMode::ReadWriteCreate, &error)) << describe(error);
    EXPECT_TRUE(QFile::exists(missing));
    EXPECT_EQ(created.path(), missing);
    EXPECT_EQ(created.valueForKey("path"), Value(missing));
    EXPECT_FALSE(created.open(OpenMode::ReadWriteCreate, &error));  // already open
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    // A folder that does not exist is no place to create a database.
    SqliteDatabase nowhere(folder.filePath("no/such/folder/x.db"));
    EXPECT_FALSE(nowhere.open(OpenMode::ReadWriteCreate, &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_CANTOPEN);
}

TEST(SqliteDatabaseTest, FilesThatAreNoDatabaseFailToOpen)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("not.db");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        SqliteDatabase db(path);
        ErrorPtr error;
        EXPECT_FALSE(db.open(mode, &error));
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_NOTADB) << describe(error);
        EXPECT_FALSE(db.isOpen());
    }
    // Paths with a NUL would name another file.
    SqliteDatabase cut(folder.filePath("a.db") + QChar(u'\0') + "b");
    ErrorPtr error;
    EXPECT_FALSE(cut.open(OpenMode::ReadWriteCreate, &error));
    EXPECT_FALSE(QFile::exists(folder.filePath("a.db")));
}

TEST(SqliteDatabaseTest, ReadOnlyOpeningRefusesWrites)
{
    testsupport::TemporaryFolder folder;
    const QString path = makeDatabase(folder);
    SqliteDatabase db(path);
    ASSERT_TRUE(db.open(OpenMode::ReadOnly, nullptr));
    ErrorPtr error;
    for (const char* sql : {"INSERT INTO t VALUES (2)", "CREATE TABLE u (b)", "PRAGMA user_version = 3"}) {
        EXPECT_FALSE(db.executeUpdate(sql, {}, &error)) << sql;
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_READONLY) << sql << ": " << describe(error);
    }
    EXPECT_EQ(countRows(db, "t"), 1);
    EXPECT_EQ(db.userVersion(nullptr), 0);
}

TEST(SqliteDatabaseTest, WriterHeldOffByAnotherConnectionFailsBusyAfterTheTimeout)
{
    testsupport::TemporaryFolder folder;
    const QString path = makeDatabase(folder);
    SqliteDatabase holder(path);
    SqliteDatabase writer(path);
    ASSERT_TRUE(holder.open(OpenMode::ReadWrite, nullptr));
    ASSERT_TRUE(writer.open(OpenMode::ReadWrite, nullptr));
    writer.setBusyTimeout(50);
    EXPECT_EQ(writer.busyTimeout(), 50);

    ErrorPtr error;
    ASSERT_TRUE(holder.beginTransaction(platform::SqliteTransactionMode::Exclusive, &error)) << describe(error);
    EXPECT_FALSE(writer.executeUpdate("INSERT INTO t VALUES (?)", {2}, &error));
    EXPECT_TRUE(platform::isSqliteBusyError(error)) << describe(error);
    EXPECT_FALSE(platform::isSqliteLockedError(error));
    EXPECT_FALSE(writer.executeQuery("SELECT * FROM t", {}, &error));  // exclusive: no reading either
    EXPECT_TRUE(platform::isSqliteBusyError(error)) << describe(error);

    ASSERT_TRUE(holder.commitTransaction(&error));
    EXPECT_TRUE(writer.executeUpdate("INSERT INTO t VALUES (?)", {2}, &error)) << describe(error);
    EXPECT_EQ(countRows(holder, "t"), 2);
}

TEST(SqliteDatabaseTest, HostileNamesAreNamesNotStatements)
{
    SqliteDatabase db(":memory:");
    ASSERT_TRUE(db.open(OpenMode::ReadWriteCreate, nullptr));
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a)", {}, nullptr));
    const QString hostile = QStringLiteral("x\"; DROP TABLE t; --");
    EXPECT_EQ(SqliteDatabase::quoteIdentifier(hostile), QStringLiteral("\"x\"\"; DROP TABLE t; --\""));

    ErrorPtr error;
    EXPECT_FALSE(db.tableExists(hostile, &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(db.columnNames(hostile, &error).isEmpty());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE " + SqliteDatabase::quoteIdentifier(hostile) + " ("
                                     + SqliteDatabase::quoteIdentifier("it's \"quoted\"") + ", b)",
                                 {}, &error))
        << describe(error);
    EXPECT_TRUE(db.tableExists(hostile));
    EXPECT_EQ(db.columnNames(hostile), QStringList({"it's \"quoted\"", "b"}));
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_TRUE(db.tableExists("T"));  // SQLite's names ignore ASCII case
    EXPECT_FALSE(db.tableExists("t' OR '1'='1"));
    EXPECT_FALSE(db.tableExists("sqlite_master"));
    EXPECT_EQ(db.columnNames("t"), QStringList{"a"});
}

TEST(SqliteDatabaseTest, OneStatementPerPreparedText)
{
    SqliteDatabase db(":memory:");
    ASSERT_TRUE(db.open(OpenMode::ReadWriteCreate, nullptr));
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a)", {}, nullptr));
    struct Row {
        const char* name;
        QString sql;
        bool prepares;
    } rows[] = {
        {"trailing semicolon", "SELECT 1;", true},
        {"trailing blanks and comments", "SELECT 1; -- done\n /* really */ ", true},
        {"second statement", "INSERT INTO t VALUES (1); DROP TABLE t", false},
        {"second statement that does not compile", "SELECT 1; garbage", false},
        {"NUL hiding the rest", QString("SELECT 1") + QChar(u'\0') + "; DROP TABLE t", false},
        {"blank", "  -- nothing\n", false},
        {"syntax error", "SELEKT 1", false},
    };
    for (const Row& row : rows) {
        ErrorPtr error;
        const auto statement = db.prepare(row.sql, &error);
        EXPECT_EQ(statement != nullptr, row.prepares) << row.name;
        EXPECT_EQ(error == nullptr, row.prepares) << row.name;
        if (error) {
            EXPECT_EQ(error->domain(), platform::SqliteErrorDomain) << row.name;
        }
    }
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_EQ(countRows(db, "t"), 0);

    // Scripts run every statement, and stop at the first failure.
    ErrorPtr error;
    EXPECT_TRUE(db.executeScript("INSERT INTO t VALUES (1);\n-- a comment\nINSERT INTO t VALUES (2); ", &error));
    EXPECT_FALSE(db.executeScript("INSERT INTO t VALUES (3); INSERT INTO nowhere VALUES (4); INSERT INTO t VALUES (5);",
                                  &error));
    EXPECT_EQ(error->userInfo().at(platform::SqliteStatementErrorKey), Value("INSERT INTO nowhere VALUES (4);"));
    EXPECT_EQ(countRows(db, "t"), 3);
}

TEST(SqliteDatabaseTest, ClosingFinalizesLiveStatementsAndDiscardsTheTransaction)
{
    testsupport::TemporaryFolder folder;
    const QString path = makeDatabase(folder);
    SqliteDatabase db(path);
    ASSERT_TRUE(db.open(OpenMode::ReadWrite, nullptr));
    auto insert = db.prepare("INSERT INTO t VALUES (?)", nullptr);
    auto results = db.executeQuery("SELECT a FROM t", {}, nullptr);
    ASSERT_TRUE(results->next());
    ASSERT_TRUE(db.beginTransaction(platform::SqliteTransactionMode::Immediate, nullptr));
    ASSERT_TRUE(insert->bind({7}, nullptr) && insert->executeUpdate(nullptr));

    ErrorPtr error;
    EXPECT_TRUE(db.close(&error)) << describe(error);
    EXPECT_TRUE(db.close(&error));  // idempotent
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(insert->isClosed());
    EXPECT_FALSE(insert->executeUpdate(&error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    EXPECT_FALSE(results->next(&error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    EXPECT_TRUE(results->value(0).isNone());
    EXPECT_FALSE(db.executeQuery("SELECT 1", {}, &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    EXPECT_EQ(db.lastInsertRowId(), 0);
    EXPECT_FALSE(db.isInTransaction());

    // The file is really closed: another name for it works, and nothing of
    // the transaction is in it.
    ASSERT_TRUE(QFile::rename(path, folder.filePath("moved.db")));
    SqliteDatabase moved(folder.filePath("moved.db"));
    ASSERT_TRUE(moved.open(OpenMode::ReadWrite, nullptr));
    EXPECT_EQ(countRows(moved, "t"), 1);
    EXPECT_FALSE(QFile::exists(path + "-journal"));
    ASSERT_TRUE(moved.close());

    // Opened again, the database works; statements of the earlier opening stay closed.
    ASSERT_TRUE(QFile::rename(folder.filePath("moved.db"), path));
    ASSERT_TRUE(db.open(OpenMode::ReadWrite, &error)) << describe(error);
    EXPECT_FALSE(insert->bind({8}, &error));
    EXPECT_EQ(countRows(db, "t"), 1);
}

TEST(SqliteDatabaseTest, TraceCallbackSeesEveryStatementWithItsArguments)
{
    SqliteDatabase db(":memory:");
    std::vector<std::pair<QString, ValueArray>> seen;
    db.setTraceCallback([&](const QString& sql, const ValueArray& arguments) { seen.emplace_back(sql, arguments); });
    ASSERT_TRUE(db.open(OpenMode::ReadWriteCreate, nullptr));
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a, b)", {}, nullptr));
    ASSERT_TRUE(db.beginTransaction(platform::SqliteTransactionMode::Immediate, nullptr));
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?, ?)", {1, "one"}, nullptr));
    auto insert = db.prepare("INSERT INTO t VALUES (?, ?)", nullptr);
    ASSERT_TRUE(insert->bind({2, Value::null()}, nullptr) && insert->executeUpdate(nullptr));
    ASSERT_TRUE(insert->executeUpdate(nullptr));
    ASSERT_TRUE(db.commitTransaction(nullptr));
    ASSERT_TRUE(db.executeQuery("SELECT * FROM t WHERE a > ?", {0}, nullptr));
    // Statements that fail before running are not traced.
    EXPECT_FALSE(db.executeUpdate("INSERT INTO t VALUES (?, ?)", {1}, nullptr));

    const std::vector<std::pair<QString, ValueArray>> expected{
        {"CREATE TABLE t (a, b)", {}},
        {"BEGIN IMMEDIATE", {}},
        {"INSERT INTO t VALUES (?, ?)", {1, "one"}},
        {"INSERT INTO t VALUES (?, ?)", {2, Value::null()}},
        {"INSERT INTO t VALUES (?, ?)", {2, Value::null()}},
        {"COMMIT", {}},
        {"SELECT * FROM t WHERE a > ?", {0}},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first) << i;
        EXPECT_EQ(Value(seen[i].second), Value(expected[i].second)) << i;
    }

    // A callback that throws is reported, and the statement still runs.
    db.setTraceCallback([](const QString&, const ValueArray&) { throw std::runtime_error("trace failed"); });
    testsupport::ExpectCaughtExceptions expect;
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (3, 3)", {}, nullptr));
    EXPECT_EQ(expect.count(), 1);
    db.setTraceCallback({});
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (4, 4)", {}, nullptr));
    EXPECT_EQ(countRows(db, "t"), 5);
}

TEST(SqliteDatabaseTest, PragmaHelpers)
{
    testsupport::TemporaryFolder folder;
    SqliteDatabase db(makeDatabase(folder));
    ASSERT_TRUE(db.open(OpenMode::ReadWrite, nullptr));
    ErrorPtr error;
    EXPECT_EQ(db.userVersion(&error), 0);
    EXPECT_TRUE(db.setUserVersion(-42, &error)) << describe(error);
    EXPECT_EQ(db.userVersion(&error), -42);
    EXPECT_TRUE(db.setJournalMode(SqliteDatabase::JournalMode::Wal, &error)) << describe(error);
    EXPECT_TRUE(db.setJournalMode(SqliteDatabase::JournalMode::Delete, &error)) << describe(error);
    EXPECT_TRUE(db.integrityCheck(&error)) << describe(error);

    SqliteDatabase memory(":memory:");
    ASSERT_TRUE(memory.open(OpenMode::ReadWriteCreate, nullptr));
    EXPECT_FALSE(memory.setJournalMode(SqliteDatabase::JournalMode::Delete, &error));
    EXPECT_TRUE(error->localizedDescription().contains("memory")) << describe(error);
}

TEST(SqliteDatabaseTest, IntegrityCheckFindsDamage)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("damaged.db");
    {
        SqliteDatabase db(path);
        ASSERT_TRUE(db.open(OpenMode::ReadWriteCreate, nullptr));
        ASSERT_TRUE(db.executeScript("PRAGMA page_size = 1024; CREATE TABLE t (a); CREATE INDEX t_a ON t (a);",
                                     nullptr));
        auto insert = db.prepare("INSERT INTO t VALUES (?)", nullptr);
        ASSERT_TRUE(db.beginTransaction(platform::SqliteTransactionMode::Immediate, nullptr));
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(insert->bind({QString("row %1").arg(i)}, nullptr) && insert->executeUpdate(nullptr));
        ASSERT_TRUE(db.commitTransaction(nullptr));
    }
    // Scribble over a page in the middle of the file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 page = file.size() / 1024 / 2;
    file.seek(page * 1024);
    file.write(QByteArray(1024, '\x5a'));
    file.close();

    SqliteDatabase db(path);
    ErrorPtr error;
    ASSERT_TRUE(db.open(OpenMode::ReadOnly, &error)) << describe(error);
    EXPECT_FALSE(db.integrityCheck(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_CORRUPT) << describe(error);
}

} // namespace

TEST(SqliteDatabaseTest, DoubleQuotedWordsInStatementsAreNamesButForeignSchemasStillLoad)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("foreign.db");
    {
        // Another program's schema with a double-quoted default, as older tools wrote them.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (id INTEGER, name TEXT DEFAULT \"untitled\");"
                                    "INSERT INTO t (id) VALUES (1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    SqliteDatabase db(path);
    ErrorPtr error;
    ASSERT_TRUE(db.open(OpenMode::ReadWrite, &error)) << describe(error);
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t (id) VALUES (2)", {}, &error)) << describe(error);
    auto rows = db.executeQuery("SELECT name FROM t WHERE id = 2", {}, &error);
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->string(0), "untitled");

    // A mistyped column in a statement fails instead of matching a text value.
    EXPECT_FALSE(db.executeUpdate("UPDATE t SET name = 'x' WHERE \"idd\" = 1", {}, &error));
    EXPECT_TRUE(error);
}
