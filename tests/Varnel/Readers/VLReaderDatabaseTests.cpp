#include "Varnel/Source/Readers/VLReaderDatabase.h"

#include "Varnel/Shared/ReaderTestSupport.h"

#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using platform::SqliteDatabase;

// A library folder with databases in the states the photo application can
// leave them in; each state is built by a real connection and captured by
// copying the files while the connection still holds them, as a crash would.
class VLReaderDatabaseTest : public ::testing::Test
{
public:
    QString libraryFolder() const { return m_folder.filePath(QStringLiteral("Library")); }
    QString libraryPath(const QString& name) const { return libraryFolder() + QLatin1Char('/') + name; }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(libraryFolder())); }

    // A database of `rows` rows in table t in the default journal mode.
    void writeCleanDatabase(const QString& name, int rows)
    {
        SqliteDatabase database(libraryPath(name));
        platform::ErrorPtr error;
        ASSERT_TRUE(database.open(SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << error;
        ASSERT_TRUE(database.executeScript(QStringLiteral("CREATE TABLE t (a INTEGER, b BLOB)"), &error)) << error;
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, randomblob(100))"), {i}, &error));
    }

    // A database whose last transaction was cut short: the database file holds
    // part of it and a hot journal holds the pages before it.
    void writeDatabaseWithHotJournal(const QString& name, int committedRows)
    {
        const QString work = m_folder.filePath(QStringLiteral("work-") + name);
        {
            SqliteDatabase database(work);
            platform::ErrorPtr error;
            ASSERT_TRUE(database.open(SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << error;
            ASSERT_TRUE(database.executeScript(QStringLiteral("CREATE TABLE t (a INTEGER, b BLOB)"), &error));
            for (int i = 0; i < committedRows; ++i)
                ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, randomblob(100))"), {i}, &error));
            // A small cache makes the open transaction write its pages into the file.
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("PRAGMA cache_size=10"), {}, &error));
            ASSERT_TRUE(database.beginTransaction(platform::SqliteTransactionMode::Immediate, &error)) << error;
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("DELETE FROM t"), {}, &error));
            for (int i = 0; i < 400; ++i)
                ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO t VALUES (-1, randomblob(3000))"), {}, &error));
            ASSERT_TRUE(QFileInfo::exists(work + QStringLiteral("-journal")));
            ASSERT_TRUE(QFile::copy(work, libraryPath(name)));
            ASSERT_TRUE(QFile::copy(work + QStringLiteral("-journal"), libraryPath(name) + QStringLiteral("-journal")));
            ASSERT_TRUE(database.rollbackTransaction(&error));
        }
        ASSERT_NE(testsupport::readFile(work), testsupport::readFile(libraryPath(name)))
            << "the cut transaction did not reach the database file";
    }

    // A database in write-ahead-log mode whose last rows are only in the log.
    void writeDatabaseWithLog(const QString& name, int checkpointedRows, int loggedRows)
    {
        const QString work = m_folder.filePath(QStringLiteral("work-") + name);
        SqliteDatabase database(work);
        platform::ErrorPtr error;
        ASSERT_TRUE(database.open(SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << error;
        ASSERT_TRUE(database.setJournalMode(SqliteDatabase::JournalMode::Wal, &error)) << error;
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("PRAGMA wal_autocheckpoint=0"), {}, &error));
        ASSERT_TRUE(database.executeScript(QStringLiteral("CREATE TABLE t (a INTEGER, b BLOB)"), &error));
        for (int i = 0; i < checkpointedRows; ++i)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, randomblob(100))"), {i}, &error));
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, &error));
        for (int i = 0; i < loggedRows; ++i)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, randomblob(100))"), {i}, &error));
        ASSERT_TRUE(QFile::copy(work, libraryPath(name)));
        if (loggedRows > 0) {
            ASSERT_TRUE(QFile::copy(work + QStringLiteral("-wal"), libraryPath(name) + QStringLiteral("-wal")));
        }
    }

    static std::int64_t rowCount(platform::SqliteDatabase& database, const QString& table)
    {
        platform::ErrorPtr error;
        auto results = database.executeQuery(QStringLiteral("SELECT count(*) FROM ") + table, {}, &error);
        EXPECT_TRUE(results) << error;
        if (!results || !results->next(&error))
            return -1;
        return results->int64(0);
    }

    testsupport::TemporaryFolder m_folder;
};

TEST_F(VLReaderDatabaseTest, CleanDatabasesAreReadInPlaceAndAttached)
{
    writeCleanDatabase(QStringLiteral("Library.apdb"), 3);
    writeCleanDatabase(QStringLiteral("Properties.apdb"), 5);
    const auto before = readertest::LibraryFingerprint::of(libraryFolder());

    VLReaderDatabase databases;
    platform::ErrorPtr error;
    auto library = databases.open(libraryPath(QStringLiteral("Library.apdb")), &error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(library->path(), libraryPath(QStringLiteral("Library.apdb")));
    ASSERT_TRUE(databases.attach(*library, libraryPath(QStringLiteral("Properties.apdb")), QStringLiteral("Properties"), &error))
        << error;
    EXPECT_EQ(rowCount(*library, QStringLiteral("main.t")), 3);
    EXPECT_EQ(rowCount(*library, QStringLiteral("Properties.t")), 5);
    EXPECT_TRUE(databases.copiedPaths().isEmpty());
    EXPECT_TRUE(databases.privateFolder().isEmpty());

    // Read-only: a write fails and changes nothing.
    EXPECT_FALSE(library->executeUpdate(QStringLiteral("DELETE FROM Properties.t"), {}, &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_READONLY);

    databases.close();
    EXPECT_FALSE(library->isOpen());
    EXPECT_EQ(readertest::LibraryFingerprint::of(libraryFolder()), before);
}

TEST_F(VLReaderDatabaseTest, MissingFilesAreErrorsAndNothingIsCreated)
{
    writeCleanDatabase(QStringLiteral("Library.apdb"), 1);
    const auto before = readertest::LibraryFingerprint::of(libraryFolder());

    VLReaderDatabase databases;
    platform::ErrorPtr error;
    EXPECT_FALSE(databases.open(libraryPath(QStringLiteral("Missing.apdb")), &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_CANTOPEN);

    auto library = databases.open(libraryPath(QStringLiteral("Library.apdb")), &error);
    ASSERT_TRUE(library) << error;
    error.reset();
    EXPECT_FALSE(databases.attach(*library, libraryPath(QStringLiteral("History.apdb")), QStringLiteral("History"), &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_CANTOPEN);
    // A folder where a database should be is no database either.
    ASSERT_TRUE(QDir().mkdir(libraryPath(QStringLiteral("Faces.db"))));
    const auto withFolder = readertest::LibraryFingerprint::of(libraryFolder());
    EXPECT_FALSE(databases.open(libraryPath(QStringLiteral("Faces.db")), &error));
    databases.close();

    EXPECT_FALSE(QFileInfo::exists(libraryPath(QStringLiteral("Missing.apdb"))));
    EXPECT_FALSE(QFileInfo::exists(libraryPath(QStringLiteral("History.apdb"))));
    EXPECT_EQ(readertest::LibraryFingerprint::of(libraryFolder()), withFolder);
    EXPECT_NE(before.entryCount(), 0u);
}

TEST_F(VLReaderDatabaseTest, NotADatabaseIsAnError)
{
    testsupport::writeFile(libraryPath(QStringLiteral("Library.apdb")), QByteArray(4096, 'x'));
    VLReaderDatabase databases;
    platform::ErrorPtr error;
    EXPECT_FALSE(databases.open(libraryPath(QStringLiteral("Library.apdb")), &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_NOTADB);
}

// Each state that SQLite could read in place only by writing beside the file:
// read from a private copy, with the committed rows, the library unchanged,
// and the private folder gone after close().
TEST_F(VLReaderDatabaseTest, FilesNeedingRecoveryAreReadFromPrivateCopies)
{
    struct Case
    {
        const char* what;
        std::function<void(VLReaderDatabaseTest&)> build;
        std::int64_t expectedRows;
    };
    const Case cases[] = {
        {"hot journal", [](VLReaderDatabaseTest& t) { t.writeDatabaseWithHotJournal(QStringLiteral("Properties.apdb"), 7); }, 7},
        {"log with frames", [](VLReaderDatabaseTest& t) { t.writeDatabaseWithLog(QStringLiteral("Properties.apdb"), 4, 6); }, 10},
        {"log mode without a log file", [](VLReaderDatabaseTest& t) { t.writeDatabaseWithLog(QStringLiteral("Properties.apdb"), 4, 0); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(libraryFolder()).removeRecursively();
        QDir(m_folder.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(libraryFolder()));
        writeCleanDatabase(QStringLiteral("Library.apdb"), 2);
        c.build(*this);
        const QString properties = libraryPath(QStringLiteral("Properties.apdb"));
        EXPECT_TRUE(VLReaderDatabase::needsPrivateCopy(properties));
        EXPECT_FALSE(VLReaderDatabase::needsPrivateCopy(libraryPath(QStringLiteral("Library.apdb"))));
        const auto before = readertest::LibraryFingerprint::of(libraryFolder());

        auto recorder = std::make_shared<readertest::LineRecorder>();
        VLReaderDatabase databases(readertest::recordingLogger(recorder));
        platform::ErrorPtr error;

        // Opened as the main database ...
        auto direct = databases.open(properties, &error);
        ASSERT_TRUE(direct) << error;
        EXPECT_NE(direct->path(), properties);
        EXPECT_EQ(rowCount(*direct, QStringLiteral("t")), c.expectedRows);
        EXPECT_EQ(rowCount(*direct, QStringLiteral("t WHERE a < 0")), 0);

        // ... and attached to another.
        auto library = databases.open(libraryPath(QStringLiteral("Library.apdb")), &error);
        ASSERT_TRUE(library) << error;
        ASSERT_TRUE(databases.attach(*library, properties, QStringLiteral("Properties"), &error)) << error;
        EXPECT_EQ(rowCount(*library, QStringLiteral("Properties.t")), c.expectedRows);

        EXPECT_EQ(databases.copiedPaths(), QStringList({properties, properties}));
        EXPECT_EQ(recorder->linesContaining(QStringLiteral("Reading a private copy of ")).size(), 2);
        const QString privateFolder = databases.privateFolder();
        ASSERT_FALSE(privateFolder.isEmpty());
        EXPECT_TRUE(QFileInfo(privateFolder).isDir());
        EXPECT_EQ(QFileInfo(privateFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        databases.close();
        EXPECT_FALSE(QFileInfo::exists(privateFolder));
        EXPECT_EQ(readertest::LibraryFingerprint::of(libraryFolder()), before)
            << qPrintable(readertest::LibraryFingerprint::of(libraryFolder()).differencesFrom(before));
        EXPECT_FALSE(QFileInfo::exists(properties + QStringLiteral("-shm")));
    }
}

} // namespace
