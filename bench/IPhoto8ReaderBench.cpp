// Reading a large iPhoto 8 library: the generated library of 100,000 photos
// (3,000 events, 500 albums, 1,000 keywords, faces on a tenth of the photos)
// read by VLSQLiteLoadOperation into a new snapshot store, against the raw SQL
// reads of the same tables and rows with every column value taken out (the
// floor for any reader of these databases). One run reports both times, their
// ratio (goal: at most 3) and the peak resident memory of the reader's run.
//
//     build/bench/IPhoto8ReaderBench
//
// The library is built once below $VARNEL_BENCH_FOLDER (else a temporary
// folder) and reused by later runs while the generator's version holds.

#include "BenchReaderMain.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "VarnEntityClasses.h"
#include "tests/fixtures/LargeLibraries.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace iphoto8readerbench {

double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() * 1024.0 / 1e6;  // KiB to MB
    }
    return 0;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Seconds of processor time the process has used: steadier than the
// elapsed time on a machine busy with other work.
double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString libraryPath()
{
    static QTemporaryDir temporary;
    const char* base = std::getenv("VARNEL_BENCH_FOLDER");
    const QString folder = base ? QString::fromLocal8Bit(base) : temporary.path();
    return fixtures::cachedLargeLibrary(fixtures::largeIPhoto8Library(), QStringLiteral("iphoto8-reader"), folder);
}

// Every column value of every row.
std::size_t drain(platform::SqliteResultSet& results, std::size_t& values)
{
    std::size_t rows = 0;
    while (results.next()) {
        ++rows;
        for (int column = 0; column < results.columnCount(); ++column) {
            benchmark::DoNotOptimize(results.value(column));
            ++values;
        }
    }
    return rows;
}

// The statements the reader runs, read raw: every table once.
std::size_t rawRead(const QString& folder)
{
    std::size_t values = 0;
    const auto query = [&](platform::SqliteDatabase& database, const char* sql) {
        auto results = database.executeQuery(QString::fromLatin1(sql), {}, nullptr);
        if (results)
            drain(*results, values);
    };
    platform::SqliteDatabase main(folder + QStringLiteral("/iPhotoMain.db"));
    platform::SqliteDatabase aux(folder + QStringLiteral("/iPhotoAux.db"));
    platform::SqliteDatabase faces(folder + QStringLiteral("/face.db"));
    for (auto* database : {&main, &aux, &faces})
        database->open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr);

    query(main, "SELECT primaryKey, title, shortcut from SqKeyword");
    query(main, "SELECT sqKeyword, sqPhotoInfo FROM KeywordsPhotosJoin");
    query(faces, "SELECT * FROM face_name WHERE name IS NOT NULL");
    query(main, "SELECT * FROM SqPlace");
    query(main, "SELECT * FROM SqPlaceName");
    query(main, "SELECT * FROM SqUserPlace");
    query(main, "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum=999035");

    // As the reader walks them: the photos in key order, the image files and
    // faces each in one pass ordered by photo.
    query(main, "SELECT SqFileImage.photokey, SqFileImage.imageType, SqFileImage.fileSize, SqFileInfo.relativePath, "
                "SqFileInfo.aliasPath, SqFileInfo.format FROM SqFileImage INNER JOIN SqFileInfo ON "
                "SqFileImage.sqFileInfo = SqFileInfo.primaryKey WHERE SqFileInfo.format <> 1061109567 "
                "ORDER BY SqFileImage.photoKey");
    query(faces, "SELECT image_key, face_key, face_index, ignore FROM detected_face WHERE rejected = 0 "
                 "ORDER BY image_key");
    auto photos = main.executeQuery(
        QStringLiteral("SELECT SqPhotoInfo.*, SqEvent.name, SqEvent.rollDate FROM SqPhotoInfo LEFT JOIN SqEvent ON "
                       "SqPhotoInfo.event = SqEvent.primaryKey ORDER BY SqPhotoInfo.primaryKey"),
        {}, nullptr);
    if (photos)
        drain(*photos, values);
    photos.reset();
    query(aux, "SELECT primaryKey, editListDictionary, rawMethodVersion FROM SqPhotoInfoEdit");
    query(main, "SELECT * FROM SqEvent");
    query(main, "SELECT primaryKey, event from SqPhotoInfo");
    query(main, "SELECT * FROM SqAlbum");
    query(main, "SELECT sqAlbum, sqPhotoInfo, photosOrder FROM AlbumsPhotosJoin ORDER BY sqAlbum, photosOrder");
    query(main, "SELECT * FROM SqFilterAlbum");
    return values;
}

void BM_ReadIPhoto8Library100kAgainstRawSQL(benchmark::State& state)
{
    const QString path = libraryPath();
    auto library = std::make_shared<VLLibrary>();
    library->setName(QStringLiteral("Large Library"));
    library->setPath(path);
    library->setGUID(QStringLiteral("GUID-large-iphoto8"));

    double rawSeconds = 0;
    double readerSeconds = 0;
    double rawProcessor = 0;
    double readerProcessor = 0;
    double peak = 0;
    std::uint64_t photos = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        double processor = processorSeconds();
        benchmark::DoNotOptimize(rawRead(path));
        rawSeconds = double(timer.nsecsElapsed()) / 1e9;
        rawProcessor = processorSeconds() - processor;

        auto archive = std::make_shared<VLArchive>(library);
        archive->setArchiveType(1);
        archive->setUseSQLiteStore(true);
        auto reader = std::make_shared<VLSQLiteLoadOperation>();
        resetPeakMemory();
        timer.restart();
        processor = processorSeconds();
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        readerSeconds = double(timer.nsecsElapsed()) / 1e9;
        readerProcessor = processorSeconds() - processor;
        peak = statusMegabytes("VmHWM:");
        if (reader->operationError() || !archive->isLoaded()) {
            state.SkipWithError("the read failed");
            break;
        }
        photos = reader->loadedPhotoCount();
        archive->deletePreviewSQLStoreFile();
    }
    state.counters["photos"] = double(photos);
    state.counters["rawSQL_s"] = rawSeconds;
    state.counters["reader_s"] = readerSeconds;
    state.counters["ratio"] = rawSeconds > 0 ? readerSeconds / rawSeconds : 0;
    state.counters["peakRSS_MB"] = peak;
    state.counters["rawSQL_cpu_s"] = rawProcessor;
    state.counters["reader_cpu_s"] = readerProcessor;
    state.counters["cpuRatio"] = rawProcessor > 0 ? readerProcessor / rawProcessor : 0;
}
BENCHMARK(BM_ReadIPhoto8Library100kAgainstRawSQL)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace iphoto8readerbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "IPhoto8ReaderBench");
}
