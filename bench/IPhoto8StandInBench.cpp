// The stand-ins' iPhoto 8 library where a peer or a reader waits on it:
//   - rewriting AlbumData.xml and AlbumData2.xml from the databases of a
//     generated library of 10,000 photos (goal: 0.5 s) and of 100,000
//     photos (goal: 5 s; peak memory reported), against copying a file of
//     the written size (the floor of writing that many bytes);
//   - importing 1,000 small JPEGs into a new iPhoto 8.1.2 library (goal:
//     10 ms per photo), against copying the same files.
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/IPhoto8StandInBench
//
// The generated libraries are built once below VARNEL_BENCH_FOLDER (a
// temporary folder when unset); their databases are copied for the run.

#include "BenchFolders.h"
#include "bench/BenchMemory.h"
#include "StandIns/Library/IPhoto8AlbumData.h"
#include "StandIns/Library/IPhoto8Library.h"
#include "tests/fixtures/LargeLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace iphoto8standinbench {

constexpr int ImportCount = 1000;
const standin::LibraryVersion Version{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};

using benchfolders::benchFolder;

QTemporaryDir& scratch()
{
    static QTemporaryDir folder(benchFolder() + QStringLiteral("/standin8-XXXXXX"));
    return folder;
}

// A copy of a generated library's databases (its image files are not needed).
QString generatedLibrary(int photos)
{
    fixtures::LargeLibrarySize size;
    size.photos = photos;
    size.events = std::max(1, photos / 33);
    size.albums = photos >= 100000 ? 500 : 100;
    const QString cached = fixtures::cachedLargeLibrary(fixtures::largeIPhoto8Library(size),
                                                        QStringLiteral("iphoto8-%1").arg(photos), benchFolder());
    const QString copy = scratch().filePath(QStringLiteral("large %1.photolibrary").arg(photos));
    if (QFileInfo::exists(copy))
        return copy;
    QDir().mkpath(copy);
    for (const char* name : {"iPhotoMain.db", "iPhotoAux.db", "face.db", "face_blob.db"})
        QFile::copy(cached + u'/' + QLatin1String(name), copy + u'/' + QLatin1String(name));
    return copy;
}

void rewrite(benchmark::State& state, int photos)
{
    const QString path = generatedLibrary(photos);
    const QString file = path + QStringLiteral("/AlbumData.xml");
    standin::AlbumDataRewriter::Abandoned abandoned{false};
    benchmemory::resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        QFile::remove(path + QStringLiteral("/AlbumData2.xml"));
        state.ResumeTiming();
        platform::ErrorPtr error;
        if (!standin::writeIPhoto8AlbumData(path, Version, abandoned, &error)) {
            state.SkipWithError("the rewrite failed");
            return;
        }
    }
    state.counters["megabytes"] = double(QFileInfo(file).size()) / 1e6;
    state.counters["peakMB"] = benchmemory::statusMegabytes("VmHWM:");
}

void BM_AlbumDataRewrite10k(benchmark::State& state)
{
    rewrite(state, 10000);
}
BENCHMARK(BM_AlbumDataRewrite10k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_AlbumDataRewrite100k(benchmark::State& state)
{
    rewrite(state, 100000);
}
BENCHMARK(BM_AlbumDataRewrite100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: a file of the written size copied.
void copyWritten(benchmark::State& state, int photos)
{
    const QString path = generatedLibrary(photos);
    const QString file = path + QStringLiteral("/AlbumData.xml");
    if (!QFileInfo::exists(file)) {
        standin::AlbumDataRewriter::Abandoned abandoned{false};
        standin::writeIPhoto8AlbumData(path, Version, abandoned, nullptr);
    }
    const QString copy = scratch().filePath(QStringLiteral("copy %1.xml").arg(photos));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
        QFile::copy(file, copy);
    }
}

void BM_CopyAlbumData10k(benchmark::State& state)
{
    copyWritten(state, 10000);
}
BENCHMARK(BM_CopyAlbumData10k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CopyAlbumData100k(benchmark::State& state)
{
    copyWritten(state, 100000);
}
BENCHMARK(BM_CopyAlbumData100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const QStringList& importFiles()
{
    static const QStringList files = [] {
        fixtures::LibraryDescription drop;
        drop.kind = fixtures::LibraryKind::Files;
        drop.name = QStringLiteral("Thousand");
        for (int i = 0; i < ImportCount; ++i)
            drop.looseFiles.push_back({.relativePath = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                       .content = {.exifDate = fixtures::utcDate(2014, 1 + i % 12, 1 + i % 28, 12), .seed = i}});
        const QString path = fixtures::LibraryBuilder::build(drop, scratch().path()).path;
        QStringList paths;
        for (const fixtures::LooseFile& file : drop.looseFiles)
            paths << path + u'/' + file.relativePath;
        return paths;
    }();
    return files;
}

int serial = 0;

void BM_ImportThousandJpegsIntoIPhoto8(benchmark::State& state)
{
    const QStringList& files = importFiles();
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = scratch().filePath(QStringLiteral("library %1").arg(++serial));
        platform::ErrorPtr error;
        standin::IPhoto8Library::create(path, Version, &error);
        auto library = standin::IPhoto8Library::open(path, Version, &error);
        if (!library || !library->flushAlbumData(&error)) {
            state.SkipWithError("the library does not open");
            return;
        }
        state.ResumeTiming();
        const auto result = library->importFiles({files, QStringLiteral("Thousand")}, {}, &error);
        if (!result || result->photos.size() != static_cast<std::size_t>(ImportCount)) {
            state.SkipWithError("the import failed");
            return;
        }
        state.PauseTiming();
        library.reset();  // its AlbumData.xml rewrite is not the import's
        state.ResumeTiming();
    }
    state.counters["perPhoto"] = benchmark::Counter(ImportCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportThousandJpegsIntoIPhoto8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CopyThousandJpegs(benchmark::State& state)
{
    const QStringList& files = importFiles();
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = scratch().filePath(QStringLiteral("copies %1").arg(++serial));
        QDir().mkpath(folder);
        state.ResumeTiming();
        for (const QString& file : files)
            QFile::copy(file, folder + u'/' + QFileInfo(file).fileName());
    }
    state.counters["perPhoto"] = benchmark::Counter(ImportCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyThousandJpegs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace iphoto8standinbench

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
