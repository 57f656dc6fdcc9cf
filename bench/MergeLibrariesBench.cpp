// Merging two generated 5,000-photo iPhoto 9.4.3 libraries into a new
// library as the user runs it: the merge task item with duplicate
// elimination, its preview, the new library created at the commit, and the
// commit into the iPhoto stand-in installed as 9.4.3 and launched with the
// real loader and plug-in. The libraries are the large-library generator's
// with its seeded masters (16 KiB on average, copies and near-copies inside
// each library, 50 albums, 100 keywords, 20 named faces), each master then
// replaced by a JPEG of the same size drawn from what made its bytes, so
// that iPhoto can import it: byte-identical copies stay byte-identical, the
// near-copies become pictures of their own. "South" shares a fifth of its
// photos with "North" (the same original bytes and the same GUID, as copies
// of one library have), the rest have originals and GUIDs of their own.
//
// Reported:
//   - the whole merge in seconds and its cost per photo of the sources, by
//     phase: the duplicate step (from the start to the transfer), the
//     preview, creating the new library, and the commit's phases
//     (BenchCommit.h: import, attributes, keywords, albums, album order,
//     SQL, thumbnails, faces, places, iPhoto, and "Varnel", the commit's own
//     work between them);
//   - the duplicate step against the duplicate finder's indexing task alone
//     over fresh snapshots of the same two libraries with the same settings
//     (originals analysed, visible photos), best of five rounds each after
//     a warm-up of each, alternating, so that the libraries' checksum
//     databases and the page cache serve both alike: their ratio (goal: at
//     most 1.1).
//
//     dbus-run-session -- build-release/bench/MergeLibrariesBench
//
// The libraries (VARNEL_BENCH_PHOTOS photos each, 5,000 unless set) are
// built once below VARNEL_BENCH_FOLDER (a temporary folder when unset) and
// reused by later runs; the merged library goes into a temporary folder.

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Transfer/VLPhotoTransferItemFactory.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "BenchCommit.h"
#include "BenchVarnelIPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Desktop/DesktopNotifier.h"

#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LargeLibraries.h"
#include "tests/fixtures/PreferencesWriter.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>

namespace mergelibrariesbench {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString Version = QStringLiteral("9.4.3");
constexpr double Goal = 1.1;
constexpr int Rounds = 5;

const char* const CommitPhases[] = {"import", "attributes", "keywords", "albums", "album order", "SQL",
                                    "thumbnails", "faces", "places", "iPhoto"};

class SilentNotices : public platform::DesktopNotifier
{
public:
    void post(const platform::DesktopNotice&) override {}
};

// The library list: keeps what the item shows and dismisses it.
class Messages : public VLListItemDelegate
{
public:
    std::vector<platform::ErrorPtr> shown;
    void displayError(const platform::ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        shown.push_back(error);
        if (completionHandler)
            completionHandler(error);
    }
};

using Commit = benchcommit::TimedCommit<VLCommitChangesVersion9Operation>;

// A merge whose commit keeps the time of its phases.
class TimedMerge : public VLMergeListItem
{
public:
    static std::shared_ptr<TimedMerge> make()
    {
        auto item = std::make_shared<TimedMerge>();
        item->initializeMergeItem();
        return item;
    }
    std::shared_ptr<Commit> commit;

protected:
    std::shared_ptr<VLCommitChangesOperation> createCommitChangesOperation() override
    {
        commit = std::make_shared<Commit>(
            destinationArchive(), QStringLiteral("album order"),
            std::map<QString, QString>{{VLCommitSegmentCopyImageAdjustments, QStringLiteral("adjustments")},
                                       {VLCommitSegmentUpdateThumbnails, QStringLiteral("thumbnails")}});
        return commit;
    }
};

// When the item was first seen in each stage, looked at as the main loop
// turns (every few milliseconds).
struct StageClock
{
    std::map<std::int32_t, Clock::time_point> entered;

    // Runs the main loop until `done` or `limit`, noting each new stage.
    void runUntil(VLPhotoTransferListItem& item, const std::function<bool()>& done, std::chrono::minutes limit)
    {
        platform::runMainLoopUntil(
            [&] {
                entered.emplace(item.currentStage(), Clock::now());
                return done();
            },
            limit);
    }
    double seconds(std::int32_t from, std::int32_t to) const
    {
        const auto a = entered.find(from), b = entered.find(to);
        return a == entered.end() || b == entered.end() ? -1 : std::chrono::duration<double>(b->second - a->second).count();
    }
};

fixtures::LargeLibrarySize librarySize()
{
    fixtures::LargeLibrarySize size;
    const int photos = qEnvironmentVariableIntValue("VARNEL_BENCH_PHOTOS");
    size.photos = photos > 0 ? photos : 5000;
    size.events = std::max(1, size.photos * 3 / 100);
    size.albums = 50;
    size.keywords = 100;
    size.namedFaces = 20;
    size.seededAverageFileSize = 16 * 1024;
    return size;
}

// North as generated; South the same but for four photos in five, whose
// originals and GUIDs are South's own.
fixtures::LibraryDescription libraryDescription(const QString& name, bool own)
{
    fixtures::LibraryDescription description = fixtures::largeIPhoto9Library(librarySize());
    description.name = name;
    if (!own)
        return description;
    for (fixtures::Photo& photo : description.photos) {
        if (photo.id % 5 == 0)
            continue;
        photo.guid = fixtures::uniqueIdString(name + QStringLiteral(" version"), photo.id);
        for (fixtures::ImageFile& file : photo.files) {
            if (file.content.kind != fixtures::ContentKind::Seeded)
                continue;
            file.content.seed += 1000000;
            if (file.content.tailSize > 0)
                file.content.tailSeed += 1000000;
        }
    }
    return description;
}

// The picture standing for a seeded master: a JPEG whose colours come from
// everything that made the seeded bytes (seed and tail), padded to their
// size. Equal seeded contents give equal pictures; any other, another one.
QByteArray masterPicture(const fixtures::FileContent& seeded)
{
    fixtures::FileContent picture;
    picture.kind = fixtures::ContentKind::Jpeg;
    picture.size = seeded.size;
    picture.seed = seeded.seed;
    return fixtures::fileContentBytes(
        picture, QStringLiteral("master tail %1 %2").arg(seeded.tailSeed).arg(seeded.tailSize));
}

// Replaces each seeded master of a built library with its picture, keeping
// the file's size (the size its library records) and time; done once, noted
// by "pictures" beside the library. False with a message when a picture
// does not fit or a file cannot be written.
bool writeMasterPictures(const fixtures::LibraryDescription& description, const QString& path)
{
    const QString marker = QFileInfo(path).dir().filePath(QStringLiteral("pictures"));
    if (QFileInfo::exists(marker))
        return true;
    for (const fixtures::Photo& photo : description.photos) {
        for (const fixtures::ImageFile& file : photo.files) {
            if (file.content.kind != fixtures::ContentKind::Seeded || !file.present)
                continue;
            const QString target = path + QLatin1Char('/') + file.relativePath;
            const QByteArray bytes = masterPicture(file.content);
            QFile master(target);
            const QDateTime time = QFileInfo(target).lastModified();
            if (bytes.size() != QFileInfo(target).size() || !master.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || master.write(bytes) != bytes.size() || !master.flush()
                || !master.setFileTime(time, QFileDevice::FileModificationTime)) {
                std::printf("the master %s could not be made a picture of %lld bytes\n", qPrintable(target),
                            static_cast<long long>(bytes.size()));
                return false;
            }
        }
    }
    QFile done(marker);
    return done.open(QIODevice::WriteOnly);
}

// The library built (or found built) with pictures for masters; empty when
// they could not be written.
QString libraryPath(const QString& name, bool own)
{
    QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
    static QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    const fixtures::LibraryDescription description = libraryDescription(name, own);
    const QString path = fixtures::cachedLargeLibrary(
        description, QStringLiteral("merge-pictures-%1-%2").arg(name.toLower()).arg(librarySize().photos), folder);
    return writeMasterPictures(description, path) ? path : QString();
}

// The resources a merge reads that the program's bundle does not carry yet:
// the duplicate criteria, the empty libraries and their album data, images.
void addResources()
{
    const QDir own(QCoreApplication::applicationDirPath());
    const QString resources = platform::Bundle::main()->resourcePath();
    for (const QString& name : own.entryList({QStringLiteral("*.xml"), QStringLiteral("*.zip"), QStringLiteral("*.png"),
                                              QStringLiteral("*.plist"), QStringLiteral("*.strings")},
                                             QDir::Files))
        QFile::copy(own.filePath(name), resources + QLatin1Char('/') + name);
}

// The indexing task alone over fresh snapshots of the libraries, with the
// merge's settings; its seconds and the groups it found.
double indexOnce(const std::vector<std::shared_ptr<VLLibrary>>& libraries, std::size_t* groups)
{
    std::vector<std::shared_ptr<VLArchive>> snapshots;
    for (const auto& library : libraries)
        snapshots.push_back(std::make_shared<VLArchive>(library));
    const auto started = Clock::now();
    const auto task = std::make_shared<VLIndexDuplicatesOperation>(snapshots);
    task->setAnalyzeOriginals(true);
    task->setEnableFilenameDateIndexer(false);
    task->setFilterPredicate(platform::PredicateParser::parse(QStringLiteral("visible == YES"), {}, nullptr));
    task->startInBackground();
    platform::runMainLoopUntil([&] { return task->isFinished(); }, 30min);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    *groups = task->operationError() || !task->duplicateAnalysis() ? 0 : task->duplicateAnalysis()->numberOfDuplicateGroups();
    return seconds;
}

std::shared_ptr<TimedMerge> mergeItem(const std::shared_ptr<VLLibraryManager>& manager,
                                      const std::vector<std::shared_ptr<VLLibrary>>& sources, const QString& path,
                                      const std::shared_ptr<Messages>& messages)
{
    const auto item = TimedMerge::make();
    item->setDelegate(messages);
    item->setLibraryManager(manager);
    item->setSourceLibraries(sources);
    item->setDestinationType(VLMergeListItem::NewDestination);
    item->setDestinationLibraryPath(path);
    item->setEliminateDuplicates(true);
    item->setAnalyzeOriginals(true);
    item->setEnableFilenameDateIndexing(false);
    item->setCombineAlbumContents(true);
    item->setCopyLibraryAlbum(true);
    item->setShowPreview(true);
    return item;
}

// The merge's duplicate step alone: from the start until the transfer
// begins, then the item is cancelled; its seconds and the groups it found
// (0 when it failed).
double duplicateStepOnce(const std::shared_ptr<VLLibraryManager>& manager,
                         const std::vector<std::shared_ptr<VLLibrary>>& sources, const QString& path, std::size_t* groups)
{
    const auto messages = std::make_shared<Messages>();
    const auto item = mergeItem(manager, sources, path, messages);
    StageClock clock;
    clock.entered[1] = Clock::now();
    *groups = 0;
    if (item->beginTransfer())
        return -1;
    clock.runUntil(*item, [&] { return item->currentStage() >= 3; }, 30min);
    const double seconds = clock.seconds(1, 3);
    if (seconds >= 0 && item->duplicateAnalysis())
        *groups = item->duplicateAnalysis()->numberOfDuplicateGroups();
    item->cancelWithUserConfirmation(false);
    platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, 30min);
    return seconds;
}

int run()
{
    QTemporaryDir root;
    if (!root.isValid()) {
        std::printf("no temporary folder\n");
        return 1;
    }
    fixtures::ScopedUserFolders user(root.path());
    if (!benchcommit::prepareProgram(root.path(), Version, QStringLiteral("com.quillfen.VarnelMergeLibrariesBench"),
                                     buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), buildpaths::string("VARNEL_VARN_BUNDLE"),
                                     buildpaths::string("VARNEL_APPLICATIONS_DIR") + QStringLiteral("/iPhoto.app")))
        return 1;
    addResources();
    registerDuplicateClasses();
    platform::ErrorPtr error;
    if (!platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error)) {
        std::printf("the defaults could not be read\n");
        return 1;
    }
    for (const char* key : {"preservePhotoFaces", "preservePhotoPlaces"})
        platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(true), QString::fromLatin1(key));
    platform::DesktopNotifier::setShared(std::make_shared<SilentNotices>());
    VLPhotoTransferStartUp();

    QElapsedTimer preparing;
    preparing.start();
    const QString northPath = libraryPath(QStringLiteral("North"), false);
    const QString southPath = libraryPath(QStringLiteral("South"), true);
    if (northPath.isEmpty() || southPath.isEmpty())
        return 1;
    const auto manager = benchcommit::catalogueWithCurrentLibrary(northPath);
    const auto north = manager->activeLibrary();
    const auto south = manager->libraryWithPath(southPath, true, false, &error);
    if (!north || !south) {
        std::printf("the libraries could not be catalogued\n");
        return 1;
    }
    const std::vector<std::shared_ptr<VLLibrary>> sources{north, south};
    const int photos = 2 * librarySize().photos;
    std::printf("iPhoto %s: two libraries of %d photos (a fifth shared) built in %.1f s (not measured)\n",
                qPrintable(Version), librarySize().photos, preparing.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    const QString merged = root.filePath(QStringLiteral("Merged"));
    QDir().mkpath(merged);

    // The duplicate step against the indexing task alone.
    std::size_t indexGroups = 0, stepGroups = 0;
    (void)indexOnce(sources, &indexGroups);
    (void)duplicateStepOnce(manager, sources, merged + QStringLiteral("/Warm-up.photolibrary"), &stepGroups);
    double bestIndex = std::numeric_limits<double>::max(), bestStep = std::numeric_limits<double>::max();
    for (int round = 0; round < Rounds; ++round) {
        bestIndex = std::min(bestIndex, indexOnce(sources, &indexGroups));
        const double step = duplicateStepOnce(manager, sources, merged + QStringLiteral("/Round.photolibrary"), &stepGroups);
        if (step < 0) {
            std::printf("the merge's duplicate step failed\n");
            return 1;
        }
        bestStep = std::min(bestStep, step);
    }
    const double ratio = bestStep / bestIndex;
    std::printf("duplicate step %.2f s (%zu groups), indexing task alone %.2f s (%zu groups): ratio %.3f (goal %.1f: %s)\n",
                bestStep, stepGroups, bestIndex, indexGroups, ratio, Goal, ratio <= Goal ? "met" : "NOT met");
    std::fflush(stdout);

    // The whole merge into a new library.
    const auto messages = std::make_shared<Messages>();
    const QString path = merged + QStringLiteral("/Merged.photolibrary");
    const auto item = mergeItem(manager, sources, path, messages);
    StageClock clock;
    clock.entered[1] = Clock::now();
    if (const platform::ErrorPtr refused = item->beginTransfer()) {
        std::printf("the merge did not begin: %s\n", qPrintable(refused->localizedDescription()));
        return 1;
    }
    clock.runUntil(*item, [&] { return item->currentStage() == 4 || item->listItemState() == 2; }, 60min);
    if (item->currentStage() != 4) {
        std::printf("no preview (stage %d, %zu messages)\n", item->currentStage(), messages->shown.size());
        return 1;
    }
    const auto commitAsked = Clock::now();
    item->commitChanges();
    clock.runUntil(*item, [&] { return item->listItemState() == 2; }, 120min);
    const auto ended = Clock::now();
    std::map<QString, double> phases;
    if (item->commit)
        phases = item->commit->phases();
    const double duplicates = clock.seconds(1, 3);
    const double preview = clock.seconds(3, 4);
    const auto commitStarted = clock.entered.count(7) ? clock.entered.at(7) : ended;
    const double creating = std::chrono::duration<double>(commitStarted - commitAsked).count();
    const double committing = std::chrono::duration<double>(ended - commitStarted).count();
    const double whole = duplicates + preview + creating + committing;
    const auto stats = item->transferStats();
    std::printf("whole merge: %.2f s, %.3f ms per photo of the sources (%d); %llu photos imported, %llu not imported, "
                "%llu duplicates skipped, %llu albums copied\n",
                whole, whole * 1000.0 / photos, photos,
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsPhotosImported)),
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsPhotosImportFailed)),
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsDuplicatesSkipped)),
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsAlbumsCopied)));
    const auto line = [&](const char* phase, double seconds) {
        std::printf("  %-14s %8.2f s %7.3f ms per photo\n", phase, seconds, seconds * 1000.0 / photos);
    };
    line("duplicates", duplicates);
    line("preview", preview);
    line("new library", creating);
    double measured = 0;
    for (const char* phase : CommitPhases) {
        const auto found = phases.find(QString::fromLatin1(phase));
        const double seconds = found == phases.end() ? 0.0 : found->second;
        measured += seconds;
        line(phase, seconds);
    }
    line("Varnel", committing - measured);
    std::printf("duplicate step against the indexing task alone: ratio %.3f (goal %.1f: %s)\n", ratio, Goal,
                ratio <= Goal ? "met" : "NOT met");
    int status = 0;
    for (const platform::ErrorPtr& shown : messages->shown) {
        if (shown && shown->code() != 0) {
            std::printf("the merge ended with error %lld: %s (%s)\n", static_cast<long long>(shown->code()),
                        qPrintable(shown->localizedDescription()), qPrintable(shown->localizedRecoverySuggestion()));
            status = 1;
        }
    }
    if (item->commit && item->commit->operationError())
        std::printf("the commit failed: %s\n", qPrintable(item->commit->operationError()->localizedDescription()));
    (void)benchvarneliphoto::quitIPhoto();
    return status;
}

} // namespace mergelibrariesbench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return mergelibrariesbench::run(); });
}
