// iPhoto switched to a library the catalogue does not hold: every catalogued
// library looks for its folder again, and a library whose folder is gone
// searches the disk for it (up to the bookmark search's 5 s). The window must
// not wait for that: with 50 libraries of which 10 are gone, the longest
// time the main thread is kept from its event loop stays under 50 ms.
//
//   build/bench/LibraryRefreshBench
// VARNEL_BENCH_FOLDER chooses the disk for the libraries (default: /tmp).
//
// The baseline is the longest gap of the same main loop left idle for as long
// as a round takes, measured in each round: on a loaded or virtual machine the
// loop is kept waiting without any work of ours, and "excess_stall_ms" is what
// the refresh adds to that.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryBookmark.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

namespace libraryrefreshbench {

constexpr int LibraryCount = 50;
constexpr int GoneCount = 10;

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
            (where.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(where)) + QStringLiteral("/refresh-XXXXXX"));
        made.user = std::make_unique<fixtures::ScopedUserFolders>(made.folder->path());
        const QString libraries = made.folder->filePath(QStringLiteral("Libraries"));
        QDir().mkpath(libraries);
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::IPhoto9;
        description.version = QStringLiteral("9.4.3");
        description.name = QStringLiteral("Template");
        description.extension = QStringLiteral("photolibrary");
        const QString skeleton =
            fixtures::LibraryBuilder::build(description, made.folder->filePath(QStringLiteral("Templates"))).path;
        platform::ValueArray stored;
        QStringList gone;
        for (int index = 0; index < LibraryCount; ++index) {
            const QString path = libraries + QStringLiteral("/Library %1.photolibrary").arg(index);
            std::filesystem::copy(QFile::encodeName(skeleton).constData(), QFile::encodeName(path).constData(),
                                  std::filesystem::copy_options::recursive);
            // Each record carries the bookmark of its folder.
            stored.push_back(platform::Value(VLLibrary::create(path)->infoDictionary()));
            if (index % (LibraryCount / GoneCount) == 0)
                gone << path;
        }
        for (const QString& path : gone)
            QDir(path).removeRecursively();
        // iPhoto's current library is one the catalogue does not hold.
        const QString elsewhere = fixtures::LibraryBuilder::build(description, made.folder->filePath(QStringLiteral("Elsewhere"))).path;
        fixtures::writeUserPreferences(
            {{"com.apple.iPhoto", fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value(elsewhere)}}}},
            made.folder->path());
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setObject(platform::Value(stored), QStringLiteral("libraries"));
        defaults->synchronize();
        return made;
    }();
    return shared;
}

// The longest gap between two turns of the main loop while `work` runs and
// until `done` holds, in milliseconds; a 1 ms timer marks the turns.
double longestStall(const std::function<void()>& work, const std::function<bool()>& done, double* totalMs,
                    double* workMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    const qint64 before = clock.nsecsElapsed();
    work();
    *workMs = double(clock.nsecsElapsed() - before) / 1e6;
    longest = std::max(longest, clock.nsecsElapsed() - before);
    last = clock.nsecsElapsed();
    (void)platform::runMainLoopUntil(done, std::chrono::seconds(60));
    longest = std::max(longest, clock.nsecsElapsed() - last);
    *totalMs = double(clock.nsecsElapsed()) / 1e6;
    return double(longest) / 1e6;
}

void BM_RefreshWith10Of50LibrariesGone(benchmark::State& state)
{
    (void)setup();
    VLLibraryManager::resetSharedManagerForTesting();
    const auto manager = VLLibraryManager::create();
    // Start-up appended iPhoto's current library: without it none is active.
    manager->setAutosave(false);
    manager->removeObjectFromLibrariesAtIndex(manager->countOfLibraries() - 1);
    (void)platform::runMainLoopUntil([&] { return !manager->isRelocatingLibraries(); }, std::chrono::seconds(60));
    double worstStall = 0;
    double worstIdleStall = 0;
    double total = 0;
    double longestCall = 0;
    for (auto _ : state) {
        // Every round searches afresh, as after a disk came or went.
        VLLibraryBookmark::forgetFailedSearches();
        double elapsed = 0;
        double call = 0;
        const double stall = longestStall([&] { manager->refreshActiveLibrary(); },
                                          [&] { return !manager->isRelocatingLibraries(); }, &elapsed, &call);
        longestCall = std::max(longestCall, call);
        worstStall = std::max(worstStall, stall);
        total = elapsed;
        state.SetIterationTime(elapsed / 1000.0);

        state.PauseTiming();
        QElapsedTimer idle;
        idle.start();
        double idleElapsed = 0;
        double idleCall = 0;
        const double idleStall = longestStall([] {}, [&] { return idle.elapsed() >= static_cast<qint64>(elapsed); },
                                              &idleElapsed, &idleCall);
        worstIdleStall = std::max(worstIdleStall, idleStall);
        state.ResumeTiming();
    }
    state.counters["libraries"] = static_cast<double>(manager->countOfLibraries());
    state.counters["longest_stall_ms"] = worstStall;
    state.counters["idle_longest_stall_ms"] = worstIdleStall;
    state.counters["excess_stall_ms"] = std::max(0.0, worstStall - worstIdleStall);
    state.counters["relocation_ms"] = total;
    state.counters["refresh_call_ms"] = longestCall;
}
BENCHMARK(BM_RefreshWith10Of50LibrariesGone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace libraryrefreshbench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("LibraryRefreshBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
