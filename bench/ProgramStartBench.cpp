// Starting Varnel.app as a person does, offscreen: from starting the process
// to its main window written once the active library has loaded and the
// window has painted (--screenshot, which then quits).
//  - 1,000 libraries in the catalogue, against the baseline of the same start
//    with the active library alone, so the difference is what the other 999
//    cost. Goal, in a Release build: the window within 1.5 s.
//  - The three libraries a person starts with: "Family" and "Travel" of
//    iPhoto 9 and "Old Disk" of iPhoto 8, Family iPhoto's current library.
//    Goal: the window within 2 s.
//
//   dbus-run-session -- build-release/bench/ProgramStartBench
// The iPhoto stand-in of the same build tree is registered. VARNEL_BENCH_FOLDER
// chooses the disk for the libraries (default: /tmp).

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "Platform/Foundation/StandardPaths.h"
#include "tests/support/BuildPaths.h"
#include "tests/fixtures/ExampleLibraries.h"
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

// The user folders every start shares; each catalogue is made when a
// benchmark first asks for it.
struct Setup
{
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<fixtures::ScopedUserFolders> user;
};

Setup& setup()
{
    static Setup shared = [] {
        Setup made;
        const QByteArray where = qgetenv("VARNEL_BENCH_FOLDER");
        made.folder = std::make_unique<QTemporaryDir>(
            (where.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(where)) + QStringLiteral("/program-start-XXXXXX"));
        made.user = std::make_unique<fixtures::ScopedUserFolders>(made.folder->path());
        return made;
    }();
    return shared;
}

// A catalogue as the last quit saved it, and iPhoto's current library.
struct Catalogue
{
    platform::ValueArray libraries;
    QString active;
};

struct ThousandLibraries
{
    Catalogue all;
    Catalogue activeOnly;
};

const ThousandLibraries& thousandLibraries()
{
    static const ThousandLibraries made = [] {
        ThousandLibraries catalogues;
        Setup& shared = setup();
        const QString libraries = shared.folder->filePath(QStringLiteral("Libraries"));
        // One library of each kind, copied to make up the thousand.
        const std::vector<QString> paths = benchcatalogue::copiedLibraries(
            shared.folder->filePath(QStringLiteral("Templates")), libraries, LibraryCount,
            {{fixtures::LibraryKind::IPhoto8, "8.1.2"},
             {fixtures::LibraryKind::IPhoto9, "9.0"},
             {fixtures::LibraryKind::IPhoto9, "9.4.3"},
             {fixtures::LibraryKind::Aperture, "3.4"},
             {fixtures::LibraryKind::AlbumData, "7.1.5"}});
        for (int index = 0; index < LibraryCount; ++index) {
            const QString& path = paths[static_cast<std::size_t>(index)];
            const platform::Value stored(VLLibrary::create(path)->infoDictionary());
            catalogues.all.libraries.push_back(stored);
            if (index == ActiveIndex)
                catalogues.activeOnly.libraries.push_back(stored);
        }
        catalogues.all.active = catalogues.activeOnly.active = paths[ActiveIndex];
        return catalogues;
    }();
    return made;
}

const Catalogue& threeLibraries()
{
    static const Catalogue made = [] {
        Catalogue catalogue;
        const QString where = setup().folder->filePath(QStringLiteral("Three"));
        QDir().mkpath(where);
        for (const fixtures::LibraryDescription& library : fixtures::startingLibraries()) {
            const QString path = fixtures::LibraryBuilder::build(library, where).path;
            catalogue.libraries.push_back(platform::Value(VLLibrary::create(path)->infoDictionary()));
            if (catalogue.active.isEmpty())
                catalogue.active = path;
        }
        return catalogue;
    }();
    return made;
}

void startProgram(benchmark::State& state, const Catalogue& catalogue, double goalMilliseconds)
{
    Setup& shared = setup();
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                             {{"RootDirectory", platform::Value(catalogue.active)}});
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
                                 {{QStringLiteral("libraries"), platform::Value(catalogue.libraries)},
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
    state.counters["libraries"] = static_cast<double>(catalogue.libraries.size());
    state.counters["min_ms"] = times.empty() ? 0 : times.front();
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    state.counters["goal_ms"] = goalMilliseconds;
    state.counters["ofGoal"] = median / goalMilliseconds;
}

// The baseline: the active library alone.
void BM_StartProgramOneLibrary(benchmark::State& state)
{
    startProgram(state, thousandLibraries().activeOnly, 1500);
}
BENCHMARK(BM_StartProgramOneLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartProgram1000Libraries(benchmark::State& state)
{
    startProgram(state, thousandLibraries().all, 1500);
}
BENCHMARK(BM_StartProgram1000Libraries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartProgramThreeLibraries(benchmark::State& state)
{
    startProgram(state, threeLibraries(), 2000);
}
BENCHMARK(BM_StartProgramThreeLibraries)->Unit(benchmark::kMillisecond)->Iterations(5);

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
