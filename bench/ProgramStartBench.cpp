// Starting Varnel.app as a person does, offscreen: from starting the process
// to its main window written once the active library has loaded
// (--screenshot, which then quits), with 1,000 libraries in the catalogue.
// The baseline is the same start with the active library alone in the
// catalogue, so the difference is what the other 999 cost.
// Goal, in a Release build: the window within 1.5 s.
//
//   dbus-run-session -- build-release/bench/ProgramStartBench
// The iPhoto stand-in of the same build tree is registered. VARNEL_BENCH_FOLDER
// chooses the disk for the libraries (default: /tmp).

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "Platform/Foundation/StandardPaths.h"
#include "tests/support/BuildPaths.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "BenchCatalogue.h"
#include "BenchStatistics.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace programstartbench {

constexpr int LibraryCount = 1000;
constexpr int ActiveIndex = 500;

struct Setup
{
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<fixtures::ScopedUserFolders> user;
    platform::ValueArray all;
    platform::ValueArray activeOnly;
};

Setup& setup()
{
    static Setup shared = [] {
        Setup made;
        const QByteArray where = qgetenv("VARNEL_BENCH_FOLDER");
        made.folder = std::make_unique<QTemporaryDir>(
            (where.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(where)) + QStringLiteral("/program-start-XXXXXX"));
        made.user = std::make_unique<fixtures::ScopedUserFolders>(made.folder->path());
        const QString libraries = made.folder->filePath(QStringLiteral("Libraries"));
        QDir().mkpath(libraries);

        // One library of each kind, copied to make up the thousand.
        const std::vector<QString> paths = benchcatalogue::copiedLibraries(
            made.folder->filePath(QStringLiteral("Templates")), libraries, LibraryCount,
            {{fixtures::LibraryKind::IPhoto8, "8.1.2"},
             {fixtures::LibraryKind::IPhoto9, "9.0"},
             {fixtures::LibraryKind::IPhoto9, "9.4.3"},
             {fixtures::LibraryKind::Aperture, "3.4"},
             {fixtures::LibraryKind::AlbumData, "7.1.5"}});
        QString active;
        for (int index = 0; index < LibraryCount; ++index) {
            const QString& path = paths[static_cast<std::size_t>(index)];
            const platform::Value stored(VLLibrary::create(path)->infoDictionary());
            made.all.push_back(stored);
            if (index == ActiveIndex) {
                active = path;
                made.activeOnly.push_back(stored);
            }
        }
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", platform::Value(active)}});
        return made;
    }();
    return shared;
}

void startProgram(benchmark::State& state, bool allLibraries)
{
    Setup& shared = setup();
    const QString program =
        buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/Applications/Varnel.app/Contents/MacOS/Varnel");
    const QString shot = shared.folder->filePath(QStringLiteral("window.png"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VARNEL_APPLICATION_PATH"),
                       buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/Applications"));
    // The update feed at a closed loopback port: no start reads the internet.
    environment.insert(QStringLiteral("VARNEL_UPDATE_FEED_URL"), QStringLiteral("https://127.0.0.1:9/appcast.xml"));
    std::vector<double> times;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The catalogue as the last quit left it, afresh for every start.
        fixtures::writePlistFile(platform::StandardPaths::preferencesFile(QStringLiteral("com.quillfen.Varnel")),
                                 fixtures::PlistForm::Binary,
                                 {{QStringLiteral("libraries"), platform::Value(allLibraries ? shared.all : shared.activeOnly)},
                                  {QStringLiteral("ZRUserDefaultsMigrated.com.mac.kpellam.Varnel"), platform::Value(true)}});
        QFile::remove(shot);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        process.start(program, {QStringLiteral("--screenshot"), shot});
        // The window is written, then the program quits: the time to the
        // file is the time to the loaded window.
        while (!QFileInfo::exists(shot) && process.state() != QProcess::NotRunning)
            process.waitForFinished(2);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        process.waitForFinished(120000);
        failed = failed || process.exitCode() != 0 || !QFileInfo::exists(shot);
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("Varnel did not start, write its window and quit");
    std::sort(times.begin(), times.end());
    const double median = benchstatistics::median(times);
    state.counters["libraries"] = static_cast<double>(allLibraries ? shared.all.size() : shared.activeOnly.size());
    state.counters["min_ms"] = times.empty() ? 0 : times.front();
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    state.counters["goal_ms"] = 1500;
    state.counters["ofGoal"] = median / 1500;
}

// The baseline: the active library alone.
void BM_StartProgramOneLibrary(benchmark::State& state)
{
    startProgram(state, false);
}
BENCHMARK(BM_StartProgramOneLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartProgram1000Libraries(benchmark::State& state)
{
    startProgram(state, true);
}
BENCHMARK(BM_StartProgram1000Libraries)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace programstartbench

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ProgramStartBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
