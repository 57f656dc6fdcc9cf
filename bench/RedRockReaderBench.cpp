// The iPhoto 9 reader on the generated library of 100,000 photos (3,000
// events, 500 albums with folders and smart albums, 1,000 keywords, a face on
// every tenth photo), read into a new snapshot store, against the raw SQL
// floor: the same statements on the same databases, albums included, stepped
// with every column read and no object made. Reports both
// times, their ratio and the peak resident memory, in one run, and the share
// of the read spent in the snapshot store's saves (which the floor does not
// do) with the ratio of the rest, and what the read hands to the file system
// (journal included) against the size of the store it leaves. The saves'
// time is the reader's own: the rows of a batch save are written by a worker
// while the reader makes the next batch, and show in the processor time
// (cpuRatio) but not in save_ms. The same read once more as it saved before
// (its store journalling in a file, every index from the start, every save
// written before it returns) gives the baseline of the same run. Goal: the
// read at most 4.5 times the floor. MB are 10^6 bytes.
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build/bench/RedRockReaderBench
//
// The library is built once below VARNEL_BENCH_FOLDER (a temporary folder
// when unset) and reused by later runs. VARNEL_BENCH_PHOTOS sets another
// number of photos (events, albums and keywords scaled with it), e.g. a small
// library for a run under callgrind.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderDatabase.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "VarnEntityClasses.h"
#include "tests/fixtures/LargeLibraries.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/Foundation/PropertyListReader.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/UserDefaults.h"

#include "BenchMemory.h"
#include "BenchReaderMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace redrockbench {

using benchmemory::statusMegabytes;

// Seconds of processor time the process has used: steadier than the
// elapsed time on a machine busy with other work.
double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Megabytes the process has handed to write() and pwrite() so far (the
// "wchar" line of /proc/self/io): what the snapshot's saves write, journal
// included, whether or not it reaches the disk.
double writtenMegabytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toDouble() / 1e6;
    }
    return 0;
}

QString libraryPath()
{
    static const QString path = [] {
        QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
        static QTemporaryDir temporary;
        if (folder.isEmpty())
            folder = temporary.path();
        fixtures::LargeLibrarySize size;
        const int photos = qEnvironmentVariableIntValue("VARNEL_BENCH_PHOTOS");
        if (photos <= 0 || photos == size.photos)
            return fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(), QStringLiteral("iphoto9"), folder);
        const auto scaled = [&](int count) { return std::max(1, int(std::int64_t(count) * photos / size.photos)); };
        size.events = scaled(size.events);
        size.albums = scaled(size.albums);
        size.keywords = scaled(size.keywords);
        size.namedFaces = scaled(size.namedFaces);
        size.photos = photos;
        return fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size),
                                            QStringLiteral("iphoto9-%1").arg(photos), folder);
    }();
    return path;
}

// Steps every row of the result set reading every column; answers the rows.
std::int64_t stepAll(platform::SqliteResultSet& results, std::int64_t& cells)
{
    std::int64_t rows = 0;
    while (results.next()) {
        ++rows;
        for (int column = 0; column < results.columnCount(); ++column) {
            benchmark::DoNotOptimize(results.value(column));
            ++cells;
        }
    }
    return rows;
}

std::int64_t runStatement(platform::SqliteStatement& statement, const platform::ValueArray& arguments, std::int64_t& cells)
{
    if (!statement.bind(arguments, nullptr))
        return 0;
    auto results = statement.executeQuery(nullptr);
    return results ? stepAll(*results, cells) : 0;
}

// The reader's statements, stepped without making objects: keywords and their
// links, face names, places with their names, the photo query with the places
// and faces of each photo, the events with the versions of each.
std::int64_t rawRead(const std::shared_ptr<VLLibrary>& library, const QString& photosQuery, double* albumsMs)
{
    VLReaderDatabase databases;
    auto db = databases.open(library->currentIPhoto9LibraryDatabasePath(), nullptr);
    databases.attach(*db, library->currentIPhoto9PropertiesDatabasePath(), QStringLiteral("Properties"), nullptr);
    databases.attach(*db, library->currentIPhoto9ImageProxiesDatabasePath(), QStringLiteral("ImageProxies"), nullptr);
    auto faces = databases.open(library->currentIPhoto9FacesDatabasePath(), nullptr);
    std::int64_t cells = 0;
    const auto query = [&](platform::SqliteDatabase& database, const QString& sql) {
        auto results = database.executeQuery(sql, {}, nullptr);
        return results ? std::optional<std::unique_ptr<platform::SqliteResultSet>>(std::move(results)) : std::nullopt;
    };
    if (auto keywords = query(*db, QStringLiteral("SELECT modelId, name, shortcut FROM RKKeyword")))
        stepAll(**keywords, cells);
    if (auto links = query(*db, QStringLiteral("SELECT keywordId, versionId FROM RKKeywordForVersion")))
        stepAll(**links, cells);
    if (auto names = query(*faces, QStringLiteral("SELECT * FROM RKFaceName")))
        stepAll(**names, cells);
    auto placeNames = db->prepare(QStringLiteral("SELECT modelId, description, language FROM RKPlaceName WHERE placeId=?"), nullptr);
    if (auto places = query(*db, QStringLiteral("SELECT modelId, defaultName, recordLocator, type, userDefined, geoVersion, minLongitude, "
                                                "minLatitude, maxLongitude, maxLatitude, (maxLatitude + minLatitude) / 2 AS latitude, "
                                                "(maxLongitude + minLongitude) / 2.0 AS longitude, 0 AS subtype, centroid, createDate, "
                                                "modDate, boundaryData FROM RKPlace"))) {
        while ((*places)->next()) {
            for (int column = 0; column < (*places)->columnCount(); ++column, ++cells)
                benchmark::DoNotOptimize((*places)->value(column));
            runStatement(*placeNames, {(*places)->value(0)}, cells);
        }
    }
    auto placesOfVersion = db->prepare(QStringLiteral("SELECT placeId FROM RKPlaceForVersion WHERE versionId=?"), nullptr);
    auto facesOfVersion = db->prepare(QStringLiteral("SELECT faceKey, isNamed FROM RKVersionFaceContent WHERE versionId=?"), nullptr);
    std::int64_t photos = 0;
    if (auto rows = query(*db, photosQuery)) {
        while ((*rows)->next()) {
            ++photos;
            for (int column = 0; column < (*rows)->columnCount(); ++column, ++cells)
                benchmark::DoNotOptimize((*rows)->value(column));
            const platform::Value id = (*rows)->value(QStringLiteral("modelId"));
            runStatement(*placesOfVersion, {id}, cells);
            runStatement(*facesOfVersion, {id}, cells);
        }
    }
    auto versionsOfProject = db->prepare(QStringLiteral("SELECT modelId, imageDate, showInLibrary from RKVersion WHERE projectUuid=?"), nullptr);
    if (auto events = query(*db, QStringLiteral(
                                     "SELECT RKFolder.modelId as modelId, RKFolder.uuid as uuid, RKFolder.name as name, "
                                     "RKVersion.modelId AS keyPhotoKey, RKCustomSortOrder.orderNumber as orderNumber, "
                                     "RKFolder.minImageDate as minImageDate FROM RKFolder LEFT OUTER JOIN RKVersion ON "
                                     "RKFolder.posterVersionUuid=RKVersion.uuid LEFT OUTER JOIN RKCustomSortOrder ON "
                                     "RKFolder.uuid=RKCustomSortOrder.objectUuid WHERE RKFolder.folderType=2"))) {
        while ((*events)->next()) {
            for (int column = 0; column < (*events)->columnCount(); ++column, ++cells)
                benchmark::DoNotOptimize((*events)->value(column));
            runStatement(*versionsOfProject, {(*events)->value(QStringLiteral("uuid"))}, cells);
        }
    }
    // Albums: the album and folder rows, then each album's photos (the
    // library album's by query, the others' custom order and members).
    QElapsedTimer albumTimer;
    albumTimer.start();
    std::vector<std::pair<std::int64_t, QString>> albums;
    if (auto rows = query(*db, QStringLiteral(
                                   "SELECT RKAlbum.modelId, name, uuid, albumType, albumSubclass, serviceName , queryData, "
                                   "viewData, folderUuid, RKCustomSortOrder.orderNumber FROM RKAlbum LEFT OUTER JOIN "
                                   "RKCustomSortOrder ON RKAlbum.uuid=RKCustomSortOrder.objectUuid WHERE isHidden = 0 AND "
                                   "isInTrash = 0"))) {
        while ((*rows)->next()) {
            for (int column = 0; column < (*rows)->columnCount(); ++column, ++cells)
                benchmark::DoNotOptimize((*rows)->value(column));
            albums.emplace_back((*rows)->value(0).toInt64(), (*rows)->value(2).toString());
        }
    }
    if (auto rows = query(*db, QStringLiteral(
                                   "SELECT RKFolder.modelId, RKFolder.uuid, name, parentFolderUuid, implicitAlbumUuid, "
                                   "isMagic, RKCustomSortOrder.orderNumber FROM RKFolder LEFT OUTER JOIN RKCustomSortOrder "
                                   "ON RKFolder.uuid=RKCustomSortOrder.objectUuid AND "
                                   "RKFolder.parentFolderUuid=RKCustomSortOrder.containerUuid WHERE folderType = 1 AND "
                                   "uuid NOT IN ('AllProjectsItem', 'TrashFolder') AND parentFolderUuid <> "
                                   "'AllProjectsItem' AND (RKCustomSortOrder.purpose='default' OR "
                                   "RKCustomSortOrder.purpose='kind')")))
        stepAll(**rows, cells);
    if (auto rows = query(*db, QStringLiteral("SELECT modelId, uuid FROM RKVersion WHERE isInTrash=0 AND showInLibrary=1")))
        stepAll(**rows, cells);
    auto sortOrder = db->prepare(
        QStringLiteral("SELECT objectUuid FROM RKCustomSortOrder WHERE containerUuid=? ORDER BY orderNumber"), nullptr);
    auto members = db->prepare(QStringLiteral("SELECT RKVersion.modelId, RKVersion.uuid FROM RKVersion INNER JOIN "
                                              "RKAlbumVersion ON RKVersion.modelId=RKAlbumVersion.versionId WHERE "
                                              "RKAlbumVersion.albumId=? ORDER BY RKVersion.name"),
                               nullptr);
    for (const auto& [albumID, uuid] : albums) {
        if (uuid == QLatin1String("allPhotosAlbum"))
            continue;
        runStatement(*sortOrder, {platform::Value(uuid)}, cells);
        runStatement(*members, {platform::Value(albumID)}, cells);
    }
    *albumsMs = double(albumTimer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(cells);
    return photos;
}

// The time the reader's context spends saving (its periodic flushes and the
// last save), told by its will-save and did-save notifications: elapsed, and
// the processor time of the saving thread.
class SaveTimer
{
public:
    explicit SaveTimer(const std::function<const platform::Object*()>& context)
    {
        const auto center = platform::NotificationCenter::defaultCenter();
        const auto ours = [context](const platform::Notification& note) {
            return note.object() && note.object() == context();
        };
        m_willSave = center->addObserver(platform::ManagedObjectContextWillSaveNotification, nullptr, nullptr,
                                         [this, ours](const platform::Notification& note) {
                                             if (!ours(note))
                                                 return;
                                             m_elapsed.start();
                                             m_threadStart = threadSeconds();
                                         });
        m_didSave = center->addObserver(platform::ManagedObjectContextDidSaveNotification, nullptr, nullptr,
                                        [this, ours](const platform::Notification& note) {
                                            if (!ours(note) || !m_elapsed.isValid())
                                                return;
                                            milliseconds += double(m_elapsed.nsecsElapsed()) / 1e6;
                                            processorSeconds += threadSeconds() - m_threadStart;
                                            ++saves;
                                            m_elapsed.invalidate();
                                        });
    }
    ~SaveTimer()
    {
        const auto center = platform::NotificationCenter::defaultCenter();
        center->removeObserver(m_willSave);
        center->removeObserver(m_didSave);
    }

    double milliseconds = 0, processorSeconds = 0;
    int saves = 0;

private:
    static double threadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    QElapsedTimer m_elapsed;
    double m_threadStart = 0;
    std::shared_ptr<platform::NotificationObserverToken> m_willSave, m_didSave;
};

// The reader, with its album stage timed on its own: the AlbumData.xml read
// that smart albums of 9.4 and later libraries take their photos from (begun
// on a worker when the databases opened, so what is timed is the wait for
// its end, or the whole read when no worker had begun it), the album rows
// with their photo lists, and the tree with the smart albums.
class TimedRedRockLoadOperation : public VLRedRockLoadOperation
{
public:
    double albumDataMs = 0, albumsMs = 0, hierarchyMs = 0;

    platform::ErrorPtr loadAlbums() override
    {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(albumDataAlbumListDict());
        albumDataMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        platform::ErrorPtr error = VLRedRockLoadOperation::loadAlbums();
        albumsMs = double(timer.nsecsElapsed()) / 1e6;
        return error;
    }
    void createAlbumHierarchy() override
    {
        QElapsedTimer timer;
        timer.start();
        VLRedRockLoadOperation::createAlbumHierarchy();
        hierarchyMs += double(timer.nsecsElapsed()) / 1e6;
    }
    void refreshSmartAlbums() override
    {
        QElapsedTimer timer;
        timer.start();
        VLRedRockLoadOperation::refreshSmartAlbums();
        hierarchyMs += double(timer.nsecsElapsed()) / 1e6;
    }
};

// The read as it saved before stores being filled kept their journal in
// memory, built their indexes last and had their rows written behind: journal
// in a file, every index from the start, each save written before it
// returns, only the final save waiting for the disk. The baseline of the
// same run.
class BaselineRedRockLoadOperation : public TimedRedRockLoadOperation
{
public:
    platform::ErrorPtr archiveWillLoad() override
    {
        if (const auto store = persistentStore()) {
            store->finishFilling();
            store->setSyncsEachSave(false);
        }
        return TimedRedRockLoadOperation::archiveWillLoad();
    }
    platform::ErrorPtr archiveDidLoad() override
    {
        if (const auto store = persistentStore())
            store->setSyncsEachSave(true);
        return TimedRedRockLoadOperation::archiveDidLoad();
    }
};

// What one read into a new transfer snapshot cost.
struct ReadFigures
{
    double ms = 0, processor = 0, saveMs = 0, saveProcessor = 0, writtenMB = 0, storeMB = 0;
    int saves = 0;
    std::uint64_t photos = 0;
    std::size_t albums = 0;
    double albumDataMs = 0, albumsMs = 0, hierarchyMs = 0;
    std::string error;
};

ReadFigures timedRead(const std::shared_ptr<VLLibrary>& library, const std::shared_ptr<TimedRedRockLoadOperation>& reader)
{
    ReadFigures figures;
    auto archive = std::make_shared<VLArchive>(library);
    archive->setArchiveType(1);
    archive->setUseSQLiteStore(true);
    // As a display snapshot reads: no detected-face or place details.
    reader->setLoadAllDetectedFaceAttributes(false);
    SaveTimer saving([&reader]() -> const platform::Object* { return reader->managedObjectContext().get(); });
    QElapsedTimer timer;
    timer.start();
    const double processor = processorSeconds();
    const double writtenBefore = writtenMegabytes();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, false);
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    figures.processor = processorSeconds() - processor;
    figures.writtenMB = writtenMegabytes() - writtenBefore;
    if (const auto store = archive->persistentStore())
        figures.storeMB = double(QFileInfo(store->path()).size()) / 1e6;
    figures.saveMs = saving.milliseconds;
    figures.saveProcessor = saving.processorSeconds;
    figures.saves = saving.saves;
    if (reader->operationError() || !archive->isLoaded()) {
        figures.error = "the read failed: "
            + (reader->operationError() ? reader->operationError()->localizedDescription().toStdString()
                                        : std::string("the snapshot is not loaded"));
    }
    figures.photos = reader->loadedPhotoCount();
    figures.albums = reader->objectMapForEntityName(QStringLiteral("VLAlbum")).size();
    figures.albumDataMs = reader->albumDataMs;
    figures.albumsMs = reader->albumsMs;
    figures.hierarchyMs = reader->hierarchyMs;
    archive->deletePreviewSQLStoreFile();
    return figures;
}

void BM_ReadIPhoto9Library100kAgainstRawSQL(benchmark::State& state)
{
    const QString path = libraryPath();
    auto library = std::make_shared<VLLibrary>();
    library->setName(QStringLiteral("Bench"));
    library->setPath(path);
    double rawMs = 0, readerMs = 0, rawPeak = 0;
    std::int64_t rawPhotos = 0;
    std::uint64_t readPhotos = 0;
    std::size_t readAlbums = 0;
    double albumDataMs = 0, albumsMs = 0, hierarchyMs = 0, rawAlbumsMs = 0;
    double rawProcessor = 0, readerProcessor = 0;
    double saveMs = 0, saveProcessor = 0;
    double writtenMB = 0, storeMB = 0;
    double readPeak = 0, baselinePeak = 0;
    double baselineMs = 0, baselineSaveMs = 0, baselineSaveProcessor = 0, baselineWrittenMB = 0;
    int saves = 0;
    for (auto _ : state) {
        // The query text as the reader builds it for this library.
        auto probe = std::make_shared<VLRedRockLoadOperation>();
        auto probeArchive = std::make_shared<VLArchive>(library);
        probe->setArchive(probeArchive);
        probe->setVersionNumber(ZRVersionNumber::versionWithString(QStringLiteral("9.4.3")));
        // The query is built from the columns of the open databases, with the
        // options of the read below.
        probe->setLoadAllDetectedFaceAttributes(false);
        if (const platform::ErrorPtr error = probe->archiveWillLoad()) {
            state.SkipWithError("the library's databases did not open");
            break;
        }
        const QString photosQuery = probe->photosQueryString();
        probe->closeDatabases();

        QElapsedTimer timer;
        timer.start();
        double processor = processorSeconds();
        rawPhotos = rawRead(library, photosQuery, &rawAlbumsMs);
        rawMs = double(timer.nsecsElapsed()) / 1e6;
        rawProcessor = processorSeconds() - processor;
        rawPeak = statusMegabytes("VmHWM:");

        benchmemory::resetPeak();
        const ReadFigures read = timedRead(library, std::make_shared<TimedRedRockLoadOperation>());
        if (!read.error.empty()) {
            state.SkipWithError(read.error.c_str());
            break;
        }
        readPeak = statusMegabytes("VmHWM:");
        benchmemory::resetPeak();
        const ReadFigures baseline = timedRead(library, std::make_shared<BaselineRedRockLoadOperation>());
        baselinePeak = statusMegabytes("VmHWM:");
        if (!baseline.error.empty()) {
            state.SkipWithError(baseline.error.c_str());
            break;
        }
        readerMs = read.ms;
        readerProcessor = read.processor;
        writtenMB = read.writtenMB;
        storeMB = read.storeMB;
        saveMs = read.saveMs;
        saveProcessor = read.saveProcessor;
        saves = read.saves;
        readPhotos = read.photos;
        readAlbums = read.albums;
        albumDataMs = read.albumDataMs;
        albumsMs = read.albumsMs;
        hierarchyMs = read.hierarchyMs;
        baselineMs = baseline.ms;
        baselineSaveMs = baseline.saveMs;
        baselineSaveProcessor = baseline.saveProcessor;
        baselineWrittenMB = baseline.writtenMB;
    }
    // What the album stage would cost if it checked every value of
    // AlbumData.xml through the property-list reader, in the same run.
    QElapsedTimer wholeTimer;
    wholeTimer.start();
    {
        platform::PropertyListReader whole;
        platform::ErrorPtr error;
        if (whole.openFile(library->albumXMLPath(), &error)) {
            while (whole.next() != platform::PropertyListReader::Kind::End || (whole.depth() > 0 && !whole.hasFailed())) {
            }
            whole.finish();
        }
    }
    const double wholeCheckMs = double(wholeTimer.nsecsElapsed()) / 1e6;
    state.counters["albumDataWholeCheck_ms"] = wholeCheckMs;
    state.counters["photos"] = double(readPhotos);
    state.counters["rawPhotos"] = double(rawPhotos);
    state.counters["albums"] = double(readAlbums);
    state.counters["albumData_ms"] = albumDataMs;
    state.counters["albumRows_ms"] = albumsMs;
    state.counters["albumTree_ms"] = hierarchyMs;
    state.counters["rawAlbums_ms"] = rawAlbumsMs;
    state.counters["reader_ms"] = readerMs;
    state.counters["rawSQL_ms"] = rawMs;
    state.counters["ratio"] = rawMs > 0 ? readerMs / rawMs : 0;
    state.counters["rawPeakRSS_MB"] = rawPeak;
    state.counters["rawSQL_cpu_s"] = rawProcessor;
    state.counters["reader_cpu_s"] = readerProcessor;
    state.counters["cpuRatio"] = rawProcessor > 0 ? readerProcessor / rawProcessor : 0;
    // The snapshot's store writes, which the raw floor does not do: their
    // share, and the rest of the read against the floor.
    state.counters["saves"] = saves;
    state.counters["save_ms"] = saveMs;
    state.counters["save_cpu_s"] = saveProcessor;
    // Each save rewrites the pages it touches (and journals them first): a
    // volume well above the store's size is pages touched again save after save.
    state.counters["written_MB"] = writtenMB;
    state.counters["store_MB"] = storeMB;
    state.counters["ratioWithoutSaves"] = rawMs > 0 ? (readerMs - saveMs) / rawMs : 0;
    state.counters["cpuRatioWithoutSaves"] = rawProcessor > 0 ? (readerProcessor - saveProcessor) / rawProcessor : 0;
    state.counters["peakRSS_MB"] = statusMegabytes("VmHWM:");
    // The same read saving as before (journal in a file, indexes from the
    // start), in the same run: the baseline, and the goal of 4.5 times the floor.
    state.counters["baseline_ms"] = baselineMs;
    state.counters["baselineRatio"] = rawMs > 0 ? baselineMs / rawMs : 0;
    state.counters["baselineSave_ms"] = baselineSaveMs;
    state.counters["baselineSave_cpu_s"] = baselineSaveProcessor;
    state.counters["baselineWritten_MB"] = baselineWrittenMB;
    state.counters["overBaseline"] = baselineMs > 0 ? readerMs / baselineMs : 0;
    state.counters["goalRatio"] = 4.5;
    // Peaks of the read and of the baseline, each from the resident size
    // before it.
    state.counters["readPeakRSS_MB"] = readPeak;
    state.counters["baselinePeakRSS_MB"] = baselinePeak;
}
BENCHMARK(BM_ReadIPhoto9Library100kAgainstRawSQL)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace redrockbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "RedRockReaderBench");
}
