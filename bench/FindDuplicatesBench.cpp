// The whole duplicate search of the find-duplicates task item (fresh
// snapshots loaded, indexed, the stored rules evaluated, the item back on
// the main thread in its chooser stage) over two generated 10,000-photo
// iPhoto 9.4.3 libraries, one a copy of the other (every photo has a copy in
// the other library), against the indexing task alone over fresh snapshots
// of the same libraries, in one run.
//
//   item_ms, index_ms   best of the rounds, wall clock
//   ratio               item_ms / index_ms (goal: at most 1.1, goal_met)
//   groups              groups the item found (the same as the task alone)
//
// Rounds alternate the two sides after one warm-up search of each, so the
// libraries' checksum databases and the page cache serve both alike.
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/FindDuplicatesBench
//
// The libraries (VARNEL_BENCH_PHOTOS photos each, 10,000 unless set, seeded
// masters of 16 KiB on average) are built once below VARNEL_BENCH_FOLDER (a
// temporary folder when unset) and reused by later runs.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "tests/fixtures/LargeLibraries.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Desktop/DesktopNotifier.h"

#include "BenchReaderMain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

namespace findduplicatesbench {

using namespace std::chrono_literals;

// The notices of the search go nowhere: no desktop is measured.
class SilentNotifier : public platform::DesktopNotifier
{
public:
    void post(const platform::DesktopNotice&) override {}
};

QString libraryPath(const QString& key)
{
    QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
    static QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    fixtures::LargeLibrarySize size;
    const int photos = qEnvironmentVariableIntValue("VARNEL_BENCH_PHOTOS");
    size.photos = photos > 0 ? photos : 10000;
    size.events = std::max(1, size.photos * 3 / 100);
    size.albums = 50;
    size.keywords = 100;
    size.namedFaces = 20;
    size.seededAverageFileSize = 16 * 1024;
    return fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size),
                                        QStringLiteral("%1-%2").arg(key).arg(size.photos), folder);
}

std::shared_ptr<VLLibrary> libraryNamed(const QString& name)
{
    auto library = std::make_shared<VLLibrary>();
    library->setName(name);
    library->setPath(libraryPath(QStringLiteral("findduplicates-") + name.toLower()));
    library->setGUID(QStringLiteral("GUID-") + name);
    return library;
}

// The indexing task alone over fresh snapshots, on this thread as the
// shared queue would run it; its milliseconds, and the groups found.
double indexOnce(const std::vector<std::shared_ptr<VLLibrary>>& libraries, std::size_t* groups)
{
    std::vector<std::shared_ptr<VLArchive>> snapshots;
    for (const auto& library : libraries)
        snapshots.push_back(std::make_shared<VLArchive>(library));
    QElapsedTimer timer;
    timer.start();
    const auto task = std::make_shared<VLIndexDuplicatesOperation>(snapshots);
    task->startInBackground();
    platform::runMainLoopUntil([&] { return task->isFinished(); }, 30min);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *groups = task->operationError() || !task->duplicateAnalysis() ? 0 : task->duplicateAnalysis()->numberOfDuplicateGroups();
    return ms;
}

// The item's whole search, from its start to its chooser stage.
double searchOnce(const std::shared_ptr<VLFindDuplicatesListItem>& item, std::size_t* groups)
{
    item->setCurrentStage(0);
    item->setIndexingRequired(true);
    QElapsedTimer timer;
    timer.start();
    // The libraries are of the version the item can act on; no warning to pass.
    const platform::ErrorPtr error = item->startFindingDuplicatesAndCheckLibraryVersions({});
    if (!error)
        platform::runMainLoopUntil([&] { return item->currentStage() != 1; }, 30min);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *groups = !error && item->currentStage() == 2 ? item->duplicateAnalysis()->numberOfDuplicateGroups() : 0;
    return ms;
}

void BM_WholeSearchAgainstIndexingAlone(benchmark::State& state)
{
    platform::DesktopNotifier::setShared(std::make_shared<SilentNotifier>());
    registerDuplicateClasses();
    const std::vector<std::shared_ptr<VLLibrary>> libraries{libraryNamed(QStringLiteral("North")),
                                                            libraryNamed(QStringLiteral("South"))};
    const auto item = VLFindDuplicatesListItem::create();
    item->setLibrariesToSearch(libraries);
    std::size_t indexGroups = 0, itemGroups = 0;
    (void)indexOnce(libraries, &indexGroups);
    (void)searchOnce(item, &itemGroups);
    if (!indexGroups || itemGroups != indexGroups) {
        state.SkipWithError("the two sides found different groups, or none");
        return;
    }
    double bestIndex = std::numeric_limits<double>::max(), bestItem = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const int rounds = 5;
        for (int round = 0; round < rounds; ++round) {
            bestIndex = std::min(bestIndex, indexOnce(libraries, &indexGroups));
            bestItem = std::min(bestItem, searchOnce(item, &itemGroups));
        }
        state.SetIterationTime(bestItem / 1000);
    }
    const double ratio = bestItem / bestIndex;
    state.counters["item_ms"] = bestItem;
    state.counters["index_ms"] = bestIndex;
    state.counters["ratio"] = ratio;
    state.counters["goal_met"] = ratio <= 1.1 ? 1 : 0;
    state.counters["groups"] = double(itemGroups);
    state.counters["same_groups"] = itemGroups == indexGroups ? 1 : 0;
}
BENCHMARK(BM_WholeSearchAgainstIndexingAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace findduplicatesbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "FindDuplicatesBench");
}
