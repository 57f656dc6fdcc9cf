// Regenerating face tiles through the plug-in's 'RGFC', against the real
// stand-in of iPhoto 8.1.2 and 9.4.3 with the real loader and plug-in. What
// iPhoto was asked to rebuild is read from the stand-in's record of its
// rebuild requests (one line per request, with the asking process), which
// survives a kill and a relaunch: iPhoto 9.4 rebuilds a batch in one
// request, iPhoto 8.1 photo by photo.

#include "VLCommitPhotosTestSupport.h"

#include "Varnel/Source/Commit/VLQuitOperation.h"
#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace vlregeneratethumbnailsoperationtests {

using namespace commitphotostest;
using platform::ErrorPtr;
using platform::Value;

// One rebuild request the stand-in received.
struct Request
{
    qint64 pid = 0;
    QString kind;
    std::vector<std::int64_t> photos;
};

std::vector<Request> requestsIn(const QString& recordPath)
{
    std::vector<Request> requests;
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() < 2)
            continue;
        Request request{words[0].toLongLong(), QString::fromLatin1(words[1]), {}};
        for (qsizetype i = 2; i < words.size(); ++i)
            request.photos.push_back(words[i].toLongLong());
        requests.push_back(std::move(request));
    }
    return requests;
}

// The photos each process was asked for, by process in the order they
// asked, each list sorted.
std::vector<std::vector<std::int64_t>> photosByProcess(const std::vector<Request>& requests)
{
    std::vector<qint64> order;
    std::vector<std::vector<std::int64_t>> photos;
    for (const Request& request : requests) {
        auto found = std::find(order.begin(), order.end(), request.pid);
        if (found == order.end()) {
            order.push_back(request.pid);
            photos.emplace_back();
            found = order.end() - 1;
        }
        auto& list = photos[std::size_t(found - order.begin())];
        list.insert(list.end(), request.photos.begin(), request.photos.end());
    }
    for (auto& list : photos)
        std::sort(list.begin(), list.end());
    return photos;
}

std::vector<std::int64_t> range(std::int64_t first, std::int64_t last)
{
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<std::int64_t> joined(std::vector<std::int64_t> first, const std::vector<std::int64_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The operation, handing the snapshot's context back when it is done so
// that the test's thread may use the snapshot again.
class Regeneration : public VLRegenerateThumbnailsOperation
{
public:
    Regeneration(std::shared_ptr<VLLibrary> library, std::optional<std::vector<VLPhoto*>> photos,
                 std::shared_ptr<VLArchive> archive)
        : VLRegenerateThumbnailsOperation(std::move(library), std::move(photos)), m_archive(std::move(archive))
    {
    }
    Value performOperationWithError(ErrorPtr* error) override
    {
        const Value result = VLRegenerateThumbnailsOperation::performOperationWithError(error);
        if (const auto context = m_archive->managedObjectContext())
            context->releaseFromThread();
        return result;
    }

    // The quits of iPhoto the operation asked for.
    int quits() const { return m_quits.load(); }

protected:
    std::shared_ptr<VLQuitOperation> newQuitOperation(const QString& bundleIdentifier) const override
    {
        ++m_quits;
        return VLRegenerateThumbnailsOperation::newQuitOperation(bundleIdentifier);
    }

private:
    std::shared_ptr<VLArchive> m_archive;
    mutable std::atomic<int> m_quits{0};
};

class VLRegenerateThumbnails : public CommitPhotosTest
{
protected:
    void SetUp() override
    {
        CommitPhotosTest::SetUp();
        recordPath = folder.filePath(QStringLiteral("regeneration.record"));
        record = std::make_unique<iphotostandintest::ScopedVariable>("VARNEL_STANDIN_REGENERATION_RECORD",
                                                                     QFile::encodeName(recordPath));
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("faceThumbRelaunchInterval"));
        CommitPhotosTest::TearDown();
        record.reset();
    }

    // The faults the stand-in shows from its next launch on.
    void showFaults(const QString& controls)
    {
        setStandInControls(controls);
        VLResetIPhotoLaunchEnvironmentForTesting();
    }

    static void handOver(VLArchive& archive)
    {
        if (const auto context = archive.managedObjectContext()) {
            context->processPendingChanges();
            pumpMainQueue();
            context->releaseFromThread();
        }
    }

    // Waits (bounded) for the percent, which reaches the task through the
    // main loop, to pass `least`; where it stands.
    static float percentOf(const ZROperation& operation, float least)
    {
        platform::runMainLoopUntil([&] { return operation.percentComplete() >= least - 0.001f; }, std::chrono::seconds(5));
        return operation.percentComplete();
    }

    QString recordPath;
    std::unique_ptr<iphotostandintest::ScopedVariable> record;
};

class VLRegenerateThumbnailsVersions : public VLRegenerateThumbnails
{
};

// The cases of one run over Alpha's 30 photos, given in id order.
struct Case
{
    const char* why;
    std::optional<int> listed;  // photos 1..n given; none: no list
    const char* controls;
    std::uint64_t relaunchInterval;
    std::vector<std::vector<std::int64_t>> byProcess;
    std::vector<std::size_t> batchSizes;  // the requests of iPhoto 9.4, which rebuilds a batch at once
    std::optional<float> percent;  // not checked where a full batch comes last: its rise may land after the end
    int crashLines;
    int quits;
    int errorLines;
};

TEST_P(VLRegenerateThumbnailsVersions, batchesRelaunchesCrashesAndRefusals)
{
    const std::vector<Case> cases{
        {"an empty set sends nothing", 0, "on", 0, {}, {}, 0.0f, 0, 0, 0},
        {"25 photos go as 10, 10 and 5; the last batch leaves the percent", 25, "on", 0, {range(1, 25)}, {10, 10, 5}, 0.8f, 0, 0, 0},
        {"interval 20: relaunched after the second batch, not after the third", 25, "on", 20,
         {range(1, 20), range(21, 25)}, {10, 10, 5}, 0.8f, 0, 1, 0},
        {"interval 15: the count is tested after whole batches, so at 20", 25, "on", 15,
         {range(1, 20), range(21, 25)}, {10, 10, 5}, 0.8f, 0, 1, 0},
        {"killed during the second batch: crash line, reopened, count restarted, the batch not resent", 30,
         "event Varn/RGFC 2 kill", 20, {range(1, 10), range(21, 30)}, {10, 10}, std::nullopt, 1, 0, 1},
        {"no list: every photo of the library", std::nullopt, "on", 0, {range(1, 30)}, {10, 10, 10}, std::nullopt, 0, 0, 0},
        {"a refused batch is logged and skipped", 25, "event Varn/RGFC 2 refuse -10000", 0,
         {joined(range(1, 10), range(21, 25))}, {10, 5}, 0.8f, 0, 0, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.why);
        prepare(alphaWithPhotos(version(), 30));
        showFaults(QString::fromLatin1(row.controls));
        QFile::remove(recordPath);
        log = std::make_shared<vloperationtest::LineCapture>();
        const auto archive = read();
        ASSERT_TRUE(archive);
        std::vector<VLPhoto*> photos = archive->photos().value_or(std::vector<VLPhoto*>{});
        std::sort(photos.begin(), photos.end(), [](VLPhoto* a, VLPhoto* b) { return a->idValue() < b->idValue(); });
        ASSERT_EQ(photos.size(), 30u);
        std::optional<std::vector<VLPhoto*>> list;
        if (row.listed)
            list = std::vector<VLPhoto*>(photos.begin(), photos.begin() + *row.listed);
        handOver(*archive);

        const auto operation = std::make_shared<Regeneration>(alpha, list, archive);
        operation->setRelaunchInterval(row.relaunchInterval);
        operation->setLogger(vloperationtest::capturingLogger(log));
        ASSERT_TRUE(vloperationtest::runToEnd(operation));
        const ErrorPtr error = operation->operationError();
        EXPECT_EQ(error, nullptr) << error->description().toStdString();

        const std::vector<Request> requests = requestsIn(recordPath);
        for (const Request& request : requests)
            EXPECT_EQ(request.kind, QStringLiteral("faceTiles"));
        EXPECT_EQ(photosByProcess(requests), row.byProcess) << log->lines().join(u'\n').toStdString();
        if (!isIPhoto8(version())) {
            std::vector<std::size_t> sizes;
            for (const Request& request : requests)
                sizes.push_back(request.photos.size());
            EXPECT_EQ(sizes, row.batchSizes);
        }
        if (row.percent) {
            EXPECT_NEAR(percentOf(*operation, *row.percent), *row.percent, 0.001f);
        }
        EXPECT_EQ(log->count(QStringLiteral("iPhoto was quit or crashed while updating thumbnails, relaunching…")), row.crashLines);
        EXPECT_EQ(operation->quits(), row.quits);
        EXPECT_EQ(log->count(QStringLiteral("An error occurred")), row.errorLines);
        EXPECT_GE(log->count(QStringLiteral("Regenerating face thumbnails…")), 1);

        // iPhoto is left running with Alpha open, the process that had the last batch.
        const pid_t running = openlibrarytest::runningIPhotoPid();
        ASSERT_GT(running, 0);
        if (!requests.empty()) {
            EXPECT_EQ(running, requests.back().pid);
        }
        EXPECT_EQ(canonical(iphotostandintest::iPhotoTestState(QStringLiteral("libraryPath")).toString()), canonical(alphaPath));
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
    }
}

// The commit's step: only the photos it imported (inserted since the last
// save, with iPhoto's id) that show a face, relaunching iPhoto after the
// user default "faceThumbRelaunchInterval" of photos.
TEST_P(VLRegenerateThumbnailsVersions, theCommitRegeneratesTheImportedPhotosWithFaces)
{
    prepare(alphaWithPhotos(version(), 16));
    platform::UserDefaults::standardUserDefaults()->setObject(Value(10), QStringLiteral("faceThumbRelaunchInterval"));
    const auto archive = read();
    ASSERT_TRUE(archive);
    const auto context = archive->managedObjectContext().get();
    const auto addFace = [&](VLPhoto* photo) { photo->addFacesObject(VLDetectedFace::insertInManagedObjectContext(context)); };
    // An imported photo as the import step leaves it: new in the snapshot
    // with the id iPhoto gave it, which no photo of the snapshot had before.
    const auto imported = [&](std::int64_t id) {
        if (VLPhoto* before = archive->photoWithID(id))
            context->deleteObject(before);
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
        photo->setIdValue(id);
        return photo;
    };
    // Photos 1 and 2 were there before: a face on them is no new face tile.
    addFace(archive->photoWithID(1));
    addFace(archive->photoWithID(2));
    // Photos 3 to 13 imported with a face, 14 imported without one, and a
    // photo whose import failed (still its temporary id) with a face.
    for (std::int64_t id = 3; id <= 13; ++id)
        addFace(imported(id));
    (void)imported(14);
    addFace(imported(-7));
    // The lookups answer from the snapshot as it is now.
    archive->setObjectCachingEnabled(false);
    archive->setObjectCachingEnabled(true);

    const auto observer = std::make_shared<CommitObserver>();
    observer->setAction(QStringLiteral("importEvents"),
                        [](VLCommitChangesOperation& commit) { return commit.regenerateFaceThumbnails(); });
    const auto commit = recordingCommit(archive, observer);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();

    const std::vector<Request> requests = requestsIn(recordPath);
    for (const Request& request : requests)
        EXPECT_EQ(request.kind, QStringLiteral("faceTiles"));
    const auto byProcess = photosByProcess(requests);
    ASSERT_EQ(byProcess.size(), 2u) << "relaunched after the first 10 photos\n" << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(byProcess[0].size(), 10u);
    EXPECT_EQ(byProcess[1].size(), 1u);
    EXPECT_EQ(joined(byProcess[0], byProcess[1]).size(), 11u);
    std::vector<std::int64_t> all = joined(byProcess[0], byProcess[1]);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, range(3, 13));
}

INSTANTIATE_TEST_SUITE_P(Versions, VLRegenerateThumbnailsVersions, ::testing::Values("8.1.2", "9.4.3"), versionName);

} // namespace vlregeneratethumbnailsoperationtests
