// A photo's albums as smart albums ask them ("ANY albums.type == 'tral'"):
// 20,000 photos in a loaded snapshot with 200 albums of 1,000 visible photos
// each. The first pass works every photo's set out by scanning the albums'
// lists; later passes only check that no list changed since; a membership
// change makes the next pass work the sets out again.

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace photoalbumsbench {

constexpr std::int64_t photoCount = 20'000;
constexpr std::int64_t albumCount = 200;
constexpr std::int64_t photosPerAlbum = 1'000;

struct Snapshot {
    QTemporaryDir caches;
    std::shared_ptr<VLArchive> archive;
    std::vector<VLPhoto*> photos;
    std::vector<VLAlbum*> albums;

    Snapshot()
    {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
        archive = std::make_shared<VLArchive>();
        archive->createNewCoreDataStack();
        archive->setIsLoaded(true);
        platform::ManagedObjectContext* context = archive->managedObjectContext().get();
        for (std::int64_t id = 1; id <= photoCount; ++id) {
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setIdValue(id);
            photo->setVisibleValue(true);
            photos.push_back(photo);
        }
        for (std::int64_t a = 0; a < albumCount; ++a) {
            auto ids = std::make_shared<VLIDList>();
            for (std::int64_t i = 0; i < photosPerAlbum; ++i)
                ids->addId((a * 97 + i * 13) % photoCount + 1);
            VLAlbum* album = VLAlbum::insertInManagedObjectContext(context);
            album->setIdValue(100'000 + a);
            album->setTypeValue(static_cast<std::int32_t>(platform::FourCharCode(a == 0 ? "tral" : "albm").value()));
            album->setPhotoIDList(ids);
            album->setVisiblePhotoIDList(ids->copy());
            albums.push_back(album);
        }
    }
};

Snapshot& snapshot()
{
    static Snapshot shared;
    return shared;
}

std::int64_t countInTrash(const Snapshot& s)
{
    static const platform::PredicatePtr inTrash = platform::predicateWithFormat(
        QStringLiteral("ANY albums.type == %@"),
        platform::Value(static_cast<std::int32_t>(platform::FourCharCode("tral").value())));
    std::int64_t count = 0;
    for (VLPhoto* photo : s.photos)
        count += inTrash->evaluateWithObject(platform::Value::fromObject(photo)) ? 1 : 0;
    return count;
}

// Each pass after a membership change: every set worked out again.
void BM_AlbumsAfterAChange(benchmark::State& state)
{
    Snapshot& s = snapshot();
    std::int64_t next = 0;
    for (auto _ : state) {
        s.albums[1]->addPhotoWithID(next++ % photoCount + 1, true);
        benchmark::DoNotOptimize(countInTrash(s));
    }
}
BENCHMARK(BM_AlbumsAfterAChange)->Unit(benchmark::kMillisecond);

// Passes with no change: only the check that the sets are still good.
void BM_AlbumsUnchanged(benchmark::State& state)
{
    Snapshot& s = snapshot();
    countInTrash(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(countInTrash(s));
}
BENCHMARK(BM_AlbumsUnchanged)->Unit(benchmark::kMillisecond);

} // namespace photoalbumsbench

BENCHMARK_MAIN();
