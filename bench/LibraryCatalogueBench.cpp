// A catalogue of 1,000 stored libraries on disk, of every kind (iPhoto 8,
// iPhoto 9 before and after the move to "Database/apdb", Aperture, album data
// of older versions): what the user waits for at start-up (loading the list,
// each library's type and version, the store cleanup, the active library)
// and when renaming one library (the whole list saved and synchronized).
// Each start-up reads the preferences file from disk, as a program starting
// does: the shared defaults are let go of before it.
// Goals, in a Release build: start-up under 0.5 s, a rename under 50 ms.
// The start-up runs twice: warm (the files in the page cache, as the runs
// before left them) and from disk (each file dropped from the page cache
// first), with the median, its share of the goal and the cold one's ratio
// to the warm one of the same run.
//
//   build/bench/LibraryCatalogueBench [--benchmark_filter=...]
// VARNEL_BENCH_FOLDER chooses the disk for the libraries (default: /tmp).

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "BenchCatalogue.h"
#include "BenchStatistics.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace librarycataloguebench {

constexpr int LibraryCount = 1000;

struct Setup
{
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<fixtures::ScopedUserFolders> user;
    QString libraries;
};

Setup& setup()
{
    static Setup shared = [] {
        Setup made;
        const QByteArray where = qgetenv("VARNEL_BENCH_FOLDER");
        made.folder = std::make_unique<QTemporaryDir>(
            (where.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(where)) + QStringLiteral("/catalogue-XXXXXX"));
        made.user = std::make_unique<fixtures::ScopedUserFolders>(made.folder->path());
        made.libraries = made.folder->filePath(QStringLiteral("Libraries"));
        QDir().mkpath(made.libraries);

        // One skeleton of each kind, copied to make up the thousand.
        platform::ValueArray stored;
        for (const QString& path : benchcatalogue::copiedLibraries(
                 made.folder->filePath(QStringLiteral("Templates")), made.libraries, LibraryCount,
                 {{fixtures::LibraryKind::IPhoto8, "8.1.2"},
                  {fixtures::LibraryKind::IPhoto9, "9.0"},
                  {fixtures::LibraryKind::IPhoto9, "9.2"},
                  {fixtures::LibraryKind::IPhoto9, "9.4.3"},
                  {fixtures::LibraryKind::Aperture, "3.1.3"},
                  {fixtures::LibraryKind::Aperture, "3.4"},
                  {fixtures::LibraryKind::AlbumData, "7.1.5"}})) {
            stored.push_back(platform::Value(VLLibrary::create(path)->infoDictionary()));
        }
        fixtures::writeUserPreferences({{"com.apple.iPhoto",
                                         fixtures::PlistForm::Xml,
                                         {{"RootDirectory", platform::Value(made.libraries + "/Library 500")}}}},
                                       made.folder->path());
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setObject(platform::Value(stored), QStringLiteral("libraries"));
        defaults->synchronize();
        return made;
    }();
    return shared;
}

// Drops every file below `folder` from the page cache (written out first,
// since the kernel keeps dirty pages): the next start-up reads them from the
// disk, as the first start after logging in does. Folder entries and inodes
// stay cached; only file contents are let go.
void dropFromPageCache(const QString& folder)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray path = QFile::encodeName(files.next());
        const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        (void)::fsync(descriptor);
        (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
        ::close(descriptor);
    }
}

// The median start-up of each variant, for the cold one's ratio to the warm.
double& warmStartUpMs()
{
    static double median = 0;
    return median;
}

void startUp(benchmark::State& state, bool cold)
{
    (void)setup();
    std::size_t versions = 0;
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        VLLibraryManager::resetSharedManagerForTesting();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        if (cold)
            dropFromPageCache(setup().folder->path());
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        const auto manager = VLLibraryManager::create();
        versions = 0;
        for (const auto& library : manager->libraries()) {
            benchmark::DoNotOptimize(library->libraryType());
            if (library->versionNumber())
                ++versions;
        }
        benchmark::DoNotOptimize(manager->activeLibrary());
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const auto manager = VLLibraryManager::sharedManager();
    state.counters["libraries"] = static_cast<double>(manager->countOfLibraries());
    state.counters["active"] = manager->activeLibrary() ? 1 : 0;
    state.counters["versions"] = static_cast<double>(versions);
    std::sort(times.begin(), times.end());
    const double median = benchstatistics::median(times);
    state.counters["min_ms"] = times.empty() ? 0 : times.front();
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    // The goal, 0.5 s, holds for both; the cold start's baseline is the
    // warm one of the same run.
    state.counters["goal_ms"] = 500;
    state.counters["ofGoal"] = median / 500;
    if (cold)
        state.counters["coldOverWarm"] = warmStartUpMs() > 0 ? median / warmStartUpMs() : 0;
    else
        warmStartUpMs() = median;
}

void BM_StartUp1000Libraries(benchmark::State& state)
{
    startUp(state, false);
}
BENCHMARK(BM_StartUp1000Libraries)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same start-up with the catalogue's files (preferences, libraries'
// markers and databases, caches) dropped from the page cache before each
// round.
void BM_StartUp1000LibrariesFromDisk(benchmark::State& state)
{
    startUp(state, true);
}
BENCHMARK(BM_StartUp1000LibrariesFromDisk)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenameOneOf1000Libraries(benchmark::State& state)
{
    (void)setup();
    VLLibraryManager::resetSharedManagerForTesting();
    const auto manager = VLLibraryManager::create();
    const auto library = manager->objectInLibrariesAtIndex(LibraryCount / 2);
    int round = 0;
    for (auto _ : state)
        library->setName(QStringLiteral("Renamed %1").arg(++round));
}
BENCHMARK(BM_RenameOneOf1000Libraries)->Unit(benchmark::kMillisecond);

} // namespace librarycataloguebench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("LibraryCatalogueBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
