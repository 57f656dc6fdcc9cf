// The last step of a transfer preview: the destination's own smart albums
// recomputed over the preview. 100 smart albums (ratings, keywords, the
// flagged mark, name beginnings, one to three conditions each, all or any)
// over a 100,000-photo destination snapshot, refreshed by the transfer
// operation's updateSmartAlbums() with the destination's object caches off,
// as while a preview is built; against fetching each album's photos with its
// predicate (the same predicates, translated to SQL where they can be) from
// that snapshot in the same run. Reported: both times, best of three rounds,
// and their ratio (goal: at most 1.5).
//
//     build-release/bench/SmartAlbumRefreshBench

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace smartalbumrefreshbench {

constexpr std::int64_t PhotoCount = 100'000;
constexpr std::int64_t AlbumCount = 100;
constexpr int KeywordCount = 50;

VLFilter* condition(platform::ManagedObjectContext* context, int operation, const char* keyPath, bool toMany,
                    const platform::Value& value, int index)
{
    VLFilter* made = VLFilter::insertInManagedObjectContext(context);
    made->setFilterOperationValue(operation);
    made->setCriteriaKeyPath(QString::fromLatin1(keyPath));
    made->setIsToManyValue(toMany);
    made->setArg1(value);
    made->setIndexValue(index);
    return made;
}

// Fills a store as a reader does: the photos in batches, then the album
// groups and the smart albums, all saved (the library's own, not the run's).
class DestinationReader : public VLArchiveLoadOperation
{
public:
    platform::ErrorPtr loadArchive() override
    {
        platform::ErrorPtr error;
        if (!setupCoreDataStack(&error))
            return error;
        platform::ManagedObjectContext* context = managedObjectContext().get();
        std::vector<VLKeyword*> words;
        for (int i = 0; i < KeywordCount; ++i) {
            words.push_back(VLKeyword::insertInManagedObjectContext(context));
            words.back()->setName(QStringLiteral("Keyword %1").arg(i));
        }
        for (std::int64_t id = 1; id <= PhotoCount && !error; ++id) {
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setIdValue(id);
            photo->setName(QStringLiteral("IMG_%1").arg(id));
            photo->setShowInLibraryValue(id % 50 != 0);
            photo->setVisibleValue(true);
            photo->setFlaggedValue(id % 3 == 0);
            photo->setRatingValue(static_cast<std::int16_t>(id % 6));
            photo->addKeywordsObject(words[static_cast<std::size_t>(id % KeywordCount)]);
            if (id % 10'000 == 0)
                context->save(&error);
        }
        if (error)
            return error;
        VLAlbumGroup* albums = VLAlbumGroup::insertInManagedObjectContext(context);
        albums->setIdValue(4);
        std::vector<VLContainer*> members;
        for (std::int64_t n = 0; n < AlbumCount; ++n) {
            VLSmartAlbum* album = VLSmartAlbum::insertInManagedObjectContext(context);
            album->setIdValue(1000 + n);
            album->setTypeValue(static_cast<std::int32_t>(platform::fourCC("smrt")));
            album->setName(QStringLiteral("Smart %1").arg(n));
            album->setMatchAllFiltersValue(n % 2 == 0);
            std::vector<VLFilter*> filters{
                condition(context, 5, "rating", false, platform::Value(std::int64_t(n % 5 + 1)), 0)};
            if (n % 3 != 0)
                filters.push_back(condition(context, 1, "keywords.name", true,
                                            platform::Value(QStringLiteral("Keyword %1").arg(n % KeywordCount)), 1));
            if (n % 4 == 0)
                filters.push_back(condition(context, 1, "flagged", false, platform::Value(true), 2));
            if (n % 5 == 0)
                filters.push_back(condition(context, 9, "name", false,
                                            platform::Value(QStringLiteral("IMG_%1").arg(n % 9 + 1)), 3));
            album->setFilters(filters);
            members.push_back(album);
        }
        albums->setOrderedAlbums(members);
        context->save(&error);
        setDidLoadNewData(true);
        return error;
    }
};

std::shared_ptr<VLArchive>& destination()
{
    static std::shared_ptr<VLArchive> archive = [] {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        auto made = std::make_shared<VLArchive>();
        made->setArchiveType(VLArchiveTypeTransfer);
        made->loadWithOperation(std::make_shared<DestinationReader>(), nullptr, 0.0f, false, false, false);
        if (!made->isLoaded() || made->loadError())
            std::fprintf(stderr, "The destination of %lld photos could not be made\n",
                         static_cast<long long>(PhotoCount));
        return made;
    }();
    return archive;
}

std::vector<VLSmartAlbum*> smartAlbums(VLArchive& archive)
{
    std::vector<VLSmartAlbum*> found;
    for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{}))
        if (auto* smart = dynamic_cast<VLSmartAlbum*>(album))
            found.push_back(smart);
    return found;
}

void BM_RefreshAgainstFetches(benchmark::State& state)
{
    const auto archive = destination();
    auto task = std::make_shared<VLPhotoTransferOperation>(std::vector<std::shared_ptr<VLArchive>>{}, archive, nullptr);
    double bestRefresh = 0;
    double bestFetches = 0;
    std::uint64_t refreshed = 0;
    std::uint64_t fetched = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            // A fresh context, as after a load: nothing fetched yet.
            archive->resetManagedObjectContext();
            archive->setObjectCachingEnabled(false);
            {
                QElapsedTimer timer;
                timer.start();
                if (const auto error = task->updateSmartAlbums()) {
                    state.SkipWithError(error->localizedDescription().toStdString().c_str());
                    return;
                }
                const double seconds = double(timer.nsecsElapsed()) / 1e9;
                bestRefresh = bestRefresh == 0 ? seconds : std::min(bestRefresh, seconds);
            }
            refreshed = 0;
            for (VLSmartAlbum* album : smartAlbums(*archive))
                refreshed += album->photoIDList() ? album->photoIDList()->count() : 0;

            archive->resetManagedObjectContext();
            archive->setObjectCachingEnabled(false);
            {
                QElapsedTimer timer;
                timer.start();
                fetched = 0;
                platform::ManagedObjectContext* context = archive->managedObjectContext().get();
                for (VLSmartAlbum* album : smartAlbums(*archive)) {
                    platform::FetchRequest request(VLPhoto::entityName());
                    request.setPredicate(album->predicateWithFilterPredicates(album->filterPredicates()));
                    platform::ErrorPtr error;
                    const auto photos = context->executeFetchRequest(request, &error);
                    if (!photos) {
                        state.SkipWithError("a fetch failed");
                        return;
                    }
                    fetched += photos->size();
                }
                const double seconds = double(timer.nsecsElapsed()) / 1e9;
                bestFetches = bestFetches == 0 ? seconds : std::min(bestFetches, seconds);
            }
        }
    }
    if (refreshed != fetched)
        state.SkipWithError("the refreshed albums hold other photos than the fetches found");
    state.counters["albums"] = double(AlbumCount);
    state.counters["photos"] = double(PhotoCount);
    state.counters["photos_in_albums"] = double(refreshed);
    state.counters["refresh_s"] = bestRefresh;
    state.counters["fetches_s"] = bestFetches;
    state.counters["ratio"] = bestFetches > 0 ? bestRefresh / bestFetches : 0;
}
BENCHMARK(BM_RefreshAgainstFetches)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace smartalbumrefreshbench

int main(int argc, char** argv)
{
    // Store files go to a private caches folder.
    const QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
    QCoreApplication::setApplicationName(QStringLiteral("SmartAlbumRefreshBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
