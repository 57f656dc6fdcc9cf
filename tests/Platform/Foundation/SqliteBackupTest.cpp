// SqliteDatabase::backupToFile: the copy holds what the source holds
// committed, whatever another connection or a killed writer left beside it,
// and nothing is ever written over an existing file; a failed copy leaves no
// file behind.

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

using platform::ErrorPtr;
using platform::SqliteDatabase;
using OpenMode = platform::SqliteDatabase::OpenMode;

namespace sqlitebackuptest {

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

class SqliteBackupTest : public ::testing::Test
{
protected:
    // A database with `rows` rows of 100 random bytes and their sum kept in
    // a second table, so a copy made of parts of two states shows.
    void writeDatabase(const QString& path, int rows)
    {
        SqliteDatabase database(path);
        ErrorPtr error;
        ASSERT_TRUE(database.open(OpenMode::ReadWriteCreate, &error)) << describe(error);
        ASSERT_TRUE(database.executeScript(QStringLiteral("CREATE TABLE t (a INTEGER, b BLOB);"
                                                          "CREATE TABLE total (n INTEGER);"
                                                          "INSERT INTO total VALUES (0);"),
                                           &error));
        ASSERT_TRUE(database.beginTransaction(platform::SqliteTransactionMode::Immediate, &error));
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, randomblob(100))"), {i}, &error));
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("UPDATE total SET n = (SELECT count(*) FROM t)"), {}, &error));
        ASSERT_TRUE(database.commitTransaction(&error)) << describe(error);
    }

    // What the file holds: its rows, the kept count, and its integrity.
    struct Contents
    {
        qint64 rows = -1;
        qint64 total = -1;
        qint64 changed = -1;  // rows of the cut transaction
        bool whole = false;
        bool operator==(const Contents&) const = default;
    };
    static Contents contentsOf(const QString& path)
    {
        Contents contents;
        SqliteDatabase database(path);
        ErrorPtr error;
        if (!database.open(OpenMode::ReadWrite, &error))
            return contents;
        const auto number = [&](const QString& sql) {
            auto results = database.executeQuery(sql, {}, nullptr);
            return results && results->next() ? results->int64(0) : qint64(-1);
        };
        contents.rows = number(QStringLiteral("SELECT count(*) FROM t"));
        contents.total = number(QStringLiteral("SELECT n FROM total"));
        contents.changed = number(QStringLiteral("SELECT count(*) FROM t WHERE a < 0"));
        contents.whole = database.integrityCheck(nullptr);
        return contents;
    }

    testsupport::TemporaryFolder folder;
};

// The copy of a database holds its rows; a copy of a database with a hot
// journal beside it (its writer killed in the middle of a transaction that
// had reached the file) holds the last committed state, not the pages of the
// cut transaction; the journal is rolled back, not copied.
TEST_F(SqliteBackupTest, theCopyHoldsTheCommittedStateAlsoBesideAHotJournal)
{
    const QString clean = folder.filePath(QStringLiteral("clean.db"));
    writeDatabase(clean, 50);

    // The hot journal: a transaction that wrote its pages into the file is
    // taken as the kill leaves it, the file with its journal.
    const QString hot = folder.filePath(QStringLiteral("hot.db"));
    {
        const QString work = folder.filePath(QStringLiteral("work.db"));
        writeDatabase(work, 50);
        SqliteDatabase database(work);
        ErrorPtr error;
        ASSERT_TRUE(database.open(OpenMode::ReadWrite, &error)) << describe(error);
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("PRAGMA cache_size=10"), {}, &error));
        ASSERT_TRUE(database.beginTransaction(platform::SqliteTransactionMode::Immediate, &error));
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("DELETE FROM t"), {}, &error));
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO t VALUES (-1, randomblob(3000))"), {}, &error));
        ASSERT_TRUE(QFileInfo::exists(work + QStringLiteral("-journal")));
        ASSERT_TRUE(QFile::copy(work, hot));
        ASSERT_TRUE(QFile::copy(work + QStringLiteral("-journal"), hot + QStringLiteral("-journal")));
        ASSERT_TRUE(database.rollbackTransaction(&error));
    }
    {
        // Without its journal the file shows the cut transaction's pages.
        const QString torn = folder.filePath(QStringLiteral("torn.db"));
        ASSERT_TRUE(QFile::copy(hot, torn));
        ASSERT_NE(contentsOf(torn), (Contents{50, 50, 0, true})) << "the cut transaction reached the file";
    }

    const struct
    {
        const char* what;
        QString source;
    } rows[] = {{"clean", clean}, {"hot journal", hot}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString copy = folder.filePath(QStringLiteral("copy-") + QLatin1String(row.what) + QStringLiteral(".db"));
        {
            SqliteDatabase source(row.source);
            ErrorPtr error;
            ASSERT_TRUE(source.open(OpenMode::ReadWrite, &error)) << describe(error);
            ASSERT_TRUE(source.backupToFile(copy, &error)) << describe(error);
        }
        EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-journal")));
        EXPECT_EQ(contentsOf(copy), (Contents{50, 50, 0, true}));
    }
    EXPECT_FALSE(QFileInfo::exists(hot + QStringLiteral("-journal"))) << "rolled back by the source's opening";
}

// A writer holding the source: the copy waits for its commit and holds it
// whole, never the writer's uncommitted rows; a writer that outlasts the
// busy time-out fails the copy, which leaves no file.
TEST_F(SqliteBackupTest, anotherWriterIsWaitedForOrFailsTheCopyWithoutAFile)
{
    const QString path = folder.filePath(QStringLiteral("source.db"));
    writeDatabase(path, 20);
    SqliteDatabase source(path);
    ErrorPtr error;
    ASSERT_TRUE(source.open(OpenMode::ReadWrite, &error)) << describe(error);
    SqliteDatabase writer(path);
    ASSERT_TRUE(writer.open(OpenMode::ReadWrite, &error)) << describe(error);
    ASSERT_TRUE(writer.beginTransaction(platform::SqliteTransactionMode::Exclusive, &error)) << describe(error);
    ASSERT_TRUE(writer.executeUpdate(QStringLiteral("INSERT INTO t VALUES (-1, randomblob(10))"), {}, &error));

    source.setBusyTimeout(200);
    const QString copy = folder.filePath(QStringLiteral("copy.db"));
    EXPECT_FALSE(source.backupToFile(copy, &error));
    EXPECT_TRUE(platform::isSqliteBusyError(error)) << describe(error);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-journal")));

    ASSERT_TRUE(writer.commitTransaction(&error)) << describe(error);
    error.reset();
    ASSERT_TRUE(source.backupToFile(copy, &error)) << describe(error);
    EXPECT_EQ(contentsOf(copy), (Contents{21, 20, 1, true}));
}

// Bad destinations: nothing is written over a file that is there (an empty
// one is the copy's to fill), a folder, a path in a missing folder; a closed
// source is refused. None leaves a file behind that was not there.
TEST_F(SqliteBackupTest, badDestinationsAndAClosedSourceAreRefused)
{
    const QString path = folder.filePath(QStringLiteral("source.db"));
    writeDatabase(path, 3);
    const QString occupied = folder.filePath(QStringLiteral("occupied.db"));
    testsupport::writeFile(occupied, QByteArrayLiteral("not to be lost"));
    const QString empty = folder.filePath(QStringLiteral("empty.db"));
    testsupport::writeFile(empty, QByteArray());
    const QString folderPath = folder.filePath(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(folderPath));

    SqliteDatabase source(path);
    ErrorPtr error;
    ASSERT_TRUE(source.open(OpenMode::ReadOnly, &error)) << describe(error);
    const struct
    {
        const char* what;
        QString destination;
        bool copied;
    } rows[] = {
        {"a file there", occupied, false},
        {"a folder", folderPath, false},
        {"a missing folder", folder.filePath(QStringLiteral("missing/copy.db")), false},
        {"an empty file", empty, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        error.reset();
        const bool copied = source.backupToFile(row.destination, &error);
        EXPECT_EQ(copied, row.copied) << describe(error);
        if (row.copied) {
            EXPECT_EQ(contentsOf(row.destination), (Contents{3, 3, 0, true}));
            continue;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
    }
    EXPECT_EQ(testsupport::readFile(occupied), QByteArray("not to be lost"));
    EXPECT_TRUE(QFileInfo(folderPath).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));

    source.close();
    error.reset();
    EXPECT_FALSE(source.backupToFile(folder.filePath(QStringLiteral("closed.db")), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("closed.db"))));
}

} // namespace sqlitebackuptest
