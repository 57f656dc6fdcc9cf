#pragma once

// The kill-point tests' harness: a driver program commits into Alpha
// (iPhoto's current library) and prints a marker at each step and item of
// the commit (KillDriverSupport.h). One unkilled run, made twice, lists the
// markers both runs met; a seeded random choice picks kill points spread
// over the commit's phases, half of them killing the driver (Varnel) and
// half killing iPhoto (at markers where iPhoto ran in both runs), always
// with SIGKILL. The driver stops at the chosen marker; there the test kills
// it, or kills iPhoto and lets the driver go on, so that the commit meets
// the crash as it would.
//
// Before each commit Alpha is backed up (by the test, or by the driver
// itself, as a merge does before committing). After each kill, for the
// library not to be lost:
//   1. openable: every database passes SQLite's integrity check, the stand-in
//      opens the library, the readers' default chain reads it without error,
//      and no file the library names is missing that was there before;
//   2. restorable: the backup is as it was, and the library folder replaced
//      with it reads back as the library read before the commit;
//   3. recoverable: a ".varnbak" face backup left behind is a sound
//      database; the library's "Import" folder holds no file a photo names;
//      a further commit into the killed library, from a snapshot read after
//      the kill, ends without error and reads back as committed.
// The library's photos are also counted after each kill: every photo it
// held before the commit is there, and no more than the unkilled commit
// leaves.
//
// Besides the markers, a kill may come after a seeded random delay within
// the unkilled run's length, into a driver that never pauses (no marker
// to stop at): the commit is caught wherever it is, between markers too.
//
// Each failure names the version, the seed and the marker (or the delay); a
// run is repeated with VARNEL_COMMIT_KILL_SEED=<seed>, one point alone with
// VARNEL_COMMIT_KILL_AT="Varnel <marker>" (or "iPhoto <marker>", or
// "Varnel after <ms>"). CI runs
// twelve fixed points; the full run (VARNEL_COMMIT_KILL_POINTS=50 ctest -L
// crash) as many as asked, and half as many kills after random delays
// (VARNEL_COMMIT_KILL_DELAYS=<n> asks another number), and prints its figures.

#include "Varnel/Commit/CommitEndToEndTestSupport.h"

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"

#include "Platform/AppleEvents/AEBusNames.h"

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <cerrno>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace killpointtest {

using namespace endtoendtest;
using platform::ErrorPtr;

enum class Victim { Varnel, IPhoto };

struct KillPoint
{
    QString marker;
    QString phase;
    Victim victim = Victim::Varnel;
    bool iPhotoRuns = false;  // in both unkilled runs
    // Kills the driver this many milliseconds after its start, not at a
    // marker (marker and phase empty); -1 for a marker.
    qint64 delay = -1;

    bool isDelayed() const { return delay >= 0; }
    QString describe() const
    {
        return isDelayed() ? QStringLiteral("%1 ms after the start").arg(delay) : QStringLiteral("marker \"%1\" (%2)").arg(marker, phase);
    }
};

// What a run of the driver said.
struct DriverRun
{
    std::vector<KillPoint> markers;
    QString stoppedAt;
    QString done;      // after "@done "
    QStringList folders;  // the driver's scratch folders
    QString output;    // everything it wrote, for failure messages
    bool killed = false;
    bool iPhotoKilled = false;
};

inline std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

// Whether a process has iPhoto's bus name now.
inline bool iPhotoOwnsItsBusName()
{
    const QString name = platform::aebus::busNameForBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(name).value();
}

inline int environmentNumber(const char* name, int otherwise)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : otherwise;
}

// Spreads `count` markers over the phases of `candidates`: the phases in a
// seeded order, round after round, a marker not yet taken from each.
inline std::vector<KillPoint> spread(std::vector<KillPoint> candidates, int count, Victim victim, std::mt19937& random)
{
    std::map<QString, std::vector<KillPoint>> byPhase;
    for (KillPoint& point : candidates) {
        point.victim = victim;
        byPhase[point.phase].push_back(point);
    }
    std::vector<QString> phases;
    for (auto& [phase, points] : byPhase) {
        std::shuffle(points.begin(), points.end(), random);
        phases.push_back(phase);
    }
    std::shuffle(phases.begin(), phases.end(), random);
    std::vector<KillPoint> chosen;
    for (bool any = true; any && int(chosen.size()) < count;) {
        any = false;
        for (const QString& phase : phases) {
            auto& points = byPhase[phase];
            if (points.empty() || int(chosen.size()) >= count)
                continue;
            chosen.push_back(points.back());
            points.pop_back();
            any = true;
        }
    }
    return chosen;
}

class KillPointTest : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        defaults()->setObject(Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
        for (const char* key : {"Name", "Rating"})
            defaults()->setObject(Value(true), QStringLiteral("preservePhoto") + QString::fromLatin1(key));
    }
    void TearDown() override
    {
        defaults()->removeObjectForKey(QStringLiteral("iPhotoTimeout"));
        for (const char* key : {"Name", "Rating"})
            defaults()->removeObjectForKey(QStringLiteral("preservePhoto") + QString::fromLatin1(key));
        EndToEndTest::TearDown();
    }

    // ---- what each test gives

    // Builds Alpha (with prepare()) and what the driver reads, then keepPristine().
    virtual void prepareLibraries() = 0;
    // The driver's program and its environment (the system's, with the
    // variables that name what it works on and the marker `stopAt` to stop
    // at, none when empty).
    virtual QString driverProgram() const = 0;
    virtual QProcessEnvironment driverEnvironment(const QString& stopAt) const = 0;
    // The backup Alpha is restored from after a kill: made here as a copy of
    // Alpha before each run, unless the driver makes it itself at m_backup.
    virtual bool driverMakesTheBackup() const { return false; }

    // ---- the libraries

    // Alpha's pristine copy, and how it reads.
    void keepPristine()
    {
        m_pristine = folder.filePath(QStringLiteral("pristine"));
        ASSERT_TRUE(readertest::copyLibraryFolder(alphaPath, m_pristine));
        m_backup = folder.filePath(QStringLiteral("backup"));
        const auto before = read();
        ASSERT_TRUE(before);
        m_before = tablesRead(*before, {}, everything());
        m_missingBefore = missingFiles(*before);
        if (const auto byDefault = readByDefault())
            m_photosBefore = photoIDs(*byDefault);
    }

    // Every field the version's database reader carries.
    static Carried everything() { return {.hidden = true, .trashed = true, .keywords = true, .faceDetails = true}; }

    // Alpha as it was before any commit, and its backup made afresh.
    void resetLibrary()
    {
        openlibrarytest::endIPhoto();
        QDir(alphaPath).removeRecursively();
        ASSERT_TRUE(readertest::copyLibraryFolder(m_pristine, alphaPath));
        QDir(m_backup).removeRecursively();
        if (!driverMakesTheBackup()) {
            ASSERT_TRUE(readertest::copyLibraryFolder(alphaPath, m_backup));
            m_backupPrint = readertest::LibraryFingerprint::of(m_backup);
        }
        reopenCatalogue();
    }

    // A new catalogue with Alpha active, as a new start of Varnel has it.
    void reopenCatalogue()
    {
        VLLibraryManager::resetSharedManagerForTesting();
        VLResetIPhotoLaunchEnvironmentForTesting();
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        alpha = manager->activeLibrary();
        ASSERT_TRUE(alpha);
    }

    // Alpha as the readers' default chain reads it; null, and the test fails,
    // when it does not read.
    std::shared_ptr<VLArchive> readByDefault()
    {
        auto archive = std::make_shared<VLArchive>(alpha);
        archive->setUseSQLiteStore(true);
        const auto reader = VLReaderRegistry::sharedRegistry().defaultLoadOperationForArchive(archive);
        if (!reader) {
            ADD_FAILURE() << "no reader for the library";
            return nullptr;
        }
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        return reader->operationError() ? nullptr : archive;
    }

    static std::set<std::int64_t> photoIDs(VLArchive& archive)
    {
        std::set<std::int64_t> ids;
        for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{}))
            ids.insert(photo->idValue());
        return ids;
    }

    // The library-relative or absolute files the snapshot's photos name
    // that are not there.
    std::set<QString> missingFiles(VLArchive& archive) const
    {
        std::set<QString> missing;
        for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{}))
            for (const VLImageFile* file : {photo->image(), photo->originalImage(), photo->sourceImage()})
                if (file && !file->path().isEmpty() && !QFileInfo::exists(alphaFile(file->path())))
                    missing.insert(file->path());
        return missing;
    }

    // ---- the driver

    DriverRun runDriver(const std::optional<KillPoint>& point)
    {
        DriverRun run;
        QProcess driver;
        driver.setProcessEnvironment(driverEnvironment(point ? point->marker : QString()));
        driver.setProcessChannelMode(QProcess::MergedChannels);
        driver.start(driverProgram(), {});
        if (!driver.waitForStarted()) {
            ADD_FAILURE() << "the driver did not start";
            return run;
        }
        QElapsedTimer sinceStart;
        sinceStart.start();
        QByteArray pending;
        const auto readLines = [&] {
            const QByteArray arrived = driver.readAll();
            pending += arrived;
            run.output += QString::fromUtf8(arrived);
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                if (line.startsWith(QLatin1String("@mark "))) {
                    const QStringList fields = line.mid(6).split(u'\t');
                    if (fields.size() == 3)
                        run.markers.push_back({.marker = fields[1], .phase = fields[0], .iPhotoRuns = !fields[2].isEmpty()});
                } else if (line.startsWith(QLatin1String("@stopped "))) {
                    run.stoppedAt = line.mid(9);
                } else if (line.startsWith(QLatin1String("@done "))) {
                    run.done = line.mid(6);
                } else if (line.startsWith(QLatin1String("@folder "))) {
                    run.folders << line.mid(8);
                }
            }
        };
        // A run takes seconds; minutes mean a hang.
        QElapsedTimer clock;
        clock.start();
        const qint64 patience = 5 * 60 * 1000;
        if (point && point->isDelayed()) {
            // The driver never pauses: it is killed wherever it is then.
            while (driver.state() != QProcess::NotRunning && sinceStart.elapsed() < point->delay) {
                driver.waitForReadyRead(int(std::clamp<qint64>(point->delay - sinceStart.elapsed(), 1, 200)));
                readLines();
            }
            if (driver.state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
                run.killed = true;
                run.stoppedAt = point->describe();
            }
        }
        while (driver.state() != QProcess::NotRunning && run.stoppedAt.isEmpty() && clock.elapsed() < patience) {
            driver.waitForReadyRead(200);
            readLines();
        }
        if (point && !point->isDelayed() && !run.stoppedAt.isEmpty()) {
            if (point->victim == Victim::Varnel) {
                ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
                run.killed = true;
            } else {
                if (const pid_t pid = openlibrarytest::runningIPhotoPid(); pid > 0) {
                    ::kill(pid, SIGKILL);
                    // Gone for everyone before the driver goes on: reaped by
                    // its parent and its bus name released, so that the kill
                    // falls between the two steps and not into the next one.
                    run.iPhotoKilled = platform::runMainLoopUntil(
                        [pid] { return !VLIPhotoIsRunning() && ::kill(pid, 0) != 0 && errno == ESRCH && !iPhotoOwnsItsBusName(); },
                        Patience);
                }
                driver.write("go on\n");
            }
        }
        while (driver.state() != QProcess::NotRunning && clock.elapsed() < patience) {
            driver.waitForReadyRead(200);
            readLines();
        }
        if (driver.state() != QProcess::NotRunning) {
            ADD_FAILURE() << "the driver did not end: " << run.output.right(4000).toStdString();
            ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
        }
        driver.waitForFinished(20000);
        readLines();
        for (const QString& scratch : run.folders)
            if (scratch.contains(QLatin1String("/varnel-")))
                QDir(scratch).removeRecursively();
        // The iPhoto the driver left running, or relaunched, is quit as the
        // user would. This process launched none of the driver's iPhotos: its
        // watcher reads afresh whether one runs.
        openlibrarytest::endIPhoto();
        VLPluginWatcher::sharedWatcher()->refreshRunningApplication();
        waitUntilThePluginWatcherSeesNoIPhoto();
        return run;
    }

    // The markers two unkilled runs both met, in the first run's order,
    // with their phases; both runs end without error.
    std::vector<KillPoint> listMarkers()
    {
        std::vector<DriverRun> runs;
        m_unkilledLength = 0;
        for (int i = 0; i < 2; ++i) {
            resetLibrary();
            QElapsedTimer length;
            length.start();
            runs.push_back(runDriver(std::nullopt));
            m_unkilledLength = i == 0 ? length.elapsed() : std::min(m_unkilledLength, length.elapsed());
            EXPECT_EQ(runs.back().done, QStringLiteral("ok")) << runs.back().output.right(6000).toStdString();
            if (i == 0) {
                reopenCatalogue();
                if (const auto after = read())
                    m_committed = tablesRead(*after, {}, everything());
                if (const auto byDefault = readByDefault())
                    m_photosAfterCommit = int(photoIDs(*byDefault).size());
            }
        }
        std::map<QString, bool> second;  // marker, iPhoto runs there
        for (const KillPoint& point : runs[1].markers)
            second[point.marker] = point.iPhotoRuns;
        std::vector<KillPoint> points;
        for (KillPoint point : runs[0].markers)
            if (const auto found = second.find(point.marker); found != second.end() && point.phase != QLatin1String("driver")) {
                point.iPhotoRuns = point.iPhotoRuns && found->second;
                points.push_back(point);
            }
        return points;
    }

    // ---- the checks

    // Checks 1 to 3 on the killed library; whether all held.
    bool checkKilledLibrary()
    {
        const int failuresBefore = failureCount();
        reopenCatalogue();
        // 1. openable
        for (const QString& database : killtest::databaseFiles(alphaPath))
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
        openAlpha();
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        std::set<QString> named;
        {
            const auto archive = readByDefault();
            if (archive) {
                // No photo lost, none doubled.
                const std::set<std::int64_t> ids = photoIDs(*archive);
                for (const std::int64_t before : m_photosBefore)
                    EXPECT_TRUE(ids.count(before)) << "photo " << before << " of the library before the commit is gone";
                EXPECT_LE(int(ids.size()), m_photosAfterCommit) << "more photos than the whole commit leaves";
                std::set<QString> missing = missingFiles(*archive);
                for (const QString& before : m_missingBefore)
                    missing.erase(before);
                EXPECT_TRUE(missing.empty()) << "missing: " << QStringList(missing.begin(), missing.end()).join(u' ').toStdString();
                for (VLPhoto* photo : archive->photos().value_or(std::vector<VLPhoto*>{}))
                    for (const VLImageFile* file : {photo->image(), photo->originalImage(), photo->sourceImage()})
                        if (file)
                            named.insert(QFileInfo(alphaFile(file->path())).absoluteFilePath());
            }
        }
        // 3. recoverable
        QDirIterator backups(alphaPath, {QStringLiteral("*.varnbak")}, QDir::Files, QDirIterator::Subdirectories);
        while (backups.hasNext()) {
            const QString backup = backups.next();
            EXPECT_EQ(killtest::integrityOf(backup), QStringLiteral("ok")) << backup.toStdString();
        }
        QDirIterator imports(alphaPath + QStringLiteral("/Import"), QDir::Files, QDirIterator::Subdirectories);
        while (imports.hasNext()) {
            const QString file = QFileInfo(imports.next()).absoluteFilePath();
            EXPECT_FALSE(named.count(file)) << "a photo names " << file.toStdString() << " in the import folder";
        }
        commitAgainAfterTheKill();
        // 2. restorable
        if (driverMakesTheBackup()) {
            EXPECT_TRUE(QFileInfo(m_backup + QStringLiteral("/AlbumData.xml")).isFile()) << "the driver's backup is whole";
        } else {
            const auto print = readertest::LibraryFingerprint::of(m_backup);
            EXPECT_TRUE(print == m_backupPrint) << print.differencesFrom(m_backupPrint).toStdString();
        }
        QDir(alphaPath).removeRecursively();
        EXPECT_TRUE(readertest::copyLibraryFolder(m_backup, alphaPath));
        reopenCatalogue();
        if (const auto restored = read()) {
            const Tables tables = tablesRead(*restored, {}, everything());
            EXPECT_EQ(text(tables.photos), text(m_before.photos)) << "photos";
            EXPECT_EQ(text(tables.events), text(m_before.events)) << "events";
            EXPECT_EQ(text(tables.albums), text(m_before.albums)) << "albums";
            EXPECT_EQ(text(tables.keywords), text(m_before.keywords)) << "keywords";
            EXPECT_EQ(text(tables.namedFaces), text(m_before.namedFaces)) << "named faces";
        }
        return failureCount() == failuresBefore;
    }

    // A further commit into the killed library: photo 2 renamed and rated,
    // from a snapshot read now.
    void commitAgainAfterTheKill()
    {
        reopenCatalogue();
        const auto archive = read();
        if (!archive)
            return;
        VLPhoto* two = archive->photoWithID(2);
        if (!two) {
            ADD_FAILURE() << "photo 2 is gone";
            return;
        }
        two->setName(QStringLiteral("Recovered"));
        two->setRatingValue(5);
        log = std::make_shared<vloperationtest::LineCapture>();
        const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
        run(commit, archive);
        EXPECT_EQ(commit->operationError(), nullptr)
            << describe(commit->operationError()) << "\n" << text(log->lines().filter(QStringLiteral("rror")));
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        for (const QString& database : killtest::databaseFiles(alphaPath))
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << "after the further commit: " << database.toStdString();
        reopenCatalogue();
        if (const auto back = read()) {
            VLPhoto* again = back->photoWithID(2);
            ASSERT_TRUE(again) << "photo 2 reads back";
            EXPECT_EQ(again->name(), QStringLiteral("Recovered"));
            EXPECT_EQ(again->ratingValue(), 5);
        }
    }

    static int failureCount()
    {
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failures = 0;
        for (int i = 0; i < result->total_part_count(); ++i)
            failures += result->GetTestPartResult(i).failed() ? 1 : 0;
        return failures;
    }

    // ---- the run

    // `count` kill points from the seed, half on Varnel and half on iPhoto,
    // and `delayed` kills of the driver after random delays, each checked;
    // prints the figures.
    void killAt(int count, unsigned seed, int delayed = 0)
    {
        QElapsedTimer clock;
        clock.start();
        std::printf("iPhoto %s: seed %u (VARNEL_COMMIT_KILL_SEED=%u repeats it)\n", qPrintable(version()), seed, seed);
        prepareLibraries();
        const std::vector<KillPoint> markers = listMarkers();
        ASSERT_FALSE(markers.empty());
        std::vector<KillPoint> onIPhoto;
        std::map<QString, int> phases;
        for (const KillPoint& point : markers) {
            ++phases[point.phase];
            if (point.iPhotoRuns)
                onIPhoto.push_back(point);
        }
        QStringList perPhaseMarkers;
        for (const auto& [phase, n] : phases)
            perPhaseMarkers << QStringLiteral("%1 %2").arg(phase).arg(n);
        std::printf("%zu markers in %zu phases: %s\n", markers.size(), phases.size(),
                    qPrintable(perPhaseMarkers.join(QStringLiteral(", "))));
        // VARNEL_COMMIT_KILL_LIST=1 lists them.
        if (qEnvironmentVariableIsSet("VARNEL_COMMIT_KILL_LIST"))
            for (const KillPoint& point : markers)
                std::printf("  %s\t%s\n", qPrintable(point.phase), qPrintable(point.marker));
        std::mt19937 random(seed);
        std::vector<KillPoint> points = spread(markers, count / 2, Victim::Varnel, random);
        for (const KillPoint& point : spread(onIPhoto, count - count / 2, Victim::IPhoto, random))
            points.push_back(point);
        std::uniform_int_distribution<qint64> delays(0, std::max<qint64>(m_unkilledLength, 1));
        for (int i = 0; i < delayed; ++i)
            points.push_back({.marker = {}, .phase = {}, .victim = Victim::Varnel, .delay = delays(random)});
        // VARNEL_COMMIT_KILL_AT="iPhoto <marker>" or "Varnel <marker>" repeats one point alone,
        // "Varnel after <ms>" one delay.
        if (const QString at = qEnvironmentVariable("VARNEL_COMMIT_KILL_AT"); !at.isEmpty()) {
            const QString marker = at.section(u' ', 1);
            const auto found = std::find_if(markers.begin(), markers.end(), [&](const KillPoint& p) { return p.marker == marker; });
            KillPoint alone{marker, found == markers.end() ? QStringLiteral("?") : found->phase,
                            at.startsWith(QLatin1String("iPhoto")) ? Victim::IPhoto : Victim::Varnel};
            if (at.startsWith(QLatin1String("Varnel after ")))
                alone = {.marker = {}, .phase = {}, .victim = Victim::Varnel, .delay = at.section(u' ', 2).toLongLong()};
            // VARNEL_COMMIT_KILL_REPEAT times, for a point whose outcome depends on timing.
            points.assign(std::max(1, environmentNumber("VARNEL_COMMIT_KILL_REPEAT", 1)), alone);
        }

        std::map<QString, int> perPhase;
        int lost = 0, iPhotoNotRunning = 0, commitsEndedWithError = 0, notMet = 0;
        for (const KillPoint& point : points) {
            const std::string where = "iPhoto " + version().toStdString() + ", seed " + std::to_string(seed) + ", "
                + point.describe().toStdString() + ", killing " + (point.victim == Victim::Varnel ? "Varnel" : "iPhoto");
            SCOPED_TRACE(where);
            ++perPhase[point.isDelayed() ? QStringLiteral("random delay") : point.phase];
            resetLibrary();
            const DriverRun run = runDriver(point);
            // A marker both unkilled runs met may still be missed by a third
            // run whose timing differs (a progress line written once less),
            // and a delay may outlast a quicker run: the commit then ran to
            // its end, which must be as sound.
            if (point.isDelayed() ? !run.killed : run.stoppedAt != point.marker) {
                ++notMet;
                EXPECT_EQ(run.done, QStringLiteral("ok")) << "the driver ran past the marker: " << run.output.right(4000).toStdString();
            }
            if (point.victim == Victim::IPhoto && !run.stoppedAt.isEmpty() && !run.iPhotoKilled)
                ++iPhotoNotRunning;
            if (point.victim == Victim::IPhoto && run.done != QLatin1String("ok"))
                ++commitsEndedWithError;
            // A point repeated alone shows everything the driver said.
            if (qEnvironmentVariableIsSet("VARNEL_COMMIT_KILL_AT"))
                std::printf("%s\n", qPrintable(run.output));
            const bool whole = checkKilledLibrary();
            if (!whole)
                ++lost;
            std::printf("%s: %s%s\n", where.c_str(), whole ? "whole" : "LOST",
                        point.victim == Victim::IPhoto ? qPrintable(QStringLiteral(", the commit: ") + run.done) : "");
        }
        std::printf("iPhoto %s, seed %u: %zu kill points (%d on iPhoto, %d of them where iPhoto was not running; %d after "
                    "random delays within %lld ms; %d markers or delays not met), %d libraries lost, %d commits ended with "
                    "an error after iPhoto was killed, %.0f s\n",
                    qPrintable(version()), seed, points.size(),
                    int(std::count_if(points.begin(), points.end(), [](const KillPoint& p) { return p.victim == Victim::IPhoto; })),
                    iPhotoNotRunning, delayed, static_cast<long long>(m_unkilledLength), notMet, lost, commitsEndedWithError,
                    clock.elapsed() / 1000.0);
        for (const auto& [phase, n] : perPhase)
            std::printf("  %s: %d\n", qPrintable(phase), n);
        std::fflush(stdout);
        EXPECT_EQ(lost, 0);
    }

    QString m_pristine, m_backup;
    Tables m_before;
    std::set<std::int64_t> m_photosBefore;
    int m_photosAfterCommit = 0;
    Tables m_committed;  // how the first unkilled run's library reads
    qint64 m_unkilledLength = 0;  // milliseconds, the shorter unkilled run
    std::set<QString> m_missingBefore;
    readertest::LibraryFingerprint m_backupPrint;
};

} // namespace killpointtest
