// Crash safety: a child process runs a random sequence of operations on a
// library and is killed with SIGKILL at random moments. Each time every
// database passes PRAGMA integrity_check, the library opens again, no file in
// Masters is left that the database does not name, and the reader reads
// exactly what a whole prefix of the operations leaves. The lock goes with a
// killed process.
//
// iPhoto 8 libraries likewise, whose child also rewrites AlbumData.xml after
// every step (so that kills land in rewrites too): after a kill AlbumData.xml
// is the old file or a whole new one, never a part.
//
// CI runs a fixed-seed dozen of each (LibraryKill.fixedSeedDozen,
// LibraryKill.iPhoto8FixedSeedDozen); the full run is LibraryKill.fullRun
// with VARNEL_STANDIN_KILLS set (label StandIns/KillFull), and prints its
// figures.

#include "tests/StandIns/Library/KillScript.h"
#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Platform/Foundation/PropertyList.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <random>

using namespace standintest;
using standin::IPhoto8Library;
using standin::LibraryFormat;
using standin::LibraryVersion;
using standin::RedRockLibrary;

namespace {

constexpr int Steps = 24;

class LibraryKill : public StandInLibraryTest
{
protected:
    LibraryVersion m_version{LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};

    bool iPhoto8() const { return m_version.format == LibraryFormat::IPhoto8; }

    std::unique_ptr<standin::StandInLibrary> openLibrary(const QString& path, platform::ErrorPtr* error)
    {
        if (iPhoto8())
            return IPhoto8Library::open(path, m_version, error);
        return RedRockLibrary::open(path, m_version, error);
    }

    // What the library holds once its AlbumData files have caught up.
    ReadBack readBackWhenWritten(standin::StandInLibrary& library)
    {
        if (auto* eight = dynamic_cast<IPhoto8Library*>(&library)) {
            platform::ErrorPtr error;
            EXPECT_TRUE(eight->flushAlbumData(&error)) << error;
        }
        return readBack(library.path());
    }

    QStringList strayFiles(const QString& path)
    {
        return iPhoto8() ? unreferencedOriginals(path) : unreferencedMasters(path);
    }

    QStringList importFiles()
    {
        if (m_files.isEmpty()) {
            std::vector<ImportFile> files;
            for (int i = 0; i < 6; ++i)
                files.push_back({QStringLiteral("IMG_%1.jpg").arg(i), fixtures::utcDate(2014, 3, 1 + i % 2, 8 + i)});
            m_files = dropFiles(QStringLiteral("Kill files"), files);
        }
        return m_files;
    }

    QString createLibrary(const QString& name)
    {
        const QString path = m_folder.filePath(QStringLiteral("libraries/") + name);
        platform::ErrorPtr error;
        if (iPhoto8())
            EXPECT_TRUE(IPhoto8Library::create(path, m_version, &error)) << error;
        else
            EXPECT_TRUE(RedRockLibrary::create(path, m_version, &error)) << error;
        return path;
    }

    QStringList childArguments(const QString& mode, const QString& library, std::uint64_t seed)
    {
        QStringList arguments{mode, library, iPhoto8() ? QStringLiteral("IPhoto8") : QStringLiteral("IPhoto9"), m_version.version};
        if (mode == QLatin1String("run"))
            arguments << QString::number(seed) << QString::number(Steps) << importFiles();
        return arguments;
    }

    // What the reader reads after each whole prefix of the script: [0] the
    // empty library, [k] after k steps.
    std::vector<QString> prefixStates(std::uint64_t seed)
    {
        std::vector<QString> states;
        const QString path = createLibrary(QStringLiteral("replay %1").arg(seed));
        platform::ErrorPtr error;
        auto library = openLibrary(path, &error);
        EXPECT_NE(library, nullptr) << error;
        if (!library)
            return states;
        states.push_back(readBackWhenWritten(*library).text());
        KillScript script(seed, importFiles());
        for (int step = 0; step < Steps && library; ++step) {
            EXPECT_TRUE(script.apply(*library, step, &error)) << "step " << step << ": " << error;
            const ReadBack read = readBackWhenWritten(*library);
            EXPECT_EQ(read.error, nullptr) << read.error;
            states.push_back(read.text());
        }
        return states;
    }

    struct Figures
    {
        int kills = 0;
        int finishedBeforeKill = 0;
        int prefixMatchedAtLastLine = 0;
        int prefixMatchedOneLater = 0;
        std::map<int, int> stepsDone;
    };

    // Kills the script `kills` times at random moments over its run time.
    Figures killRepeatedly(std::uint64_t seed, int kills)
    {
        Figures figures;
        const std::vector<QString> states = prefixStates(seed);
        if (states.size() != Steps + 1)
            return figures;

        // One run to the end: its time spans the kill moments, its result the last state.
        const QString whole = createLibrary(QStringLiteral("whole %1").arg(seed));
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(buildpaths::string("VARNEL_KILL_CHILD_EXECUTABLE"), childArguments(QStringLiteral("run"), whole, seed));
        EXPECT_TRUE(child.waitForFinished(120000));
        const qint64 runTime = std::max<qint64>(timer.elapsed(), 1);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_EQ(readBack(whole).text(), states.back());

        std::mt19937_64 random(seed * 7919 + 1);
        for (int kill = 0; kill < kills; ++kill) {
            SCOPED_TRACE(kill);
            const QString path = createLibrary(QStringLiteral("killed %1-%2").arg(seed).arg(kill));
            const auto moment = std::uniform_int_distribution<qint64>(0, runTime)(random);
            QProcess victim;
            victim.start(buildpaths::string("VARNEL_KILL_CHILD_EXECUTABLE"), childArguments(QStringLiteral("run"), path, seed));
            EXPECT_TRUE(victim.waitForStarted());
            victim.waitForFinished(static_cast<int>(moment));
            if (victim.state() != QProcess::NotRunning) {
                victim.kill();  // SIGKILL
                victim.waitForFinished();
            } else {
                ++figures.finishedBeforeKill;
            }
            ++figures.kills;
            int done = 0;
            for (const QByteArray& line : victim.readAllStandardOutput().split('\n')) {
                if (line.startsWith("done "))
                    done = line.mid(5).toInt() + 1;
            }
            ++figures.stepsDone[done];

            EXPECT_EQ(integrityProblems(path), QStringList());
            platform::ErrorPtr error;
            if (iPhoto8()) {
                // The old AlbumData.xml or a whole new one.
                for (const char* name : {"AlbumData.xml", "AlbumData2.xml"}) {
                    const QString file = path + u'/' + QLatin1String(name);
                    if (!QFileInfo::exists(file))
                        continue;
                    platform::ErrorPtr parse;
                    EXPECT_TRUE(platform::readPropertyListFile(file, nullptr, &parse).isDictionary()) << name << ": " << parse;
                }
            }
            auto reopened = openLibrary(path, &error);
            if (!reopened) {
                ADD_FAILURE() << "the killed library does not open: " << error;
                continue;
            }
            reopened.reset();
            EXPECT_EQ(strayFiles(path), QStringList());
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/AlbumData.xml.standin-new")));
            const ReadBack read = readBack(path);
            if (read.error) {
                ADD_FAILURE() << "the killed library does not read: " << read.error;
                continue;
            }
            // The step after the last line may have committed before its line was written.
            if (read.text() == states[done]) {
                ++figures.prefixMatchedAtLastLine;
            } else if (done < Steps && read.text() == states[done + 1]) {
                ++figures.prefixMatchedOneLater;
            } else {
                ADD_FAILURE() << "after " << done << " steps the library holds no whole prefix:\n"
                              << read.text().toStdString() << "\nexpected:\n"
                              << states[done].toStdString() << "\nor, one step later:\n"
                              << (done < Steps ? states[done + 1].toStdString() : std::string("(none)"));
            }
        }
        return figures;
    }

    QStringList m_files;
};

int fullRunKills()
{
    bool ok = false;
    const int kills = qEnvironmentVariableIntValue("VARNEL_STANDIN_KILLS", &ok);
    return ok && kills > 0 ? kills : 0;
}

} // namespace

TEST_F(LibraryKill, fixedSeedDozen)
{
    const Figures figures = killRepeatedly(20131, 12);
    EXPECT_EQ(figures.kills, 12);
    EXPECT_EQ(figures.prefixMatchedAtLastLine + figures.prefixMatchedOneLater, 12);
}

TEST_F(LibraryKill, iPhoto8FixedSeedDozen)
{
    m_version = {LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
    const Figures figures = killRepeatedly(20131, 12);
    EXPECT_EQ(figures.kills, 12);
    EXPECT_EQ(figures.prefixMatchedAtLastLine + figures.prefixMatchedOneLater, 12);
}

TEST_F(LibraryKill, fullRun)
{
    const int kills = fullRunKills();
    if (kills == 0)
        GTEST_SKIP() << "set VARNEL_STANDIN_KILLS to the number of kills per format (the full run takes 60)";
    Figures total;
    const std::pair<std::uint64_t, LibraryVersion> runs[] = {
        {1, {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}},
        {2, {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}},
        {3, {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}},
        {4, {LibraryFormat::IPhoto8, QStringLiteral("8.1.2")}},
        {5, {LibraryFormat::IPhoto8, QStringLiteral("8.1.2")}},
        {6, {LibraryFormat::IPhoto8, QStringLiteral("8.1.2")}},
    };
    for (const auto& [seed, version] : runs) {
        m_version = version;
        const Figures figures = killRepeatedly(seed, (kills + 2) / 3);
        total.kills += figures.kills;
        total.finishedBeforeKill += figures.finishedBeforeKill;
        total.prefixMatchedAtLastLine += figures.prefixMatchedAtLastLine;
        total.prefixMatchedOneLater += figures.prefixMatchedOneLater;
        for (const auto& [done, count] : figures.stepsDone)
            total.stepsDone[done] += count;
    }
    QStringList spread;
    for (const auto& [done, count] : total.stepsDone)
        spread << QStringLiteral("%1:%2").arg(done).arg(count);
    std::printf("kill run: %d kills (%d after the child had finished), whole prefix at the last line %d, one step "
                "later %d; steps done when killed (steps:count) %s\n",
                total.kills, total.finishedBeforeKill, total.prefixMatchedAtLastLine, total.prefixMatchedOneLater,
                qPrintable(spread.join(u' ')));
    EXPECT_EQ(total.prefixMatchedAtLastLine + total.prefixMatchedOneLater, total.kills);
}

// A batch of changes (one command's) is one write: a process killed with the
// batch made but not committed leaves the library as before it, one killed
// after the commit leaves all of it.
TEST_F(LibraryKill, aKilledBatchIsAllOrNothing)
{
    struct Row
    {
        const char* name;
        LibraryVersion version;
        bool commit;
    };
    const Row rows[] = {
        {"iPhoto 9, killed before the commit", {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}, false},
        {"iPhoto 9, killed after the commit", {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}, true},
        {"iPhoto 8, killed before the commit", {LibraryFormat::IPhoto8, QStringLiteral("8.1.2")}, false},
        {"iPhoto 8, killed after the commit", {LibraryFormat::IPhoto8, QStringLiteral("8.1.2")}, true},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_version = row.version;
        // The library before the batch, and a twin with the batch committed in this process.
        QString before, after;
        QString path;
        for (const bool twin : {true, false}) {
            const QString at = createLibrary(QStringLiteral("batch %1").arg(++made));
            platform::ErrorPtr error;
            auto library = openLibrary(at, &error);
            ASSERT_NE(library, nullptr) << error;
            ASSERT_TRUE(library->importFiles({importFiles().mid(0, 3), QStringLiteral("Batch")}, {}, &error)) << error;
            if (!twin) {
                before = readBackWhenWritten(*library).text();
                path = at;
                continue;
            }
            ASSERT_TRUE(applyBatchOfChanges(*library, &error)) << error;
            ASSERT_TRUE(library->endChanges(&error)) << error;
            after = readBackWhenWritten(*library).text();
        }
        ASSERT_NE(before, after);

        QProcess child;
        child.start(buildpaths::string("VARNEL_KILL_CHILD_EXECUTABLE"),
                    {QStringLiteral("batch"), path, iPhoto8() ? QStringLiteral("IPhoto8") : QStringLiteral("IPhoto9"), m_version.version,
                     row.commit ? QStringLiteral("1") : QStringLiteral("0")});
        const QByteArray awaited = row.commit ? QByteArrayLiteral("committed") : QByteArrayLiteral("changed");
        QByteArray said;
        while (!said.contains(awaited) && child.waitForReadyRead(30000))
            said += child.readAllStandardOutput();
        ASSERT_TRUE(said.contains(awaited)) << said.toStdString() << child.readAllStandardError().toStdString();
        child.kill();  // SIGKILL
        ASSERT_TRUE(child.waitForFinished());

        EXPECT_EQ(integrityProblems(path), QStringList());
        platform::ErrorPtr error;
        auto reopened = openLibrary(path, &error);
        ASSERT_NE(reopened, nullptr) << error;
        EXPECT_EQ(readBackWhenWritten(*reopened).text(), row.commit ? after : before);
    }
}

// The lock goes with a killed process: while a child holds the library a
// second open fails and Varnel sees it in use; once the child is killed the
// library opens.
TEST_F(LibraryKill, theLockGoesWithAKilledProcess)
{
    const QString path = createLibrary(QStringLiteral("held"));
    QProcess holder;
    holder.start(buildpaths::string("VARNEL_KILL_CHILD_EXECUTABLE"), childArguments(QStringLiteral("hold"), path, 0));
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("open"));

    const auto record = makeLibrary(path);
    EXPECT_TRUE(record->isInUse());
    platform::ErrorPtr error;
    EXPECT_EQ(RedRockLibrary::open(path, m_version, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), static_cast<std::int64_t>(standin::LibraryErrorCode::InUse));

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_FALSE(record->isInUse());
    EXPECT_NE(RedRockLibrary::open(path, m_version, &error), nullptr) << error;
}
