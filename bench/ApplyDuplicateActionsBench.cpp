// Trashing 1,000 duplicate photos of an iPhoto 9.4.3 library as the user
// waits for it: the apply task over an analysis of 1,000 pairs of
// byte-identical photos (found by the indexing task, not measured), a trash
// action on the second photo of each pair, committed through the iPhoto
// stand-in installed as 9.4.3 and launched with the real loader and plug-in;
// against the same 'TRSH' batches (25 photos each) sent straight to the
// stand-in in the same run, by a task that opens an identical library in
// iPhoto the same way (quit, launch with the plug-in, wait for it), then
// quits it and launches it plainly, as every commit ends.
//
// Goal: the apply task takes at most 1.15 times the direct route. Printed:
//   - apply task: the whole task, its actions (segment
//     "applyDuplicateActions") and its commit (segment "commitChanges");
//   - direct route: opening the library, the batches alone, quitting, and
//     the plain launch at the end (the stand-in's own launch time: from the
//     launch to iPhoto answering events);
//   - the ratio of the whole task to the whole direct route.
// Each route runs four times, alternating, on libraries of their own; the
// best run of each counts (on a shared machine single runs of either route
// varied by a quarter).
//
//     dbus-run-session -- build-release/bench/ApplyDuplicateActionsBench

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Duplicates/VLApplyDuplicateActionsOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "BenchCommit.h"
#include "BenchVarnelIPhoto.h"

#include "EventGlue/CUAppleEventOperation.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"

#include "tests/fixtures/LibraryBuilder.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace applyduplicateactionsbench {

using namespace std::chrono_literals;

constexpr int PairCount = 1000;
constexpr int Rounds = 4;
constexpr double Goal = 1.15;
const QString Version = QStringLiteral("9.4.3");

// 2,000 photos in one event, photos 2k-1 and 2k byte-identical.
fixtures::LibraryDescription libraryDescription(const QString& name)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = Version;
    description.events = {{.id = 1, .name = QStringLiteral("Shore"), .date = fixtures::utcDate(2013, 6, 1), .keyPhoto = 1}};
    std::vector<fixtures::Id> all;
    for (int id = 1; id <= 2 * PairCount; ++id) {
        fixtures::ImageFile original = fixtures::ImageFile::original(
            QStringLiteral("Masters/2013/06/01/20130601-100000/IMG_%1.JPG").arg(id, 4, 10, QLatin1Char('0')));
        original.content = {.kind = fixtures::ContentKind::Seeded, .size = 512, .seed = (id + 1) / 2};
        description.photos.push_back({.id = id, .name = QStringLiteral("Photo %1").arg(id),
                                      .date = fixtures::utcDate(2013, 6, 1, 10, id % 60), .event = 1, .files = {original}});
        all.push_back(id);
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
    };
    return description;
}

void handOver(const std::shared_ptr<VLArchive>& archive)
{
    if (const auto context = archive->managedObjectContext()) {
        context->processPendingChanges();
        auto ran = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([ran] { ran->store(true); });
        (void)platform::runMainLoopUntil([ran] { return ran->load(); }, 30s);
        context->releaseFromThread();
    }
}

// The apply task, with the times its segments begin and end.
class TimedApplyTask : public VLApplyDuplicateActionsOperation
{
public:
    using VLApplyDuplicateActionsOperation::VLApplyDuplicateActionsOperation;

    void beginSegment(const QString& name) override
    {
        m_began[name] = m_clock.nsecsElapsed();
        VLApplyDuplicateActionsOperation::beginSegment(name);
    }
    void endSegment(const QString& name) override
    {
        VLApplyDuplicateActionsOperation::endSegment(name);
        m_seconds[name] = (m_clock.nsecsElapsed() - m_began[name]) / 1e9;
    }
    double secondsOf(const QString& segment) const
    {
        const auto found = m_seconds.find(segment);
        return found == m_seconds.end() ? 0.0 : found->second;
    }
    void startClock() { m_clock.start(); }

private:
    QElapsedTimer m_clock;
    std::map<QString, qint64> m_began;
    std::map<QString, double> m_seconds;
};

// The direct route: the library opened in iPhoto as the commit opens it,
// the batches sent, iPhoto quit and launched plainly as the commit ends;
// each part timed.
class DirectTrashTask : public VLOperation
{
public:
    DirectTrashTask(std::shared_ptr<VLLibrary> library, std::vector<std::shared_ptr<AUAppleEvent>> batches)
        : m_library(std::move(library)), m_batches(std::move(batches))
    {
    }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        QElapsedTimer clock;
        clock.start();
        platform::ErrorPtr failure = quitIPhotoAndWait();
        failure = openLibrary(m_library, true);
        opening = clock.nsecsElapsed() / 1e9;
        clock.restart();
        for (const auto& batch : m_batches) {
            if (failure)
                break;
            (void)performSubOperation(CUAppleEventOperation::operationWithAppleEvent(batch), 0.0f, &failure);
        }
        sending = clock.nsecsElapsed() / 1e9;
        clock.restart();
        if (!failure)
            failure = quitIPhotoAndWait();
        quitting = clock.nsecsElapsed() / 1e9;
        clock.restart();
        if (!failure)
            (void)performSubOperation(std::make_shared<VLLaunchIPhotoOperation>(), 0.0f, &failure);
        launching = clock.nsecsElapsed() / 1e9;
        platform::setError(error, failure);
        return platform::Value();
    }

    double opening = 0, sending = 0, quitting = 0, launching = 0;

private:
    std::shared_ptr<VLLibrary> m_library;
    std::vector<std::shared_ptr<AUAppleEvent>> m_batches;
};

struct ApplyFigures
{
    double whole = 0, actions = 0, commit = 0;
    std::uint64_t trashed = 0;
};

struct DirectFigures
{
    double opening = 0, sending = 0, quitting = 0, launching = 0;
    double whole() const { return opening + sending + quitting + launching; }
};

std::shared_ptr<VLDuplicateAnalysis> analysisOf(const std::shared_ptr<VLArchive>& archive)
{
    const auto indexing = std::make_shared<VLIndexDuplicatesOperation>(std::vector<std::shared_ptr<VLArchive>>{archive});
    indexing->start();
    if (indexing->operationError())
        return nullptr;
    return indexing->duplicateAnalysis();
}

std::optional<ApplyFigures> applyRound(const std::shared_ptr<VLLibrary>& library)
{
    const auto archive = std::make_shared<VLArchive>(library);
    archive->setUseSQLiteStore(true);
    const auto analysis = analysisOf(archive);
    if (!analysis || analysis->numberOfDuplicateGroups() != std::size_t(PairCount)) {
        std::printf("the indexing task did not find the %d pairs\n", PairCount);
        return std::nullopt;
    }
    for (const auto& group : analysis->duplicateGroups()) {
        std::vector<VLPhoto*> photos = group->duplicatePhotos();
        std::sort(photos.begin(), photos.end(), [](VLPhoto* a, VLPhoto* b) { return a->idValue() < b->idValue(); });
        group->addDuplicateAction(std::make_shared<VLTrashAction>(), photos.back());
    }
    handOver(archive);
    const auto task = std::make_shared<TimedApplyTask>(analysis);
    const auto stats = std::make_shared<VLTransferStats>();
    task->setTransferStats(stats);
    QElapsedTimer whole;
    whole.start();
    task->startClock();
    task->startInBackground();
    if (!platform::runMainLoopUntil([&] { return task->isFinished(); }, 3600s)) {
        std::printf("the apply task did not finish\n");
        return std::nullopt;
    }
    ApplyFigures figures;
    figures.whole = whole.nsecsElapsed() / 1e9;
    if (const auto failure = task->operationError()) {
        std::printf("the apply task failed: %s\n", qPrintable(failure->localizedDescription()));
        return std::nullopt;
    }
    figures.actions = task->secondsOf(VLApplyDuplicateActionsSegmentApply);
    figures.commit = task->secondsOf(VLApplyDuplicateActionsSegmentCommit);
    figures.trashed = stats->countForKey(VLTransferStatsPhotosTrashed);
    (void)benchvarneliphoto::quitIPhoto();
    return figures;
}

std::optional<DirectFigures> directRound(const std::shared_ptr<VLLibrary>& library)
{
    const auto archive = std::make_shared<VLArchive>(library);
    archive->setUseSQLiteStore(true);
    const auto reader = std::make_shared<VLRedRockLoadOperation>();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    VLPluginEvents::Specifiers specifiers;
    for (std::int64_t id = 2; id <= 2 * PairCount; id += 2)
        if (VLPhoto* photo = archive->photoWithID(id))
            specifiers.push_back(photo->scriptPhoto()->specifier());
    if (reader->operationError() || specifiers.size() != std::size_t(PairCount)) {
        std::printf("the library could not be read\n");
        return std::nullopt;
    }
    const auto task = std::make_shared<DirectTrashTask>(library, VLPluginEvents::moveToTrashEvents(VLIPhotoAddress(), specifiers));
    task->startInBackground();
    if (!platform::runMainLoopUntil([&] { return task->isFinished(); }, 3600s)) {
        std::printf("the direct route did not finish\n");
        return std::nullopt;
    }
    if (const auto failure = task->operationError()) {
        std::printf("the direct route failed: %s\n", qPrintable(failure->localizedDescription()));
        return std::nullopt;
    }
    (void)benchvarneliphoto::quitIPhoto();
    return DirectFigures{task->opening, task->sending, task->quitting, task->launching};
}

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    if (!benchcommit::prepareProgram(root.path(), Version, QStringLiteral("com.quillfen.VarnelApplyDuplicateActionsBench"),
                                     buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), buildpaths::string("VARNEL_VARN_BUNDLE"),
                                     buildpaths::string("VARNEL_APPLICATIONS_DIR") + QStringLiteral("/iPhoto.app")))
        return 1;
    registerDuplicateClasses();
    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    QElapsedTimer preparing;
    preparing.start();
    std::vector<QString> applyPaths, directPaths;
    for (int round = 0; round < Rounds; ++round) {
        applyPaths.push_back(fixtures::LibraryBuilder::build(libraryDescription(QStringLiteral("Apply %1").arg(round + 1)), where).path);
        directPaths.push_back(fixtures::LibraryBuilder::build(libraryDescription(QStringLiteral("Direct %1").arg(round + 1)), where).path);
    }
    const auto manager = benchcommit::catalogueWithCurrentLibrary(applyPaths.front());
    std::printf("iPhoto %s: %d photos, %d pairs of duplicates, the second of each trashed; %d rounds "
                "(libraries prepared in %.1f s, not measured)\n",
                qPrintable(Version), 2 * PairCount, PairCount, Rounds, preparing.nsecsElapsed() / 1e9);

    std::optional<ApplyFigures> bestApply;
    std::optional<DirectFigures> bestDirect;
    for (int round = 0; round < Rounds; ++round) {
        platform::ErrorPtr error;
        const auto direct = manager->libraryWithPath(directPaths[std::size_t(round)], true, false, &error);
        const auto apply = manager->libraryWithPath(applyPaths[std::size_t(round)], true, false, &error);
        if (!direct || !apply) {
            std::printf("the libraries could not be catalogued\n");
            return 1;
        }
        const auto directFigures = directRound(direct);
        const auto applyFigures = applyRound(apply);
        if (!directFigures || !applyFigures)
            return 1;
        std::printf("round %d: apply task %.2f s (actions %.3f s, commit %.2f s, %llu counted as trashed); "
                    "direct %.2f s (opening %.2f s, batches %.2f s, quitting %.2f s, plain launch %.2f s)\n",
                    round + 1, applyFigures->whole, applyFigures->actions, applyFigures->commit,
                    static_cast<unsigned long long>(applyFigures->trashed), directFigures->whole(), directFigures->opening,
                    directFigures->sending, directFigures->quitting, directFigures->launching);
        if (!bestApply || applyFigures->whole < bestApply->whole)
            bestApply = applyFigures;
        if (!bestDirect || directFigures->whole() < bestDirect->whole())
            bestDirect = directFigures;
    }
    const double ratio = bestApply->whole / bestDirect->whole();
    std::printf("best: apply task %.2f s, direct %.2f s: %.2f times (goal %.2f: %s); "
                "the stand-in's plain launch %.2f s of the direct route\n",
                bestApply->whole, bestDirect->whole(), ratio, Goal, ratio <= Goal ? "met" : "NOT met",
                bestDirect->launching);
    (void)benchvarneliphoto::quitIPhoto();
    platform::Bundle::setMainBundlePath(QString());
    return 0;
}

} // namespace applyduplicateactionsbench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return applyduplicateactionsbench::run(); });
}
