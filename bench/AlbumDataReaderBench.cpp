// The album-data reader over the generated AlbumData.xml of 100,000 photos
// (3,000 events, 500 albums, 1,000 keywords, a face on every tenth photo):
// the whole read into a new snapshot store against a plain parse of the same
// file into values, in one run, with their ratio and the process's peak
// resident memory after each. The library is built once below
// $VARNEL_BENCH_FOLDER (else a temporary folder) and reused.
//
//     build/bench/AlbumDataReaderBench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "VarnEntityClasses.h"
#include "tests/fixtures/LargeLibraries.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include "BenchMemory.h"
#include "BenchReaderMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace albumdatareaderbench {

using benchmemory::statusMegabytes;

QString libraryPath()
{
    static const QString path = [] {
        const char* base = std::getenv("VARNEL_BENCH_FOLDER");
        static QTemporaryDir temporary;
        const QString folder = base ? QString::fromLocal8Bit(base) : temporary.path();
        return fixtures::cachedLargeLibrary(fixtures::largeAlbumDataLibrary(), QStringLiteral("albumdata-100k"),
                                            folder);
    }();
    return path;
}

void BM_ReadAlbumData100kAgainstPlainParse(benchmark::State& state)
{
    const QString path = libraryPath();
    const QString xml = QDir(path).filePath(QStringLiteral("AlbumData.xml"));
    double parseSeconds = 0, readSeconds = 0, parsePeak = 0, readPeak = 0;
    std::uint64_t photos = 0;
    for (auto _ : state) {
        {
            QElapsedTimer timer;
            timer.start();
            platform::ErrorPtr error;
            const platform::Value root = platform::readPropertyListFile(xml, nullptr, &error);
            parseSeconds = double(timer.nsecsElapsed()) / 1e9;
            if (!root.isDictionary()) {
                state.SkipWithError("the plain parse failed");
                return;
            }
            parsePeak = statusMegabytes("VmHWM:");
        }
        auto library = std::make_shared<VLLibrary>();
        library->setName(QStringLiteral("Large"));
        library->setPath(path);
        auto archive = std::make_shared<VLArchive>(library);
        archive->setArchiveType(1);
        archive->setUseSQLiteStore(true);
        auto reader = std::make_shared<VLXMLLoadOperation>();
        benchreadermain::TimedRead read;
        if (!benchreadermain::timeRead(state, *archive, reader, &read))
            return;
        readSeconds = read.seconds;
        photos = read.photos;
        readPeak = read.peakMegabytes;
    }
    state.counters["photos"] = double(photos);
    state.counters["parse_s"] = parseSeconds;
    state.counters["read_s"] = readSeconds;
    state.counters["read_over_parse"] = parseSeconds > 0 ? readSeconds / parseSeconds : 0;
    state.counters["peakRSS_parse_MB"] = parsePeak;
    state.counters["peakRSS_read_MB"] = readPeak;
}
BENCHMARK(BM_ReadAlbumData100kAgainstPlainParse)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace albumdatareaderbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "AlbumDataReaderBench");
}
