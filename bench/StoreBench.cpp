// The SQLite store at the size of a large library: 100,000 photos with about
// 40 attributes, 300,000 image files, 2,000 events, 5,000 albums and 200
// keywords with their relationships.
//
//   1. Insert everything into a context on a new store and save (goal: the
//      save under 3 s), against the floor: the same rows copied into a new
//      file of the same schema and indexes through the plain SQLite C API,
//      one prepared statement per table, in one transaction
//      (save_over_plain, goal: at most 1.5; save_over_plain_cpu compares
//      the two by the processor time of the saving thread).
//   2. Reopen the store, fetch every photo and touch 5 attributes of each
//      (under 1.5 s).
//   3. Fetch by "rating >= 3 AND ANY keywords.name == %@" (under 0.3 s).
//   4. Load the same library in batches: save, refresh and reset() after
//      every 10,000 photos (peak memory under 150 MB).
// Peak memory of the whole run: under 400 MB (MB: 10^6 bytes, in every
// figure here).
//
//     cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF
//     cmake --build build-release -j4 --target StoreBench && build-release/bench/StoreBench
//
// Peak memory is the process's high-water mark (VmHWM); every stage resets
// it first (/proc/self/clear_refs) and reports its own (peak_MB), and the
// last benchmark reports the highest of them (run_peak_MB); the first also
// gives the resident size just before its save (before_save_MB), so that the
// save's own share of its peak shows. Since the mark is
// reset, /usr/bin/time's maximum resident size is the last stage's only:
// read these counters instead.

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "BenchLibrary.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace storebench {

using namespace benchlibrary;

constexpr int BatchSize = 10000;

double highestPeak = 0;

double peakMegabytes()
{
    const double peak = statusMegabytes("VmHWM:");
    highestPeak = std::max(highestPeak, peak);
    return peak;
}

// Starts a new high-water mark at the present resident set, after handing
// the heap's free memory back to the system (else what earlier benchmarks
// freed would count as the next one's).
void resetPeak()
{
    peakMegabytes();
    benchmemory::resetPeak();
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::shared_ptr<platform::ManagedObjectContext> openStore(const QString& name)
{
    auto coordinator = platform::PersistentStoreCoordinator::create(model());
    platform::ErrorPtr error;
    if (!coordinator->addPersistentStore(folder().filePath(name), &error))
        qFatal("cannot open a store: %s", qPrintable(error->localizedDescription()));
    return platform::ManagedObjectContext::create(coordinator);
}

void saveOrDie(platform::ManagedObjectContext& context)
{
    platform::ErrorPtr error;
    if (!context.save(&error))
        qFatal("save failed: %s", qPrintable(error->localizedDescription()));
}

const QString SavedLibrary = QStringLiteral("library.varndb");

// Seconds of processor time this thread has used: on a machine busy with
// other work, steadier than the elapsed time (which also counts the time
// the thread waited for a core).
// Minor page faults of this thread so far: fresh memory is costly on some machines.
long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double threadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The plain floor of a save: every row of `from` copied into a new file
// `to` with the same schema and indexes, through one prepared insert per
// table in one transaction. Seconds of the copy (the schema made before);
// negative on failure. `rows` counts the rows, `processorSeconds` the
// thread's processor time of the copy.
double plainInsertSeconds(const QString& from, const QString& to, std::int64_t* rows, double* processorSeconds)
{
    QFile::remove(to);
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close(source);
        sqlite3_close(target);
    };
    if (sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_open(QFile::encodeName(to).constData(), &target) != SQLITE_OK) {
        closeBoth();
        return -1;
    }
    // The schema: tables first, then their indexes.
    std::vector<QByteArray> tables;
    std::vector<QByteArray> schema;
    sqlite3_stmt* master = nullptr;
    sqlite3_prepare_v2(source,
                       "SELECT type, name, sql FROM sqlite_master WHERE sql NOT NULL AND name NOT LIKE 'sqlite_%' "
                       "ORDER BY type = 'index', rowid",
                       -1, &master, nullptr);
    while (master && sqlite3_step(master) == SQLITE_ROW) {
        if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(master, 0)), "table") == 0)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(master, 1)));
        schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(master, 2)));
    }
    sqlite3_finalize(master);
    for (const QByteArray& statement : schema) {
        if (sqlite3_exec(target, statement.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            closeBoth();
            return -1;
        }
    }
    QElapsedTimer timer;
    timer.start();
    const double processorStart = threadProcessorSeconds();
    bool ok = sqlite3_exec(target, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    *rows = 0;
    for (const QByteArray& table : tables) {
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* write = nullptr;
        ok = ok && sqlite3_prepare_v2(source, "SELECT * FROM \"" + table + "\"", -1, &read, nullptr) == SQLITE_OK;
        const int columns = ok ? sqlite3_column_count(read) : 0;
        QByteArray insert = "INSERT INTO \"" + table + "\" VALUES (";
        for (int c = 0; c < columns; ++c)
            insert += c ? ",?" : "?";
        insert += ")";
        ok = ok && sqlite3_prepare_v2(target, insert.constData(), -1, &write, nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(read) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
            ok = sqlite3_step(write) == SQLITE_DONE;
            sqlite3_reset(write);
            ++*rows;
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
    }
    ok = ok && sqlite3_exec(target, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *processorSeconds = threadProcessorSeconds() - processorStart;
    closeBoth();
    QFile::remove(to);
    return ok ? seconds : -1;
}

void BM_InsertAndSave(benchmark::State& state)
{
    int run = 0;
    double insertSeconds = 0;
    double saveSeconds = 0;
    double saveProcessorSeconds = 0;
    long saveFaults = 0;
    double beforeSave = 0;
    resetPeak();
    for (auto _ : state) {
        // The last run's file stays for the benchmarks that read it.
        QFile::remove(folder().filePath(SavedLibrary));
        auto context = openStore(SavedLibrary);
        QElapsedTimer timer;
        timer.start();
        const std::vector<TestEvent*> events = makeEvents(context.get());
        const std::vector<TestKeyword*> keywords = makeKeywords(context.get());
        std::vector<TestPhoto*> photos;
        photos.reserve(PhotoCount);
        for (int i = 0; i < PhotoCount; ++i) {
            photos.push_back(makePhoto(context.get(), i, eventFor(events, i), keywords));
        }
        const std::vector<TestAlbum*> folders = makeAlbums(context.get(), 0, FolderCount, {}, {});
        makeAlbums(
            context.get(), FolderCount, AlbumCount, [&](int i) { return photos[static_cast<std::size_t>(i)]; },
            [&](int i) { return folders[static_cast<std::size_t>(i)]; });
        insertSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        beforeSave = std::max(beforeSave, statusMegabytes("VmRSS:"));
        timer.restart();
        const double processorStart = threadProcessorSeconds();
        const long faultsStart = threadMinorFaults();
        saveOrDie(*context);
        saveFaults += threadMinorFaults() - faultsStart;
        saveSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        saveProcessorSeconds += threadProcessorSeconds() - processorStart;
        ++run;
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["insert_s"] = insertSeconds / run;
    state.counters["save_s"] = saveSeconds / run;
    state.counters["file_MB"] = static_cast<double>(QFile(folder().filePath(SavedLibrary)).size()) / 1e6;
    const double savePeak = peakMegabytes();
    state.counters["peak_MB"] = savePeak;
    state.counters["before_save_MB"] = beforeSave;
    // MB are 10^6 bytes throughout; the goal for the run's peak holds here too.
    state.counters["peak_goal_MB"] = 400;
    state.counters["peak_of_goal"] = savePeak / 400;
    std::int64_t rows = 0;
    double plainProcessor = 0;
    const double plain = plainInsertSeconds(folder().filePath(SavedLibrary),
                                            folder().filePath(QStringLiteral("plain.sqlite")), &rows, &plainProcessor);
    if (plain < 0)
        state.SkipWithError("the plain insert failed");
    state.counters["plain_rows"] = static_cast<double>(rows);
    state.counters["plain_insert_s"] = plain;
    state.counters["save_over_plain"] = plain > 0 ? saveSeconds / run / plain : 0;
    state.counters["save_cpu_s"] = saveProcessorSeconds / run;
    state.counters["save_minor_faults"] = double(saveFaults) / run;
    state.counters["plain_insert_cpu_s"] = plainProcessor;
    state.counters["save_over_plain_cpu"] = plainProcessor > 0 ? saveProcessorSeconds / run / plainProcessor : 0;
}
BENCHMARK(BM_InsertAndSave)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReopenFetchAndTouch(benchmark::State& state)
{
    resetPeak();
    std::size_t fetched = 0;
    for (auto _ : state) {
        auto context = openStore(SavedLibrary);
        const auto photos = context->executeFetchRequest(platform::FetchRequest(QStringLiteral("TestPhoto")));
        if (!photos) {
            state.SkipWithError("the fetch failed");
            break;
        }
        std::int64_t sum = 0;
        for (platform::ManagedObject* object : *photos) {
            const auto* photo = static_cast<TestPhoto*>(object);
            sum += photo->idValue() + photo->ratingValue() + photo->fileSizeValue() + photo->name().size();
            sum += static_cast<std::int64_t>(photo->date()->timeIntervalSinceReferenceDate());
        }
        benchmark::DoNotOptimize(sum);
        fetched = photos->size();
    }
    state.counters["photos"] = static_cast<double>(fetched);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReopenFetchAndTouch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FetchByPredicate(benchmark::State& state)
{
    const platform::PredicatePtr predicate =
        platform::predicateWithFormat("rating >= 3 AND ANY keywords.name == %@", "keyword 7");
    std::size_t fetched = 0;
    for (auto _ : state) {
        auto context = openStore(SavedLibrary);
        platform::FetchRequest request(QStringLiteral("TestPhoto"));
        request.setPredicate(predicate);
        const auto photos = context->executeFetchRequest(request);
        if (!photos) {
            state.SkipWithError("the fetch failed");
            break;
        }
        fetched = photos->size();
    }
    state.counters["photos"] = static_cast<double>(fetched);
}
BENCHMARK(BM_FetchByPredicate)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BatchLoad(benchmark::State& state)
{
    int run = 0;
    double batchPeak = 0;
    double photosPeak = 0;  // before the albums
    for (auto _ : state) {
        const QString name = QStringLiteral("batches-%1.varndb").arg(++run);
        auto context = openStore(name);
        state.PauseTiming();
        resetPeak();
        state.ResumeTiming();
        // Events and keywords first; each batch reaches them by ID.
        std::vector<platform::ManagedObjectID> eventIDs;
        std::vector<platform::ManagedObjectID> keywordIDs;
        {
            const std::vector<TestEvent*> events = makeEvents(context.get());
            const std::vector<TestKeyword*> keywords = makeKeywords(context.get());
            context->obtainPermanentIDsForObjects(context->insertedObjects());
            for (TestEvent* event : events)
                eventIDs.push_back(event->objectID());
            for (TestKeyword* keyword : keywords)
                keywordIDs.push_back(keyword->objectID());
        }
        const auto endBatch = [&] {
            saveOrDie(*context);
            for (platform::ManagedObject* object : context->registeredObjects())
                context->refreshObject(object, false);
            context->reset();
        };
        endBatch();

        std::vector<platform::ManagedObjectID> photoIDs;
        photoIDs.reserve(PhotoCount);
        for (int first = 0; first < PhotoCount; first += BatchSize) {
            std::vector<TestKeyword*> keywords;
            for (const auto& id : keywordIDs)
                keywords.push_back(static_cast<TestKeyword*>(context->objectWithID(id)));
            std::vector<platform::ManagedObject*> batch;
            for (int i = first; i < first + BatchSize; ++i) {
                auto* event = static_cast<TestEvent*>(
                    context->objectWithID(eventIDs[static_cast<std::size_t>(i / (PhotoCount / EventCount))]));
                batch.push_back(makePhoto(context.get(), i, event, keywords));
            }
            context->obtainPermanentIDsForObjects(batch);
            for (platform::ManagedObject* photo : batch)
                photoIDs.push_back(photo->objectID());
            endBatch();
        }
        state.PauseTiming();
        photosPeak = std::max(photosPeak, peakMegabytes());
        state.ResumeTiming();
        // The albums in batches too, each reaching its photos and folder by ID.
        makeAlbums(context.get(), 0, FolderCount, {}, {});
        std::vector<platform::ManagedObject*> madeFolders = context->insertedObjects();
        context->obtainPermanentIDsForObjects(madeFolders);
        std::sort(madeFolders.begin(), madeFolders.end(), [](const auto* a, const auto* b) {
            return static_cast<const TestAlbum*>(a)->idValue() < static_cast<const TestAlbum*>(b)->idValue();
        });
        std::vector<platform::ManagedObjectID> folderIDs;
        for (const platform::ManagedObject* folder : madeFolders)
            folderIDs.push_back(folder->objectID());
        endBatch();
        constexpr int AlbumBatch = BatchSize / PhotosPerAlbum;
        for (int first = FolderCount; first < AlbumCount; first += AlbumBatch) {
            makeAlbums(
                context.get(), first, std::min(first + AlbumBatch, AlbumCount),
                [&](int i) {
                    return static_cast<TestPhoto*>(context->objectWithID(photoIDs[static_cast<std::size_t>(i)]));
                },
                [&](int i) {
                    return static_cast<TestAlbum*>(context->objectWithID(folderIDs[static_cast<std::size_t>(i)]));
                });
            endBatch();
        }
        state.PauseTiming();
        batchPeak = std::max(batchPeak, peakMegabytes());
        context.reset();
        state.ResumeTiming();
    }
    state.counters["batch_peak_MB"] = batchPeak;
    state.counters["photos_peak_MB"] = photosPeak;
    state.counters["run_peak_MB"] = highestPeak;
}
BENCHMARK(BM_BatchLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace storebench

BENCHMARK_MAIN();
