// Several contexts reading one store at once while another saves: each of 4
// contexts (one thread each) fetches the 100,000 photos of a library while a
// fifth saves changes to 10,000 of them; every reader's time is set against
// that of one reader alone. Goal (Release build, 4 readers pinned to 2 cores
// with `taskset -c 0,1`): each reader within 2x of one reader alone.
// Measured (Release, shared machine under a load of about 13): one reader
// 0.71-0.96 s; four readers 2.2-2.6 s each (2.6-3.1x), 2.0-2.4 s (2.0-3.4x)
// while the fifth saves in 2.0-2.7 s. Each reader's processor time stays
// within 1.1x of the lone reader's, so readers do not wait for each other:
// four fetches that each need a full core share two (2x at the least), and
// the rest is the machine's other work on those cores.
//
//     cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
//     cmake --build build-release --target ObjectStoreReadersBench
//     taskset -c 0,1 build-release/bench/ObjectStoreReadersBench
//
// Counters: "reader_s" is one reader's fetch (slowest of the readers in the
// second benchmark), "reader_cpu_s" the processor time a reader's fetch took
// (the mean of the readers), "ratio" the slowest reader's time over the lone
// reader's, "save_s" the saving context's save.

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "TestLibraryEntityClasses.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QTemporaryDir>

#include <time.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int ReadersPhotoCount = 100000;
constexpr int ReadersChangeCount = 10000;
constexpr int ReadersThreadCount = 4;

using ReadersClock = std::chrono::steady_clock;

struct ReadersLibrary {
    QTemporaryDir folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
};

// The store, made once: photos with the attributes a library view reads.
ReadersLibrary& readersLibrary()
{
    static ReadersLibrary* library = [] {
        registerTestLibraryEntityClasses();
        auto model = std::shared_ptr<const platform::ManagedObjectModel>(
            platform::ManagedObjectModel::modelWithContentsOfFile(buildpaths::string("OBJECT_STORE_TEST_MODEL")));
        auto* made = new ReadersLibrary;
        made->coordinator = platform::PersistentStoreCoordinator::create(model);
        made->coordinator->addPersistentStore(made->folder.filePath(QStringLiteral("Readers.varndb")));
        auto context = platform::ManagedObjectContext::create(made->coordinator);
        for (int i = 0; i < ReadersPhotoCount; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
            photo->setIdValue(i);
            photo->setName(QStringLiteral("IMG_%1").arg(i, 5, 10, QLatin1Char('0')));
            photo->setFilename(QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
            photo->setRatingValue(std::int16_t(i % 6));
            photo->setFileSizeValue(2000000 + i);
            photo->setDate(platform::Date(300000000.0 + i * 60.0));
        }
        if (!context->save(nullptr))
            qFatal("The benchmark's store cannot be saved");
        return made;
    }();
    return *library;
}

// The calling thread's processor time; seconds.
double readersThreadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One fetch of every photo in a fresh context; seconds, and the processor
// time it took in `cpu`.
double readersFetchOnce(double* cpu = nullptr)
{
    const double cpuStart = readersThreadCpu();
    auto context = platform::ManagedObjectContext::create(readersLibrary().coordinator);
    const auto start = ReadersClock::now();
    const auto photos = context->executeFetchRequest(platform::FetchRequest("TestPhoto"));
    const double seconds = std::chrono::duration<double>(ReadersClock::now() - start).count();
    if (cpu)
        *cpu = readersThreadCpu() - cpuStart;
    if (!photos || photos->size() != std::size_t(ReadersPhotoCount))
        qFatal("The benchmark's fetch failed");
    return seconds;
}

double g_readersAlone = 0;

void BM_OneReaderAlone(benchmark::State& state)
{
    readersLibrary();
    double total = 0;
    double cpuTotal = 0;
    for (auto _ : state) {
        double cpu = 0;
        const double seconds = readersFetchOnce(&cpu);
        state.SetIterationTime(seconds);
        total += seconds;
        cpuTotal += cpu;
    }
    g_readersAlone = total / double(state.iterations());
    state.counters["reader_s"] = g_readersAlone;
    state.counters["reader_cpu_s"] = cpuTotal / double(state.iterations());
}
BENCHMARK(BM_OneReaderAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument 1: while the fifth context saves; 0: the readers alone.
void BM_FourReaders(benchmark::State& state)
{
    const bool saving = state.range(0) != 0;
    ReadersLibrary& library = readersLibrary();
    auto saver = platform::ManagedObjectContext::create(library.coordinator);
    platform::FetchRequest changed("TestPhoto");
    changed.setFetchLimit(ReadersChangeCount);
    int round = 0;
    double slowestSum = 0;
    double saveSum = 0;
    double cpuSum = 0;
    for (auto _ : state) {
        // The saver holds its 10,000 photos before the readers start.
        saver->reset();
        const auto photos = saver->executeFetchRequest(changed);
        if (!photos)
            qFatal("The benchmark's saver cannot fetch");
        saver->releaseFromThread();
        ++round;

        std::latch start(ReadersThreadCount + (saving ? 2 : 1));
        std::vector<double> times(ReadersThreadCount);
        std::vector<double> cpus(ReadersThreadCount);
        double saveTime = 0;
        std::vector<std::thread> threads;
        for (int r = 0; r < ReadersThreadCount; ++r) {
            threads.emplace_back([&, r] {
                start.arrive_and_wait();
                times[std::size_t(r)] = readersFetchOnce(&cpus[std::size_t(r)]);
            });
        }
        if (saving) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                const auto began = ReadersClock::now();
                for (platform::ManagedObject* object : *photos)
                    static_cast<TestPhoto*>(object)->setComment(QStringLiteral("round %1").arg(round));
                if (!saver->save(nullptr))
                    qFatal("The benchmark's save failed");
                saveTime = std::chrono::duration<double>(ReadersClock::now() - began).count();
                saver->releaseFromThread();
            });
        }
        const auto began = ReadersClock::now();
        start.arrive_and_wait();
        for (std::thread& thread : threads)
            thread.join();
        state.SetIterationTime(std::chrono::duration<double>(ReadersClock::now() - began).count());
        double slowest = 0;
        for (double seconds : times)
            slowest = std::max(slowest, seconds);
        slowestSum += slowest;
        for (double cpu : cpus)
            cpuSum += cpu / ReadersThreadCount;
        saveSum += saveTime;
    }
    const double slowest = slowestSum / double(state.iterations());
    state.counters["reader_s"] = slowest;
    state.counters["reader_cpu_s"] = cpuSum / double(state.iterations());
    if (saving)
        state.counters["save_s"] = saveSum / double(state.iterations());
    if (g_readersAlone > 0)
        state.counters["ratio"] = slowest / g_readersAlone;
}
BENCHMARK(BM_FourReaders)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
