// The folder reader over a dropped folder of 100,000 small EXIF JPEGs (100
// folders of 1,000), the import scan a user starts by dropping a large card
// dump: the whole read into a new import-scan store against a plain walk that
// lists every folder and reads every file's EXIF date, with their ratio and
// the process's peak resident memory after each. The folder is written once
// below $VARNEL_BENCH_FOLDER (else a temporary folder) and reused.
//
//     build/bench/FolderReaderBench

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLFolderLoadOperation.h"
#include "VarnEntityClasses.h"
#include "tests/fixtures/ImageFileWriter.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Imaging/ImageProperties.h"

#include "BenchMemory.h"
#include "BenchReaderMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace folderreaderbench {

using benchmemory::statusMegabytes;

constexpr int FolderCount = 100;
constexpr int FilesPerFolder = 1000;

QString dropFolderPath()
{
    static const QString path = [] {
        const char* base = std::getenv("VARNEL_BENCH_FOLDER");
        static QTemporaryDir temporary;
        const QString folder = QDir(base ? QString::fromLocal8Bit(base) : temporary.path())
                                   .filePath(QStringLiteral("folder-reader-100k"));
        const QString done = QDir(folder).filePath(QStringLiteral(".complete"));
        if (QFile::exists(done))
            return folder;
        fixtures::FileContent content;
        content.exifDate = fixtures::utcDate(2012, 8, 1, 10);
        const QByteArray jpeg = fixtures::fileContentBytes(content, QStringLiteral("bench"));
        for (int f = 0; f < FolderCount; ++f) {
            const QString sub = QDir(folder).filePath(QStringLiteral("Card %1").arg(f, 3, 10, QLatin1Char('0')));
            QDir().mkpath(sub);
            for (int i = 0; i < FilesPerFolder; ++i) {
                QFile file(QDir(sub).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
                if (file.open(QIODevice::WriteOnly))
                    file.write(jpeg);
            }
        }
        QFile marker(done);
        (void)marker.open(QIODevice::WriteOnly);
        return folder;
    }();
    return path;
}

void BM_ReadFolder100kAgainstPlainWalk(benchmark::State& state)
{
    const QString folder = dropFolderPath();
    double walkSeconds = 0, readSeconds = 0, walkPeak = 0, readPeak = 0;
    std::uint64_t photos = 0;
    for (auto _ : state) {
        {
            QElapsedTimer timer;
            timer.start();
            std::uint64_t dated = 0;
            QDirIterator files(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                if (!platform::ImageProperties::exifDateTimeOriginal(files.next()).isEmpty())
                    ++dated;
            }
            walkSeconds = double(timer.nsecsElapsed()) / 1e9;
            walkPeak = statusMegabytes("VmHWM:");
            benchmark::DoNotOptimize(dated);
        }
        auto archive = std::make_shared<VLArchive>();
        archive->setArchiveType(VLArchiveTypeImportScan);
        archive->setUseSQLiteStore(true);
        auto reader = std::make_shared<VLFolderLoadOperation>(QList<QUrl>{QUrl::fromLocalFile(folder)});
        benchreadermain::TimedRead read;
        if (!benchreadermain::timeRead(state, *archive, reader, &read))
            return;
        readSeconds = read.seconds;
        photos = read.photos;
        readPeak = read.peakMegabytes;
    }
    state.counters["photos"] = double(photos);
    state.counters["walk_s"] = walkSeconds;
    state.counters["read_s"] = readSeconds;
    state.counters["read_over_walk"] = walkSeconds > 0 ? readSeconds / walkSeconds : 0;
    state.counters["peakRSS_walk_MB"] = walkPeak;
    state.counters["peakRSS_read_MB"] = readPeak;
}
BENCHMARK(BM_ReadFolder100kAgainstPlainWalk)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace folderreaderbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "FolderReaderBench");
}
