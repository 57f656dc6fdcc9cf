// Opening an album of a large library: a container's ordered photos are
// fetched from the store by id below 1000 ids, and as every photo of the
// snapshot from 1000 on. The library holds 100,000 photos; each run reads
// with a new context, so every fetch goes to the store.

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>

namespace containerbench {

constexpr std::int64_t libraryPhotoCount = 100'000;

// A store of 100,000 photos and one album per list length, made once.
struct Library {
    QTemporaryDir folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;

    Library()
    {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
        coordinator->addPersistentStore(folder.filePath(QStringLiteral("bench.varndb")));
        auto context = platform::ManagedObjectContext::create(coordinator);
        for (std::int64_t id = 1; id <= libraryPhotoCount; ++id) {
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context.get());
            photo->setIdValue(id);
            photo->setVisibleValue(true);
        }
        for (std::int64_t count : {999, 1000, 100'000}) {
            // Every other photo, from the newest down.
            std::vector<std::int64_t> ids(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < ids.size(); ++i)
                ids[i] = libraryPhotoCount - static_cast<std::int64_t>(i * 2) % libraryPhotoCount;
            VLAlbum* album = VLAlbum::insertInManagedObjectContext(context.get());
            album->setIdValue(count);
            album->setPhotoIDList(std::make_shared<VLIDList>(ids.data(), ids.size()));
        }
        context->save();
    }
};

Library& library()
{
    static Library shared;
    return shared;
}

void BM_OrderedPhotos(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        auto context = platform::ManagedObjectContext::create(lib.coordinator);
        platform::FetchRequest request(QStringLiteral("VLAlbum"));
        request.setPredicate(
            platform::predicateWithFormat(QStringLiteral("id == %@"), platform::Value(state.range(0))));
        auto* album = dynamic_cast<VLAlbum*>(context->executeFetchRequest(request)->front());
        benchmark::DoNotOptimize(album->orderedPhotos().size());
    }
}
BENCHMARK(BM_OrderedPhotos)->Arg(999)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace containerbench

BENCHMARK_MAIN();
