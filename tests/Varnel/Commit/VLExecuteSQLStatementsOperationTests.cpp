// The statements a commit queues for one database file, run on an iPhoto 8
// fixture library's iPhotoMain.db: in order, each logged with its
// arguments, equal texts prepared once; a statement that cannot be prepared
// or fails is logged and skipped while the others are written together; a
// missing, read-only or locked file writes nothing and says why; and a
// Varnel killed in the middle of the run (this program started again as a
// child and killed) leaves the file whole and without any of the run.

#include "Varnel/Commit/KillTestSupport.h"
#include "Varnel/Catalogue/VLOperationTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include "fixtures/ExampleLibraries.h"
#include "support/TestSupport.h"
#include "support/UnprivilegedThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace vlexecutesqlstatementsoperationtests {

using platform::ErrorPtr;
using platform::Value;
using platform::ValueArray;

const QString SetCaption = QStringLiteral("UPDATE SqPhotoInfo SET caption=? WHERE primaryKey=?");

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

// A task log that keeps its lines and hands each to a hook on the writing thread.
class HookedRecorder : public readertest::LineRecorder
{
public:
    std::function<void(const QString& line)> hook;
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        readertest::LineRecorder::writeLine(line, level);
        if (hook)
            hook(line);
    }
};

class VLExecuteSQLStatementsTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        useFreshLibrary(QStringLiteral("Sample"));
    }

    // A new copy of the sample iPhoto 8 library under that name.
    void useFreshLibrary(const QString& name)
    {
        fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
        description.name = name;
        libraryPath = buildLibrary(description).path;
        library = makeLibrary(libraryPath, name);
        database = library->mainDatabasePath();
    }

    // The operation for the library's main database, with the library given.
    std::shared_ptr<VLExecuteSQLStatementsOperation> operation() const
    {
        auto made = std::make_shared<VLExecuteSQLStatementsOperation>(database);
        made->setLibrary(library);
        return made;
    }

    // Runs the operation as a task of its own, with the recorder as its log
    // (none: no log); its error.
    ErrorPtr run(const std::shared_ptr<VLExecuteSQLStatementsOperation>& op,
                 const std::shared_ptr<HookedRecorder>& recorder)
    {
        if (recorder)
            op->setLogger(readertest::recordingLogger(recorder, true));
        EXPECT_TRUE(vloperationtest::runToEnd(op));
        return op->operationError();
    }

    // The captions of the photos 1 to 3, "-" for none.
    QStringList captions() const { return captionsOf(database); }
    static QStringList captionsOf(const QString& path)
    {
        QStringList values;
        platform::SqliteDatabase file(path);
        ErrorPtr error;
        EXPECT_TRUE(file.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) << describe(error);
        auto results = file.executeQuery(QStringLiteral("SELECT caption FROM SqPhotoInfo WHERE primaryKey IN (1, 2, 3) "
                                                        "ORDER BY primaryKey"),
                                         {}, &error);
        while (results && results->next(&error))
            values << (results->isNull(0) ? QStringLiteral("-") : results->string(0));
        return values;
    }

    QString libraryPath;
    std::shared_ptr<VLLibrary> library;
    QString database;
};

// The queue's edge cases: nothing queued writes nothing; one text queued
// twice runs twice with its own arguments; a statement without arguments
// runs unbound; a statement that cannot be prepared (a column an older
// library lacks) or fails when run (a key that is taken) between two good
// ones is logged and skipped, and the good ones are written.
TEST_F(VLExecuteSQLStatementsTest, eachStatementRunsInOrderAndAFailingOneIsLoggedAndSkipped)
{
    const QStringList before = captions();
    const struct
    {
        const char* what;
        std::vector<std::pair<QString, ValueArray>> statements;
        QStringList captions;        // "=" keeps the caption that was there
        int executingLines;          // "executing update" lines in the log
        QString loggedError;         // part of the one error line expected, or none
    } rows[] = {
        {"nothing queued", {}, {"=", "=", "="}, 0, {}},
        {"one text twice",
         {{SetCaption, {Value("first"), Value(1)}}, {SetCaption, {Value("second"), Value(2)}}},
         {"first", "second", "="}, 2, {}},
        {"no arguments",
         {{QStringLiteral("UPDATE SqPhotoInfo SET caption='plain' WHERE primaryKey=3"), {}}},
         {"=", "=", "plain"}, 1, {}},
        {"a column the library lacks",
         {{SetCaption, {Value("one"), Value(1)}},
          {QStringLiteral("UPDATE SqPhotoInfo SET noSuchColumn=? WHERE primaryKey=?"), {Value("x"), Value(2)}},
          {SetCaption, {Value("three"), Value(3)}}},
         {"one", "=", "three"}, 2, "no such column: noSuchColumn"},
        {"a key that is taken",
         {{SetCaption, {Value("one"), Value(1)}},
          {QStringLiteral("INSERT INTO SqPhotoInfo (primaryKey, caption) VALUES (?, ?)"), {Value(2), Value("dup")}},
          {SetCaption, {Value("three"), Value(3)}}},
         {"one", "=", "three"}, 3, "UNIQUE constraint failed"},
        {"arguments that do not fit",
         {{SetCaption, {Value("one")}}, {SetCaption, {Value("two"), Value(2)}}},
         {"=", "two", "="}, 1, "argument"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        useFreshLibrary(QLatin1String(row.what));
        const auto op = operation();
        for (const auto& [sql, arguments] : row.statements)
            op->addStatement(sql, arguments);
        const QByteArray bytes = testsupport::readFile(database);
        auto recorder = std::make_shared<HookedRecorder>();
        ASSERT_EQ(run(op, recorder), nullptr);

        QStringList expected;
        for (qsizetype i = 0; i < row.captions.size(); ++i)
            expected << (row.captions.at(i) == QLatin1String("=") ? before.at(i) : row.captions.at(i));
        EXPECT_EQ(captions(), expected);
        if (row.statements.empty()) {
            EXPECT_EQ(testsupport::readFile(database), bytes) << "nothing written";
        }
        const QStringList executing = recorder->linesContaining(QStringLiteral(" executing update "));
        EXPECT_EQ(executing.size(), row.executingLines) << recorder->lines().join(u'\n').toStdString();
        if (row.executingLines > 0) {
            EXPECT_TRUE(executing.front().contains(database + QStringLiteral(" executing update ")))
                << executing.front().toStdString();
            EXPECT_TRUE(executing.front().contains(QStringLiteral(" with args ")));
        }
        const QStringList errors = recorder->linesContaining(QStringLiteral("An error occurred"));
        if (row.loggedError.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1) << recorder->lines().join(u'\n').toStdString();
            EXPECT_TRUE(errors.front().contains(row.loggedError)) << errors.front().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-journal")));
        EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok"));
    }
}

// The one text queued twice is logged with each entry's own arguments, and
// the library's write lock is held while the statements run.
TEST_F(VLExecuteSQLStatementsTest, eachRunIsLoggedWithItsArgumentsUnderTheLibraryLock)
{
    const auto op = operation();
    op->addStatement(SetCaption, {Value("first"), Value(1)});
    op->addStatement(SetCaption, {Value("second"), Value(2)});
    auto recorder = std::make_shared<HookedRecorder>();
    std::vector<bool> locked;
    const QByteArray lockFile = QFile::encodeName(library->libraryLockPath());
    recorder->hook = [&](const QString& line) {
        struct stat status {};
        if (line.contains(QStringLiteral(" executing update ")))
            locked.push_back(::stat(lockFile.constData(), &status) == 0
                             && VLLibraryWriteLock::isHeldByThisProcess(status.st_dev, status.st_ino));
    };
    ASSERT_EQ(run(op, recorder), nullptr);
    recorder->hook = nullptr;
    EXPECT_EQ(locked, (std::vector<bool>{true, true}));
    const QStringList executing = recorder->linesContaining(QStringLiteral(" executing update "));
    ASSERT_EQ(executing.size(), 2);
    EXPECT_TRUE(executing.at(0).contains(QStringLiteral("first"))) << executing.at(0).toStdString();
    EXPECT_TRUE(executing.at(1).contains(QStringLiteral("second"))) << executing.at(1).toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(lockFile.constData(), &status), 0);
    EXPECT_FALSE(VLLibraryWriteLock::isHeldByThisProcess(status.st_dev, status.st_ino)) << "released after the run";
}

// Without a task log the first failure is the run's error, and nothing of
// the run is written: the file's statements commit together or not at all.
TEST_F(VLExecuteSQLStatementsTest, withoutALogTheFirstFailureEndsTheRunAndNothingIsWritten)
{
    const QStringList before = captions();
    const auto op = operation();
    op->addStatement(SetCaption, {Value("one"), Value(1)});
    op->addStatement(QStringLiteral("UPDATE SqPhotoInfo SET noSuchColumn=? WHERE primaryKey=?"), {Value("x"), Value(2)});
    op->addStatement(SetCaption, {Value("three"), Value(3)});
    const ErrorPtr error = run(op, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("noSuchColumn"))) << describe(error);
    EXPECT_EQ(captions(), before);
    EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok"));
}

// Files that cannot be written: a missing file is not made, a read-only
// file is not touched, and a library another program holds is not opened;
// each is the run's error, and no statement runs or is logged.
TEST_F(VLExecuteSQLStatementsTest, aMissingReadOnlyOrLockedFileWritesNothingAndSaysWhy)
{
    const auto withStatement = [](const std::shared_ptr<VLExecuteSQLStatementsOperation>& op) {
        op->addStatement(SetCaption, {Value("changed"), Value(1)});
        return op;
    };

    {
        SCOPED_TRACE("missing file");
        const QString missing = libraryPath + QStringLiteral("/iPhotoGone.db");
        const auto op = withStatement(std::make_shared<VLExecuteSQLStatementsOperation>(missing));
        op->setLibrary(library);
        auto recorder = std::make_shared<HookedRecorder>();
        const ErrorPtr error = run(op, recorder);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_CANTOPEN) << describe(error);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_TRUE(recorder->linesContaining(QStringLiteral(" executing update ")).isEmpty());
    }
    {
        SCOPED_TRACE("library held by another program");
        const QStringList before = captions();
        const int descriptor = ::open(QFile::encodeName(library->libraryLockPath()).constData(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0);
        auto recorder = std::make_shared<HookedRecorder>();
        const ErrorPtr error = run(withStatement(operation()), recorder);
        ::close(descriptor);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), VLErrorDomain);
        EXPECT_EQ(error->code(), 1100);
        EXPECT_EQ(captions(), before);
        EXPECT_TRUE(recorder->linesContaining(QStringLiteral(" executing update ")).isEmpty());
    }
    {
        SCOPED_TRACE("read-only file");
        const QStringList before = captions();
        const QByteArray bytes = testsupport::readFile(database);
        ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The run on this thread, as the unprivileged user where the tests
        // run as root (root writes through any mode).
        unprivilegedthread::UnprivilegedThread unprivileged;
        if (!unprivileged.usable())
            GTEST_SKIP() << unprivileged.reasonUnusable().toStdString();
        unprivileged.reachable(database, m_folder.path());
        const auto op = withStatement(std::make_shared<VLExecuteSQLStatementsOperation>(database));
        auto recorder = std::make_shared<HookedRecorder>();
        op->setLogger(readertest::recordingLogger(recorder, true));
        // Started on this thread, the one that judges as nobody.
        op->setRequiresOperationLock(false);
        op->start();
        const ErrorPtr error = op->operationError();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_READONLY) << describe(error);
        EXPECT_EQ(testsupport::readFile(database), bytes);
        EXPECT_EQ(captions(), before);
        EXPECT_TRUE(recorder->linesContaining(QStringLiteral(" executing update ")).isEmpty());
    }
}

// Misuse is a broken invariant: no path, or no statement.
TEST_F(VLExecuteSQLStatementsTest, aNilPathOrStatementRaises)
{
    EXPECT_THROW(VLExecuteSQLStatementsOperation{QString()}, platform::Exception);
    const auto op = operation();
    EXPECT_THROW(op->setDatabasePath(QString()), platform::Exception);
    EXPECT_THROW(op->addStatement(QString(), {}), platform::Exception);
    EXPECT_EQ(op->databasePath(), database);
    op->addStatement(SetCaption);
    ASSERT_EQ(op->sqlArguments().size(), 1u);
    EXPECT_TRUE(op->sqlArguments().front().empty()) << "nil arguments are an empty list";
}

// ---- killed in the middle

constexpr int KillStatements = 300;

class VLExecuteSQLStatementsKillTest : public VLExecuteSQLStatementsTest
{
protected:
    // In a child: the statements run until the one numbered `stopAt` (from
    // 1) is logged, where the child says so and waits to be killed.
    bool runAsChild()
    {
        if (!qEnvironmentVariableIsSet("VARNEL_SQL_KILL_DATABASE"))
            return false;
        database = qEnvironmentVariable("VARNEL_SQL_KILL_DATABASE");
        library = makeLibrary(QFileInfo(database).path(), QStringLiteral("Killed"));
        const int stopAt = qEnvironmentVariableIntValue("VARNEL_SQL_KILL_AT");
        const QString marker = qEnvironmentVariable("VARNEL_SQL_KILL_MARKER");
        const auto op = operation();
        queueStatements(*op);
        auto recorder = std::make_shared<HookedRecorder>();
        int seen = 0;
        recorder->hook = [&](const QString& line) {
            if (line.contains(QStringLiteral(" executing update ")) && ++seen == stopAt) {
                killtest::writeMarker(marker, "stopped");
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        };
        EXPECT_EQ(run(op, recorder), nullptr);
        return true;
    }

    // Every photo's caption, then one new row per statement after the first three.
    static void queueStatements(VLExecuteSQLStatementsOperation& op)
    {
        for (int id = 1; id <= 3; ++id)
            op.addStatement(SetCaption, {Value(QStringLiteral("killed %1").arg(id)), Value(id)});
        for (int i = 3; i < KillStatements; ++i)
            op.addStatement(QStringLiteral("INSERT INTO SqKeyword (title) VALUES (?)"),
                            {Value(QStringLiteral("run %1").arg(i))});
    }

    std::int64_t runKeywords() const
    {
        platform::SqliteDatabase file(database);
        ErrorPtr error;
        EXPECT_TRUE(file.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) << describe(error);
        auto results = file.executeQuery(QStringLiteral("SELECT count(*) FROM SqKeyword WHERE title LIKE 'run %'"), {}, &error);
        return results && results->next(&error) ? results->int64(0) : -1;
    }
};

// Killed before the first, a middle and the last statement (the commit is
// next): the file is whole and holds none of the run; afterwards a whole
// run writes every statement.
TEST_F(VLExecuteSQLStatementsKillTest, aRunKilledMidwayLeavesNoneOfItsStatements)
{
    if (runAsChild())
        return;
    const QStringList before = captions();
    for (const int stopAt : {1, KillStatements / 2, KillStatements}) {
        SCOPED_TRACE(stopAt);
        const QString marker = m_folder.filePath(QStringLiteral("marker-%1").arg(stopAt));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARNEL_SQL_KILL_DATABASE"), database);
        environment.insert(QStringLiteral("VARNEL_SQL_KILL_AT"), QString::number(stopAt));
        environment.insert(QStringLiteral("VARNEL_SQL_KILL_MARKER"), marker);
        killtest::startCurrentTestInChild(child, environment);
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return QFileInfo::exists(marker) || child.state() == QProcess::NotRunning; },
            vloperationtest::Patience));
        ASSERT_EQ(testsupport::readFile(marker), QByteArray("stopped")) << child.readAll().toStdString();
        ASSERT_EQ(child.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(20000));

        if (stopAt > 3) {
            EXPECT_TRUE(QFileInfo::exists(database + QStringLiteral("-journal"))) << "the kill left its journal";
        }
        EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok"));
        EXPECT_EQ(captions(), before) << "none of the run";
        EXPECT_EQ(runKeywords(), 0) << "none of the run";
    }

    const auto op = operation();
    queueStatements(*op);
    ASSERT_EQ(run(op, std::make_shared<HookedRecorder>()), nullptr);
    EXPECT_EQ(captions(), (QStringList{"killed 1", "killed 2", "killed 3"}));
    EXPECT_EQ(runKeywords(), KillStatements - 3);
}

} // namespace vlexecutesqlstatementsoperationtests
