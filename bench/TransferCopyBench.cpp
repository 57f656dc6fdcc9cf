// Copying an album of 1,000 photos from one iPhoto 9.4.3 library into
// another as the user waits for it, and how fast the import copies the
// photos' files. Each photo of the source is a JPEG padded to about 3 MB,
// with three keywords and a place (a city in its province and country); the
// album "Album 1" holds them all, in ten events of 100. The copy runs as the
// transfer task runs it: the album's snapshot read through the registry's
// default reader restricted to the album, the destination read whole, the
// version form of the transfer that the installed iPhoto picks building the
// preview in the destination snapshot, then the commit of the installed
// iPhoto's version into the iPhoto stand-in installed as 9.4.3 and launched
// with the real loader and plug-in, with faces and places.
//
// Cost per photo by phase:
//   loading   the transfer's reads of both libraries (segment "loadArchives");
//   preview   the rest of the transfer: photos, events, keywords, places, album;
//   import    the commit's imports of the events' files (VLImportOperation);
//   metadata  the commit's Apple events and scripting for attributes,
//             keywords and albums, album order, places and faces;
//   SQL       the statements run after iPhoto quit;
//   iPhoto    quitting, opening and relaunching iPhoto;
//   Varnel    the commit's own work between those.
// The places are iPhoto's own (not made by the user), which the commit does
// not copy: it gives each photo its location and has iPhoto 9 place it from
// there, so "places" stays near zero and the location counts to "metadata".
// Afterwards the destination is read back (photos, the album's 1,000, each
// photo at its location), and the masters must hold every byte copied.
// The import's copy throughput is the bytes the commit added to the
// destination's Masters over the import phase's time, against `cp -r` of
// the source's Masters into an empty folder on the same disk, twice in the
// same run (before and after the commit; the faster counts). Each of the
// three copies starts with the disk's cache written out (sync), so that no
// one pays for another's writing. Goal: the import copies at least 0.8 times
// as fast as cp. The import has each event's masters on the disk before it
// commits their rows; cp leaves its copy in the cache, so the time until
// cp's copy is on the disk too (syncfs after it) is printed beside it.
//
//     dbus-run-session -- build-release/bench/TransferCopyBench
//
// Its folders (about 9 GB at the peak) go into the temporary folder
// (TMPDIR) and are removed at the end.

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferVersion9Operation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "BenchCommit.h"
#include "BenchVarnelIPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "tests/fixtures/LibraryBuilder.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <unistd.h>

namespace transfercopybench {

using namespace std::chrono_literals;

constexpr int PhotoCount = 1000;
constexpr int EventCount = 10;
constexpr std::int64_t FileSize = 3 * 1024 * 1024;
constexpr fixtures::Id AlbumID = 100;
constexpr double Goal = 0.8;
const QString Version = QStringLiteral("9.4.3");

// The commit's phases (BenchCommit.h) that make up "metadata" here.
const char* const MetadataPhases[] = {"attributes", "keywords", "albums", "album order", "adjustments", "faces", "places"};
const char* const Phases[] = {"loading", "preview", "import", "metadata", "SQL", "iPhoto", "thumbnails"};

fixtures::LibraryDescription library(const QString& name)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = Version;
    return description;
}

// The source: 1,000 padded JPEGs in ten events, each with the three
// keywords and the city of a three-level place; the album holding them all.
fixtures::LibraryDescription sourceLibrary()
{
    fixtures::LibraryDescription description = library(QStringLiteral("Source"));
    description.keywords = {{.id = 1, .title = QStringLiteral("Holiday")},
                            {.id = 2, .title = QStringLiteral("Beach")},
                            {.id = 3, .title = QStringLiteral("Family")}};
    description.places = {
        {.id = 1, .defaultName = 11, .recordLocator = QStringLiteral("101"), .type = 16, .latitude = 48.39,
         .longitude = -4.49, .parent = 2, .names = {{.id = 11, .string = QStringLiteral("Brest")}}},
        {.id = 2, .defaultName = 21, .recordLocator = QStringLiteral("102"), .type = 2, .latitude = 48.2,
         .longitude = -2.8, .parent = 3, .names = {{.id = 21, .string = QStringLiteral("Bretagne")}}},
        {.id = 3, .defaultName = 31, .recordLocator = QStringLiteral("103"), .type = 1, .latitude = 46,
         .longitude = 2, .names = {{.id = 31, .string = QStringLiteral("France")}}}};
    const int perEvent = PhotoCount / EventCount;
    std::vector<fixtures::Id> all;
    for (int e = 1; e <= EventCount; ++e)
        description.events.push_back({.id = e, .name = QStringLiteral("Event %1").arg(e),
                                      .date = fixtures::utcDate(2013, 6, e, 9), .displayOrder = e,
                                      .keyPhoto = (e - 1) * perEvent + 1});
    for (int n = 1; n <= PhotoCount; ++n) {
        const int e = (n - 1) / perEvent + 1;
        const platform::Date date = fixtures::utcDate(2013, 6, e, 10, (n / 60) % 60, n % 60);
        fixtures::ImageFile master = fixtures::ImageFile::original(
            QStringLiteral("Masters/2013/06/%1/201306%1-090000/IMG_%2.JPG").arg(e, 2, 10, QLatin1Char('0')).arg(n, 4, 10, QLatin1Char('0')));
        master.content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = date, .size = FileSize, .seed = n};
        fixtures::Photo photo{.id = n, .name = QStringLiteral("Photo %1").arg(n), .date = date, .rating = n % 6,
                              .comment = QStringLiteral("Comment %1").arg(n), .latitude = 48.39, .longitude = -4.49,
                              .event = e, .keywords = {1, 2, 3}, .files = {master}};
        photo.version9.places = {1, 2, 3};
        description.photos.push_back(photo);
        all.push_back(n);
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
        {.id = AlbumID, .name = QStringLiteral("Album 1"), .siblingOrder = 1, .photos = all},
    };
    return description;
}

// The destination: one photo in one event, the built-in albums.
fixtures::LibraryDescription destinationLibrary()
{
    fixtures::LibraryDescription description = library(QStringLiteral("Destination"));
    description.events = {{.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2012, 5, 12), .keyPhoto = 1}};
    description.photos = {{.id = 1, .name = QStringLiteral("Photo 1"), .date = fixtures::utcDate(2012, 5, 12, 10), .event = 1,
                           .files = {fixtures::ImageFile::original(QStringLiteral("Masters/2012/05/12/20120512-100000/IMG_0001.JPG"))}}};
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = {1}},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
    };
    return description;
}

// The transfer form the installed iPhoto picks, with the time of its reads,
// handing its snapshots on when done as the task's next operation takes them.
class TimedTransfer : public VLPhotoTransferVersion9Operation
{
public:
    using VLPhotoTransferVersion9Operation::VLPhotoTransferVersion9Operation;

    double loadingSeconds() const
    {
        std::lock_guard lock(m_mutex);
        return m_loading;
    }
    void beginSegment(const QString& name) override
    {
        if (name == VLPhotoTransferSegmentLoadArchives) {
            std::lock_guard lock(m_mutex);
            m_loadingStarted = std::chrono::steady_clock::now();
        }
        VLPhotoTransferVersion9Operation::beginSegment(name);
    }
    void endSegment(const QString& name) override
    {
        VLPhotoTransferVersion9Operation::endSegment(name);
        if (name == VLPhotoTransferSegmentLoadArchives) {
            std::lock_guard lock(m_mutex);
            m_loading += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_loadingStarted).count();
        }
    }
    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        platform::Value result = VLPhotoTransferVersion9Operation::performOperationWithError(error);
        ArchiveList archives = sourceArchives();
        archives.push_back(destinationArchive());
        for (const auto& archive : archives) {
            if (const auto context = archive ? archive->managedObjectContext() : nullptr) {
                context->processPendingChanges();
                context->releaseFromThread();
            }
        }
        return result;
    }

private:
    mutable std::mutex m_mutex;
    double m_loading = 0;
    std::chrono::steady_clock::time_point m_loadingStarted;
};

// The bytes of the files below the folder.
std::uint64_t bytesBelow(const QString& folder)
{
    std::uint64_t bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += std::uint64_t(it.fileInfo().size());
    }
    return bytes;
}

// One run of `cp -r`: its seconds, and the seconds until its copy was on
// the disk as well (syncfs after it), which the import waits for and cp
// does not; negative when cp failed.
struct CopyTimes
{
    double copied = -1;
    double onDisk = -1;
};

// cp -r from the folder into `scratch`, which is removed again.
CopyTimes timeCopy(const QString& from, const QString& scratch)
{
    QDir(scratch).removeRecursively();
    ::sync();
    QElapsedTimer timer;
    timer.start();
    const int status = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, scratch});
    CopyTimes times;
    times.copied = timer.nsecsElapsed() / 1e9;
    if (const int folder = ::open(QFile::encodeName(scratch).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::syncfs(folder);
        ::close(folder);
    }
    times.onDisk = timer.nsecsElapsed() / 1e9;
    if (status != 0 || bytesBelow(scratch) != bytesBelow(from))
        times = {};
    QDir(scratch).removeRecursively();
    ::sync();
    return times;
}

// Starts the operation on the task queue and runs the main loop until it
// has finished; its seconds, or -1 when it did not finish within `limit`.
double runToEnd(VLOperation& operation, std::chrono::seconds limit)
{
    QElapsedTimer timer;
    timer.start();
    operation.startInBackground();
    if (!platform::runMainLoopUntil([&] { return operation.isFinished(); }, limit))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

double megabytesPerSecond(std::uint64_t bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / 1e6 / seconds : 0;
}

int run()
{
    QTemporaryDir root;
    if (!root.isValid()) {
        std::printf("no temporary folder\n");
        return 1;
    }
    fixtures::ScopedUserFolders user(root.path());
    if (!benchcommit::prepareProgram(root.path(), Version, QStringLiteral("com.quillfen.VarnelTransferCopyBench"),
                                     buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), buildpaths::string("VARNEL_VARN_BUNDLE"),
                                     buildpaths::string("VARNEL_APPLICATIONS_DIR") + QStringLiteral("/iPhoto.app")))
        return 1;

    QElapsedTimer preparing;
    preparing.start();
    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    const QString destinationPath = fixtures::LibraryBuilder::build(destinationLibrary(), where).path;
    const QString sourcePath = fixtures::LibraryBuilder::build(sourceLibrary(), root.filePath(QStringLiteral("Sources"))).path;
    const auto manager = benchcommit::catalogueWithCurrentLibrary(destinationPath);
    const auto destination = manager->activeLibrary();
    platform::ErrorPtr error;
    const auto source = manager->libraryWithPath(sourcePath, true, false, &error);
    if (!destination || !source) {
        std::printf("the libraries could not be catalogued\n");
        return 1;
    }
    const QString sourceMasters = sourcePath + QStringLiteral("/Masters");
    const QString destinationMasters = destinationPath + QStringLiteral("/Masters");
    const std::uint64_t sourceBytes = bytesBelow(sourceMasters);
    std::printf("iPhoto %s: an album of %d photos of %.1f MB (%.2f GB) in %d events, 3 keywords and a place each\n",
                qPrintable(Version), PhotoCount, FileSize / 1e6, sourceBytes / 1e9, EventCount);

    // The source's snapshot as the user browsed it when dragging the album
    // (not measured); the transfer's own snapshots restrict their read by it.
    const auto display = benchcommit::readSnapshot(source, Version);
    if (!display || !display->albumWithID(AlbumID)) {
        std::printf("the source could not be read\n");
        return 1;
    }
    const auto from = display->copyWithZone();
    from->setUseSQLiteStore(false);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(from);
    reader->setLoadAllDetectedFaceAttributes(true);
    reader->setLoadSmartAlbumFilters(true);
    reader->setLoadImageAdjustments(true);
    reader->restrictToCopyAlbumIDs({AlbumID}, {}, display);
    from->setLoaderPrototype(reader);
    const auto into = std::make_shared<VLArchive>(destination);
    into->setUseSQLiteStore(false);
    std::printf("libraries built and the source browsed in %.1f s (not measured)\n", preparing.nsecsElapsed() / 1e9);

    // cp's time, first of two.
    const QString scratch = root.filePath(QStringLiteral("cp-copy"));
    const CopyTimes cpBefore = timeCopy(sourceMasters, scratch);
    if (cpBefore.copied < 0) {
        std::printf("cp -r failed\n");
        return 1;
    }

    // The preview.
    const auto picked = VLPhotoTransferOperation::photoTransferOperationForSourceArchives({from}, into, nullptr);
    if (!picked || picked->className() != VLPhotoTransferVersion9Operation::staticClass().name()) {
        std::printf("the installed iPhoto does not pick the version-9 transfer\n");
        return 1;
    }
    const auto pickedCommit = VLCommitChangesOperation::commitOperationForArchive(into);
    if (!pickedCommit || pickedCommit->className() != VLCommitChangesVersion9Operation::staticClass().name()) {
        std::printf("the installed iPhoto does not pick the version-9 commit\n");
        return 1;
    }
    const auto transfer = std::make_shared<TimedTransfer>(VLPhotoTransferOperation::ArchiveList{from}, into, nullptr);
    transfer->setCopyFaces(true);
    transfer->setCopyPlaces(true);
    transfer->setCopySpecialAlbums(true);
    const double transferSeconds = runToEnd(*transfer, 1800s);
    if (transferSeconds < 0) {
        std::printf("the preview did not finish\n");
        return 1;
    }
    if (const auto failure = transfer->operationError()) {
        std::printf("the preview failed: %s\n", qPrintable(failure->localizedDescription()));
        return 1;
    }
    const auto transferred = transfer->transferStats()->countForKey(VLTransferStatsPhotosTransferred);
    const auto albums = transfer->transferStats()->countForKey(VLTransferStatsAlbumsCopied);
    if (transferred != std::uint64_t(PhotoCount) || albums != 1) {
        std::printf("the preview holds %llu photos and %llu albums\n", static_cast<unsigned long long>(transferred),
                    static_cast<unsigned long long>(albums));
        return 1;
    }
    from->discardContentIfPossible();

    // The commit, with the disk's cache written out first as before cp.
    const std::uint64_t mastersBefore = bytesBelow(destinationMasters);
    ::sync();
    const auto commit = std::make_shared<benchcommit::TimedCommit<VLCommitChangesVersion9Operation>>(
        into, QStringLiteral("album order"),
        std::map<QString, QString>{{VLCommitSegmentCopyImageAdjustments, QStringLiteral("adjustments")},
                                   {VLCommitSegmentUpdateThumbnails, QStringLiteral("thumbnails")}});
    commit->setCopyFaces(true);
    commit->setCopyPlaces(true);
    const double commitSeconds = runToEnd(*commit, 3600s);
    if (commitSeconds < 0) {
        std::printf("the commit did not finish\n");
        return 1;
    }
    const auto failure = commit->operationError();
    if (failure)
        std::printf("the commit failed: %s\n", qPrintable(failure->localizedDescription()));
    const std::uint64_t imported = bytesBelow(destinationMasters) - mastersBefore;

    // cp's time, second of two, on the same disk state as the commit met.
    const CopyTimes cpAfter = timeCopy(sourceMasters, scratch);

    // The phases.
    const std::map<QString, double> commitPhases = commit->phases();
    const auto phase = [&](const char* name) {
        const auto found = commitPhases.find(QString::fromLatin1(name));
        return found == commitPhases.end() ? 0.0 : found->second;
    };
    std::map<QString, double> phases;
    phases[QStringLiteral("loading")] = transfer->loadingSeconds();
    phases[QStringLiteral("preview")] = transferSeconds - transfer->loadingSeconds();
    for (const char* name : {"import", "SQL", "iPhoto", "thumbnails"})
        phases[QString::fromLatin1(name)] = phase(name);
    for (const char* name : MetadataPhases)
        phases[QStringLiteral("metadata")] += phase(name);
    const double wholeSeconds = transferSeconds + commitSeconds;
    std::printf("whole copy: %.2f s (preview %.2f s, commit %.2f s), %.2f ms per photo\n", wholeSeconds, transferSeconds,
                commitSeconds, wholeSeconds * 1000.0 / PhotoCount);
    benchcommit::printPhases(phases, {std::begin(Phases), std::end(Phases)}, wholeSeconds, PhotoCount);
    std::printf("  metadata of");
    for (const char* name : MetadataPhases)
        std::printf(" %s %.2f s;", name, phase(name));
    std::printf("\n");

    // The import's copy against cp's.
    const double importSeconds = phase("import");
    const auto best = [&](double CopyTimes::*field) {
        return cpAfter.*field < 0 ? cpBefore.*field : std::min(cpBefore.*field, cpAfter.*field);
    };
    const double cpSeconds = best(&CopyTimes::copied);
    const double importRate = megabytesPerSecond(imported, importSeconds);
    const double cpRate = megabytesPerSecond(sourceBytes, cpSeconds);
    const double ratio = cpRate > 0 ? importRate / cpRate : 0;
    std::printf("import: %.2f GB into Masters in %.2f s, %.0f MB/s, each master on the disk before its rows\n",
                imported / 1e9, importSeconds, importRate);
    std::printf("cp -r:  %.2f GB in %.2f s and %.2f s, %.0f MB/s at best; on the disk after %.2f s and %.2f s, %.0f MB/s\n",
                sourceBytes / 1e9, cpBefore.copied, cpAfter.copied, cpRate, cpBefore.onDisk, cpAfter.onDisk,
                megabytesPerSecond(sourceBytes, best(&CopyTimes::onDisk)));
    std::printf("import / cp: %.2f (goal at least %.1f: %s)\n", ratio, Goal, ratio >= Goal ? "met" : "NOT met");
    std::printf("counted: %llu imported, %llu keyword assignments, %llu album additions\n",
                static_cast<unsigned long long>(commit->transferStats()->countForKey(VLTransferStatsPhotosImported)),
                static_cast<unsigned long long>(commit->transferStats()->countForKey(VLTransferStatsPhotosAssignedKeyword)),
                static_cast<unsigned long long>(commit->transferStats()->countForKey(VLTransferStatsPhotosAddedToAlbum)));

    // The copy as the program reads it afterwards.
    bool readBack = benchvarneliphoto::quitIPhoto();
    if (!readBack)
        std::printf("iPhoto did not quit\n");
    readBack = readBack && benchcommit::timeReadBack(destination, std::make_shared<VLRedRockLoadOperation>(), "the database reader");
    // Every copied photo carries its location, from which iPhoto 9 places
    // it itself (the stand-in records the lookup and makes no place).
    std::size_t located = 0;
    if (readBack) {
        const auto copied = std::make_shared<VLArchive>(destination);
        copied->setUseSQLiteStore(false);
        copied->loadWithOperation(std::make_shared<VLRedRockLoadOperation>(), nullptr, 0.0f, false, false, true);
        for (VLPhoto* photo : copied->photos().value_or(std::vector<VLPhoto*>{}))
            located += photo->latitude() && std::abs(*photo->latitude() - 48.39f) < 0.01f ? 1 : 0;
        std::printf("photos located at their place: %zu\n", located);
    }
    if (imported < sourceBytes)
        std::printf("only %llu of %llu bytes reached Masters\n", static_cast<unsigned long long>(imported),
                    static_cast<unsigned long long>(sourceBytes));
    platform::Bundle::setMainBundlePath(QString());
    if (failure || !readBack || imported < sourceBytes || located < std::size_t(PhotoCount))
        return 1;
    // A missed goal is a figure, printed above, as in the other benchmarks.
    return 0;
}

} // namespace transfercopybench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return transfercopybench::run(); });
}
