// The iPhoto 9 commit stopped while it writes: Varnel killed (this program
// started again as a child runs the commit and is killed at a line of the
// task log), the stand-in killed, and the commit cancelled. The change is
// the same each time, into an iPhoto 9.4.3 library: its album Trips (1, 2,
// 3 in an order of its own) reordered to 3, 1, 2, and a new event with
// photos copied from an iPhoto 9.3 library with their edits (four, or for
// the thumbnails eight, each of Dunes, Lighthouse and Turned,
// Version9EditsSupport.h: masks
// shared between adjustments and photos, one mask missing from the source).
//
// After each, every database of the library passes SQLite's integrity check,
// the library reads, the stand-in opens it, and what was written is whole:
//   - Trips has its old order or its new one, never a part of either;
//   - each photo has all of its adjustments or none, and no adjustment names
//     a mask whose file is not there (a mask copied just before the kill
//     has no row).
// Varnel is killed in the album order's transaction (at its first and its
// third statement), after it (at the adjustment copy's first log line),
// inside the first photo's adjustments, after its last statement (between
// two photos), and right after a mask was copied. The stand-in is killed at
// its second batch of thumbnails: the commit relaunches it and goes on with
// the third, and that batch is not sent again. A cancel during the adjustments ends the
// commit with the user's cancellation and leaves iPhoto quitting.

#include "CommitEndToEndTestSupport.h"
#include "PlaceTestSupport.h"
#include "Version9EditsSupport.h"

#include "Varnel/Faces/FacesTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRFoundation/ZRSqliteAdditions.h"

#include "tests/fixtures/IPhoto9Writer.h"

#include <QtCore/QProcess>

#include <signal.h>

#include <set>
#include <thread>

namespace vlcommitversion9killtests {

using namespace endtoendtest;
using namespace version9edits;
using platform::ErrorPtr;

const QString KillAt = QStringLiteral("VARNEL_V9_KILL_AT");
const QString KillMarker = QStringLiteral("VARNEL_V9_KILL_MARKER");

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

// A task log that also hands each line to the test's hook, on the thread
// that writes it.
class HookedCapture : public vloperationtest::LineCapture
{
public:
    std::function<void(const QString& line)> hook;
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        LineCapture::writeLine(line, level);
        if (hook)
            hook(line);
    }
};

// "<text>#<n>": the n-th line of the log that contains every part of the
// text separated by "&".
struct LogPoint
{
    QStringList parts;
    int occurrence = 1;

    static LogPoint parse(const QString& text)
    {
        return {text.section(u'#', 0, 0).split(u'&'), text.section(u'#', 1, 1).toInt()};
    }
    bool matches(const QString& line) const
    {
        return std::all_of(parts.begin(), parts.end(), [&](const QString& part) { return line.contains(part); });
    }
};

class VLCommitVersion9Kill : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        m_record = std::make_unique<iphotostandintest::ScopedVariable>(
            "VARNEL_STANDIN_REGENERATION_RECORD", QFile::encodeName(folder.filePath(QStringLiteral("images.record"))));
        defaults()->setObject(Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
        // The photos keep their names, by which the checks find them.
        defaults()->setObject(Value(true), QStringLiteral("preservePhotoName"));
    }
    void TearDown() override
    {
        defaults()->removeObjectForKey(QStringLiteral("iPhotoTimeout"));
        defaults()->removeObjectForKey(QStringLiteral("preservePhotoName"));
        m_sourceSnapshot.reset();
        EndToEndTest::TearDown();
        m_record.reset();
    }

    // Alpha with Trips in an order of its own, Source with its edits, and
    // the change in a snapshot of Alpha, ready to commit, with `copies`
    // copies of each of Source's three edited photos.
    std::shared_ptr<VLArchive> makeChange(int copies = 4)
    {
        m_copies = copies;
        fixtures::LibraryDescription description = alphaWithPhotos(version(), 3);
        for (auto& album : description.albums)
            if (album.id == TripsID)
                album.photos = {1, 2, 3};
        prepare(description);
        fixtures::LibraryDescription source = facestest::iPhoto9LibraryWithFaces();
        source.name = QStringLiteral("Source");
        source.version = QStringLiteral("9.3");
        addEditedPhotos(source, 1);
        const QString where = folder.filePath(QStringLiteral("sources"));
        QDir().mkpath(where);
        const QString sourcePath = fixtures::LibraryBuilder::build(source, where).path;
        QFile::remove(sourcePath + QLatin1Char('/') + fixtures::version9MaskPath(MissingMask));
        platform::ErrorPtr error;
        m_source = manager->libraryWithPath(sourcePath, true, false, &error);
        if (!m_source) {
            ADD_FAILURE() << describe(error);
            return nullptr;
        }
        m_sourceSnapshot = std::make_shared<VLArchive>(m_source);
        m_sourceSnapshot->setUseSQLiteStore(true);
        const auto reader = std::make_shared<VLRedRockLoadOperation>();
        reader->setLoadImageAdjustments(true);
        m_sourceSnapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);

        const auto archive = read();
        if (!archive)
            return nullptr;
        archive->setObjectCachingEnabled(false);
        VLAlbum* trips = archive->albumWithID(TripsID);
        auto list = std::make_shared<VLIDList>();
        for (std::int64_t id : {3, 1, 2})
            list->addId(id);
        trips->setPhotoIDList(list);
        std::vector<VLPhoto*> photos;
        int minute = 0;
        for (int copy = 0; copy < m_copies; ++copy) {
            for (const fixtures::Id id : {DunesID, LighthouseID, TurnedID}) {
                VLPhoto* source = m_sourceSnapshot->photoWithID(id);
                if (!source) {
                    ADD_FAILURE() << "Source has no photo " << id;
                    return nullptr;
                }
                const WantedPhoto wanted{.name = QStringLiteral("%1 %2").arg(source->name()).arg(copy + 1),
                                         .date = fixtures::utcDate(2013, 6, 1, 10, ++minute),
                                         .master = QStringLiteral("%1-%2.jpg").arg(source->name()).arg(copy + 1)};
                VLPhoto* photo = newPhoto(*archive, wanted);
                photo->setOriginalLibraryPath(m_source->path());
                photo->setOriginalID(source->id());
                copyEdits(*source, *photo);
                photos.push_back(photo);
            }
        }
        newEvent(*archive, {.name = QStringLiteral("Edits"), .date = fixtures::utcDate(2013, 6, 1, 8)}, photos, {});
        archive->setObjectCachingEnabled(true);
        return archive;
    }

    // ---- what the library holds

    QString database(const QString& libraryPath, const QString& name) const
    {
        return libraryPath + QStringLiteral("/Database/apdb/") + name;
    }

    // Trips's photos in the order RKCustomSortOrder gives them.
    std::vector<std::int64_t> tripsOrder(const QString& libraryPath) const
    {
        std::vector<std::int64_t> order;
        for (const auto& row : placetest::rowsOf(
                 database(libraryPath, QStringLiteral("Library.apdb")),
                 QStringLiteral("SELECT RKVersion.modelId AS id FROM RKCustomSortOrder JOIN RKAlbum ON RKAlbum.uuid = "
                                "RKCustomSortOrder.containerUuid JOIN RKVersion ON RKVersion.uuid = RKCustomSortOrder.objectUuid "
                                "WHERE RKAlbum.modelId = %1 AND RKCustomSortOrder.purpose = 'default' ORDER BY orderNumber")
                     .arg(TripsID)))
            order.push_back(row.at(QStringLiteral("id")).toInt64());
        return order;
    }

    // What is wrong with the edits the library holds: a photo with only
    // some of its adjustments, an adjustment naming a mask file that is not
    // there. Counts the photos whose adjustments are all there.
    QStringList editProblems(const QString& libraryPath, int* wholePhotos) const
    {
        QStringList problems;
        *wholePhotos = 0;
        const auto versions = placetest::rowsOf(
            database(libraryPath, QStringLiteral("Library.apdb")),
            QStringLiteral("SELECT name, uuid FROM RKVersion WHERE name LIKE 'Dunes %' OR name LIKE 'Lighthouse %' OR name LIKE 'Turned %'"));
        if (versions.size() != std::size_t(3 * m_copies))
            problems << QStringLiteral("%1 edited photos in the library").arg(versions.size());
        for (const auto& version : versions) {
            const QString name = version.at(QStringLiteral("name")).toString();
            const fixtures::Id source = name.startsWith(QLatin1String("Dunes")) ? DunesID
                : name.startsWith(QLatin1String("Lighthouse"))                   ? LighthouseID
                                                                                  : TurnedID;
            const auto adjustments = placetest::rowsOf(
                database(libraryPath, QStringLiteral("Library.apdb")),
                QStringLiteral("SELECT maskUuid FROM RKImageAdjustment WHERE versionUuid = '%1'")
                    .arg(version.at(QStringLiteral("uuid")).toString()));
            const std::size_t all = sourceEdits().at(source).size();
            if (adjustments.size() == all && all > 0)
                ++*wholePhotos;
            else if (!adjustments.empty())
                problems << QStringLiteral("%1 has %2 of its %3 adjustments").arg(name).arg(adjustments.size()).arg(all);
            for (const auto& adjustment : adjustments) {
                const Value mask = adjustment.at(QStringLiteral("maskUuid"));
                if (!mask.isNull()
                    && !QFileInfo::exists(libraryPath + QLatin1Char('/') + fixtures::version9MaskPath(mask.toString())))
                    problems << QStringLiteral("%1 names the absent mask %2").arg(name, mask.toString());
            }
        }
        return problems;
    }

    // Every database passes the integrity check, the library reads, and the
    // stand-in opens it.
    void expectLibraryWhole(const QString& libraryPath)
    {
        for (const QString& file : killtest::databaseFiles(libraryPath))
            EXPECT_EQ(killtest::integrityOf(file), QStringLiteral("ok")) << file.toStdString();
        adopt(libraryPath);
        const auto back = read();
        ASSERT_TRUE(back) << "the library reads";
        EXPECT_TRUE(back->photoWithID(3));
        openAlpha();
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
    }

    // The stand-in installed and the library at `path` iPhoto's current one.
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

    // The child's part: the commit of the change, stopped at the log line
    // until it is killed. The marker says where the library is.
    bool runAsChild()
    {
        if (!qEnvironmentVariableIsSet(KillAt.toUtf8().constData()))
            return false;
        const LogPoint point = LogPoint::parse(qEnvironmentVariable(KillAt.toUtf8().constData()));
        const QString marker = qEnvironmentVariable(KillMarker.toUtf8().constData());
        const auto archive = makeChange();
        if (!archive)
            return true;
        auto hooked = std::make_shared<HookedCapture>();
        int seen = 0;
        const QByteArray where = alphaPath.toUtf8() + '\n' + folder.path().toUtf8();
        hooked->hook = [&](const QString& line) {
            if (point.matches(line) && ++seen == point.occurrence) {
                killtest::writeMarker(marker, where);
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        };
        log = hooked;
        const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
        run(commit, archive);
        killtest::writeMarker(marker, "ran to the end");
        return true;
    }

    // Starts the child with the kill point, waits for its marker and kills
    // it there; the library's path and the child's folder.
    QStringList runChildUntilKilled(const QString& point)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(KillAt, point);
        const QString marker = folder.filePath(QStringLiteral("marker %1").arg(qHash(point)));
        environment.insert(KillMarker, marker);
        killtest::startCurrentTestInChild(child, environment);
        EXPECT_TRUE(child.waitForStarted());
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return QFileInfo::exists(marker) || child.state() == QProcess::NotRunning; }, placetest::Patience * 3));
        const QByteArray said = testsupport::readFile(marker);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        EXPECT_TRUE(child.waitForFinished(20000));
        const QStringList where = QString::fromUtf8(said).split(u'\n');
        EXPECT_EQ(where.size(), 2) << "the child stopped where told: " << said.toStdString() << "\n"
                                   << child.readAll().toStdString();
        return where;
    }

    std::shared_ptr<VLLibrary> m_source;
    std::shared_ptr<VLArchive> m_sourceSnapshot;
    std::unique_ptr<iphotostandintest::ScopedVariable> m_record;
    int m_copies = 4;  // as makeChange() made them; the parent of a killed child never calls it
};

TEST_P(VLCommitVersion9Kill, varnelKilledLeavesTheAlbumOrderAndEachPhotosEditsWhole)
{
    if (runAsChild())
        return;
    const std::vector<std::int64_t> oldOrder{1, 2, 3}, newOrder{3, 1, 2};
    const struct
    {
        const char* point;
        const char* where;
        const std::vector<std::int64_t>& order;
    } rows[] = {
        {"executing update&RKCustomSortOrder#2", "the album order's transaction, at its first insert", oldOrder},
        {"executing update&RKCustomSortOrder#4", "the album order's transaction, at its third insert", oldOrder},
        {"Copying photo edits#1", "after the album order, before the edits", newOrder},
        {"executing update&RKImageAdjustment#2", "inside the first photo's adjustments", newOrder},
        {"executing update&UPDATE \"RKVersion\"#1", "after the first photo's last statement", newOrder},
        {"Copied adjustment mask#1", "right after a mask was copied, before its row", newOrder},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        const QStringList where = runChildUntilKilled(QString::fromLatin1(row.point));
        ASSERT_EQ(where.size(), 2);
        // The child's iPhoto, if it left one, is quit as the user would.
        openlibrarytest::endIPhoto();
        const QString libraryPath = where[0];
        EXPECT_EQ(tripsOrder(libraryPath), row.order);
        int whole = 0;
        EXPECT_EQ(text(editProblems(libraryPath, &whole)), std::string());
        expectLibraryWhole(libraryPath);
        QDir(where[1]).removeRecursively();
    }
}

TEST_P(VLCommitVersion9Kill, iPhotoKilledAtASecondBatchOfThumbnailsIsRelaunchedAndTheCommitGoesOn)
{
    // Twenty-four photos go in batches of 10, 10 and 4. The first process
    // of iPhoto dies as the second batch arrives; the third goes to the
    // relaunched one, to which the second is not sent again.
    const auto archive = makeChange(8);
    ASSERT_TRUE(archive);
    setStandInControls(QStringLiteral("event Varn/RGFC 2 kill"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    run(commit, archive);
    EXPECT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    EXPECT_EQ(log->count(QStringLiteral("iPhoto was quit or crashed while updating thumbnails, relaunching")), 1)
        << text(log->lines());
    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    setStandInControls(QStringLiteral("on"));
    EXPECT_EQ(tripsOrder(alphaPath), (std::vector<std::int64_t>{3, 1, 2}));
    int whole = 0;
    EXPECT_EQ(text(editProblems(alphaPath, &whole)), std::string());
    EXPECT_EQ(whole, 2 * 8) << "Dunes's and Lighthouse's copies have their edits";
    // The thumbnails of the first and the last batch.
    QFile file(folder.filePath(QStringLiteral("images.record")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int thumbnails = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains(" thumbnails "))
            thumbnails += int(line.trimmed().split(' ').size()) - 2;
    EXPECT_EQ(thumbnails, 14);
    expectLibraryWhole(alphaPath);
}

TEST_P(VLCommitVersion9Kill, aCancelDuringTheEditsLeavesIPhotoQuittingAndEachPhotoWhole)
{
    const auto archive = makeChange();
    ASSERT_TRUE(archive);
    auto hooked = std::make_shared<HookedCapture>();
    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    int seen = 0;
    hooked->hook = [&](const QString& line) {
        if (line.contains(QStringLiteral("executing update")) && line.contains(QStringLiteral("RKImageAdjustment")) && ++seen == 2)
            commit->cancel();
    };
    log = hooked;
    run(commit, archive);
    const ErrorPtr error = commit->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1002) << describe(error);
    EXPECT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, placetest::Patience))
        << "iPhoto is left quitting, not relaunched";
    int whole = 0;
    EXPECT_EQ(text(editProblems(alphaPath, &whole)), std::string());
    expectLibraryWhole(alphaPath);
}

INSTANTIATE_TEST_SUITE_P(Version9, VLCommitVersion9Kill, ::testing::Values("9.4.3"), versionName);

} // namespace vlcommitversion9killtests
