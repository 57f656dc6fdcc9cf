// Recovering the photos of a damaged library of 100,000 image files: half
// originals below "Masters", half their previews below "Previews", in 2,000
// dated event folders, empty files (no capture date, so every file also goes
// through the date pass). One run reports the time of the read and the peak
// resident memory, and the memory per file.
//
//     build/bench/ScavengerBench
//
// The tree is made below $VARNEL_BENCH_FOLDER (else a temporary folder).

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Readers/VLScavengeLoadOperation.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "BenchMemory.h"
#include "BenchReaderMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace scavengerbench {

constexpr int FileCount = 100000;
constexpr int FolderCount = 2000;

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString treePath()
{
    static QTemporaryDir temporary;
    const char* base = std::getenv("VARNEL_BENCH_FOLDER");
    const QString folder = (base ? QString::fromLocal8Bit(base) : temporary.path()) + QStringLiteral("/Scavenge.photolibrary");
    if (QFile::exists(folder + QStringLiteral("/complete")))
        return folder;
    QDir(folder).removeRecursively();
    const int perFolder = FileCount / 2 / FolderCount;
    for (int f = 0; f < FolderCount; ++f) {
        const QString event = QStringLiteral("2011/%1/2011%2-120000").arg(f % 12 + 1).arg(10000 + f, 4, 10, QLatin1Char('0'));
        for (const char* root : {"Masters", "Previews"}) {
            const QString dir = folder + QLatin1Char('/') + QLatin1String(root) + QLatin1Char('/') + event;
            QDir().mkpath(dir);
            for (int i = 0; i < perFolder; ++i) {
                QFile file(dir + QStringLiteral("/IMG_%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(root[0] == 'M' ? "JPG" : "jpg"));
                file.open(QIODevice::WriteOnly);
            }
        }
    }
    QFile complete(folder + QStringLiteral("/complete"));
    complete.open(QIODevice::WriteOnly);
    return folder;
}

void BM_Scavenge100kFiles(benchmark::State& state)
{
    const QString path = treePath();
    auto library = std::make_shared<VLLibrary>();
    library->setName(QStringLiteral("Damaged"));
    library->setPath(path);
    library->setGUID(QStringLiteral("GUID-scavenge"));
    double seconds = 0;
    double before = 0;
    double peak = 0;
    std::size_t photos = 0;
    for (auto _ : state) {
        auto archive = std::make_shared<VLArchive>(library);
        archive->setArchiveType(1);
        archive->setUseSQLiteStore(true);
        auto reader = std::make_shared<VLScavengeLoadOperation>();
        resetPeakMemory();
        before = benchmemory::statusMegabytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        peak = benchmemory::statusMegabytes("VmHWM:");
        if (reader->operationError() || !archive->isLoaded()) {
            state.SkipWithError("the read failed");
            break;
        }
        photos = reader->scavengedPhotos().size();
        archive->deletePreviewSQLStoreFile();
    }
    state.counters["files"] = FileCount;
    state.counters["photos"] = double(photos);
    state.counters["read_s"] = seconds;
    state.counters["peakRSS_MB"] = peak;
    state.counters["KB_per_file"] = (peak - before) * 1000.0 / FileCount;
}
BENCHMARK(BM_Scavenge100kFiles)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace scavengerbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "ScavengerBench");
}
