// What the object store costs at the size of a large library: 100,000 photos
// (40 attributes each), 300,000 image files, 2,000 events, 5,000 albums and
// 200 keywords with their relationships, made in one context; then five
// attributes of every photo read through the generated accessors and through
// key-value coding. Goals (Release build): creation under 1.5 s, peak memory
// under 300 MB. Then the store: the library saved into a new store file in
// one save, and reopened with its 100,000 photos fetched (a library of
// 100,000 photos must load, save and fetch in seconds), with and without
// keywords and event prefetched; and fetching the photos rated 3 or more
// with a keyword "KEYWORD 7" ([cd]) by predicate, sorted by date. The figures
// are the program's output; the library the fetches read is built and saved
// before their timing starts.
//
//     cmake --preset release && cmake --build build-release -j3 --target ObjectStoreBench
//     build-release/bench/ObjectStoreBench
//
// Peak memory is the process's high-water mark (VmHWM) after the benchmark,
// reported with the resident set before it started and with what the heap
// holds for the library.

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "BenchLibrary.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace benchlibrary;

// What a reader makes of a library.
void fillLibrary(platform::ManagedObjectContext* moc)
{
    const std::vector<TestEvent*> events = makeEvents(moc);
    const std::vector<TestKeyword*> keywords = makeKeywords(moc);
    std::vector<TestPhoto*> photos;
    photos.reserve(PhotoCount);
    for (int i = 0; i < PhotoCount; ++i)
        photos.push_back(makePhoto(moc, i, eventFor(events, i), keywords));
    const std::vector<TestAlbum*> folders = makeAlbums(moc, 0, FolderCount, {}, {});
    makeAlbums(
        moc, FolderCount, AlbumCount, [&](int i) { return photos[static_cast<std::size_t>(i)]; },
        [&](int i) { return folders[static_cast<std::size_t>(i)]; });
}

std::shared_ptr<platform::ManagedObjectContext> buildLibrary()
{
    auto context = platform::ManagedObjectContext::create(model());
    fillLibrary(context.get());
    return context;
}

// A new store file in `folder`, with a context on it.
std::shared_ptr<platform::ManagedObjectContext> contextOnNewStore(const QTemporaryDir& folder)
{
    static int serial = 0;
    auto coordinator = platform::PersistentStoreCoordinator::create(model());
    platform::ErrorPtr error;
    if (!coordinator->addPersistentStore(folder.filePath(QStringLiteral("library-%1.varndb").arg(++serial)), &error))
        qFatal("cannot make a store: %s", qPrintable(error->localizedDescription()));
    return platform::ManagedObjectContext::create(coordinator);
}

double fileMegabytes(const platform::ManagedObjectContext& context)
{
    return static_cast<double>(QFileInfo(context.persistentStoreCoordinator()->persistentStores().front()->path()).size())
           / 1e6;
}

void BM_CreateLibrary(benchmark::State& state)
{
    model();
    const double before = statusMegabytes("VmRSS:");
    std::size_t objects = 0;
    double heap = 0;
    for (auto _ : state) {
        const std::size_t heapBefore = mallinfo2().uordblks;
        auto context = buildLibrary();
        objects = context->registeredObjectCount();
        heap = static_cast<double>(mallinfo2().uordblks - heapBefore) / 1e6;
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["heap_MB"] = heap;  // allocated for the library, strings included
    state.counters["rss_before_MB"] = before;
    state.counters["peak_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_CreateLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

// Saving the whole library (407,200 objects and their join rows) into a new
// store in one save.
void BM_SaveLibrary(benchmark::State& state)
{
    QTemporaryDir folder;
    std::size_t objects = 0;
    double file = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto context = contextOnNewStore(folder);
        fillLibrary(context.get());
        objects = context->registeredObjectCount();
        state.ResumeTiming();
        platform::ErrorPtr error;
        if (!context->save(&error))
            state.SkipWithError(qPrintable(error->localizedDescription()));
        state.PauseTiming();
        file = fileMegabytes(*context);
        context.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["file_MB"] = file;
}
BENCHMARK(BM_SaveLibrary)->Unit(benchmark::kMillisecond)->Iterations(2);

// Saving the photos as readers do: made and saved 1,000 at a time into a new
// store, each save changing every keyword and event that the batch's photos
// join. What a save costs must not grow with the photos already saved (the
// keywords' and events' sets grow with them).
void BM_SaveInBatches(benchmark::State& state)
{
    constexpr int BatchSize = 1000;
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        auto context = contextOnNewStore(folder);
        const std::vector<TestEvent*> events = makeEvents(context.get());
        const std::vector<TestKeyword*> keywords = makeKeywords(context.get());
        platform::ErrorPtr error;
        if (!context->save(&error))
            state.SkipWithError(qPrintable(error->localizedDescription()));
        state.ResumeTiming();
        for (int i = 0; i < PhotoCount; ++i) {
            makePhoto(context.get(), i, eventFor(events, i), keywords);
            if ((i + 1) % BatchSize == 0 && !context->save(&error)) {
                state.SkipWithError(qPrintable(error->localizedDescription()));
                break;
            }
        }
        if (!context->save(&error))
            state.SkipWithError(qPrintable(error->localizedDescription()));
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["photos"] = static_cast<double>(PhotoCount);
}
BENCHMARK(BM_SaveInBatches)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reopening a saved library and fetching its 100,000 photos, reading a
// string of each; then the same with keywords and event prefetched.
// The library saved once, for the fetching benchmarks.
const QString& savedLibraryPath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        auto context = contextOnNewStore(folder);
        fillLibrary(context.get());
        if (!context->save())
            qFatal("cannot save the library");
        return context->persistentStoreCoordinator()->persistentStores().front()->path();
    }();
    return path;
}

// A new context on the saved library, as a program opening it makes one.
std::shared_ptr<platform::ManagedObjectContext> contextOnSavedLibrary(benchmark::State& state)
{
    auto coordinator = platform::PersistentStoreCoordinator::create(model());
    if (!coordinator->addPersistentStore(savedLibraryPath()))
        state.SkipWithError("cannot open the store");
    return platform::ManagedObjectContext::create(coordinator);
}

void BM_ReopenAndFetchPhotos(benchmark::State& state)
{
    (void)savedLibraryPath();  // built and saved outside the timing
    const bool prefetch = state.range(0) != 0;
    std::size_t fetched = 0;
    for (auto _ : state) {
        auto context = contextOnSavedLibrary(state);
        platform::FetchRequest request(QStringLiteral("TestPhoto"));
        if (prefetch)
            request.setRelationshipKeyPathsForPrefetching({QStringLiteral("keywords"), QStringLiteral("event")});
        const auto photos = context->executeFetchRequest(request);
        std::int64_t sum = 0;
        for (platform::ManagedObject* object : *photos)
            sum += static_cast<TestPhoto*>(object)->name().size();
        benchmark::DoNotOptimize(sum);
        fetched = photos->size();
    }
    state.counters["photos"] = static_cast<double>(fetched);
    state.counters["peak_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_ReopenAndFetchPhotos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Making faults for the IDs of the 100,000 stored photos in a new context,
// as a search's results are made on the main thread: one objectWithID() per
// ID (0), or one objectsWithIDs() for all (1). The IDs are read outside the
// timing; no row is read.
void BM_FaultsForPhotoIDs(benchmark::State& state)
{
    (void)savedLibraryPath();
    const bool batch = state.range(0) != 0;
    std::vector<platform::ManagedObjectID> ids;
    {
        auto reader = contextOnSavedLibrary(state);
        ids = *reader->executeFetchRequestForObjectIDs(platform::FetchRequest(QStringLiteral("TestPhoto")));
    }
    std::size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto context = contextOnSavedLibrary(state);
        state.ResumeTiming();
        if (batch) {
            made = context->objectsWithIDs(ids).size();
        } else {
            made = 0;
            for (const platform::ManagedObjectID& id : ids)
                made += context->objectWithID(id) != nullptr;
        }
        benchmark::DoNotOptimize(made);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(made);
}
BENCHMARK(BM_FaultsForPhotoIDs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Fetching the stored photos by "rating >= 3 AND ANY keywords.name ==[cd]
// %@" on a new context: the rating in SQL, the keyword through an EXISTS
// over the join table calling the predicate comparison per keyword row.
void BM_FetchPhotosByPredicate(benchmark::State& state)
{
    const platform::PredicatePtr predicate =
        platform::predicateWithFormat("rating >= 3 AND ANY keywords.name ==[cd] %@", "KEYWORD 7");
    (void)savedLibraryPath();  // built and saved outside the timing
    std::size_t fetched = 0;
    for (auto _ : state) {
        auto context = contextOnSavedLibrary(state);
        platform::FetchRequest request(QStringLiteral("TestPhoto"));
        request.setPredicate(predicate);
        request.setSortDescriptors({platform::SortDescriptor(QStringLiteral("date"))});
        const auto photos = context->executeFetchRequest(request);
        if (!photos)
            state.SkipWithError("the fetch failed");
        fetched = photos ? photos->size() : 0;
    }
    state.counters["photos"] = static_cast<double>(fetched);
}
BENCHMARK(BM_FetchPhotosByPredicate)->Unit(benchmark::kMillisecond)->Iterations(5);

// One library for the reading benchmarks.
const std::vector<TestPhoto*>& libraryPhotos()
{
    static const auto library = buildLibrary();
    static const std::vector<TestPhoto*> photos = [] {
        std::vector<TestPhoto*> result;
        for (platform::ManagedObject* object : library->registeredObjects()) {
            if (auto* photo = dynamic_cast<TestPhoto*>(object))
                result.push_back(photo);
        }
        return result;
    }();
    return photos;
}

void BM_ReadPhotosThroughAccessors(benchmark::State& state)
{
    const auto& photos = libraryPhotos();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const TestPhoto* photo : photos) {
            sum += photo->idValue();
            sum += photo->ratingValue();
            sum += photo->fileSizeValue();
            sum += photo->name().size();
            sum += static_cast<std::int64_t>(photo->date()->timeIntervalSinceReferenceDate());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()) * 5);
}
BENCHMARK(BM_ReadPhotosThroughAccessors)->Unit(benchmark::kMillisecond);

void BM_ReadPhotosThroughKeyValueCoding(benchmark::State& state)
{
    const auto& photos = libraryPhotos();
    const QString id = QStringLiteral("id");
    const QString rating = QStringLiteral("rating");
    const QString fileSize = QStringLiteral("fileSize");
    const QString name = QStringLiteral("name");
    const QString date = QStringLiteral("date");
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const TestPhoto* photo : photos) {
            sum += photo->valueForKey(id).toInt64();
            sum += photo->valueForKey(rating).toInt64();
            sum += photo->valueForKey(fileSize).toInt64();
            sum += photo->valueForKey(name).string().size();
            sum += static_cast<std::int64_t>(photo->valueForKey(date).toDate().timeIntervalSinceReferenceDate());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()) * 5);
    state.counters["peak_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_ReadPhotosThroughKeyValueCoding)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
