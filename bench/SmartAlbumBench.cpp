// Computing a smart album's photos over a large snapshot: every photo is
// fetched and the album's predicate evaluated in memory, once per album.
// Goal: an album with a date span, a keyword and the flagged mark over
// 100,000 photos in under 0.5 s (release build).

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLDateFilter.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "VarnEntityClasses.h"

#include <benchmark/benchmark.h>

namespace {

struct SmartAlbumBenchSnapshot {
    std::shared_ptr<platform::ManagedObjectContext> context;
    VLSmartAlbum* album = nullptr;
};

SmartAlbumBenchSnapshot makeSmartAlbumBenchSnapshot(std::int64_t photoCount)
{
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    SmartAlbumBenchSnapshot snapshot;
    snapshot.context = platform::ManagedObjectContext::create(VLManagedObject::transferManagedObjectModel());
    auto* context = snapshot.context.get();

    std::vector<VLKeyword*> keywords;
    for (int i = 0; i < 50; ++i) {
        keywords.push_back(VLKeyword::insertInManagedObjectContext(context));
        keywords.back()->setName(i == 0 ? QStringLiteral("Beach") : QStringLiteral("Keyword %1").arg(i));
    }
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    for (std::int64_t i = 0; i < photoCount; ++i) {
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
        photo->setIdValue(i + 1);
        photo->setShowInLibraryValue(true);
        photo->setVisibleValue(i % 10 != 0);
        photo->setFlaggedValue(i % 3 == 0);
        photo->setName(QStringLiteral("IMG_%1").arg(i));
        photo->setDate(platform::Date(now - static_cast<double>(i % 1000) * 86400.0));
        photo->addKeywordsObject(keywords[static_cast<std::size_t>(i % 50)]);
        if (i % 7 == 0)
            photo->addKeywordsObject(keywords[static_cast<std::size_t>((i / 7) % 50)]);
    }

    snapshot.album = VLSmartAlbum::insertInManagedObjectContext(context);
    snapshot.album->setMatchAllFiltersValue(true);
    auto* span = VLDateFilter::insertInManagedObjectContext(context);  // in the last 12 × 30 days
    span->setFilterOperationValue(8);
    span->setArg1(platform::Value(12));
    span->setArg2(platform::Value(30));
    auto* keyword = VLFilter::insertInManagedObjectContext(context);
    keyword->setFilterOperationValue(1);
    keyword->setCriteriaKeyPath(QStringLiteral("keywords.name"));
    keyword->setIsToManyValue(true);
    keyword->setArg1(platform::Value(QStringLiteral("beach")));
    auto* flagged = VLFilter::insertInManagedObjectContext(context);
    flagged->setFilterOperationValue(1);
    flagged->setCriteriaKeyPath(QStringLiteral("flagged"));
    flagged->setArg1(platform::Value(true));
    snapshot.album->setFilters({span, keyword, flagged});
    context->processPendingChanges();
    return snapshot;
}

void BM_SmartAlbumRefresh(benchmark::State& state)
{
    const SmartAlbumBenchSnapshot snapshot = makeSmartAlbumBenchSnapshot(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(snapshot.album->refreshFilteredPhotos());
        benchmark::DoNotOptimize(snapshot.album->photoIDList());
    }
    state.counters["photos in album"] = static_cast<double>(snapshot.album->photoIDList()->count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SmartAlbumRefresh)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
