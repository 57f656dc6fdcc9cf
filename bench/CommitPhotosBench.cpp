// The commit's changes to photos that were in the library already, as the
// user waits for them: 1,000 photos of the installed iPhoto stand-in's
// version (launched with the real loader and plug-in), each with one changed
// attribute (its rating), three keywords gained and one album ("Trips",
// which gains all of them). Measured: the step over the photos
// (applyChangesToExistingPhotos(): the rating events, the keyword
// assignments and the album's addition), per photo, and the events it sent
// per photo; the whole commit (quit, open with the plug-in, the step,
// relaunch) beside it. Goal: at most 10 ms per photo for the step.
//
//     dbus-run-session -- build-release/bench/CommitPhotosBench
//
// COMMIT_PHOTOS_BENCH_APPLICATIONS names a folder holding the iPhoto
// stand-in of another version (its Info.plist's version changed) to measure
// that version instead of the built one.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion8Operation.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"

#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "BenchCommit.h"
#include "BenchFolders.h"
#include "BenchIPhotoEvents.h"
#include "BenchStatistics.h"
#include "BenchVarnelIPhoto.h"

#include "EventGlue/CUAppleEventOperation.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace commitphotosbench {

using namespace std::chrono_literals;

constexpr int PhotoCount = 1000;
constexpr double GoalMsPerPhoto = 10.0;

bool isIPhoto8(const QString& version)
{
    return version.startsWith(QLatin1String("8."));
}

// 1,000 photos of one event, an original each; three keywords; the album
// "Trips" without photos.
QString makeLibrary(const QString& version)
{
    fixtures::LibraryDescription description;
    description.kind = isIPhoto8(version) ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
    description.name = QStringLiteral("Alpha");
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    description.keywords = {{.id = 1, .title = QStringLiteral("Holiday")},
                            {.id = 2, .title = QStringLiteral("Beach")},
                            {.id = 3, .title = QStringLiteral("Family")}};
    description.events = {{.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2012, 5, 12), .keyPhoto = 1}};
    const QString folder = isIPhoto8(version) ? QStringLiteral("Originals/2012/Coast") : QStringLiteral("Masters/2012/05/12/20120512-100000");
    std::vector<fixtures::Id> all;
    for (int i = 1; i <= PhotoCount; ++i) {
        fixtures::ImageFile original =
            fixtures::ImageFile::original(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
        original.content = {.kind = fixtures::ContentKind::Placeholder, .size = 512};
        description.photos.push_back({.id = i, .name = QStringLiteral("Photo %1").arg(i),
                                      .date = fixtures::utcDate(2012, 5, 12, 10, i % 60), .event = 1, .files = {original}});
        all.push_back(i);
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
        {.id = 100, .name = QStringLiteral("Trips"), .siblingOrder = 1},
    };
    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    return fixtures::LibraryBuilder::build(description, where).path;
}

// A commit of the form Base that times its photo step and counts the events
// of its sub-operations during it, and hands the snapshot back when done.
template <class Base>
class TimedCommit : public Base
{
public:
    using Base::Base;
    std::atomic<double> stepSeconds{-1};
    std::atomic<std::uint64_t> stepEvents{0};

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (m_inStep && std::dynamic_pointer_cast<CUAppleEventOperation>(operation))
            ++stepEvents;
        Base::setSubOperation(operation);
    }

protected:
    platform::ErrorPtr applyChangesToExistingPhotos() override
    {
        QElapsedTimer timer;
        timer.start();
        m_inStep = true;
        const platform::ErrorPtr error = Base::applyChangesToExistingPhotos();
        m_inStep = false;
        stepSeconds = timer.nsecsElapsed() / 1e9;
        return error;
    }
    void cleanup() override
    {
        Base::cleanup();
        if (const auto archive = this->destinationArchive())
            if (const auto context = archive->managedObjectContext())
                context->releaseFromThread();
    }

private:
    std::atomic<bool> m_inStep{false};
};

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    // Another iPhoto version's stand-in is measured by naming its folder.
    if (qEnvironmentVariableIsEmpty("COMMIT_PHOTOS_BENCH_APPLICATIONS"))
        qputenv("VARNEL_APPLICATION_PATH", QByteArray(buildpaths::path("VARNEL_APPLICATIONS_DIR")));
    else
        qputenv("VARNEL_APPLICATION_PATH", qgetenv("COMMIT_PHOTOS_BENCH_APPLICATIONS"));
    // The snapshot's entity classes and value transformers, and the object
    // models beside the program (the snapshot's and iPhoto's scripting).
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    const QString program = benchfolders::makeProgramBundle(root.filePath(QStringLiteral("Program")),
                                                            buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), buildpaths::string("VARNEL_VARN_BUNDLE"));
    platform::Bundle::setMainBundlePath(program);
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCommitPhotosBench"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(std::int64_t(30)), QStringLiteral("iPhotoTimeout"));
    defaults->setObject(platform::Value(true), QStringLiteral("preservePhotoRating"));
    defaults->setObject(platform::Value(true), QStringLiteral("preservePhotoKeywords"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    if (const platform::ErrorPtr error = VLRegisterScriptModel()) {
        std::printf("the scripting model could not be registered: %s\n", qPrintable(error->description()));
        return 1;
    }

    const auto installed = VLIPhotoVersion();
    const QString version = installed ? installed->versionString() : QStringLiteral("9.4.3");
    std::printf("iPhoto %s, %d photos\n", qPrintable(version), PhotoCount);
    const QString alphaPath = makeLibrary(version);
    const auto manager = benchcommit::catalogueWithCurrentLibrary(alphaPath);
    const auto alpha = manager->activeLibrary();
    if (!alpha) {
        std::printf("the library could not be catalogued\n");
        return 1;
    }

    // The snapshot with the changes, as a transfer leaves it.
    const auto archive = benchcommit::readSnapshot(alpha, version);
    if (!archive || !archive->photos() || archive->photos()->size() != std::size_t(PhotoCount)) {
        std::printf("the library could not be read whole\n");
        return 1;
    }
    const std::vector<VLKeyword*> keywords = archive->keywords().value_or(std::vector<VLKeyword*>{});
    VLAlbum* trips = archive->albumWithID(100);
    if (keywords.size() != 3 || !trips) {
        std::printf("the library's keywords or album are missing\n");
        return 1;
    }
    auto list = std::make_shared<VLIDList>();
    const std::vector<VLPhoto*> photos = *archive->photos();
    for (VLPhoto* photo : photos) {
        photo->setRatingValue(4);
        for (VLKeyword* keyword : keywords)
            photo->addKeywordsObject(keyword);
        list->addId(photo->idValue());
    }
    trips->setPhotoIDList(list);
    trips->setVisiblePhotoIDList(list->copy());
    // The main thread's own pass over the changes runs before the context is
    // handed to the commit's thread.
    archive->managedObjectContext()->processPendingChanges();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    (void)platform::runMainLoopUntil([ran] { return ran->load(); }, 30s);
    archive->managedObjectContext()->releaseFromThread();

    std::shared_ptr<VLCommitChangesOperation> commit;
    const auto timing = [&](auto* typed) {
        return std::pair<double, std::uint64_t>(typed->stepSeconds.load(), typed->stepEvents.load());
    };
    if (isIPhoto8(version))
        commit = std::make_shared<TimedCommit<VLCommitChangesVersion8Operation>>(archive);
    else
        commit = std::make_shared<TimedCommit<VLCommitChangesVersion9Operation>>(archive);
    QElapsedTimer whole;
    whole.start();
    commit->startInBackground();
    if (!platform::runMainLoopUntil([&] { return commit->isFinished(); }, 1800s)) {
        std::printf("the commit did not finish\n");
        return 1;
    }
    const double wholeSeconds = whole.nsecsElapsed() / 1e9;
    if (const auto error = commit->operationError()) {
        std::printf("the commit failed: %s\n", qPrintable(error->description()));
        return 1;
    }
    const auto [stepSeconds, events] =
        isIPhoto8(version) ? timing(static_cast<TimedCommit<VLCommitChangesVersion8Operation>*>(commit.get()))
                           : timing(static_cast<TimedCommit<VLCommitChangesVersion9Operation>*>(commit.get()));
    const auto stats = commit->transferStats();
    const double msPerPhoto = stepSeconds * 1000.0 / PhotoCount;
    std::printf("photo step: %.3f s, %.2f ms per photo (goal %.0f ms: %s)\n", stepSeconds, msPerPhoto, GoalMsPerPhoto,
                msPerPhoto <= GoalMsPerPhoto ? "met" : "NOT met");
    std::printf("events: %llu, %.3f per photo\n", static_cast<unsigned long long>(events), double(events) / PhotoCount);
    std::printf("whole commit: %.3f s\n", wholeSeconds);
    std::printf("counted: %llu keyword assignments, %llu album additions\n",
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsPhotosAssignedKeyword)),
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsPhotosAddedToAlbum)));
    // The relaunched iPhoto goes with the benchmark.
    (void)benchvarneliphoto::quitIPhoto();
    platform::Bundle::setMainBundlePath(QString());
    return 0;
}

} // namespace commitphotosbench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return commitphotosbench::run(); });
}
