// What the object store costs at the size of a large library: 100,000 photos
// (40 attributes each), 300,000 image files, 2,000 events, 5,000 albums and
// 200 keywords with their relationships, made in one context; then five
// attributes of every photo read through the generated accessors and through
// key-value coding. Goals (Release build): creation under 1.5 s, peak memory
// under 300 MB. Then the store: the library saved into a new store file in
// one save, and reopened with its 100,000 photos fetched (a library of
// 100,000 photos must load, save and fetch in seconds). Measured (Release,
// shared machine): the save 6.4 s for an 85 MB file, about 10 us a row of
// which SQLite takes two fifths; reopening and fetching the photos 1.5 s,
// 2.0 s with keywords and event prefetched; fetching the 166 photos rated 3
// or more with a keyword "KEYWORD 7" ([cd]) by predicate, sorted by date,
// 0.12 s.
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
#include "TestLibraryEntityClasses.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int PhotoCount = 100000;
constexpr int FilesPerPhoto = 3;
constexpr int EventCount = 2000;
constexpr int AlbumCount = 5000;
constexpr int PhotosPerAlbum = 20;
constexpr int KeywordCount = 200;

// Kilobytes of a "VmHWM:" or "VmRSS:" line of /proc/self/status.
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

const std::shared_ptr<const platform::ManagedObjectModel>& model()
{
    static const std::shared_ptr<const platform::ManagedObjectModel> shared = [] {
        registerTestLibraryEntityClasses();
        return std::shared_ptr<const platform::ManagedObjectModel>(
            platform::ManagedObjectModel::modelWithContentsOfFile(QStringLiteral(OBJECT_STORE_TEST_MODEL)));
    }();
    return shared;
}

// A string of its own, allocated to size, as a reader's strings read from a
// database row are (concatenation leaves room to grow).
QString exact(QString text)
{
    text.squeeze();
    return text;
}

// What a reader makes of a library: every string is a string of its own, as
// rows read from a database give them.
void fillLibrary(platform::ManagedObjectContext* moc)
{
    const QString libraryPath = QStringLiteral("/home/someone/Pictures/iPhoto Library");

    std::vector<TestEvent*> events;
    events.reserve(EventCount);
    for (int i = 0; i < EventCount; ++i) {
        TestEvent* event = TestEvent::insertInManagedObjectContext(moc);
        event->setIdValue(i + 1);
        event->setName(QStringLiteral("Event %1").arg(i + 1));
        event->setDate(platform::Date(3.0e8 + i * 86400.0));
        event->setDisplayOrderValue(i);
        events.push_back(event);
    }

    std::vector<TestKeyword*> keywords;
    for (int i = 0; i < KeywordCount; ++i) {
        TestKeyword* keyword = TestKeyword::insertInManagedObjectContext(moc);
        keyword->setIdValue(i + 1);
        keyword->setName(QStringLiteral("keyword %1").arg(i + 1));
        keywords.push_back(keyword);
    }

    std::vector<TestPhoto*> photos;
    photos.reserve(PhotoCount);
    const QByteArray editList(64, '\x5a');
    for (int i = 0; i < PhotoCount; ++i) {
        TestPhoto* photo = TestPhoto::insertInManagedObjectContext(moc);
        const QString number = QString::number(10000 + i);
        photo->setIdValue(i + 1);
        photo->setGuid(QStringLiteral("B7pZk3%1QmL0cXvRt2").arg(i, 6, 10, QLatin1Char('0')));
        photo->setName(exact(QStringLiteral("IMG_") + number));
        photo->setFilename(exact(QStringLiteral("IMG_") + number + QStringLiteral(".JPG")));
        if (i % 4 == 0)
            photo->setComment(exact(QStringLiteral("A comment on photo ") + number));
        photo->setCameraMake(QString::fromLatin1("Canon"));
        photo->setCameraModel(QString::fromLatin1("Canon EOS 5D Mark II"));
        photo->setEventName(QStringLiteral("Event %1").arg(i / 50 + 1));
        photo->setRawMethodVersion(QString::fromLatin1("6.0"));
        photo->setOriginalLibraryPath(QString(libraryPath));
        photo->setPlaceName(QStringLiteral("Place %1").arg(i % 300));
        photo->setFacesString(QString());
        if (i % 10 == 0)
            photo->setEditListData(QByteArray(editList.constData(), editList.size()));
        const double date = 3.0e8 + i * 60.0;
        photo->setDate(platform::Date(date));
        photo->setMetaModDate(platform::Date(date + 10));
        photo->setModificationDate(platform::Date(date + 20));
        photo->setApertureValue(2.8);
        photo->setFocalLengthValue(35.0);
        photo->setShutterSpeedValue(1.0 / 250);
        photo->setEditStateValue(i % 3);
        photo->setEventIDValue(i / 50 + 1);
        photo->setFileSizeValue(3000000 + i);
        photo->setFlaggedValue(i % 17 == 0);
        photo->setFlashValue(0);
        photo->setHiddenValue(false);
        photo->setIsEditedValue(i % 5 == 0);
        photo->setIsScavengedValue(false);
        photo->setIsoSpeedRatingValue(200);
        photo->setLatitudeValue(51.0f + static_cast<float>(i % 100) / 100.0f);
        photo->setLongitudeValue(-0.1f);
        photo->setManualLocationValue(false);
        photo->setNeedsLocationLookupValue(false);
        photo->setOriginalIDValue(i + 1);
        photo->setProcessedHeightValue(2592);
        photo->setProcessedWidthValue(3888);
        photo->setRatingValue(static_cast<std::int16_t>(i % 6));
        photo->setRenderVersionValue(2);
        photo->setRotationValue(0);
        photo->setShowInLibraryValue(true);
        photo->setVisibleValue(true);
        photo->setEvent(events[static_cast<std::size_t>(i / (PhotoCount / EventCount))]);
        if (i % 2 == 0)
            photo->addKeywordsObject(keywords[static_cast<std::size_t>(i % KeywordCount)]);
        if (i % 3 == 0)
            photo->addKeywordsObject(keywords[static_cast<std::size_t>((i / 3) % KeywordCount)]);

        const QString folder = libraryPath + QStringLiteral("/Masters/2010/05/12/20100512-") + number;
        for (int k = 0; k < FilesPerPhoto; ++k) {
            TestImageFile* file = TestImageFile::insertInManagedObjectContext(moc);
            static const int types[FilesPerPhoto] = {1, 5, 6};
            file->setImageTypeValue(types[k]);
            file->setPath(exact(folder + QStringLiteral("/IMG_") + number
                                + (k == 1 ? QStringLiteral("_thumb.jpg") : QStringLiteral(".JPG"))));
            file->setWidthValue(k == 1 ? 360 : 3888);
            file->setHeightValue(k == 1 ? 240 : 2592);
            file->setFileSizeValue(k == 1 ? 40000 : 3000000 + i);
            file->setImageFormatValue(0x4A504547);  // 'JPEG'
            file->setIsAliasValue(false);
            file->setPhoto(photo);
        }
        photos.push_back(photo);
    }

    // 100 folders holding the other albums.
    std::vector<TestAlbum*> folders;
    for (int i = 0; i < AlbumCount; ++i) {
        TestAlbum* album = TestAlbum::insertInManagedObjectContext(moc);
        album->setIdValue(EventCount + i + 1);
        album->setName(QStringLiteral("Album %1").arg(i + 1));
        if (i < 100) {
            album->setTypeValue(0x666c6472);  // 'fldr'
            folders.push_back(album);
            continue;
        }
        album->setTypeValue(0x616c626d);  // 'albm'
        album->setParentAlbum(folders[static_cast<std::size_t>(i % 100)]);
        for (int k = 0; k < PhotosPerAlbum; ++k)
            album->addPhotosObject(photos[static_cast<std::size_t>((i * 37 + k * 1009) % PhotoCount)]);
    }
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
           / (1024.0 * 1024.0);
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
        heap = static_cast<double>(mallinfo2().uordblks - heapBefore) / (1024.0 * 1024.0);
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

// Fetching the stored photos by "rating >= 3 AND ANY keywords.name ==[cd]
// %@" on a new context: the rating in SQL, the keyword through an EXISTS
// over the join table calling the predicate comparison per keyword row.
void BM_FetchPhotosByPredicate(benchmark::State& state)
{
    const platform::PredicatePtr predicate =
        platform::predicateWithFormat("rating >= 3 AND ANY keywords.name ==[cd] %@", "KEYWORD 7");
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
