// The commit's work on the library's database files while iPhoto is not
// running, on fixture libraries: statements queued per file and run one
// file after the other at equal shares of the progress; the face database
// backed up beside itself and put back (from an empty database resource when
// the library had none), also with a hot journal of a killed iPhoto beside it
// and with Varnel itself killed between the backup and the restore or in the
// restore (this program started again as a child); the faces copied after
// the restore; the place copy, whatever its flag says. With the iPhoto
// stand-in: running no statements still quits iPhoto.

#include "Varnel/Commit/KillTestSupport.h"
#include "Varnel/Commit/PlaceTestSupport.h"
#include "Varnel/Commit/VLCommitTestSupport.h"
#include "Varnel/Faces/FacesTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "ZRFoundation/ZRError.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace vlcommitdatabasestests {

using platform::ErrorPtr;
using platform::Value;
using placetest::HookedRecorder;

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

// A commit whose work is the test's body. Its face hooks restore iPhoto 8's
// two face databases; with `onlySQLCost` the statements' segment is its only
// cost, so that their progress shows in the percent complete.
class BodyCommit : public VLCommitChangesOperation
{
public:
    using Body = std::function<ErrorPtr(BodyCommit& commit)>;
    BodyCommit(std::shared_ptr<VLArchive> archive, Body body)
        : VLCommitChangesOperation(std::move(archive)), m_body(std::move(body))
    {
    }
    platform::Value performOperationWithError(ErrorPtr* error) override
    {
        platform::setError(error, m_body(*this));
        // A loaded snapshot goes back to the test's thread.
        if (const auto context = destinationArchive() ? destinationArchive()->managedObjectContext() : nullptr)
            context->releaseFromThread();
        return {};
    }
    ErrorPtr restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override
    {
        ++restores;
        ErrorPtr error = restoreFacesDatabaseToPath(library->iPhoto8FacesDatabasePath());
        if (!error)
            error = restoreFacesDatabaseToPath(library->iPhoto8FaceBlobDatabasePath());
        return error;
    }
    std::atomic<int> restores{0};
    bool onlySQLCost = false;

protected:
    void calculateSegmentCosts() override
    {
        if (onlySQLCost)
            setCost(1, VLCommitSegmentExecuteSQLStatements);
        else
            VLCommitChangesOperation::calculateSegmentCosts();
    }

private:
    Body m_body;
};

// The names in a face.db's face_name, sorted, read as the next program to
// open it would (a hot journal is rolled back); "unreadable" when it cannot be.
QStringList faceNames(const QString& path)
{
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error))
        return {QStringLiteral("unreadable")};
    QStringList names;
    auto results = database.executeQuery(QStringLiteral("SELECT name FROM face_name WHERE name IS NOT NULL ORDER BY name"),
                                         {}, &error);
    while (results && results->next(&error))
        names << results->string(0);
    return error ? QStringList{QStringLiteral("unreadable")} : names;
}

// iPhoto's own work on its face database: a new named face, committed.
void addFaceName(const QString& path, const QString& name)
{
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << describe(error);
    ASSERT_TRUE(database.executeUpdate(QStringLiteral("CREATE TABLE IF NOT EXISTS face_name (face_key INTEGER PRIMARY "
                                                      "KEY, name VARCHAR, email VARCHAR)"),
                                       {}, &error));
    ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO face_name (name) VALUES (?)"), {Value(name)}, &error))
        << describe(error);
}

// An iPhoto killed while it wrote its face database: the file holds part of
// a transaction (many new faces named `name`) and a hot journal the pages
// before it.
void leaveHotJournal(const QString& path, const QString& name)
{
    const QString work = path + QStringLiteral(".work");
    ASSERT_TRUE(QFile::copy(path, work));
    {
        platform::SqliteDatabase database(work);
        ErrorPtr error;
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("PRAGMA cache_size=10"), {}, &error));
        ASSERT_TRUE(database.beginTransaction(platform::SqliteTransactionMode::Immediate, &error));
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO face_name (name, email) VALUES (?, "
                                                              "hex(randomblob(3000)))"),
                                               {Value(name)}, &error));
        ASSERT_TRUE(QFileInfo::exists(work + QStringLiteral("-journal")));
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::copy(work, path));
        ASSERT_TRUE(QFile::copy(work + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
        ASSERT_TRUE(database.rollbackTransaction(&error));
    }
    QFile::remove(work);
}

// Every table of the file with its columns and their types, in order.
QStringList tableLayouts(const QString& path)
{
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
        return {QStringLiteral("unreadable")};
    QStringList layouts;
    auto tables = database.executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                                        {}, &error);
    while (tables && tables->next(&error)) {
        const QString table = tables->string(0);
        QStringList columns;
        auto info = database.executeQuery(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"),
                                          {Value(table)}, &error);
        while (info && info->next(&error))
            columns << info->string(0) + u' ' + info->string(1);
        layouts << table + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
    }
    return layouts;
}

class VLCommitDatabasesTest : public placetest::PlaceTest
{
protected:
    // A fixture library of its own with faces (iPhoto 8), catalogued by path.
    std::shared_ptr<VLLibrary> faceLibrary(const QString& name)
    {
        fixtures::LibraryDescription description = facestest::iPhoto8LibraryWithFaces();
        description.name = name;
        return makeLibrary(build(description), name);
    }

    // Runs the commit as a task to its end, with the test's log; its error.
    // A loaded snapshot is handed to the task's thread for the run.
    ErrorPtr run(const std::shared_ptr<BodyCommit>& commit)
    {
        const auto archive = commit->destinationArchive();
        const auto context = archive ? archive->managedObjectContext() : nullptr;
        if (context) {
            context->processPendingChanges();
            pump();
            context->releaseFromThread();
        }
        commit->setLogger(readertest::recordingLogger(m_log, true));
        EXPECT_TRUE(placetest::runToEnd(commit));
        pump();
        return commit->operationError();
    }

    std::shared_ptr<BodyCommit> commitFor(const std::shared_ptr<VLLibrary>& library, BodyCommit::Body body)
    {
        return std::make_shared<BodyCommit>(makeArchive(library), std::move(body));
    }

    // Takes the library's lock as another program (iPhoto) holds it: an
    // open file description of its own. Closed by the destructor.
    struct ForeignLock
    {
        explicit ForeignLock(const VLLibrary& library)
            : descriptor(::open(QFile::encodeName(library.libraryLockPath()).constData(), O_RDWR | O_CREAT, 0644))
        {
            EXPECT_GE(descriptor, 0);
            EXPECT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0);
        }
        ~ForeignLock() { ::close(descriptor); }
        int descriptor;
    };
};

// ---- deferred SQL

// Statements for iPhotoMain.db and iPhotoAux.db make two operations, each
// holding its own statements in order and run with half of the segment:
// when the second file's first statement runs, the first half is done.
TEST_F(VLCommitDatabasesTest, statementsForTwoFilesRunInTwoOperationsAtHalfEach)
{
    const auto library = faceLibrary(QStringLiteral("Two files"));
    const QString main = library->mainDatabasePath();
    const QString aux = library->auxDatabasePath();
    std::atomic<float> atSecondFile{-1.0f};
    std::atomic<float> atEnd{-1.0f};
    // The percent reaches the operation through the main thread: waits
    // (bounded) for it to pass `least`, and answers where it stands.
    const auto waitForPercent = [](const ZROperation& operation, float least) {
        for (int i = 0; i < 2000 && operation.percentComplete() < least; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return operation.percentComplete();
    };
    std::shared_ptr<BodyCommit> commit;
    commit = commitFor(library, [&](BodyCommit& self) {
        self.addSQLStatement(QStringLiteral("UPDATE SqPhotoInfo SET caption=? WHERE primaryKey=?"),
                             {Value("queued first"), Value(1)}, main);
        self.addSQLStatement(QStringLiteral("INSERT INTO SqPhotoInfoEdit (primaryKey, rawMethodVersion) VALUES (?, ?)"),
                             {Value(900), Value(7)}, aux);
        self.addSQLStatement(QStringLiteral("UPDATE SqPhotoInfo SET caption=? WHERE primaryKey=?"),
                             {Value("queued last"), Value(2)}, main);
        const auto& operations = self.executeSQLStatementOperations();
        EXPECT_EQ(operations.size(), 2u);
        if (operations.size() == 2) {
            EXPECT_EQ(operations.at(main)->sqlStatements().size(), 2);
            EXPECT_EQ(operations.at(main)->sqlArguments().back(), (platform::ValueArray{Value("queued last"), Value(2)}));
            EXPECT_EQ(operations.at(aux)->sqlStatements().size(), 1);
            EXPECT_EQ(operations.at(main)->library(), self.destinationArchive()->library());
        }
        const ErrorPtr error = self.executeSQLStatements();
        atEnd = waitForPercent(self, 0.99f);
        return error;
    });
    commit->onlySQLCost = true;
    // The files run in the order of their paths: iPhotoAux.db, then iPhotoMain.db.
    m_log->hook = [&](const QString& line) {
        if (!line.contains(main + QStringLiteral(" executing update ")) || atSecondFile.load() >= 0.0f)
            return;
        atSecondFile = waitForPercent(*commit, 0.49f);
    };
    ASSERT_EQ(run(commit), nullptr);
    m_log->hook = nullptr;
    EXPECT_NEAR(atSecondFile.load(), 0.5f, 0.01f);
    EXPECT_NEAR(atEnd.load(), 1.0f, 0.01f);
    EXPECT_EQ(placetest::valueOf(main, QStringLiteral("SELECT caption FROM SqPhotoInfo WHERE primaryKey=2")),
              Value("queued last"));
    EXPECT_EQ(placetest::valueOf(aux, QStringLiteral("SELECT rawMethodVersion FROM SqPhotoInfoEdit WHERE primaryKey=900")),
              Value(std::int64_t(7)));
    // The info line; the progress message with the same text may reach the
    // log at debug level too, whenever the main loop delivers it.
    EXPECT_FALSE(logLines(QStringLiteral("Restoring photo attributes…")).isEmpty());
}

// One file's failure (it is missing) is logged and the next file is still
// written; a cancellation stops before the next file.
TEST_F(VLCommitDatabasesTest, oneFilesErrorIsLoggedAndACancelStopsBeforeTheNextFile)
{
    const struct
    {
        const char* what;
        bool cancel;
    } rows[] = {{"missing file", false}, {"cancelled", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto library = faceLibrary(QLatin1String(row.what));
        const QString main = library->mainDatabasePath();
        // Sorts before iPhotoMain.db, so it runs first.
        const QString first = row.cancel ? library->auxDatabasePath() : library->path() + QStringLiteral("/iPhotoGone.db");
        std::shared_ptr<BodyCommit> commit;
        commit = commitFor(library, [&](BodyCommit& self) {
            self.addSQLStatement(QStringLiteral("INSERT INTO SqPhotoInfoEdit (primaryKey) VALUES (?)"), {Value(901)}, first);
            self.addSQLStatement(QStringLiteral("UPDATE SqPhotoInfo SET caption=? WHERE primaryKey=?"),
                                 {Value("second file"), Value(1)}, main);
            return self.executeSQLStatements();
        });
        m_log->clear();
        m_log->hook = [&](const QString& line) {
            if (row.cancel && line.contains(first + QStringLiteral(" executing update ")))
                commit->cancel();
        };
        const ErrorPtr error = run(commit);
        m_log->hook = nullptr;
        const Value caption = placetest::valueOf(main, QStringLiteral("SELECT caption FROM SqPhotoInfo WHERE primaryKey=1"));
        if (row.cancel) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code(), 1002) << describe(error);
            EXPECT_NE(caption, Value("second file"));
            EXPECT_EQ(placetest::valueOf(first, QStringLiteral("SELECT count(*) FROM SqPhotoInfoEdit WHERE primaryKey=901")),
                      Value(std::int64_t(1)))
                << "the file that ran is written whole";
        } else {
            EXPECT_EQ(error, nullptr) << describe(error);
            EXPECT_EQ(caption, Value("second file"));
            EXPECT_FALSE(QFileInfo::exists(first));
            const QStringList errors = logLines(QStringLiteral("An error occurred"));
            ASSERT_EQ(errors.size(), 1) << m_log->lines().join(u'\n').toStdString();
            EXPECT_TRUE(errors.front().contains(QStringLiteral("unable to open"))) << errors.front().toStdString();
        }
    }
}

// ---- face databases

// The face database backed up beside itself and put back after iPhoto
// changed it: an existing database, one with a hot journal that a killed
// iPhoto left before the backup (the backup holds the last committed state)
// or at the restore (never played into the restored file), and a library
// without a face database, whose backup and restore are the empty database
// resource.
TEST_F(VLCommitDatabasesTest, theFaceDatabaseIsBackedUpAndPutBackAsItWas)
{
    const struct
    {
        const char* what;
        bool hadDatabase;
        bool hotJournalAtRestore;
        bool hotJournalAtBackup;
    } rows[] = {
        {"existing database", true, false, false},
        {"hot journal at the backup", true, false, true},
        {"hot journal at the restore", true, true, false},
        {"no face database", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto library = faceLibrary(QLatin1String(row.what));
        const QString faces = library->iPhoto8FacesDatabasePath();
        const QString backup = faces + QStringLiteral(".varnbak");
        if (!row.hadDatabase) {
            ASSERT_TRUE(QFile::remove(faces));
        }
        const QStringList before = row.hadDatabase ? faceNames(faces) : QStringList();
        if (row.hadDatabase) {
            ASSERT_FALSE(before.isEmpty());
        }
        if (row.hotJournalAtBackup)
            leaveHotJournal(faces, QStringLiteral("Cut short"));

        const auto backingUp = commitFor(library, [&](BodyCommit& self) {
            EXPECT_EQ(self.backupPathForFaceDatabasePath(faces), backup);
            return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
        });
        ASSERT_EQ(run(backingUp), nullptr);
        EXPECT_EQ(killtest::integrityOf(backup), QStringLiteral("ok"));
        EXPECT_EQ(faceNames(backup), before);
        EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".part")));
        EXPECT_EQ(logLines(row.hadDatabase ? QStringLiteral("Backing up ") + faces + QStringLiteral(" to ") + backup
                                           : QStringLiteral("Copying empty database to ") + backup)
                      .size(),
                  1);
        if (!row.hadDatabase) {
            EXPECT_EQ(tableLayouts(backup), tableLayouts(faceLibrary(QStringLiteral("layout"))->iPhoto8FacesDatabasePath()));
        }

        // iPhoto's import changes the database meanwhile (or makes one).
        addFaceName(faces, QStringLiteral("Imported"));
        if (row.hotJournalAtRestore)
            leaveHotJournal(faces, QStringLiteral("Cut short"));

        const auto restoring = commitFor(library, [&](BodyCommit& self) { return self.restoreFacesDatabaseToPath(faces); });
        ASSERT_EQ(run(restoring), nullptr);
        EXPECT_FALSE(QFileInfo::exists(backup));
        EXPECT_FALSE(QFileInfo::exists(faces + QStringLiteral("-journal"))) << "no journal is played into the backup";
        EXPECT_EQ(killtest::integrityOf(faces), QStringLiteral("ok"));
        EXPECT_EQ(faceNames(faces), before);
        EXPECT_EQ(logLines(QStringLiteral("Restoring faces database from ") + backup).size(), 1);
    }
}

// The backup keeps the database's permissions, and so does the database the
// restore puts back: a private face database (names, e-mail addresses) stays
// private, a library shared by a group stays writable by the group.
TEST_F(VLCommitDatabasesTest, theBackupAndTheRestoredDatabaseKeepTheDatabasesPermissions)
{
    const struct
    {
        const char* what;
        mode_t mode;
    } rows[] = {{"private", 0600}, {"shared by a group", 0664}, {"read by a group", 0640}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto library = faceLibrary(QLatin1String(row.what));
        const QString faces = library->iPhoto8FacesDatabasePath();
        const QString backup = faces + QStringLiteral(".varnbak");
        const auto modeOf = [](const QString& path) {
            struct stat status;
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(0);
        };
        ASSERT_EQ(::chmod(QFile::encodeName(faces).constData(), row.mode), 0);

        ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) {
                      return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
                  })),
                  nullptr);
        EXPECT_EQ(modeOf(backup), row.mode);
        addFaceName(faces, QStringLiteral("Imported"));
        ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) { return self.restoreFacesDatabaseToPath(faces); })),
                  nullptr);
        EXPECT_FALSE(QFileInfo::exists(backup));
        EXPECT_EQ(modeOf(faces), row.mode);
    }
}

// A restore without a backup changes nothing and reports nothing; a backup
// over one left by an earlier commit, and over what a killed backup left
// (a partial copy and its journal), is the database whole.
TEST_F(VLCommitDatabasesTest, aRestoreWithoutBackupIsNothingAndLeftoversAreReplaced)
{
    const auto library = faceLibrary(QStringLiteral("Leftovers"));
    const QString faces = library->iPhoto8FacesDatabasePath();
    const QString backup = faces + QStringLiteral(".varnbak");
    const QByteArray bytes = testsupport::readFile(faces);
    ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) { return self.restoreFacesDatabaseToPath(faces); })), nullptr);
    EXPECT_EQ(testsupport::readFile(faces), bytes);
    EXPECT_FALSE(QFileInfo::exists(backup));

    testsupport::writeFile(backup, QByteArrayLiteral("an earlier commit's backup"));
    testsupport::writeFile(backup + QStringLiteral(".part"), QByteArrayLiteral("half a copy"));
    testsupport::writeFile(backup + QStringLiteral(".part-journal"), QByteArrayLiteral("its journal"));
    ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) {
                  return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
              })),
              nullptr);
    EXPECT_EQ(faceNames(backup), faceNames(faces));
    EXPECT_EQ(killtest::integrityOf(backup), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".part")));
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".part-journal")));
}

// Bad input: the empty database resource missing from the application, and
// a library another program holds, are errors that change nothing: no
// backup, no restore, the backup kept for a later restore.
TEST_F(VLCommitDatabasesTest, aMissingResourceOrAHeldLibraryIsAnErrorThatChangesNothing)
{
    {
        SCOPED_TRACE("resource missing");
        const auto library = faceLibrary(QStringLiteral("No resource"));
        const QString faces = library->iPhoto8FacesDatabasePath();
        ASSERT_TRUE(QFile::remove(faces));
        testsupport::TemporaryFolder bare;
        platform::Bundle::setMainBundlePath(bare.path());
        const ErrorPtr error = run(commitFor(library, [&](BodyCommit& self) {
            return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
        }));
        platform::Bundle::setMainBundlePath(QString());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->code(), ENOENT);
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("face.db"))) << describe(error);
        EXPECT_FALSE(QFileInfo::exists(faces + QStringLiteral(".varnbak")));
        EXPECT_FALSE(QFileInfo::exists(faces + QStringLiteral(".varnbak.part")));
        EXPECT_FALSE(QFileInfo::exists(faces));
    }
    {
        SCOPED_TRACE("library held");
        const auto library = faceLibrary(QStringLiteral("Held"));
        const QString faces = library->iPhoto8FacesDatabasePath();
        const QString backup = faces + QStringLiteral(".varnbak");
        ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) {
                      return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
                  })),
                  nullptr);
        const QByteArray kept = testsupport::readFile(backup);
        addFaceName(faces, QStringLiteral("Imported"));
        const QByteArray changed = testsupport::readFile(faces);
        ForeignLock held(*library);
        for (const bool restore : {false, true}) {
            const ErrorPtr error = run(commitFor(library, [&](BodyCommit& self) {
                return restore ? self.restoreFacesDatabaseToPath(faces)
                               : self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
            }));
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code(), 1100) << describe(error);
            EXPECT_EQ(testsupport::readFile(backup), kept);
            EXPECT_EQ(testsupport::readFile(faces), changed);
        }
    }
}

// The empty face database resources have the tables of the fixtures' face
// databases, which are those iPhoto writes.
TEST_F(VLCommitDatabasesTest, theEmptyFaceDatabaseResourcesHaveTheApplicationsTables)
{
    fixtures::LibraryDescription nine = fixtures::sampleVersion9Library();
    nine.name = QStringLiteral("Nine");
    const auto version9 = makeLibrary(build(nine), QStringLiteral("Nine"));
    const auto version8 = faceLibrary(QStringLiteral("Eight"));
    const struct
    {
        const char* resource;
        QString fixture;
    } rows[] = {
        {"face", version8->iPhoto8FacesDatabasePath()},
        {"face_blob", version8->iPhoto8FaceBlobDatabasePath()},
        {"Faces", version9->currentIPhoto9FacesDatabasePath()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.resource);
        const QString resource = platform::Bundle::main()->pathForResource(QLatin1String(row.resource), QStringLiteral("db"));
        ASSERT_FALSE(resource.isEmpty()) << "among the application's resources";
        const QStringList layouts = tableLayouts(resource);
        EXPECT_FALSE(layouts.isEmpty());
        EXPECT_EQ(layouts, tableLayouts(row.fixture));
    }
}

// ---- Varnel killed between the backup and the restore, or in the restore

class VLCommitFaceKillTest : public VLCommitDatabasesTest
{
protected:
    // In a child: the backup, or the restore, of the library's face.db,
    // stopping where told until killed; at "Backing up" it says so and goes
    // on with the backup, to be killed wherever it has got to.
    bool runAsChild()
    {
        if (!qEnvironmentVariableIsSet("VARNEL_FACE_RESTORE_KILL_LIBRARY"))
            return false;
        const auto library = makeLibrary(qEnvironmentVariable("VARNEL_FACE_RESTORE_KILL_LIBRARY"), QStringLiteral("Killed"));
        const QString stop = qEnvironmentVariable("VARNEL_FACE_RESTORE_KILL_AT");
        const QString marker = qEnvironmentVariable("VARNEL_FACE_RESTORE_KILL_MARKER");
        const QString faces = library->iPhoto8FacesDatabasePath();
        const auto wait = [&] {
            killtest::writeMarker(marker, "stopped");
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        };
        const bool inTheBackup = stop == QLatin1String("Backing up");
        m_log->hook = [&](const QString& line) {
            if (!line.contains(stop))
                return;
            if (inTheBackup)
                killtest::writeMarker(marker, "passing");
            else
                wait();
        };
        const ErrorPtr error = run(commitFor(library, [&](BodyCommit& self) {
            if (inTheBackup)
                return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
            if (stop == QLatin1String("after the backup")) {
                const ErrorPtr backingUp =
                    self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
                EXPECT_EQ(backingUp, nullptr) << describe(backingUp);
                wait();
            }
            return self.restoreFacesDatabaseToPath(faces);
        }));
        EXPECT_EQ(error, nullptr) << describe(error);
        return true;
    }

    // With `killWhenExists`, a child that goes on is killed as soon as that
    // file has data (or when it has ended).
    void runChild(const QString& libraryPath, const QString& stop, const QString& marker,
                  const QString& killWhenExists = QString())
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARNEL_FACE_RESTORE_KILL_LIBRARY"), libraryPath);
        environment.insert(QStringLiteral("VARNEL_FACE_RESTORE_KILL_AT"), stop);
        environment.insert(QStringLiteral("VARNEL_FACE_RESTORE_KILL_MARKER"), marker);
        killtest::startCurrentTestInChild(child, environment);
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return QFileInfo::exists(marker) || child.state() == QProcess::NotRunning; }, placetest::Patience));
        const QByteArray said = testsupport::readFile(marker);
        ASSERT_TRUE(said == "stopped" || said == "passing") << child.readAll().toStdString();
        if (said == "stopped") {
            ASSERT_EQ(child.state(), QProcess::Running);
        }
        if (!killWhenExists.isEmpty()) {
            QElapsedTimer waited;
            waited.start();
            while (QFileInfo(killWhenExists).size() == 0 && child.state() == QProcess::Running && waited.elapsed() < 20000)
                child.waitForFinished(0);
        }
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(20000));
    }
};

// Killed while SQLite copies a large face database into the backup: the
// backup left is the one an earlier commit made or the new one, whole,
// never a part; the database is untouched; the next backup is whole.
TEST_F(VLCommitFaceKillTest, aBackupKilledWhileCopyingNeverLeavesHalfABackup)
{
    if (runAsChild())
        return;
    const auto library = faceLibrary(QStringLiteral("Killed backup"));
    const QString faces = library->iPhoto8FacesDatabasePath();
    const QString backup = faces + QStringLiteral(".varnbak");
    const QStringList earlier = faceNames(faces);
    ASSERT_TRUE(QFile::copy(faces, backup)) << "an earlier commit's backup";
    {
        platform::SqliteDatabase database(faces);
        ErrorPtr error;
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
        platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, &error);
        for (int i = 0; i < 5000; ++i)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO face_name (name, email) VALUES ('Bulk', "
                                                              "hex(randomblob(2000)))"),
                                               {}, &error));
        ASSERT_TRUE(transaction.commit(&error)) << describe(error);
    }
    const QStringList grown = faceNames(faces);
    const QByteArray database = testsupport::readFile(faces);

    // Killed the moment SQLite has begun writing the copy.
    runChild(library->path(), QStringLiteral("Backing up"), m_folder.filePath(QStringLiteral("marker-backup")),
             backup + QStringLiteral(".part"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_EQ(killtest::integrityOf(backup), QStringLiteral("ok"));
    const QStringList left = faceNames(backup);
    EXPECT_TRUE(left == earlier || left == grown) << left.size();
    EXPECT_EQ(testsupport::readFile(faces), database) << "the backup never writes the database";

    ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) {
                  return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
              })),
              nullptr);
    EXPECT_EQ(faceNames(backup), grown);
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".part")));
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".part-journal")));
}

// Killed after the backup, before the restore begins, and after the journal
// of a killed iPhoto was settled but before the rename: the face database is
// whole and is iPhoto's or the backup's, the backup is there and whole, and
// a later restore completes with the backup's faces.
TEST_F(VLCommitFaceKillTest, aKilledBackupOrRestoreLeavesIPhotosDatabaseOrTheBackup)
{
    if (runAsChild())
        return;
    const struct
    {
        const char* stop;
        bool backedUpByParent;
    } rows[] = {
        {"after the backup", false},
        {"Removing faces database at", true},
        {"Restoring faces database from", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stop);
        const auto library = faceLibrary(QLatin1String(row.stop));
        const QString faces = library->iPhoto8FacesDatabasePath();
        const QString backup = faces + QStringLiteral(".varnbak");
        const QStringList original = faceNames(faces);
        QStringList iPhotos = original;
        if (row.backedUpByParent) {
            ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) {
                          return self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
                      })),
                      nullptr);
            addFaceName(faces, QStringLiteral("Imported"));
            iPhotos = faceNames(faces);
            leaveHotJournal(faces, QStringLiteral("Cut short"));
        }
        runChild(library->path(), QLatin1String(row.stop),
                 m_folder.filePath(QStringLiteral("marker-") + QLatin1String(row.stop)));
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(QFileInfo::exists(backup)) << "the backup stays until the restore is done";
        EXPECT_EQ(killtest::integrityOf(backup), QStringLiteral("ok"));
        EXPECT_EQ(faceNames(backup), original);
        EXPECT_EQ(killtest::integrityOf(faces), QStringLiteral("ok"));
        const QStringList left = faceNames(faces);
        EXPECT_TRUE(left == iPhotos || left == original) << left.join(u',').toStdString();

        ASSERT_EQ(run(commitFor(library, [&](BodyCommit& self) { return self.restoreFacesDatabaseToPath(faces); })),
                  nullptr);
        EXPECT_FALSE(QFileInfo::exists(backup));
        EXPECT_EQ(faceNames(faces), original);
        EXPECT_EQ(killtest::integrityOf(faces), QStringLiteral("ok"));
    }
}

// ---- faces and places

// Copying faces puts the backup back first, then copies; a restore that
// fails (the library is held) is the step's error and no face is copied.
TEST_F(VLCommitDatabasesTest, copyingFacesRestoresFirstAndNotAtAllWhenTheRestoreFails)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "free");
        const auto library = faceLibrary(held ? QStringLiteral("Faces held") : QStringLiteral("Faces free"));
        const QString faces = library->iPhoto8FacesDatabasePath();
        const QStringList original = faceNames(faces);
        const auto backingUp = commitFor(library, [&](BodyCommit& self) {
            ErrorPtr error = self.backupFacesDatabaseAtPath(faces, QStringLiteral("face"), QStringLiteral("db"));
            if (!error)
                error = self.backupFacesDatabaseAtPath(library->iPhoto8FaceBlobDatabasePath(), QStringLiteral("face_blob"),
                                                       QStringLiteral("db"));
            return error;
        });
        ASSERT_EQ(run(backingUp), nullptr);
        addFaceName(faces, QStringLiteral("Imported"));

        const auto archive = read(library->path());
        ASSERT_TRUE(archive);
        const auto commit = std::make_shared<BodyCommit>(archive, [](BodyCommit& self) { return self.copyFacesToDestination(); });
        m_log->clear();
        std::unique_ptr<ForeignLock> lock = held ? std::make_unique<ForeignLock>(*library) : nullptr;
        const ErrorPtr error = run(commit);
        lock.reset();
        EXPECT_EQ(commit->restores.load(), 1);
        if (held) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code(), 1100);
            EXPECT_TRUE(QFileInfo::exists(faces + QStringLiteral(".varnbak")));
            EXPECT_TRUE(logLines(QStringLiteral("Copying faces")).isEmpty()) << "no copy without the restore";
        } else {
            EXPECT_EQ(error, nullptr) << describe(error);
            EXPECT_EQ(faceNames(faces), original);
            EXPECT_FALSE(QFileInfo::exists(faces + QStringLiteral(".varnbak")));
            EXPECT_FALSE(logLines(QStringLiteral("Copying faces")).isEmpty()) << m_log->lines().join(u'\n').toStdString();
        }
    }
}

// The place copy's flag has no effect: two copies of one library given the
// same new places, one copied with the flag on and one with it off, hold
// the same places afterwards.
TEST_F(VLCommitDatabasesTest, thePlaceCopyFlagHasNoEffect)
{
    std::vector<std::vector<platform::ValueDictionary>> results;
    for (const bool userPlacesOnly : {true, false}) {
        SCOPED_TRACE(userPlacesOnly);
        fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
        description.places = {{.id = 1, .defaultName = 11, .type = 1, .latitude = 46.6, .longitude = 2.4,
                               .names = {{.id = 11, .string = QStringLiteral("France")}}}};
        const QString path = build(description);
        const auto archive = read(path);
        ASSERT_TRUE(archive);
        VLPlace* country = placeWithID(*archive, 1);
        ASSERT_TRUE(country);
        VLPlace* city = addPlace(*archive, {.names = {QStringLiteral("Lyon")}, .type = 16, .latitude = 45.76f,
                                            .longitude = 4.84f, .parent = country});
        (void)addPlace(*archive, {.names = {QStringLiteral("Home")}, .type = 45, .userDefined = true, .latitude = 45.75f,
                                  .longitude = 4.85f, .minLatitude = 45.749f, .maxLatitude = 45.751f,
                                  .minLongitude = 4.849f, .maxLongitude = 4.851f, .parent = city});
        bool answered = false;
        const auto commit = std::make_shared<BodyCommit>(archive, [&](BodyCommit& self) {
            ErrorPtr error;
            answered = self.copyPlacesToDestinationWithError(&error, userPlacesOnly);
            EXPECT_EQ(answered, error == nullptr);
            return error;
        });
        ASSERT_EQ(run(commit), nullptr);
        EXPECT_TRUE(answered);
        const QString main = path + QStringLiteral("/iPhotoMain.db");
        auto rows = placetest::rowsOf(main, QStringLiteral("SELECT * FROM SqPlace ORDER BY primaryKey"));
        const auto user = placetest::rowsOf(main, QStringLiteral("SELECT * FROM SqUserPlace ORDER BY primaryKey"));
        rows.insert(rows.end(), user.begin(), user.end());
        EXPECT_EQ(user.size(), 1u) << "the user place was copied";
        results.push_back(rows);
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], results[1]);
}

// ---- with the iPhoto stand-in

class VLCommitDatabasesStandIn : public commitframetest::CommitStandInTest
{
};

// Nothing queued: the step still quits iPhoto, reports no error and writes
// no database.
TEST_F(VLCommitDatabasesStandIn, runningNoStatementsStillQuitsIPhoto)
{
    registerScriptModel();
    installIPhoto(QStringLiteral("8.1.2"));
    makeDestination(QStringLiteral("8.1.2"));
    openAlpha();
    ASSERT_TRUE(VLIPhotoIsRunning());
    const QByteArray main = testsupport::readFile(alpha->mainDatabasePath());
    std::atomic<bool> runningAfter{true};
    const auto commit = std::make_shared<BodyCommit>(std::make_shared<VLArchive>(alpha), [&](BodyCommit& self) {
        const ErrorPtr error = self.executeSQLStatements();
        runningAfter = VLIPhotoIsRunning();
        return error;
    });
    ASSERT_TRUE(vloperationtest::runToEnd(commit));
    EXPECT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    EXPECT_FALSE(runningAfter.load());
    EXPECT_TRUE(commit->executeSQLStatementOperations().empty());
    EXPECT_EQ(testsupport::readFile(alpha->mainDatabasePath()), main);
}

} // namespace vlcommitdatabasestests
