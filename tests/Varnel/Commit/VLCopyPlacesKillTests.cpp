// A Varnel killed in the middle of a copy of 200 places (100 new cities, a
// user place in each) leaves every database of the library whole and no
// place of the run behind: the copy is one transaction. The copy runs in this
// program started again as a child, which stops before a statement chosen
// at random (from a seeded generator) until it is killed; then the library
// must pass SQLite's integrity check, read back, and take the whole copy.

#include "Varnel/Commit/KillTestSupport.h"
#include "Varnel/Commit/PlaceTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SqliteDatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <random>
#include <thread>

namespace vlcopyplaceskilltests {

using namespace placetest;
using namespace killtest;
using platform::Value;

constexpr int NewCities = 100;
const QString KillTestName = QStringLiteral("VLCopyPlacesKillTest.aCopyKilledAtAnyStatementLeavesNoPlaceOfIt");

fixtures::LibraryDescription libraryToKill(bool version9)
{
    fixtures::LibraryDescription library = version9 ? fixtures::sampleVersion9Library() : fixtures::sampleIPhoto8Library();
    library.places = {{.id = 1, .defaultName = 11, .type = 1, .latitude = 46.6, .longitude = 2.4,
                       .names = {{.id = 11, .string = QStringLiteral("France")}}}};
    return library;
}

class VLCopyPlacesKillTest : public PlaceTest
{
protected:
    // The 200 new places: city i with the user place "Spot i" inside it.
    static void addPlacesToCopy(VLArchive& archive, VLPlace* country)
    {
        for (int i = 0; i < NewCities; ++i) {
            const float latitude = 43.0f + float(i) / 50;
            VLPlace* city = addPlace(archive, {.names = {QStringLiteral("City %1").arg(i)}, .type = 16,
                                               .latitude = latitude, .longitude = 2.0f,
                                               .minLatitude = latitude - 0.01f, .maxLatitude = latitude + 0.01f,
                                               .minLongitude = 1.99f, .maxLongitude = 2.01f, .parent = country});
            (void)addPlace(archive, {.names = {QStringLiteral("Spot %1").arg(i)}, .type = 45, .userDefined = true,
                                     .latitude = latitude, .longitude = 2.0f, .minLatitude = latitude - 0.001f,
                                     .maxLatitude = latitude + 0.001f, .parent = city});
        }
    }

    // How many places of the run's names the library holds now.
    std::int64_t placesOfTheRun(const QString& libraryPath, bool version9)
    {
        const auto library = makeLibrary(libraryPath);
        if (version9) {
            return valueOf(library->currentIPhoto9PropertiesDatabasePath(),
                           QStringLiteral("SELECT count(*) FROM RKPlace WHERE defaultName LIKE 'City %' OR defaultName LIKE 'Spot %'"))
                .toInt64();
        }
        return valueOf(library->mainDatabasePath(),
                       QStringLiteral("SELECT (SELECT count(*) FROM SqPlaceName WHERE string LIKE 'City %') "
                                      "+ (SELECT count(*) FROM SqUserPlace WHERE name LIKE 'Spot %')"))
            .toInt64();
    }

    // Reads the library, adds the places and copies them; with a stop,
    // waits before that statement (counted from 1) until killed.
    void runChild(const QString& libraryPath, int stopBefore, const QString& marker)
    {
        const auto archive = read(libraryPath);
        ASSERT_TRUE(archive);
        addPlacesToCopy(*archive, placeWithID(*archive, 1));
        std::atomic<int> statements{0};
        m_log->hook = [&](const QString& line) {
            if (!line.contains(QStringLiteral(" executing update ")))
                return;
            if (++statements == stopBefore) {
                writeMarker(marker, "stopped");
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        };
        (void)copyPlaces(archive);
        m_log->hook = nullptr;
        writeMarker(marker, QByteArray::number(statements.load()));
    }
};

TEST_F(VLCopyPlacesKillTest, aCopyKilledAtAnyStatementLeavesNoPlaceOfIt)
{
    if (qEnvironmentVariableIsSet("VARNEL_PLACE_KILL_LIBRARY")) {
        runChild(qEnvironmentVariable("VARNEL_PLACE_KILL_LIBRARY"), qEnvironmentVariableIntValue("VARNEL_PLACE_KILL_AT"),
                 qEnvironmentVariable("VARNEL_PLACE_KILL_MARKER"));
        return;
    }

    std::mt19937 random(20261215);
    int kills = 0;
    for (const bool version9 : {false, true}) {
        SCOPED_TRACE(version9 ? "iPhoto 9" : "iPhoto 8");
        // A whole run first: how many statements a copy makes.
        const QString whole = build(libraryToKill(version9));
        const QString wholeMarker = m_folder.filePath(QStringLiteral("whole-%1").arg(version9));
        {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VARNEL_PLACE_KILL_LIBRARY"), whole);
            environment.insert(QStringLiteral("VARNEL_PLACE_KILL_AT"), QStringLiteral("0"));
            environment.insert(QStringLiteral("VARNEL_PLACE_KILL_MARKER"), wholeMarker);
            environment.insert(QStringLiteral("VARNEL_KEEP_SESSION_BUS"), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + KillTestName});
            ASSERT_TRUE(child.waitForFinished(120000));
            ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        }
        const int statements = testsupport::readFile(wholeMarker).toInt();
        ASSERT_GT(statements, 2 * NewCities) << "every place is written by statements of its own";
        ASSERT_EQ(placesOfTheRun(whole, version9), 2 * NewCities);

        for (int kill = 0; kill < 10; ++kill) {
            const int stopBefore = std::uniform_int_distribution<int>(1, statements)(random);
            SCOPED_TRACE(stopBefore);
            const QString path = build(libraryToKill(version9));
            const QString marker = m_folder.filePath(QStringLiteral("marker-%1-%2").arg(version9).arg(kill));
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VARNEL_PLACE_KILL_LIBRARY"), path);
            environment.insert(QStringLiteral("VARNEL_PLACE_KILL_AT"), QString::number(stopBefore));
            environment.insert(QStringLiteral("VARNEL_PLACE_KILL_MARKER"), marker);
            environment.insert(QStringLiteral("VARNEL_KEEP_SESSION_BUS"), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + KillTestName});
            ASSERT_TRUE(child.waitForStarted());
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return QFileInfo::exists(marker); }, Patience));
            ASSERT_EQ(testsupport::readFile(marker), QByteArray("stopped"));
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            ASSERT_TRUE(child.waitForFinished(20000));
            ++kills;

            for (const QString& database : databaseFiles(path))
                EXPECT_EQ(integrityOf(database), QStringLiteral("ok")) << database.toStdString();
            EXPECT_EQ(placesOfTheRun(path, version9), 0) << "nothing of an unfinished copy";
            const auto archive = read(path);
            ASSERT_TRUE(archive);

            // The library takes the whole copy afterwards.
            addPlacesToCopy(*archive, placeWithID(*archive, 1));
            EXPECT_EQ(copyPlaces(archive), nullptr);
            EXPECT_EQ(placesOfTheRun(path, version9), 2 * NewCities);
        }
    }
    EXPECT_EQ(kills, 20);
}

} // namespace vlcopyplaceskilltests
