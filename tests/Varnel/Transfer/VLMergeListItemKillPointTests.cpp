// A merge with backup killed at seeded points of its commit, through the
// kill-point harness (tests/Varnel/Commit/KillPointTestSupport.h): the merge
// driver (MergeDriver/MergeDriver.cpp) merges Beta (iPhoto 8.1.2) and Gamma
// (iPhoto 9.4.3), which share copies of two photos and each hold a folder
// "Trips" with an album "Coast", into Alpha (iPhoto 9.4.3, iPhoto's current
// library) with the merge task item, which backs Alpha up before it commits;
// the test kills the driver or iPhoto at a marker of the commit. Alpha must
// then be openable and recoverable, and the merge's backup must restore it
// to Alpha as it read before the merge. iPhoto killed at each step boundary
// of the commit, and as each iPhoto the merge opens comes up, must cost
// nothing. Twelve points from a fixed seed in CI; the full run
// (VARNEL_COMMIT_KILL_POINTS=50 ctest -L crash) as many as asked and half as
// many kills after random delays, from a seed of the clock unless
// VARNEL_COMMIT_KILL_SEED gives one.

#include "Varnel/Commit/KillPointTestSupport.h"
#include "Varnel/Transfer/TransferItemEndToEndTestSupport.h"
#include "tests/support/BuildPaths.h"

#include <algorithm>
#include <random>

namespace mergekillpointtests {

using namespace endtoendtest;

class MergeKillPoints : public killpointtest::KillPointTest
{
protected:
    void prepareLibraries() override
    {
        fixtures::LibraryDescription alphaDescription = commitphotostest::alphaWithPhotos(version(), 4);
        prepare(alphaDescription);
        const QString where = folder.filePath(QStringLiteral("sources"));
        QDir().mkpath(where);
        const auto betaDescription = transferitemendtoend::libraryOf(QStringLiteral("Beta"), QStringLiteral("8.1.2"), {1, 2, 3}, true);
        const auto gammaDescription = transferitemendtoend::libraryOf(QStringLiteral("Gamma"), version(), {2, 3, 4}, true);
        QDir().mkpath(where + QStringLiteral("/beta"));
        QDir().mkpath(where + QStringLiteral("/gamma"));
        m_betaPath = fixtures::LibraryBuilder::build(betaDescription, where + QStringLiteral("/beta")).path;
        m_gammaPath = fixtures::LibraryBuilder::build(gammaDescription, where + QStringLiteral("/gamma")).path;
        transferitemendtoend::sharePictures(m_betaPath, betaDescription, m_gammaPath, gammaDescription);
        keepPristine();
    }

    QString driverProgram() const override { return buildpaths::string("VARNEL_MERGE_DRIVER"); }

    QProcessEnvironment driverEnvironment(const QString& stopAt) const override
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARNEL_MERGE_DRIVER_LIBRARY"), alphaPath);
        environment.insert(QStringLiteral("VARNEL_MERGE_DRIVER_SOURCES"), m_betaPath + QLatin1Char('\n') + m_gammaPath);
        environment.insert(QStringLiteral("VARNEL_MERGE_DRIVER_BACKUP"), m_backup);
        if (!stopAt.isEmpty())
            environment.insert(QStringLiteral("VARNEL_MERGE_DRIVER_STOP"), stopAt);
        return environment;
    }

    // The merge backs Alpha up itself, before it commits.
    bool driverMakesTheBackup() const override { return true; }

    QString m_betaPath, m_gammaPath;
};

TEST_P(MergeKillPoints, twelvePointsLeaveTheDestinationOpenableRestorableAndRecoverable)
{
    killAt(12, unsigned(killpointtest::environmentNumber("VARNEL_COMMIT_KILL_SEED", 20161)));
}

// iPhoto killed (SIGKILL) as each step of the merge's commit begins and as
// each iPhoto the merge opens comes up ("iPhoto opened" in its log): the
// commit relaunches iPhoto, the merge ends with its completion message, and
// Alpha reads as after the merge that was not killed.
TEST_P(MergeKillPoints, iPhotoKilledAtEachStepBoundaryStillMergesEverything)
{
    prepareLibraries();
    const std::vector<killpointtest::KillPoint> markers = listMarkers();
    std::vector<killpointtest::KillPoint> boundaries;
    for (killpointtest::KillPoint point : markers) {
        if (point.iPhotoRuns && (point.marker.startsWith(QLatin1String("step ")) || point.marker.contains(QLatin1String("iPhoto opened")))) {
            point.victim = killpointtest::Victim::IPhoto;
            boundaries.push_back(point);
        }
    }
    for (const char* step : {"createNewAlbums", "buildAlbumHierarchy", "createNewKeywords", "importEvents", "applyChangesToExistingPhotos"})
        EXPECT_TRUE(std::any_of(boundaries.begin(), boundaries.end(),
                                [&](const killpointtest::KillPoint& point) { return point.marker == QStringLiteral("step %1#1").arg(QLatin1String(step)); }))
            << "iPhoto runs as " << step << " begins";
    EXPECT_TRUE(std::any_of(boundaries.begin(), boundaries.end(),
                            [](const killpointtest::KillPoint& point) { return point.marker.contains(QLatin1String("iPhoto opened")); }));
    ASSERT_FALSE(m_committed.photos.isEmpty());

    for (const killpointtest::KillPoint& point : boundaries) {
        SCOPED_TRACE(point.describe().toStdString());
        resetLibrary();
        const killpointtest::DriverRun run = runDriver(point);
        ASSERT_EQ(run.stoppedAt, point.marker) << run.output.right(4000).toStdString();
        EXPECT_TRUE(run.iPhotoKilled);
        EXPECT_EQ(run.done, QStringLiteral("ok")) << run.output.right(4000).toStdString();
        reopenCatalogue();
        const auto merged = read();
        ASSERT_TRUE(merged);
        const Tables tables = tablesRead(*merged, {}, everything());
        EXPECT_EQ(text(tables.photos), text(m_committed.photos)) << "photos";
        EXPECT_EQ(text(tables.events), text(m_committed.events)) << "events";
        EXPECT_EQ(text(tables.albums), text(m_committed.albums)) << "albums";
        EXPECT_EQ(text(tables.keywords), text(m_committed.keywords)) << "keywords";
        EXPECT_EQ(text(tables.namedFaces), text(m_committed.namedFaces)) << "named faces";
    }
}

TEST_P(MergeKillPoints, fullRun)
{
    const int count = killpointtest::environmentNumber("VARNEL_COMMIT_KILL_POINTS", 0);
    if (count <= 0)
        GTEST_SKIP() << "VARNEL_COMMIT_KILL_POINTS=50 ctest -L crash runs it";
    killAt(count, unsigned(killpointtest::environmentNumber("VARNEL_COMMIT_KILL_SEED", int(std::random_device{}() & 0x7fffffff))),
           killpointtest::environmentNumber("VARNEL_COMMIT_KILL_DELAYS", count / 2));
}

INSTANTIATE_TEST_SUITE_P(Versions, MergeKillPoints, ::testing::Values("9.4.3"), versionName);

} // namespace mergekillpointtests
