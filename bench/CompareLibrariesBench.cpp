// Comparing two generated iPhoto 9.4.3 libraries of 100,000 photos each: the
// second a copy of the first with 1% of its photos' ratings, 1% of its
// photos' keywords, 1% of its albums' photo orders and 1% of its events'
// names changed. Originals are small seeded files whose size and content
// follow the photo id (with the generator's byte-identical copies and
// same-size pairs). Both snapshots are read beforehand; the task then maps,
// compares and writes its log (to a file) on this thread.
//
//   load_first_ms     reading the first snapshot: the anchor
//   compare_first_ms  the first comparison of the process: it also reads the
//                     photos' keywords, places and faces and the photo lists
//                     of events and albums, which later ones find in memory;
//                     digests come from the files (and are stored) only when
//                     the libraries' checksum databases lack them, as in a
//                     run on a new VARNEL_BENCH_FOLDER
//   compare_ms        a later comparison, the best of three: digests from the
//                     libraries' checksum databases (goal: at most 2,000 ms,
//                     goal_met)
//   compare_cpu_ms    the least processor time the comparing thread took in a
//                     later comparison: what compare_ms would be on an idle
//                     machine, less the time spent waiting (for the threads
//                     that read file statuses, the disk, the log file)
//   compare_index_ms  of it, the duplicate finder's indexing that pairs the photos
//   compare_after_index_ms  of it, the rest from the first line after the
//                     indexing on: pairing the groups, the photo, event and
//                     album comparisons and their lines
//   log_lines         lines the comparison wrote
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/CompareLibrariesBench
//     VARNEL_BENCH_PHOTOS=10000 ... (smaller libraries for quick rounds)
//     VARNEL_BENCH_ROUNDS=10 ... (more later comparisons, for a profile)
//
// Both libraries are built once below VARNEL_BENCH_FOLDER (a temporary
// folder when unset) and reused by later runs; their checksum databases
// persist with them. The log of the last comparison is left beside them
// ("compare.log", "compare-<photos>.log" for other sizes).

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Compare/VLCompareLibrariesOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "tests/fixtures/LargeLibraries.h"

#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"

#include "BenchReaderMain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>

namespace comparelibrariesbench {

// Raised whenever the changes below change, so cached copies are rebuilt.
constexpr int ChangesVersion = 1;

QString benchFolder()
{
    static const QString folder = [] {
        static QTemporaryDir temporary;
        const QString given = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
        return given.isEmpty() ? temporary.path() : given;
    }();
    return folder;
}

// VARNEL_BENCH_PHOTOS (default 100,000) scales the libraries for quick
// rounds; events, albums, keywords and named faces scale with it.
int photoCount()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("VARNEL_BENCH_PHOTOS", &ok);
    return ok && given > 0 ? given : 100000;
}

// VARNEL_BENCH_ROUNDS (default 3): the later comparisons of which the best counts.
int roundCount()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("VARNEL_BENCH_ROUNDS", &ok);
    return ok && given > 0 ? given : 3;
}

fixtures::LargeLibrarySize librarySize()
{
    fixtures::LargeLibrarySize size;
    const int photos = photoCount();
    if (photos != size.photos) {
        const auto scaled = [&](int count) { return std::max(1, int(std::int64_t(count) * photos / size.photos)); };
        size.events = scaled(size.events);
        size.albums = scaled(size.albums);
        size.keywords = scaled(size.keywords);
        size.namedFaces = scaled(size.namedFaces);
        size.photos = photos;
    }
    size.seededAverageFileSize = 1024;
    return size;
}

// The cache key of a library: the default size keeps the key it always had.
QString libraryKey(const QString& base)
{
    return photoCount() == 100000 ? base : base + QStringLiteral("-%1").arg(photoCount());
}

// The second library: every hundredth photo rated otherwise, every
// hundredth (another one) with other keywords, every hundredth album in
// reverse order and every hundredth event renamed.
fixtures::LibraryDescription changedCopy(fixtures::LibraryDescription library)
{
    for (std::size_t i = 0; i < library.photos.size(); ++i) {
        fixtures::Photo& photo = library.photos[i];
        if (i % 100 == 17)
            photo.rating = (photo.rating + 1) % 6;
        if (i % 100 == 53 && !library.keywords.empty())
            photo.keywords = {fixtures::Id((i * 7) % library.keywords.size() + 1)};
    }
    std::size_t albums = 0;
    for (fixtures::Album& album : library.albums) {
        if (album.photos.size() > 1 && albums++ % 100 == 7)
            std::reverse(album.photos.begin(), album.photos.end());
    }
    for (std::size_t e = 0; e < library.events.size(); ++e) {
        if (e % 100 == 29)
            library.events[e].name = QStringLiteral("Renamed event %1").arg(e + 1);
    }
    return library;
}

std::shared_ptr<VLLibrary> catalogued(const QString& path, const QString& name)
{
    auto library = std::make_shared<VLLibrary>();
    library->setName(name);
    library->setPath(path);
    library->setGUID(QStringLiteral("GUID-") + name);
    return library;
}

// Processor time of the calling thread.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The comparison's own reader options.
std::shared_ptr<VLArchive> loadSnapshot(const std::shared_ptr<VLLibrary>& library, double* ms)
{
    auto archive = std::make_shared<VLArchive>(library);
    archive->setUseSQLiteStore(true);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
    if (!reader)
        return nullptr;
    reader->setAssignOriginalLibraryPath(true);
    reader->setLoadSmartAlbumFilters(true);
    reader->setLoadAllPlaceAttributes(true);
    reader->setLoadAllDetectedFaceAttributes(true);
    reader->setLoadImageAdjustments(true);
    QElapsedTimer timer;
    timer.start();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    *ms = double(timer.nsecsElapsed()) / 1e6;
    return reader->operationError() || !archive->isLoaded() ? nullptr : archive;
}

// The task log as a file of lines.
class FileWriter : public ZRLogWriter
{
public:
    explicit FileWriter(const QString& path) : m_file(path)
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        m_timer.start();
    }
    void writeLine(const QString& line, ZRLogLevel) override
    {
        // When the photo matching's indexing starts and when the comparison
        // writes its first line after it.
        if (indexStartMs < 0 && line.startsWith(QStringLiteral("Analyzing photos")))
            indexStartMs = double(m_timer.nsecsElapsed()) / 1e6;
        if (indexStartMs >= 0 && indexEndMs < 0 && !line.startsWith(QStringLiteral("Analyzing photos")))
            indexEndMs = double(m_timer.nsecsElapsed()) / 1e6;
        m_file.write(line.toUtf8());
        m_file.write("\n", 1);
        ++lines;
    }
    double elapsedMs() const { return double(m_timer.nsecsElapsed()) / 1e6; }
    std::atomic<std::uint64_t> lines{0};
    double indexStartMs = -1;
    double indexEndMs = -1;

private:
    QFile m_file;
    QElapsedTimer m_timer;
};

void BM_Compare100kPhotoLibraries(benchmark::State& state)
{
    registerDuplicateClasses();
    const fixtures::LibraryDescription first = fixtures::largeIPhoto9Library(librarySize());
    const QString firstPath = fixtures::cachedLargeLibrary(first, libraryKey(QStringLiteral("compare-first")), benchFolder());
    const QString secondPath = fixtures::cachedLargeLibrary(
        changedCopy(first), libraryKey(QStringLiteral("compare-second-c%1").arg(ChangesVersion)), benchFolder());

    double loadFirstMs = 0, loadSecondMs = 0;
    const auto firstArchive = loadSnapshot(catalogued(firstPath, QStringLiteral("First")), &loadFirstMs);
    const auto secondArchive = loadSnapshot(catalogued(secondPath, QStringLiteral("Second")), &loadSecondMs);
    if (!firstArchive || !secondArchive) {
        state.SkipWithError("a snapshot could not be read");
        return;
    }

    auto filter = std::make_shared<ZRLogLevelFilter>();
    double indexMs = 0, afterIndexMs = 0, cpuMs = 0;
    const auto compareOnce = [&](std::uint64_t* lines, bool* failed) {
        auto writer = std::make_shared<FileWriter>(benchFolder() + QLatin1Char('/') + libraryKey(QStringLiteral("compare"))
                                                  + QStringLiteral(".log"));
        auto task = std::make_shared<VLCompareLibrariesOperation>(firstArchive, secondArchive);
        task->setLogMappingInfo(false);
        task->setLogger(std::make_shared<ZRLogger>(writer, nullptr, filter));
        QElapsedTimer timer;
        timer.start();
        const double cpuStartMs = threadCpuMs();
        task->start();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        cpuMs = threadCpuMs() - cpuStartMs;
        *lines = writer->lines;
        indexMs = writer->indexEndMs - writer->indexStartMs;
        afterIndexMs = writer->elapsedMs() - writer->indexEndMs;
        *failed = task->operationError() != nullptr;
        return ms;
    };

    double firstMs = 0, bestMs = 1e300, bestIndexMs = 0, bestAfterIndexMs = 0, leastCpuMs = 1e300;
    std::uint64_t lines = 0;
    bool failed = false;
    for (auto _ : state) {
        firstMs = compareOnce(&lines, &failed);
        for (int round = 0; round < roundCount() && !failed; ++round) {
            const double ms = compareOnce(&lines, &failed);
            leastCpuMs = std::min(leastCpuMs, cpuMs);
            if (ms < bestMs) {
                bestMs = ms;
                bestIndexMs = indexMs;
                bestAfterIndexMs = afterIndexMs;
            }
        }
    }
    if (failed) {
        state.SkipWithError("the comparison failed");
        return;
    }
    state.counters["photos"] = double(firstArchive->photos().value_or(std::vector<VLPhoto*>()).size());
    state.counters["load_first_ms"] = loadFirstMs;
    state.counters["load_second_ms"] = loadSecondMs;
    state.counters["compare_first_ms"] = firstMs;
    state.counters["compare_ms"] = bestMs;
    state.counters["goal_met"] = bestMs <= 2000.0 ? 1 : 0;
    state.counters["compare_cpu_ms"] = leastCpuMs;
    state.counters["compare_index_ms"] = bestIndexMs;
    state.counters["compare_after_index_ms"] = bestAfterIndexMs;
    state.counters["log_lines"] = double(lines);
    firstArchive->deletePreviewSQLStoreFile();
    secondArchive->deletePreviewSQLStoreFile();
}
BENCHMARK(BM_Compare100kPhotoLibraries)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace comparelibrariesbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "CompareLibrariesBench");
}
