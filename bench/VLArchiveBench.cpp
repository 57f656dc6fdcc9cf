// A loaded snapshot of 100,000 photos answering lookups: filling the photo
// cache (one fetch of every photo, indexed by id) and then looking photos up
// by id, as browsing, transfers and duplicate analysis do for every photo.
// Goals, in a Release build: filling under 1 s, 1,000,000 lookups under 0.2 s.

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Class.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace vlarchivebench {

constexpr std::int64_t PhotoCount = 100'000;
constexpr std::int64_t LookupCount = 1'000'000;

// Fills a store with the photos, as a reader does, in batches.
class PhotoReader : public VLArchiveLoadOperation
{
public:
    platform::ErrorPtr loadArchive() override
    {
        platform::ErrorPtr error;
        if (!setupCoreDataStack(&error))
            return error;
        platform::ManagedObjectContext* context = managedObjectContext().get();
        for (std::int64_t id = 1; id <= PhotoCount && !error; ++id) {
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setIdValue(id * 7);
            photo->setName(QStringLiteral("IMG_%1").arg(id));
            photo->setFileSizeValue(id * 1024);
            if (id % 10'000 == 0) {
                context->save(&error);
                context->reset();
            }
        }
        if (!error)
            context->save(&error);
        setDidLoadNewData(true);
        return error;
    }
};

std::shared_ptr<VLArchive>& loadedArchive()
{
    static std::shared_ptr<VLArchive> archive = [] {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        auto made = std::make_shared<VLArchive>();
        made->loadWithOperation(std::make_shared<PhotoReader>(), nullptr, 0.0f, false, false, false);
        if (!made->isLoaded() || made->loadError())
            std::fprintf(stderr, "The snapshot of %lld photos could not be made\n", static_cast<long long>(PhotoCount));
        return made;
    }();
    return archive;
}

void BM_CachePhotos100k(benchmark::State& state)
{
    const auto& archive = loadedArchive();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh context, as after a load: nothing fetched yet.
        archive->resetManagedObjectContext();
        state.ResumeTiming();
        archive->cacheObjectsForEntityName(QStringLiteral("VLPhoto"));
    }
    if (archive->objectCache().value(QStringLiteral("VLPhoto")).size() != PhotoCount)
        state.SkipWithError("not every photo was cached");
}
BENCHMARK(BM_CachePhotos100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PhotoWithID1M(benchmark::State& state)
{
    const auto& archive = loadedArchive();
    archive->cacheObjectsForEntityName(QStringLiteral("VLPhoto"));
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;  // one iteration's lookups
        for (std::int64_t lookup = 0; lookup < LookupCount; ++lookup) {
            // Every photo's id in turn, and one in seven misses.
            VLPhoto* photo = archive->photoWithID((lookup % PhotoCount) * 7 + (lookup % 7 == 3 ? 1 : 0));
            found += photo != nullptr;
            benchmark::DoNotOptimize(photo);
        }
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_PhotoWithID1M)->Unit(benchmark::kMillisecond);

} // namespace vlarchivebench

int main(int argc, char** argv)
{
    // Store files go to a private caches folder. No main loop: replaced
    // stacks are released at once.
    const QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
    QCoreApplication::setApplicationName(QStringLiteral("ArchiveBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
