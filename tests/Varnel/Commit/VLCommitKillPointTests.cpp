// A commit killed at any of its points, on iPhoto 8.1.2, 9.2 and 9.4.3
// libraries with the stand-in of that version, through the kill-point
// harness (KillPointTestSupport.h): the commit driver
// (CommitDriver/CommitDriver.cpp) commits one change covering every step of
// the commit and prints a marker at each step and item; before each commit
// the library folder is copied, as the backup that a merge makes before
// committing; after each kill the library must be openable, restorable and
// recoverable. CI runs twelve fixed points per version; the full run
// (VARNEL_COMMIT_KILL_POINTS=50 ctest -L crash) as many as asked, and half as
// many kills of the driver after random delays, and prints its figures.

#include "KillPointTestSupport.h"
#include "Version9EditsSupport.h"

#include "Varnel/Faces/FacesTestSupport.h"
#include "tests/support/BuildPaths.h"

#include <random>

namespace vlcommitkillpointtests {

using namespace endtoendtest;

class VLCommitKillPoints : public killpointtest::KillPointTest
{
protected:
    // Alpha with photos 1 to 4 and Trips holding 1, 2, 3; the source of the
    // faces and edits.
    void prepareLibraries() override
    {
        fixtures::LibraryDescription description = commitphotostest::alphaWithPhotos(version(), 4);
        for (auto& album : description.albums)
            if (album.id == commitphotostest::TripsID)
                album.photos = {1, 2, 3};
        prepare(description);
        fixtures::LibraryDescription source =
            isIPhoto8(version()) ? facestest::iPhoto8LibraryWithFaces() : facestest::iPhoto9LibraryWithFaces();
        source.name = QStringLiteral("Source");
        if (!isIPhoto8(version())) {
            source.version = QStringLiteral("9.3");
            version9edits::addEditedPhotos(source, 1);
        }
        const QString where = folder.filePath(QStringLiteral("sources"));
        QDir().mkpath(where);
        m_sourcePath = fixtures::LibraryBuilder::build(source, where).path;
        keepPristine();
    }

    QString driverProgram() const override { return buildpaths::string("VARNEL_COMMIT_DRIVER"); }

    QProcessEnvironment driverEnvironment(const QString& stopAt) const override
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARNEL_COMMIT_DRIVER_VERSION"), version());
        environment.insert(QStringLiteral("VARNEL_COMMIT_DRIVER_LIBRARY"), alphaPath);
        environment.insert(QStringLiteral("VARNEL_COMMIT_DRIVER_SOURCE"), m_sourcePath);
        environment.insert(QStringLiteral("VARNEL_COMMIT_DRIVER_DROPS"), folder.filePath(QStringLiteral("drops")));
        if (!stopAt.isEmpty())
            environment.insert(QStringLiteral("VARNEL_COMMIT_DRIVER_STOP"), stopAt);
        return environment;
    }

    QString m_sourcePath;
};

// Twelve points from a fixed seed, in CI.
TEST_P(VLCommitKillPoints, twelvePointsLeaveTheLibraryOpenableRestorableAndRecoverable)
{
    killAt(12, unsigned(killpointtest::environmentNumber("VARNEL_COMMIT_KILL_SEED", 20161)));
}

// The full run: VARNEL_COMMIT_KILL_POINTS points (50 or more asked) and half
// as many kills after random delays, a seed from the clock unless
// VARNEL_COMMIT_KILL_SEED gives one.
TEST_P(VLCommitKillPoints, fullRun)
{
    const int count = killpointtest::environmentNumber("VARNEL_COMMIT_KILL_POINTS", 0);
    if (count <= 0)
        GTEST_SKIP() << "VARNEL_COMMIT_KILL_POINTS=50 ctest -L crash runs it";
    killAt(count, unsigned(killpointtest::environmentNumber("VARNEL_COMMIT_KILL_SEED", int(std::random_device{}() & 0x7fffffff))),
           killpointtest::environmentNumber("VARNEL_COMMIT_KILL_DELAYS", count / 2));
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitKillPoints, ::testing::Values("8.1.2", "9.2", "9.4.3"), versionName);

} // namespace vlcommitkillpointtests
