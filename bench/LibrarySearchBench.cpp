// Searching every catalogued library at once: one predicate over 20 libraries
// of 5,000 photos each (iPhoto 9, display snapshots loaded), through the
// searchers on their shared queue of width 4, until every searcher has its
// result, against the same fetches run one after another on one thread in
// the same run. The goal: at most half the time on a machine of 4 or more
// cores (counter "ratio").
//
//     QT_QPA_PLATFORM=offscreen build-release/bench/LibrarySearchBench
//
// The libraries are made once below VARNEL_BENCH_FOLDER (else a temporary
// folder) and reused. VARNEL_BENCH_ROUNDS=1 prints each round's two times:
// the first round also makes the found photos in the snapshots' contexts.
// VARNEL_BENCH_LIBRARIES=n searches only the first n libraries (for
// instruction profiles, which cannot afford reading all 20). Counter
// "main_faults": page faults of the main thread while the searchers run,
// where fresh memory for the found photos costs.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLSearchOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "tests/fixtures/LargeLibraries.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace librarysearchbench {

// Page faults of the calling thread so far.
long threadPageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

constexpr int LibraryCount = 20;
constexpr int PhotosPerLibrary = 5000;
constexpr int QueueWidth = 4;

struct Catalogue
{
    std::shared_ptr<VLLibraryManager> manager;
    std::vector<std::shared_ptr<VLLibrary>> libraries;
};

// The 20 libraries, catalogued, their display snapshots loaded; null when one
// could not be read.
Catalogue* catalogue()
{
    static Catalogue* made = []() -> Catalogue* {
        QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
        static QTemporaryDir temporary;
        if (folder.isEmpty())
            folder = temporary.path();
        fixtures::LargeLibrarySize size;
        size.photos = PhotosPerLibrary;
        size.events = 150;
        size.albums = 25;
        size.keywords = 50;
        size.namedFaces = 10;
        auto* result = new Catalogue;
        result->manager = std::make_shared<VLLibraryManager>();
        result->manager->setAutosave(false);
        const int wanted = qEnvironmentVariableIntValue("VARNEL_BENCH_LIBRARIES");
        const int count = wanted > 0 ? std::min(wanted, LibraryCount) : LibraryCount;
        for (int i = 0; i < count; ++i) {
            fixtures::LibraryDescription description = fixtures::largeIPhoto9Library(size);
            description.name = QStringLiteral("Search %1").arg(i);
            const QString path =
                fixtures::cachedLargeLibrary(description, QStringLiteral("search5000-%1").arg(i), folder);
            const auto library = VLLibrary::create(path);
            if (!library)
                return nullptr;
            result->manager->addLibrary(library);
            library->displayArchive()->loadWithDefaultOperationInBackground(false, false, nullptr);
            if (!library->displayArchive()->isLoaded())
                return nullptr;
            result->libraries.push_back(library);
        }
        return result;
    }();
    return made;
}

platform::PredicatePtr searchPredicate()
{
    return platform::predicateWithFormatArguments(QStringLiteral("rating >= 3 OR name CONTAINS[c] '77'"), {});
}

// The same fetches one after another on this thread; answers the matches.
std::size_t fetchOneAfterAnother(const Catalogue& libraries, const platform::PredicatePtr& predicate)
{
    std::size_t matches = 0;
    for (const auto& library : libraries.libraries) {
        const auto archive = library->displayArchive();
        std::vector<bool> visible;
        matches += VLSearchOperation::fetchMatchingPhotos(archive->persistentStoreCoordinator(),
                                                          *archive->entityForName(QStringLiteral("VLPhoto")), predicate,
                                                          &visible, nullptr)
                       .value_or(std::vector<platform::ManagedObjectID>())
                       .size();
    }
    return matches;
}

// Every searcher's search, until each has its result; answers the matches.
std::size_t searchAll(const std::vector<std::shared_ptr<VLLibrarySearcher>>& searchers,
                      const platform::PredicatePtr& predicate)
{
    for (const auto& searcher : searchers)
        searcher->setFilterPredicate(predicate);
    (void)platform::runMainLoopUntil(
        [&] {
            return std::none_of(searchers.begin(), searchers.end(),
                                [](const auto& searcher) { return searcher->isSearching(); });
        },
        std::chrono::minutes(10));
    std::size_t matches = 0;
    for (const auto& searcher : searchers)
        matches += searcher->orderedPhotos().value_or(std::vector<VLPhoto*>()).size();
    return matches;
}

void BM_SearchTwentyLibrariesWidth4(benchmark::State& state)
{
    Catalogue* libraries = catalogue();
    if (!libraries) {
        state.SkipWithError("the libraries could not be made and read");
        return;
    }
    platform::UserDefaults::standardUserDefaults()->setInteger(QueueWidth, QStringLiteral("multiSearchMaxConcurrent"));
    VLLibrarySearcher::resetSharedQueueForTesting();
    std::vector<std::shared_ptr<VLLibrarySearcher>> searchers;
    for (const auto& library : libraries->libraries)
        searchers.push_back(std::make_shared<VLLibrarySearcher>(library));
    const platform::PredicatePtr predicate = searchPredicate();

    double parallelTotal = 0;
    double sequentialTotal = 0;
    std::size_t found = 0;
    std::size_t fetched = 0;
    long mainFaults = 0;
    for (auto _ : state) {
        for (const auto& searcher : searchers)
            searcher->setFilterPredicate(nullptr);
        const long faultsBefore = threadPageFaults();
        QElapsedTimer timer;
        timer.start();
        found = searchAll(searchers, predicate);
        const double parallel = double(timer.nsecsElapsed()) / 1e9;
        mainFaults += threadPageFaults() - faultsBefore;
        timer.restart();
        fetched = fetchOneAfterAnother(*libraries, predicate);
        const double sequential = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(parallel);
        if (qEnvironmentVariableIsSet("VARNEL_BENCH_ROUNDS"))
            std::fprintf(stderr, "round: searchers %.1f ms, one after another %.1f ms\n", parallel * 1e3, sequential * 1e3);
        parallelTotal += parallel;
        sequentialTotal += sequential;
    }
    if (found != fetched)
        state.SkipWithError("the searchers and the plain fetches disagree");
    state.counters["matches"] = double(found);
    state.counters["searchers_s"] = parallelTotal / double(state.iterations());
    state.counters["sequential_s"] = sequentialTotal / double(state.iterations());
    state.counters["ratio"] = sequentialTotal > 0 ? parallelTotal / sequentialTotal : 0;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["main_faults"] = double(mainFaults);
    for (const auto& searcher : searchers)
        searcher->setFilterPredicate(nullptr);
}
BENCHMARK(BM_SearchTwentyLibrariesWidth4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace librarysearchbench

int main(int argc, char** argv)
{
    const QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The count badges lay out text: a GUI application.
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("LibrarySearchBench"));
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    registerReaderClasses();
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->registerDefaultsFromBundle(*platform::Bundle::main(), nullptr);
    // Every snapshot stays loaded: the catalogue's cache would keep two.
    defaults->setInteger(0, QStringLiteral("displayArchiveCacheLimit"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
