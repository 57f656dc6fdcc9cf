// The preview of a copy: every photo of a generated 10,000-photo iPhoto 9.4.3
// library (seeded masters of about 2 KiB, 300 events, keywords, a face on
// every tenth photo) transferred into an empty iPhoto 9.4.3 library, faces
// and places included, against reading that library alone with its reader in
// the same run. The preview's time includes reading the source and the empty
// destination. Reported: both times, their ratio (goal: at most 2) and the
// preview's cost per photo, best of three rounds each.
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/PhotoTransferBench
//
// The libraries are built once below VARNEL_BENCH_FOLDER (a temporary folder
// when unset) and reused by later runs. An iPhoto 9.4.3 is "installed" in a
// private applications folder, so that the version table's photo attributes
// apply as in the program.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/LargeLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "BenchReaderMain.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace phototransferbench {

QString benchFolder()
{
    static QTemporaryDir temporary;
    const QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
    return folder.isEmpty() ? temporary.path() : folder;
}

QString sourcePath()
{
    static const QString path = [] {
        fixtures::LargeLibrarySize size;
        size.photos = 10000;
        size.events = 300;
        size.albums = 50;
        size.keywords = 100;
        size.namedFaces = 20;
        size.seededAverageFileSize = 2048;
        return fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), QStringLiteral("transfer-source"),
                                            benchFolder());
    }();
    return path;
}

// An empty iPhoto 9.4.3 library, made anew for every round.
QString emptyDestination(int round)
{
    fixtures::LibraryDescription library;
    library.kind = fixtures::LibraryKind::IPhoto9;
    library.version = QStringLiteral("9.4.3");
    library.extension = QStringLiteral("photolibrary");
    library.name = QStringLiteral("Destination");
    const QString folder = benchFolder() + QStringLiteral("/transfer-destination-%1").arg(round);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return fixtures::LibraryBuilder::build(library, folder).path;
}

// iPhoto 9.4.3 as the installed iPhoto.
void installIPhoto()
{
    static QTemporaryDir applications;
    const QString contents = applications.path() + QStringLiteral("/iPhoto.app/Contents");
    QDir().mkpath(contents + QStringLiteral("/MacOS"));
    QFile::copy(QStringLiteral("/bin/true"), contents + QStringLiteral("/MacOS/iPhoto"));
    QFile info(contents + QStringLiteral("/Info.plist"));
    if (info.open(QIODevice::WriteOnly)) {
        info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIdentifier</key><string>com.apple.iPhoto</string>"
                   "<key>CFBundleName</key><string>iPhoto</string>"
                   "<key>CFBundleExecutable</key><string>iPhoto</string>"
                   "<key>CFBundlePackageType</key><string>APPL</string>"
                   "<key>CFBundleShortVersionString</key><string>9.4.3</string>"
                   "<key>CFBundleVersion</key><string>9.4.3</string>"
                   "</dict></plist>\n");
    }
    qputenv("VARNEL_APPLICATION_PATH", QFile::encodeName(applications.path()));
}

std::shared_ptr<VLLibrary> library(const QString& path, const QString& name)
{
    auto made = std::make_shared<VLLibrary>();
    made->setName(name);
    made->setPath(path);
    made->setGUID(QStringLiteral("GUID-") + name);
    return made;
}

std::shared_ptr<VLArchive> snapshot(const std::shared_ptr<VLLibrary>& of)
{
    auto archive = std::make_shared<VLArchive>(of);
    archive->setArchiveType(VLArchiveTypeTransfer);
    archive->setUseSQLiteStore(true);
    return archive;
}

void BM_PreviewAgainstRead(benchmark::State& state)
{
    installIPhoto();
    const QString source = sourcePath();
    double bestRead = 0;
    double bestPreview = 0;
    std::uint64_t photos = 0;
    std::uint64_t transferred = 0;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i, ++round) {
            // The reader alone.
            {
                const auto archive = snapshot(library(source, QStringLiteral("Source")));
                const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
                benchreadermain::TimedRead read;
                if (!reader || !benchreadermain::timeRead(state, *archive, reader, &read))
                    return;
                bestRead = bestRead == 0 ? read.seconds : std::min(bestRead, read.seconds);
            }
            // The preview: both reads and the content steps.
            {
                const auto from = snapshot(library(source, QStringLiteral("Source")));
                const auto into = snapshot(library(emptyDestination(round), QStringLiteral("Destination")));
                auto task = std::make_shared<VLPhotoTransferOperation>(std::vector<std::shared_ptr<VLArchive>>{from},
                                                                       into, nullptr);
                task->setCopyFaces(true);
                task->setCopyPlaces(true);
                QElapsedTimer timer;
                timer.start();
                task->start();
                const double seconds = double(timer.nsecsElapsed()) / 1e9;
                if (const auto error = task->operationError()) {
                    const std::string text = "the preview failed: " + error->localizedDescription().toStdString();
                    state.SkipWithError(text.c_str());
                    return;
                }
                transferred = task->transferStats()->countForKey(VLTransferStatsPhotosTransferred);
                photos = from->photos() ? from->photos()->size() : 0;
                bestPreview = bestPreview == 0 ? seconds : std::min(bestPreview, seconds);
                from->deletePreviewSQLStoreFile();
                into->deletePreviewSQLStoreFile();
            }
        }
    }
    state.counters["photos"] = double(photos);
    state.counters["transferred"] = double(transferred);
    state.counters["read_s"] = bestRead;
    state.counters["preview_s"] = bestPreview;
    state.counters["ratio"] = bestRead > 0 ? bestPreview / bestRead : 0;
    // Per photo of the source: the whole preview, and what it adds to the read.
    state.counters["preview_us_per_photo"] = photos ? bestPreview * 1e6 / double(photos) : 0;
    state.counters["added_us_per_photo"] = photos ? (bestPreview - bestRead) * 1e6 / double(photos) : 0;
}
BENCHMARK(BM_PreviewAgainstRead)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace phototransferbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "PhotoTransferBench");
}
