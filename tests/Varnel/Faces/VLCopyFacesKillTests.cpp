// A Varnel killed in the middle of a face copy of 100 photos with three
// faces each leaves every database of the destination whole and no face of
// the run behind: the copy is one transaction, across face.db and
// face_blob.db in iPhoto 8 and across Library.apdb, Faces.db and
// History.apdb in iPhoto 9. The copy runs in this program started again as
// a child, which stops before a statement chosen at random (from a seeded
// generator) until it is killed. Then every file must pass SQLite's
// integrity check, hold none of the run's faces, features, blobs, change
// rows or counters, and take the whole copy afterwards, every face with its
// features and its blob.

#include "Varnel/Commit/KillTestSupport.h"
#include "Varnel/Faces/CopyFacesTestSupport.h"
#include "Varnel/Faces/FacesTestSupport.h"

#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <signal.h>

#include <random>
#include <thread>

namespace vlcopyfaceskilltests {

using namespace copyfacestest;
using namespace killtest;
using platform::ErrorPtr;
using platform::Value;

constexpr int PhotosToCopy = 100;
constexpr fixtures::Id FirstSourcePhoto = 1000;
constexpr fixtures::Id FirstNewPhoto = 2000;
constexpr int KillsPerVersion = 20;

// The source: 100 photos like the group photo (Ann, an unnamed face and Bea,
// each with two feature points, two of them with a blob).
fixtures::LibraryDescription sourceLibrary(bool version9)
{
    fixtures::LibraryDescription library =
        version9 ? facestest::iPhoto9LibraryWithFaces() : facestest::iPhoto8LibraryWithFaces();
    library.name = version9 ? QStringLiteral("Source 9") : QStringLiteral("Source 8");
    const fixtures::Photo group = library.photos.back();
    for (int i = 0; i < PhotosToCopy; ++i) {
        fixtures::Photo photo = group;
        photo.id = FirstSourcePhoto + i;
        photo.name = QStringLiteral("Photo %1").arg(i);
        library.photos.push_back(photo);
    }
    return library;
}

// The destination after the commit's import: the 100 photos without faces.
fixtures::LibraryDescription destinationLibrary(bool version9)
{
    fixtures::LibraryDescription library = version9 ? fixtures::sampleVersion9Library() : fixtures::sampleIPhoto8Library();
    library.name = QStringLiteral("Destination");
    const fixtures::Photo model = library.photos.at(1);
    for (int i = 0; i < PhotosToCopy; ++i) {
        fixtures::Photo photo = model;
        photo.id = FirstNewPhoto + i;
        photo.name = QStringLiteral("Photo %1").arg(i);
        photo.guid = QString();
        photo.faces.clear();
        library.photos.push_back(photo);
    }
    return library;
}

// The rows of a query on the main file with others attached (name -> path).
std::vector<platform::ValueDictionary> rowsOf(const QString& path, const QString& sql,
                                              const std::map<QString, QString>& attached = {})
{
    std::vector<platform::ValueDictionary> rows;
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    bool ready = database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error);
    for (const auto& [name, file] : attached)
        ready = ready && database.executeUpdate(QStringLiteral("ATTACH DATABASE ? AS ?"), {Value(file), Value(name)}, &error);
    auto results = ready ? database.executeQuery(sql, {}, &error) : nullptr;
    while (results && results->next(&error))
        rows.push_back(results->rowDictionary());
    EXPECT_EQ(error, nullptr) << sql.toStdString() << ": "
                              << (error ? error->localizedDescription().toStdString() : std::string());
    return rows;
}

// What of the face data a destination holds, to compare before and after.
struct FaceState {
    std::int64_t faces = 0;
    std::int64_t features = 0;
    std::int64_t blobs = 0;
    std::int64_t namedFaces = 0;
    // Faces of the run's photos without both feature points or without their blob.
    std::int64_t incompleteFaces = 0;
    // Photos of the run with a number of faces other than none or three.
    std::int64_t partialPhotos = 0;
    // iPhoto 9: change and content rows, the stored counters, and the
    // counters that are behind the rows of their table.
    std::int64_t changes = 0;
    std::int64_t contents = 0;
    QString counters;
    QStringList countersBehind;

    bool operator==(const FaceState&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const FaceState& state)
{
    return stream << "faces " << state.faces << ", features " << state.features << ", blobs " << state.blobs
                  << ", named " << state.namedFaces << ", incomplete " << state.incompleteFaces << ", partial photos "
                  << state.partialPhotos << ", changes " << state.changes << ", contents " << state.contents
                  << ", counters " << state.counters.toStdString() << ", behind "
                  << state.countersBehind.join(u',').toStdString();
}

FaceState faceStateOf(const VLLibrary& library, bool version9)
{
    FaceState state;
    const auto number = [](const std::vector<platform::ValueDictionary>& rows) {
        return rows.empty() ? std::int64_t(-1) : rows.front().begin()->second.toInt64();
    };
    if (!version9) {
        const QString faces = library.iPhoto8FacesDatabasePath();
        const std::map<QString, QString> blobs{{QStringLiteral("blobs"), library.iPhoto8FaceBlobDatabasePath()}};
        state.faces = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM detected_face")));
        state.features = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM detected_face_feature")));
        state.blobs = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM blobs.face_blob"), blobs));
        state.namedFaces = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM face_name")));
        state.incompleteFaces = number(rowsOf(
            faces,
            QStringLiteral("SELECT count(*) FROM detected_face d WHERE d.image_key >= %1 AND ("
                           "(SELECT count(*) FROM detected_face_feature f WHERE f.image_key = d.image_key AND "
                           "f.face_index = d.face_index) <> 2 OR (SELECT count(*) FROM blobs.face_blob b WHERE "
                           "b.image_key = d.image_key AND b.face_index = d.face_index) <> 1)")
                .arg(FirstNewPhoto),
            blobs));
        state.partialPhotos = number(rowsOf(
            faces, QStringLiteral("SELECT count(*) FROM (SELECT image_key FROM detected_face WHERE image_key >= %1 "
                                  "GROUP BY image_key HAVING count(*) <> 3)")
                       .arg(FirstNewPhoto)));
        return state;
    }
    const QString faces = library.currentIPhoto9FacesDatabasePath();
    const QString main = library.currentIPhoto9LibraryDatabasePath();
    const std::map<QString, QString> attached{{QStringLiteral("Faces"), faces},
                                              {QStringLiteral("History"), library.currentIPhoto9HistoryDatabasePath()}};
    state.faces = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM RKDetectedFace")));
    state.features = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM RKFaceFeature")));
    state.blobs = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM RKFaceBlob")));
    state.namedFaces = number(rowsOf(faces, QStringLiteral("SELECT count(*) FROM RKFaceName")));
    state.incompleteFaces = number(rowsOf(
        main,
        QStringLiteral("SELECT count(*) FROM RKDetectedFace d WHERE d.masterUuid IN (SELECT masterUuid FROM RKVersion "
                       "WHERE modelId >= %1) AND ((SELECT count(*) FROM RKFaceFeature f WHERE f.detectedFaceId = "
                       "d.modelId) <> 2 OR (SELECT count(*) FROM RKFaceBlob b WHERE b.detectedFaceId = d.modelId) <> 1)")
            .arg(FirstNewPhoto),
        attached));
    state.partialPhotos = number(rowsOf(
        main,
        QStringLiteral("SELECT count(*) FROM (SELECT masterUuid FROM RKDetectedFace WHERE masterUuid IN (SELECT "
                       "masterUuid FROM RKVersion WHERE modelId >= %1) GROUP BY masterUuid HAVING count(*) <> 3)")
            .arg(FirstNewPhoto),
        attached));
    state.changes = number(rowsOf(main, QStringLiteral("SELECT count(*) FROM RKDetectedFaceChange"), attached));
    state.contents = number(rowsOf(main, QStringLiteral("SELECT count(*) FROM RKVersionFaceContent"), attached));
    QStringList counters;
    for (const QString& table : {QStringLiteral("RKDetectedFace"), QStringLiteral("RKDetectedFaceChange"),
                                 QStringLiteral("RKFaceName"), QStringLiteral("RKFaceFeature")}) {
        const auto stored = rowsOf(main,
                                   QStringLiteral("SELECT propertyValue FROM RKAdminData WHERE propertyArea = '%1' AND "
                                                  "propertyName = 'nextModelId'")
                                       .arg(table),
                                   attached);
        const std::int64_t highest =
            number(rowsOf(main, QStringLiteral("SELECT ifnull(max(modelId), 0) FROM %1").arg(table), attached));
        const QString value = stored.empty() ? QStringLiteral("none") : stored.front().begin()->second.toString();
        counters << table + u'=' + value;
        if (!stored.empty() && stored.front().begin()->second.toInt64() <= highest)
            state.countersBehind << table;
    }
    state.counters = counters.join(u',');
    return state;
}

class VLCopyFacesKillTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        VLContainerServices::setShared(m_services);
    }

    void TearDown() override
    {
        VLContainerServices::setShared(nullptr);
        readertest::ReaderTest::TearDown();
    }

    std::shared_ptr<VLLibrary> catalogue(const QString& path, const QString& name)
    {
        auto library = makeLibrary(path, name);
        m_services->libraries[path] = library;
        return library;
    }

    std::shared_ptr<VLArchive> read(const std::shared_ptr<VLLibrary>& library, bool version9,
                                    const VLObjectIDSet& photos = {})
    {
        auto archive = makeArchive(library);
        std::shared_ptr<VLArchiveLoadOperation> reader;
        if (version9)
            reader = std::make_shared<VLRedRockLoadOperation>();
        else
            reader = std::make_shared<VLSQLiteLoadOperation>();
        reader->setLoadAllDetectedFaceAttributes(true);
        if (!photos.empty())
            reader->setObjectIDsToLoad(photos, QStringLiteral("VLPhoto"));
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr);
        return archive;
    }

    // Copies the faces of the 100 source photos into the destination; with a
    // stop, waits before that update (counted from 1) until killed, or, with
    // `passStop`, says "committing" there and goes on.
    ErrorPtr copy(const QString& sourcePath, const QString& destinationPath, bool version9, int stopBefore = 0,
                  const QString& marker = QString(), bool passStop = false)
    {
        const auto source = catalogue(sourcePath, QStringLiteral("Source"));
        const auto destination = catalogue(destinationPath, QStringLiteral("Destination"));
        const auto sourceSnapshot = read(source, version9);
        auto archive = read(destination, version9, {1, 2, 3});
        auto named = namedFacesByName(*archive);
        for (int i = 0; i < PhotosToCopy; ++i) {
            VLPhoto* photo = sourceSnapshot->photoWithID(FirstSourcePhoto + i);
            EXPECT_TRUE(photo);
            if (photo)
                insertCopiedPhoto(*archive, named, *photo, FirstNewPhoto + i, source->path());
        }
        auto recorder = std::make_shared<HookedRecorder>();
        std::atomic<int> statements{0};
        recorder->hook = [&](const QString& line) {
            if (!line.contains(QStringLiteral(" executing update ")))
                return;
            if (++statements == stopBefore) {
                if (passStop) {
                    writeMarker(marker, "committing");
                    return;
                }
                writeMarker(marker, "stopped");
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        };
        const ErrorPtr error = runCopyAsSubOperation(archive, std::make_shared<VLCopyFacesOperation>(archive),
                                                     readertest::recordingLogger(recorder, true));
        recorder->hook = nullptr;
        if (!marker.isEmpty() && !passStop)
            writeMarker(marker, QByteArray::number(statements.load()));
        return error;
    }

    // Runs the copy in a child; with a stop, kills it there, or with
    // `inCommit` a moment after it passed that stop.
    void runChild(const QString& source, const QString& destination, bool version9, int stopBefore,
                  const QString& marker, bool inCommit = false)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARNEL_FACE_KILL_SOURCE"), source);
        environment.insert(QStringLiteral("VARNEL_FACE_KILL_DESTINATION"), destination);
        environment.insert(QStringLiteral("VARNEL_FACE_KILL_VERSION9"), version9 ? QStringLiteral("1") : QStringLiteral("0"));
        environment.insert(QStringLiteral("VARNEL_FACE_KILL_AT"), QString::number(stopBefore));
        environment.insert(QStringLiteral("VARNEL_FACE_KILL_IN_COMMIT"), inCommit ? QStringLiteral("1") : QStringLiteral("0"));
        environment.insert(QStringLiteral("VARNEL_FACE_KILL_MARKER"), marker);
        // The child runs the test that started it, which takes the child's part.
        killtest::startCurrentTestInChild(child, environment);
        ASSERT_TRUE(child.waitForStarted());
        if (stopBefore == 0) {
            ASSERT_TRUE(child.waitForFinished(int(std::chrono::milliseconds(Patience).count())));
            ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
            return;
        }
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return QFileInfo::exists(marker) || child.state() == QProcess::NotRunning; },
                                               Patience));
        ASSERT_EQ(testsupport::readFile(marker), inCommit ? QByteArray("committing") : QByteArray("stopped"))
            << child.readAll().toStdString();
        // The commit follows the last update at once; it then waits for the
        // file that another program reads (up to SQLite's busy time-out of 5 s).
        if (inCommit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(20000));
    }

    // A task log in memory that hands each line to the hook, on the thread that writes it.
    class HookedRecorder : public readertest::LineRecorder
    {
    public:
        std::function<void(const QString& line)> hook;
        void writeLine(const QString& line, ZRLogLevel) override
        {
            if (hook)
                hook(line);
        }
    };

    // Kills copies of one version's faces at random statements and in the commit.
    void killCopies(bool version9);

    // In a child started by runChild(): copies as told and answers true.
    bool runAsChild()
    {
        if (qEnvironmentVariableIsSet("VARNEL_FACE_KILL_DESTINATION")) {
            const ErrorPtr error = copy(qEnvironmentVariable("VARNEL_FACE_KILL_SOURCE"),
                                        qEnvironmentVariable("VARNEL_FACE_KILL_DESTINATION"),
                                        qEnvironmentVariableIntValue("VARNEL_FACE_KILL_VERSION9") != 0,
                                        qEnvironmentVariableIntValue("VARNEL_FACE_KILL_AT"),
                                        qEnvironmentVariable("VARNEL_FACE_KILL_MARKER"),
                                        qEnvironmentVariableIntValue("VARNEL_FACE_KILL_IN_COMMIT") != 0);
            if (qEnvironmentVariableIntValue("VARNEL_FACE_KILL_IN_COMMIT") != 0)
                return true;
            EXPECT_EQ(error, nullptr) << error->localizedDescription().toStdString();
            return true;
        }
        return false;
    }

    std::shared_ptr<CatalogueServices> m_services = std::make_shared<CatalogueServices>();
};

void VLCopyFacesKillTest::killCopies(bool version9)
{
    std::mt19937 random(version9 ? 20261216 : 20261215);
    SCOPED_TRACE(version9 ? "iPhoto 9" : "iPhoto 8");
    const QString source = buildLibrary(sourceLibrary(version9)).path;
    const auto fresh = [&](int number) {
        fixtures::LibraryDescription description = destinationLibrary(version9);
        description.name = QStringLiteral("Destination %1-%2").arg(version9 ? 9 : 8).arg(number);
        return buildLibrary(description).path;
    };

    // A whole run first: how many updates a copy makes, and what it leaves.
    const QString whole = fresh(0);
    const FaceState untouched = faceStateOf(*makeLibrary(whole), version9);
    const QString wholeMarker = m_folder.filePath(QStringLiteral("whole-%1").arg(version9));
    runChild(source, whole, version9, 0, wholeMarker);
    const int statements = testsupport::readFile(wholeMarker).toInt();
    ASSERT_GT(statements, 3 * PhotosToCopy * 3) << "every face is written by statements of its own";
    const FaceState copied = faceStateOf(*makeLibrary(whole), version9);
    EXPECT_EQ(copied.faces, untouched.faces + 3 * PhotosToCopy);
    EXPECT_EQ(copied.features, untouched.features + 6 * PhotosToCopy);
    EXPECT_EQ(copied.blobs, untouched.blobs + 3 * PhotosToCopy);
    EXPECT_EQ(copied.incompleteFaces, 0);
    EXPECT_EQ(copied.partialPhotos, 0);
    EXPECT_TRUE(copied.countersBehind.isEmpty()) << copied;

    // The last update is a kill point of its own: the commit is next.
    std::vector<int> stops{statements};
    while (int(stops.size()) < KillsPerVersion)
        stops.push_back(std::uniform_int_distribution<int>(1, statements)(random));
    for (int kill = 0; kill < KillsPerVersion; ++kill) {
        const int stopBefore = stops[std::size_t(kill)];
        SCOPED_TRACE(stopBefore);
        const QString path = fresh(kill + 1);
        const FaceState before = faceStateOf(*makeLibrary(path), version9);
        const QString marker = m_folder.filePath(QStringLiteral("marker-%1-%2").arg(version9).arg(kill));
        runChild(source, path, version9, stopBefore, marker);
        if (HasFatalFailure())
            return;

        for (const QString& database : databaseFiles(path))
            EXPECT_EQ(integrityOf(database), QStringLiteral("ok")) << database.toStdString();
        EXPECT_EQ(faceStateOf(*makeLibrary(path), version9), before) << "nothing of an unfinished copy";

        // The library takes the whole copy afterwards.
        const ErrorPtr error = copy(source, path, version9);
        EXPECT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        EXPECT_EQ(faceStateOf(*makeLibrary(path), version9), copied);
    }

    // Killed inside the commit, while it waits for the last file (face_blob.db;
    // History.apdb) that another program is reading: the files that were
    // ready must not keep their part.
    {
        const QString path = fresh(KillsPerVersion + 1);
        const auto library = makeLibrary(path);
        const FaceState before = faceStateOf(*library, version9);
        platform::SqliteDatabase reader(version9 ? library->currentIPhoto9HistoryDatabasePath()
                                                 : library->iPhoto8FaceBlobDatabasePath());
        ErrorPtr error;
        ASSERT_TRUE(reader.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)
                    && reader.executeUpdate(QStringLiteral("BEGIN"), {}, &error))
            << error->localizedDescription().toStdString();
        auto results = reader.executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, &error);
        ASSERT_TRUE(results && results->next(&error));
        const QString marker = m_folder.filePath(QStringLiteral("marker-%1-commit").arg(version9));
        runChild(source, path, version9, statements, marker, true);
        results.reset();
        reader.close(nullptr);
        if (HasFatalFailure())
            return;
        for (const QString& database : databaseFiles(path))
            EXPECT_EQ(integrityOf(database), QStringLiteral("ok")) << database.toStdString();
        EXPECT_EQ(faceStateOf(*makeLibrary(path), version9), before) << "nothing of an unfinished commit";
    }
}

TEST_F(VLCopyFacesKillTest, anIPhoto8CopyKilledAtAnyStatementLeavesNoFaceOfIt)
{
    if (!runAsChild())
        killCopies(false);
}

TEST_F(VLCopyFacesKillTest, anIPhoto9CopyKilledAtAnyStatementLeavesNoFaceOfIt)
{
    if (!runAsChild())
        killCopies(true);
}

} // namespace vlcopyfaceskilltests
