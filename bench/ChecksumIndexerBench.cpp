// Finding byte-identical photos in a generated iPhoto 9.4.3 library with the
// duplicate-indexing task (analysing originals), against jdupes -r over
// the same Masters folder, in one run.
//
// The task's "collectPhotos" stage, which makes the snapshot's photos and
// image files objects of the task's context and reads the files' statuses,
// is loading the snapshot: it is timed apart at the task's own segment
// boundaries (collect_*), and "index" is the task without it.
//   first_* / second_*   the first search (no checksum database, every
//                        master dropped from the page cache first) and a
//                        second one over the unchanged files, digests from
//                        the checksum database: the whole task (_ms), its
//                        searching thread's processor time (_thread_ms,
//                        steadier than the wall clock on a busy machine),
//                        the collecting stage and the indexing alone
//   cold_ratio           the first search's indexing over jdupes' time, also
//                        started on a dropped cache; cold_task_ratio the
//                        same for the whole task (goal: at most 1.2 with one
//                        hashing thread, cold_goal_met)
//   index_speedup        the first search's indexing over the second's (goal:
//                        at least 50, index_goal_met); task_speedup the same
//                        for the whole task; jdupes on a warm cache beside it
//   same_sets            1 when the task's groups are jdupes' duplicate sets
//   second_faults        page faults of the thread running the second search
// Snapshot reads before the task (snapshotRead_ms) are reported apart too.
// The page cache is dropped per file with posix_fadvise(POSIX_FADV_DONTNEED),
// which needs no privileges (and leaves pages not yet written back).
//
// The library (VARNEL_BENCH_PHOTOS photos, 10,000 unless set, of
// VARNEL_BENCH_KIB KiB on average, 200 unless set: about 2 GiB) holds a
// byte-identical copy in another event for a fifth of its photos and
// same-size pairs that differ in their last 4 KiB for another fifth. It is
// built once below VARNEL_BENCH_FOLDER (a temporary folder when unset).
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/ChecksumIndexerBench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/LargeLibraries.h"

#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"

#include "BenchReaderMain.h"

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace checksumindexerbench {

int setting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

QString libraryPath()
{
    static const QString path = [] {
        QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
        static QTemporaryDir temporary;
        if (folder.isEmpty())
            folder = temporary.path();
        fixtures::LargeLibrarySize size;
        size.photos = setting("VARNEL_BENCH_PHOTOS", 10000);
        size.events = std::max(1, size.photos * 3 / 10);
        size.albums = 50;
        size.keywords = 100;
        size.namedFaces = 20;
        size.seededAverageFileSize = std::int64_t(setting("VARNEL_BENCH_KIB", 200)) * 1024;
        const QString key = QStringLiteral("iphoto9-seeded-%1-%2").arg(size.photos).arg(size.seededAverageFileSize);
        return fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), key, folder);
    }();
    return path;
}

QString mastersPath()
{
    return libraryPath() + QStringLiteral("/Masters");
}

// Drops every master's pages from the page cache.
void dropMasters()
{
    QDirIterator files(mastersPath(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray path = QFile::encodeName(files.next());
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

using Sets = std::set<std::set<QString>>;

// Page faults of the calling thread so far (the task runs on it).
long searchThreadPageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Processor time of the calling thread so far, in seconds: on a busy
// machine it varies far less than the wall clock.
double searchThreadSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The task's log on standard error when VARNEL_BENCH_LOG is set.
class StandardErrorWriter : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel) override { std::fprintf(stderr, "%s\n", qPrintable(line)); }
};

// jdupes' duplicate sets, and its time in seconds (negative on failure).
double runJdupes(Sets* sets)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("jdupes"), {QStringLiteral("-r"), QStringLiteral("-q"), mastersPath()});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sets->clear();
    std::set<QString> current;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) {
            if (!current.empty())
                sets->insert(current);
            current.clear();
        } else {
            current.insert(QFileInfo(QFile::decodeName(line)).canonicalFilePath());
        }
    }
    if (!current.empty())
        sets->insert(current);
    return seconds;
}

std::shared_ptr<VLArchive> readSnapshot(const std::shared_ptr<VLLibrary>& library, double* ms)
{
    auto archive = std::make_shared<VLArchive>(library);
    archive->setArchiveType(1);
    archive->setUseSQLiteStore(true);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
    QElapsedTimer timer;
    timer.start();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    *ms += double(timer.nsecsElapsed()) / 1e6;
    return reader && !reader->operationError() && archive->isLoaded() ? archive : nullptr;
}

// The task, timing its collecting stage between the segment boundaries it
// sets itself.
class TimedIndexDuplicatesOperation : public VLIndexDuplicatesOperation
{
public:
    using VLIndexDuplicatesOperation::VLIndexDuplicatesOperation;

    void beginSegment(const QString& name) override
    {
        if (name == CollectSegment) {
            m_collectThreadStart = searchThreadSeconds();
            m_collectTimer.start();
        }
        VLIndexDuplicatesOperation::beginSegment(name);
    }

    void endSegment(const QString& name) override
    {
        VLIndexDuplicatesOperation::endSegment(name);
        if (name == CollectSegment) {
            collectSeconds = double(m_collectTimer.nsecsElapsed()) / 1e9;
            collectThreadSeconds = searchThreadSeconds() - m_collectThreadStart;
        }
    }

    static inline const QString CollectSegment = QStringLiteral("collectPhotos");
    double collectSeconds = -1;  // negative: the stage did not end
    double collectThreadSeconds = 0;

private:
    QElapsedTimer m_collectTimer;
    double m_collectThreadStart = 0;
};

// One search's figures, in seconds; `seconds` is negative when it failed.
struct SearchFigures {
    double seconds = -1;
    double threadSeconds = 0;
    double collectSeconds = 0;
    double collectThreadSeconds = 0;
    long pageFaults = 0;

    double indexSeconds() const { return seconds - collectSeconds; }
    double indexThreadSeconds() const { return threadSeconds - collectThreadSeconds; }
};

// One search over a snapshot read for it; the groups as sets of master paths.
SearchFigures search(const std::shared_ptr<VLLibrary>& library, int threads, Sets* sets, double* readMs,
                     std::size_t* candidates)
{
    SearchFigures figures;
    const auto archive = readSnapshot(library, readMs);
    if (!archive)
        return figures;
    auto task = std::make_shared<TimedIndexDuplicatesOperation>(std::vector<std::shared_ptr<VLArchive>>{archive});
    task->setHashingThreadCount(threads);
    // The masters, as jdupes reads them.
    task->setAnalyzeOriginals(true);
    if (qEnvironmentVariableIsSet("VARNEL_BENCH_LOG"))
        task->setLogger(std::make_shared<ZRLogger>(std::make_shared<StandardErrorWriter>()));
    const long faultsBefore = searchThreadPageFaults();
    const double threadBefore = searchThreadSeconds();
    QElapsedTimer timer;
    timer.start();
    task->start();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    figures.pageFaults = searchThreadPageFaults() - faultsBefore;
    figures.threadSeconds = searchThreadSeconds() - threadBefore;
    if (task->operationError() || task->collectSeconds < 0)
        return figures;
    figures.seconds = seconds;
    figures.collectSeconds = task->collectSeconds;
    figures.collectThreadSeconds = task->collectThreadSeconds;
    *candidates = task->photosToSearch().size();
    sets->clear();
    for (const auto& group : task->duplicateAnalysis()->duplicateGroups()) {
        std::set<QString> paths;
        for (VLPhoto* photo : group->orderedPhotos()) {
            VLImageFile* file = photo->imageToIndexForDuplicatesAnalyzingOriginals(true);
            paths.insert(QFileInfo(file ? file->path() : QString()).canonicalFilePath());
        }
        sets->insert(paths);
    }
    archive->deletePreviewSQLStoreFile();
    return figures;
}

void reportSearch(benchmark::State& state, const std::string& prefix, const SearchFigures& figures)
{
    state.counters[prefix + "_ms"] = figures.seconds * 1000;
    state.counters[prefix + "_thread_ms"] = figures.threadSeconds * 1000;
    state.counters[prefix + "_collect_ms"] = figures.collectSeconds * 1000;
    state.counters[prefix + "_collect_thread_ms"] = figures.collectThreadSeconds * 1000;
    state.counters[prefix + "_index_ms"] = figures.indexSeconds() * 1000;
    state.counters[prefix + "_index_thread_ms"] = figures.indexThreadSeconds() * 1000;
}

void BM_FindCopiesAgainstJdupes(benchmark::State& state)
{
    const int threads = int(state.range(0));
    if (QStandardPaths::findExecutable(QStringLiteral("jdupes")).isEmpty()) {
        state.SkipWithError("jdupes is not installed (Debian package jdupes): no yardstick to compare with");
        return;
    }
    auto library = std::make_shared<VLLibrary>();
    library->setName(QStringLiteral("Bench"));
    library->setPath(libraryPath());
    library->setGUID(QStringLiteral("GUID-Bench"));
    platform::UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("useChecksumCache"));
    double jdupesCold = 0, jdupesWarm = 0, readMs = 0;
    SearchFigures first, second;
    std::size_t candidates = 0;
    Sets jdupesSets, firstSets, secondSets;
    // Profiling aid: VARNEL_BENCH_WARM_ONLY=n runs only searches whose digests
    // come from the database (one to fill it when it is missing, then n).
    if (const int warm = qEnvironmentVariableIntValue("VARNEL_BENCH_WARM_ONLY"); warm > 0) {
        for (auto _ : state) {
            if (!QFile::exists(VLChecksumDatabasePathForLibrary(libraryPath())))
                search(library, threads, &firstSets, &readMs, &candidates);
            SearchFigures total;
            total.seconds = 0;
            for (int i = 0; i < warm; ++i) {
                const SearchFigures one = search(library, threads, &secondSets, &readMs, &candidates);
                total.seconds += one.seconds / warm;
                total.threadSeconds += one.threadSeconds / warm;
                total.collectSeconds += one.collectSeconds / warm;
                total.collectThreadSeconds += one.collectThreadSeconds / warm;
            }
            state.SetIterationTime(total.seconds);
            reportSearch(state, "second", total);
        }
        return;
    }
    for (auto _ : state) {
        QFile::remove(VLChecksumDatabasePathForLibrary(libraryPath()));
        dropMasters();
        jdupesCold = runJdupes(&jdupesSets);
        jdupesWarm = runJdupes(&jdupesSets);
        dropMasters();
        first = search(library, threads, &firstSets, &readMs, &candidates);
        second = search(library, threads, &secondSets, &readMs, &candidates);
        if (jdupesCold < 0 || first.seconds < 0 || second.seconds < 0) {
            state.SkipWithError("jdupes or a search failed");
            break;
        }
        state.SetIterationTime(first.seconds);
    }
    state.counters["threads"] = threads;
    state.counters["jdupes_cold_ms"] = jdupesCold * 1000;
    state.counters["jdupes_warm_ms"] = jdupesWarm * 1000;
    reportSearch(state, "first", first);
    reportSearch(state, "second", second);
    state.counters["snapshotRead_ms"] = readMs / 2;
    state.counters["cold_ratio"] = jdupesCold > 0 ? first.indexSeconds() / jdupesCold : 0;
    state.counters["cold_task_ratio"] = jdupesCold > 0 ? first.seconds / jdupesCold : 0;
    state.counters["cold_goal_met"] = jdupesCold > 0 && first.seconds / jdupesCold <= 1.2 ? 1 : 0;
    const double indexSpeedup = second.indexSeconds() > 0 ? first.indexSeconds() / second.indexSeconds() : 0;
    state.counters["index_speedup"] = indexSpeedup;
    state.counters["index_goal_met"] = indexSpeedup >= 50 ? 1 : 0;
    state.counters["task_speedup"] = second.seconds > 0 ? first.seconds / second.seconds : 0;
    // Fresh memory is costly on some machines: the second search's page faults.
    state.counters["second_faults"] = double(second.pageFaults);
    state.counters["groups"] = double(firstSets.size());
    state.counters["candidates"] = double(candidates);
    state.counters["jdupes_sets"] = double(jdupesSets.size());
    state.counters["same_sets"] = firstSets == jdupesSets && secondSets == firstSets ? 1 : 0;
}
BENCHMARK(BM_FindCopiesAgainstJdupes)->Arg(1)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace checksumindexerbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "ChecksumIndexerBench");
}
