// A Varnel killed while the iPhoto 8 commit writes: this program started
// again as a child runs the commit's part and stops where the row says
// until it is killed; then every database of the library must pass SQLite's
// integrity check, the library must read, and what was written must be
// whole:
//   - in the queued statements, before, between and inside those of
//     iPhotoAux.db and iPhotoMain.db: each file holds all of its statements
//     or none of them;
//   - in the reordering of an album through scripting (with the real
//     iPhoto 8.1.2 stand-in and plug-in): iPhoto's album holds its old
//     order, none or its new one, and the next commit into the library
//     finishes the reorder from the album order journal.

#include "KillTestSupport.h"
#include "PlaceTestSupport.h"
#include "VLCommitPhotosTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QProcess>

#include <signal.h>

#include <thread>

namespace vlcommitversion8killtests {

using platform::ErrorPtr;
using platform::Value;

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

[[noreturn]] void stopHere(const QString& marker, const QByteArray& content)
{
    killtest::writeMarker(marker, content);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Starts the child for the running test with the variables, waits for its
// marker and kills it there; the marker's content.
QByteArray runChildUntilMarker(const QProcessEnvironment& variables, const QString& marker)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : variables.keys())
        environment.insert(key, variables.value(key));
    killtest::startCurrentTestInChild(child, environment);
    EXPECT_TRUE(child.waitForStarted());
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return QFileInfo::exists(marker) || child.state() == QProcess::NotRunning; }, placetest::Patience));
    const QByteArray said = testsupport::readFile(marker);
    EXPECT_FALSE(said.isEmpty()) << "the child stopped where told: " << child.readAll().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    EXPECT_TRUE(child.waitForFinished(20000));
    return said;
}

// ---- the queued statements

// A commit whose work is the test's body, on the commit's thread.
class BodyCommit : public VLCommitChangesVersion8Operation
{
public:
    using Body = std::function<ErrorPtr(BodyCommit& commit)>;
    BodyCommit(std::shared_ptr<VLArchive> archive, Body body)
        : VLCommitChangesVersion8Operation(std::move(archive)), m_body(std::move(body))
    {
    }
    Value performOperationWithError(ErrorPtr* error) override
    {
        platform::setError(error, m_body(*this));
        return {};
    }
    using VLCommitChangesVersion8Operation::performPostProcessing;

private:
    Body m_body;
};

const QString StatementsLibrary = QStringLiteral("VARNEL_V8_KILL_LIBRARY");
const QString StatementsStop = QStringLiteral("VARNEL_V8_KILL_AT");
const QString StatementsMarker = QStringLiteral("VARNEL_V8_KILL_MARKER");

class VLCommitVersion8StatementsKill : public placetest::PlaceTest
{
protected:
    void SetUp() override
    {
        PlaceTest::SetUp();
        const ErrorPtr registration = VLRegisterScriptModel();
        ASSERT_FALSE(registration) << describe(registration);
    }

    // The child's part: the commit queues for photos 1 to 3 their hidden
    // state, and as photos just imported whose thumbnail needs a refresh,
    // their edit state and raw method version, and the comment of event 1;
    // then its post-processing runs the statements, stopping before the
    // statement `stop` ("<file name> <n>", n from 1) until it is killed.
    bool runAsChild()
    {
        if (!qEnvironmentVariableIsSet(StatementsLibrary.toUtf8().constData()))
            return false;
        const QString path = qEnvironmentVariable(StatementsLibrary.toUtf8().constData());
        const QString stop = qEnvironmentVariable(StatementsStop.toUtf8().constData());
        const QString marker = qEnvironmentVariable(StatementsMarker.toUtf8().constData());
        const auto archive = read(path);
        if (!archive)
            return true;
        const QString file = stop.section(u' ', 0, 0);
        const int at = stop.section(u' ', 1, 1).toInt();
        int seen = 0;
        m_log->hook = [&](const QString& line) {
            if (line.contains(file + QStringLiteral(" executing update")) && ++seen == at)
                stopHere(marker, "stopped");
        };
        if (const auto context = archive->managedObjectContext()) {
            context->processPendingChanges();
            context->releaseFromThread();
        }
        const auto commit = std::make_shared<BodyCommit>(archive, [&](BodyCommit& self) {
            auto* context = archive->managedObjectContext().get();
            for (std::int64_t id = 1; id <= 3; ++id) {
                VLPhoto* photo = archive->photoWithID(id);
                photo->setHiddenValue(true);
                (void)self.copyAttributeForPhoto(QStringLiteral("hidden"), photo);
                VLPhoto* imported = VLPhoto::insertInManagedObjectContext(context);
                imported->setIdValue(id);
                imported->setName(photo->name());
                imported->setRotationValue(90);
                imported->setEditStateValue(4);
                imported->setRawMethodVersion(QStringLiteral("7"));
                ErrorPtr error;
                EXPECT_TRUE(self.copyOriginalForPhoto(imported, &error)) << describe(error);
            }
            VLEvent* event = archive->eventWithID(1);
            event->setComment(QStringLiteral("Written by the killed run"));
            (void)self.copyAttributeForEvent(QStringLiteral("comment"), event);
            return self.performPostProcessing();
        });
        commit->setLogger(readertest::recordingLogger(m_log));
        (void)placetest::runToEnd(commit);
        killtest::writeMarker(marker, "ran to the end");
        return true;
    }
};

// Killed inside the statements of the first file written (iPhotoAux.db),
// between the two files, and inside those of iPhotoMain.db.
TEST_F(VLCommitVersion8StatementsKill, eachDatabaseHoldsAllOfItsStatementsOrNone)
{
    if (runAsChild())
        return;
    const struct
    {
        const char* stop;
        bool auxWritten;
    } rows[] = {
        {"iPhotoAux.db 3", false},
        {"iPhotoMain.db 1", true},
        {"iPhotoMain.db 5", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stop);
        const QString path = build(commitphotostest::alphaWithPhotos(QStringLiteral("8.1.2"), 3));
        const auto library = makeLibrary(path);
        QProcessEnvironment variables;
        variables.insert(StatementsLibrary, path);
        variables.insert(StatementsStop, QLatin1String(row.stop));
        const QString marker = m_folder.filePath(QStringLiteral("marker %1").arg(QLatin1String(row.stop)));
        variables.insert(StatementsMarker, marker);
        ASSERT_EQ(runChildUntilMarker(variables, marker), QByteArray("stopped"));

        for (const QString& database : killtest::databaseFiles(path))
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
        const QString main = library->mainDatabasePath();
        const QString aux = library->auxDatabasePath();
        EXPECT_EQ(placetest::valueOf(aux, QStringLiteral("SELECT count(*) FROM SqPhotoInfoEdit WHERE rawMethodVersion = 7")).toInt64(),
                  row.auxWritten ? 3 : 0);
        EXPECT_EQ(placetest::valueOf(main, QStringLiteral("SELECT count(*) FROM SqPhotoInfo WHERE isUserHidden = 1 OR editState = 4"))
                      .toInt64(),
                  0);
        EXPECT_EQ(placetest::valueOf(main, QStringLiteral("SELECT count(*) FROM SqEvent WHERE comment = 'Written by the killed run'"))
                      .toInt64(),
                  0);
        const auto back = read(path);
        ASSERT_TRUE(back) << "the library reads";
        EXPECT_TRUE(back->photoWithID(1));
    }
}

// ---- album order

const QString AlbumStop = QStringLiteral("VARNEL_V8_ALBUM_KILL_AT");
const QString AlbumMarker = QStringLiteral("VARNEL_V8_ALBUM_KILL_MARKER");

class VLCommitVersion8AlbumKill : public commitphotostest::CommitPhotosTest
{
protected:
    // The stand-in of the test's version installed and the library at
    // `path` (which the child made) iPhoto's current library, as prepare()
    // does for a library of its own.
    void adopt(const QString& path)
    {
        installIPhoto(version());
        VLLibraryManager::resetSharedManagerForTesting();
        alphaPath = path;
        setCurrentIPhotoLibrary(alphaPath);
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        alpha = manager->activeLibrary();
        ASSERT_TRUE(alpha);
    }

    // The child's part: Alpha with Trips holding 1, 2, 3 in a sort order of
    // its own (1), the snapshot's order 3, 1, 2, and the commit stopped
    // before the event whose line is `stop` (counting from 1 after "#")
    // until it is killed. The marker says where the library is, and the
    // child's folder, which the parent removes.
    bool runAsChild()
    {
        if (!qEnvironmentVariableIsSet(AlbumStop.toUtf8().constData()))
            return false;
        const QString stop = qEnvironmentVariable(AlbumStop.toUtf8().constData());
        const QString marker = qEnvironmentVariable(AlbumMarker.toUtf8().constData());
        fixtures::LibraryDescription description = commitphotostest::alphaWithPhotos(version(), 3);
        for (auto& album : description.albums)
            if (album.id == commitphotostest::TripsID) {
                album.photos = {1, 2, 3};
                album.attributes = Value(platform::dataFromPropertyList(
                    Value(platform::ValueDictionary{{QStringLiteral("sortOrder"), Value(std::int64_t(1))}}),
                    platform::PropertyListFormat::Binary, nullptr));
            }
        prepare(description);
        const auto archive = read();
        if (!archive)
            return true;
        VLAlbum* trips = archive->albumWithID(commitphotostest::TripsID);
        auto list = std::make_shared<VLIDList>();
        for (std::int64_t id : {3, 1, 2})
            list->addId(id);
        trips->setPhotoIDList(list);
        trips->flushCachedPhotos();

        const QString line = stop.section(u'#', 0, 0);
        const int at = stop.section(u'#', 1, 1).toInt();
        int seen = 0;
        const QByteArray where = alphaPath.toUtf8() + '\n' + folder.path().toUtf8();
        const auto commit = recordingCommit(archive, std::make_shared<commitframetest::CommitObserver>());
        setBeforeEvent(commit, [&](const QString& sent, VLCommitChangesOperation&) {
            if (sent == line && ++seen == at)
                stopHere(marker, where);
        });
        run(commit, archive);
        killtest::writeMarker(marker, "ran to the end");
        return true;
    }
};

// Killed before the album's sort order is set to manual, before iPhoto's
// album is emptied, between emptying and filling it, and before its sort
// order is set back. iPhoto writes each change of its scripting at once, so
// what the album holds after the kill is what the commit had asked for when
// it died: its old order or the new one, or, killed between the two, no
// photo at all (the photos stay in the library); iPhoto 8's scripting has no
// command that reorders an album in one step. The journal written before
// the sort order was touched lets the next commit into the library, of a
// snapshot read after the kill without album changes, finish the reorder:
// the new order, the sort order back and the journal gone.
TEST_P(VLCommitVersion8AlbumKill, anAlbumKilledWhileReorderedIsFinishedByTheNextCommit)
{
    if (runAsChild())
        return;
    const struct
    {
        const char* stop;
        std::vector<std::int64_t> order;
        std::int64_t sortOrder;
    } rows[] = {
        {"setd photo 100 Vsrt#1", {1, 2, 3}, 1},
        {"other iPho/remv#1", {1, 2, 3}, 0},
        {"ADD  100 3#1", {}, 0},
        {"setd photo 100 Vsrt#2", {3, 1, 2}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stop);
        QProcessEnvironment variables;
        variables.insert(AlbumStop, QLatin1String(row.stop));
        const QString marker = folder.filePath(QStringLiteral("marker %1").arg(QString::fromLatin1(row.stop).remove(u'/')));
        variables.insert(AlbumMarker, marker);
        const QByteArray said = runChildUntilMarker(variables, marker);
        const QStringList where = QString::fromUtf8(said).split(u'\n');
        ASSERT_EQ(where.size(), 2) << said.toStdString();
        // The child's iPhoto, left running, is quit as the user would.
        openlibrarytest::endIPhoto();
        const QString libraryPath = where[0];

        for (const QString& database : killtest::databaseFiles(libraryPath))
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
        const QString main = libraryPath + QStringLiteral("/iPhotoMain.db");
        std::vector<std::int64_t> order;
        for (const auto& each : placetest::rowsOf(main, QStringLiteral("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = "
                                                                       "%1 ORDER BY photosOrder")
                                                            .arg(commitphotostest::TripsID)))
            order.push_back(each.at(QStringLiteral("sqPhotoInfo")).toInt64());
        EXPECT_EQ(order, row.order);
        const Value attributes = placetest::valueOf(
            main, QStringLiteral("SELECT attributes FROM SqAlbum WHERE primaryKey = %1").arg(commitphotostest::TripsID));
        const Value sortOrder = platform::propertyListFromData(attributes.toData(), nullptr, nullptr);
        ASSERT_TRUE(sortOrder.isDictionary());
        EXPECT_EQ(sortOrder.dictionary().at(QStringLiteral("sortOrder")).toInt64(), row.sortOrder) << "manual until set back";
        const QString journal = libraryPath + QStringLiteral("/AlbumOrder.varnjournal");
        EXPECT_TRUE(QFileInfo::exists(journal)) << "the reorder is in the journal before the album changes";
        EXPECT_EQ(placetest::valueOf(main, QStringLiteral("SELECT count(*) FROM SqPhotoInfo")).toInt64(), 3)
            << "no photo leaves the library";

        auto library = std::make_shared<VLLibrary>();
        library->setName(QStringLiteral("Killed"));
        library->setPath(libraryPath);
        auto back = std::make_shared<VLArchive>(library);
        back->setUseSQLiteStore(true);
        const auto reader = std::make_shared<VLSQLiteLoadOperation>();
        back->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        EXPECT_TRUE(back->photoWithID(3)) << "the library reads";
        back.reset();

        // The next commit into the killed run's library.
        adopt(libraryPath);
        const auto archive = read();
        ASSERT_TRUE(archive);
        const auto commit = recordingCommit(archive, std::make_shared<commitframetest::CommitObserver>());
        run(commit, archive);
        EXPECT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        for (const QString& database : killtest::databaseFiles(libraryPath))
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
        order.clear();
        for (const auto& each : placetest::rowsOf(main, QStringLiteral("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = "
                                                                       "%1 ORDER BY photosOrder")
                                                            .arg(commitphotostest::TripsID)))
            order.push_back(each.at(QStringLiteral("sqPhotoInfo")).toInt64());
        EXPECT_EQ(order, (std::vector<std::int64_t>{3, 1, 2})) << "the new order";
        const Value finished = platform::propertyListFromData(
            placetest::valueOf(main, QStringLiteral("SELECT attributes FROM SqAlbum WHERE primaryKey = %1").arg(commitphotostest::TripsID))
                .toData(),
            nullptr, nullptr);
        ASSERT_TRUE(finished.isDictionary());
        EXPECT_EQ(finished.dictionary().at(QStringLiteral("sortOrder")).toInt64(), 1) << "the sort order back";
        EXPECT_FALSE(QFileInfo::exists(journal));
        QDir(where[1]).removeRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P(Version8, VLCommitVersion8AlbumKill, ::testing::Values("8.1.2"), commitphotostest::versionName);

} // namespace vlcommitversion8killtests
