// How long the large fixture libraries take to write: 100,000 photos as an
// iPhoto 8 library (3,000 events, 500 albums, 1,000 keywords, faces on a
// tenth of the photos, empty image files), as an iPhoto 9.4 library, and as an
// AlbumData.xml alone. Each run writes into a fresh temporary folder (below
// $VARNEL_BENCH_FOLDER when set, so the disk can be chosen); describing the
// library is not timed, removing it afterwards neither.

#include "tests/fixtures/LargeLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace fixturegeneratorbench {

std::unique_ptr<QTemporaryDir> temporaryFolder()
{
    const char* base = std::getenv("VARNEL_BENCH_FOLDER");
    auto folder = base ? std::make_unique<QTemporaryDir>(QDir(QString::fromLocal8Bit(base)).filePath("fixtures-XXXXXX"))
                       : std::make_unique<QTemporaryDir>();
    return folder->isValid() ? std::move(folder) : nullptr;
}

void generate(benchmark::State& state, const fixtures::LibraryDescription& library)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = temporaryFolder();
        if (!folder) {
            state.SkipWithError("no temporary folder");
            return;
        }
        state.ResumeTiming();
        fixtures::LibraryBuilder::build(library, folder->path());
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(library.photos.size()));
}

void BM_GenerateIPhoto8Library(benchmark::State& state)
{
    generate(state, fixtures::largeIPhoto8Library());
}

void BM_GenerateIPhoto9Library(benchmark::State& state)
{
    generate(state, fixtures::largeIPhoto9Library());
}

void BM_GenerateAlbumData(benchmark::State& state)
{
    generate(state, fixtures::largeAlbumDataLibrary());
}

BENCHMARK(BM_GenerateIPhoto8Library)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GenerateIPhoto9Library)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GenerateAlbumData)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace fixturegeneratorbench

BENCHMARK_MAIN();
