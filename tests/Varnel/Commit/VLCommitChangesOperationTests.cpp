// The commit's frame against the real iPhoto stand-in of 8.1.2, 9.2 and
// 9.4.3 with the real loader and plug-in: the order of its steps, iPhoto
// quit, opened with the commit's launch defaults and the plug-in, and
// relaunched without them; a failed opening; a cancellation; errors of
// single items; the crash check and its relaunch; the relaunch interval; the
// form and launch defaults each version gets.

#include "VLCommitTestSupport.h"

#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QDir>

#include <signal.h>

#include <atomic>
#include <thread>

namespace vlcommitchangesoperationtests {

using namespace commitframetest;
using iphotostandintest::ScopedVariable;
using openlibrarytest::runningIPhotoPid;
using platform::Value;
using platform::ValueDictionary;
using vloperationtest::Gate;
using vloperationtest::LineCapture;
using vloperationtest::runToEnd;

// The launch defaults a commit of each library version gives iPhoto,
// written out here from what iPhoto needs during a commit: no sharing, no
// hot-plug question, no duplicate check, one event per import, no place
// look-ups by the web, no publishing poll (8), no upload (9.2 and later).
QStringList expectedDefaults(const QString& version)
{
    QStringList expected{QStringLiteral("DPAPClient.isEnabled=NO"), QStringLiteral("AskHotPlugAction=NO"),
                         QStringLiteral("varnSkipDupeCheck=YES"), QStringLiteral("AutoSplitNonCameraImport=NO"),
                         QStringLiteral("GeocodeLookupPreference=2")};
    if (isIPhoto8(version))
        expected << QStringLiteral("PublishPollingInterval2=0");
    else
        expected << QStringLiteral("AssetManagementShouldUploadAutomaticallyUserDefaultsKey=NO");
    expected.sort();
    return expected;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class VLCommitChangesOperationStandIn : public CommitStandInTest, public ::testing::WithParamInterface<const char*>
{
protected:
    QString version() const { return QString::fromLatin1(GetParam()); }

    // The stand-in installed, Alpha made, iPhoto running with Alpha.
    void prepare()
    {
        installIPhoto(version());
        makeDestination(version());
        openAlpha();
    }

    // Runs the commit to its end, with a log that keeps its lines.
    void run(const std::shared_ptr<VLCommitChangesOperation>& commit)
    {
        commit->setLogger(vloperationtest::capturingLogger(log));
        ASSERT_TRUE(runToEnd(commit));
    }

    // The iPhoto running after a commit: answering, with none of the
    // commit's launch defaults.
    void expectRelaunchedPlainly(pid_t before)
    {
        const pid_t after = runningIPhotoPid();
        ASSERT_GT(after, 0) << "iPhoto runs after the commit";
        EXPECT_NE(after, before) << "iPhoto was started again";
        ASSERT_EQ(standinharness::waitUntilAnswering(after, PatienceMs), QString());
        EXPECT_EQ(argumentDomain(), QStringList()) << argumentDomain().join(u' ').toStdString();
        EXPECT_EQ(canonical(iphotostandintest::iPhotoTestState(QStringLiteral("libraryPath")).toString()),
                  canonical(alphaPath));
    }

    std::shared_ptr<LineCapture> log = std::make_shared<LineCapture>();
};

// The version table names the form of each version, and the form gives
// iPhoto its launch defaults and its progress segments.
TEST_P(VLCommitChangesOperationStandIn, theVersionTableNamesTheFormOfTheInstalledIPhoto)
{
    installIPhoto(version());
    makeDestination(version());
    const auto commit = VLCommitChangesOperation::commitOperationForArchive(std::make_shared<VLArchive>(alpha));
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->objectClass().name(), isIPhoto8(version()) ? QStringLiteral("VLCommitChangesVersion8Operation")
                                                                 : QStringLiteral("VLCommitChangesVersion9Operation"));
    QStringList given;
    for (const auto& [key, value] : commit->iPhotoUserDefaults()) {
        EXPECT_TRUE(value.isString()) << key.toStdString() << ": launch arguments are texts";
        given << key + QLatin1Char('=') + value.toString();
    }
    EXPECT_EQ(sorted(given), expectedDefaults(version()));
    EXPECT_EQ(commit->localizedTitle(), QStringLiteral("Committing Changes to iPhoto Library"));
    EXPECT_TRUE(commit->knowsPercentComplete());
    EXPECT_EQ(commit->percentComplete(), 0.0f);
    ASSERT_TRUE(commit->transferStats());
    EXPECT_TRUE(commit->transferStats()->allKeys().isEmpty());
}

// An empty snapshot: iPhoto, running with Alpha, is quit before the
// pre-processing, opened with the commit's launch defaults and a loaded
// plug-in for the steps, and started again without them at the end; every
// step runs once in order and the commit reports no error.
TEST_P(VLCommitChangesOperationStandIn, anEmptySnapshotQuitsOpensWithThePluginAndRelaunches)
{
    prepare();
    const pid_t before = runningIPhotoPid();
    const auto observer = std::make_shared<CommitObserver>();
    std::atomic<bool> runningAtPreProcessing{true};
    observer->setAction(QStringLiteral("performPreProcessing"), [&](VLCommitChangesOperation&) {
        runningAtPreProcessing = VLIPhotoIsRunning();
        return ErrorPtr();
    });
    Gate reached;
    Gate goOn;
    std::atomic<std::int32_t> pluginAtFirstStep{-1};
    observer->setAction(QStringLiteral("createNewAlbums"), [&](VLCommitChangesOperation&) {
        pluginAtFirstStep = VLPluginWatcher::sharedWatcher()->currentStatus();
        reached.open();
        (void)goOn.wait();
        return ErrorPtr();
    });
    const auto commit = observedCommit(version(), observer);
    commit->setLogger(vloperationtest::capturingLogger(log));
    commit->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reached.isOpen(); }, Patience));
    const pid_t during = runningIPhotoPid();
    EXPECT_NE(during, before) << "iPhoto was quit and opened for the commit";
    EXPECT_EQ(sorted(argumentDomain()), expectedDefaults(version()));
    EXPECT_EQ(canonical(iphotostandintest::iPhotoTestState(QStringLiteral("libraryPath")).toString()), canonical(alphaPath));
    goOn.open();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return commit->isFinished(); }, Patience));

    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_FALSE(runningAtPreProcessing.load()) << "iPhoto is not running during the pre-processing";
    EXPECT_EQ(pluginAtFirstStep.load(), VLPluginWatcher::Loaded) << "the steps start once the plug-in has loaded";
    EXPECT_EQ(observer->steps(), AllSteps);
    expectRelaunchedPlainly(during);
}

// A plug-in that reports a failure makes the opening fail with its 1005:
// no step after the pre-processing runs, and iPhoto is still started again
// without the launch defaults.
TEST_P(VLCommitChangesOperationStandIn, aFailedOpeningRunsNoStepButRelaunches)
{
    prepare();
    ScopedVariable encoding("VARNEL_STANDIN_PHOTOINFO_ENCODING", QByteArrayLiteral("^{IPPhotoInfo=}"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const pid_t before = runningIPhotoPid();
    const auto observer = std::make_shared<CommitObserver>();
    const auto commit = observedCommit(version(), observer);
    run(commit);

    ASSERT_TRUE(commit->operationError());
    EXPECT_EQ(commit->operationError()->code(), 1005) << commit->operationError()->description().toStdString();
    EXPECT_EQ(observer->steps(), (QStringList{QStringLiteral("performPreProcessing"), QStringLiteral("cleanup")}));
    expectRelaunchedPlainly(before);
}

// A commit cancelled during a step ends with the cancellation (1002, which
// isUserCancelledError() recognises) at that step's next item; the later
// steps do not run, and iPhoto is asked to quit instead of being started
// again.
TEST_P(VLCommitChangesOperationStandIn, aCancelledCommitLeavesIPhotoQuitting)
{
    prepare();
    const auto observer = std::make_shared<CommitObserver>();
    Gate reached;
    Gate goOn;
    observer->setAction(QStringLiteral("importEvents"), [&](VLCommitChangesOperation& commit) {
        reached.open();
        (void)goOn.wait();
        return commit.checkForCancellation();
    });
    const auto commit = observedCommit(version(), observer);
    commit->setLogger(vloperationtest::capturingLogger(log));
    commit->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reached.isOpen(); }, Patience));
    const pid_t during = runningIPhotoPid();
    ASSERT_GT(during, 0);
    commit->cancel();
    goOn.open();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return commit->isFinished(); }, Patience));

    const ErrorPtr error = commit->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ZRErrorDomain);
    EXPECT_EQ(error->code(), ZRUserCancelledErrorCode);
    EXPECT_TRUE(isUserCancelledError(error));
    EXPECT_EQ(observer->steps(), (QStringList{QStringLiteral("performPreProcessing"), QStringLiteral("createNewAlbums"),
                                              QStringLiteral("buildAlbumHierarchy"), QStringLiteral("createNewKeywords"),
                                              QStringLiteral("importEvents"), QStringLiteral("cleanup")}));
    EXPECT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, Patience)) << "iPhoto quits";
    EXPECT_EQ(runningIPhotoPid(), 0) << "and is not started again";
}

// Errors of single items are written to the task log once each and the
// commit goes on and ends without error; an error a step answers ends the
// commit with it, the frame neither logging nor wrapping it, and iPhoto is
// still relaunched.
TEST_P(VLCommitChangesOperationStandIn, itemErrorsAreLoggedOnceAndAStepErrorEndsTheCommit)
{
    prepare();
    const QStringList itemErrors{QStringLiteral("Album “One” could not be made"), QStringLiteral("Album “Two” could not be made"),
                                 QStringLiteral("Keyword “Three” could not be made")};
    const auto logItems = [](const QStringList& descriptions) {
        return [descriptions](VLCommitChangesOperation& commit) {
            for (const QString& description : descriptions)
                if (const ErrorPtr left = commit.logError(errorWithDescription(description)))
                    return left;
            return ErrorPtr();
        };
    };
    {
        SCOPED_TRACE("item errors only");
        const auto observer = std::make_shared<CommitObserver>();
        observer->setAction(QStringLiteral("createNewAlbums"), logItems(itemErrors.mid(0, 2)));
        observer->setAction(QStringLiteral("createNewKeywords"), logItems(itemErrors.mid(2)));
        const auto commit = observedCommit(version(), observer);
        run(commit);
        EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
        EXPECT_EQ(observer->steps(), AllSteps);
        for (const QString& description : itemErrors)
            EXPECT_EQ(log->count(description), 1) << description.toStdString();
    }
    {
        SCOPED_TRACE("a step's error");
        log = std::make_shared<LineCapture>();
        const pid_t before = runningIPhotoPid();
        const auto observer = std::make_shared<CommitObserver>();
        const ErrorPtr failure = errorWithDescription(QStringLiteral("The album order could not be read"));
        observer->setAction(QStringLiteral("correctAlbumOrdering"), [failure](VLCommitChangesOperation&) { return failure; });
        const auto commit = observedCommit(version(), observer);
        run(commit);
        EXPECT_EQ(commit->operationError(), failure);
        EXPECT_EQ(observer->steps(), AllSteps.mid(0, 7) + QStringList{QStringLiteral("cleanup")});
        EXPECT_EQ(log->count(failure->localizedDescription()), 0) << "the task item shows it";
        expectRelaunchedPlainly(before);
    }
}

// An iPhoto that never answers a quit: the first quit's failure is passed
// over (the library is open, so the steps run on it), and the failure of
// the final relaunch is written to the task log once while the commit's
// result stays without error.
TEST_P(VLCommitChangesOperationStandIn, aFailedFinalRelaunchIsLoggedAndLeavesTheResult)
{
    // Each quit that never comes is waited for this long.
    defaults()->setObject(Value(std::int64_t(2)), QStringLiteral("iPhotoTimeout"));
    installIPhoto(version());
    testControls.reset();
    testControls = std::make_unique<ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("event aevt/quit * hang"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    makeDestination(version());
    openAlpha();
    const pid_t before = runningIPhotoPid();
    const auto observer = std::make_shared<CommitObserver>();
    // The forms' post-processing (and the iPhoto 9 form's album order) quit
    // iPhoto before they write the databases; here only the final relaunch
    // is to meet the iPhoto that does not quit.
    observer->setAction(QStringLiteral("correctAlbumOrdering"), [](VLCommitChangesOperation&) { return ErrorPtr(); });
    observer->setAction(QStringLiteral("performPostProcessing"), [](VLCommitChangesOperation&) { return ErrorPtr(); });
    const auto commit = observedCommit(version(), observer);
    run(commit);

    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(observer->steps(), AllSteps);
    EXPECT_EQ(runningIPhotoPid(), before) << "the same iPhoto throughout";
    EXPECT_EQ(log->count(QStringLiteral("Could not quit iPhoto")), 1) << log->lines().join(u'\n').toStdString();
}

// The crash check after an item: with iPhoto running it hands the item's
// error on; with iPhoto killed and relaunching allowed, the import folder
// is cleared and iPhoto opened again with the commit's launch defaults and
// the wait for the plug-in (whose report the stand-in holds back), so that
// the next item finds a loaded plug-in; without relaunching it answers the
// crash error naming the library.
TEST_P(VLCommitChangesOperationStandIn, theCrashRelaunchKeepsTheCommitsDefaultsAndWaitsForThePlugin)
{
    prepare();
    // The plug-in reports only after iPhoto has been asked three times
    // whether it has finished launching, about a second and a half late.
    ScopedVariable lateReport("VARNEL_STANDIN_FINISHED_LAUNCHING_NO", QByteArrayLiteral("3"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const QString importFolder = alphaPath + QStringLiteral("/Import");
    struct Seen
    {
        bool relaunched = true;
        QString error;
        std::int32_t plugin = -1;
        pid_t pid = 0;
        bool importFolderLeft = true;
    };
    Seen whileRunning, afterKill, withoutRelaunch;
    const auto killIPhoto = [] {
        const pid_t pid = runningIPhotoPid();
        if (pid > 0)
            ::kill(pid, SIGKILL);
        const auto watcher = VLPluginWatcher::sharedWatcher();
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while ((VLIPhotoIsRunning() || watcher->currentStatus() != VLPluginWatcher::NotRunning) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    Gate reached;
    Gate goOn;
    const auto observer = std::make_shared<CommitObserver>();
    observer->setAction(QStringLiteral("importEvents"), [&](VLCommitChangesOperation& commit) {
        const ErrorPtr itemError = errorWithDescription(QStringLiteral("The event could not be imported"));
        ErrorPtr error;
        whileRunning.relaunched = commit.checkForIPhotoCrashWithError(itemError, true, &error);
        whileRunning.error = error == itemError ? QStringLiteral("the item's") : QStringLiteral("another");

        killIPhoto();
        QDir().mkpath(importFolder);
        testsupport::writeFile(importFolder + QStringLiteral("/IMG_0001.JPG"), QByteArrayLiteral("left by the crash"));
        error = nullptr;
        afterKill.relaunched = commit.checkForIPhotoCrashWithError(itemError, true, &error);
        afterKill.error = error ? error->localizedDescription() : QString();
        afterKill.plugin = VLPluginWatcher::sharedWatcher()->currentStatus();
        afterKill.pid = runningIPhotoPid();
        afterKill.importFolderLeft = QFileInfo::exists(importFolder);
        reached.open();
        (void)goOn.wait();

        killIPhoto();
        error = nullptr;
        withoutRelaunch.relaunched = commit.checkForIPhotoCrashWithError(itemError, false, &error);
        withoutRelaunch.error = error ? error->localizedDescription() : QString();
        withoutRelaunch.pid = runningIPhotoPid();
        return ErrorPtr();
    });
    const auto commit = observedCommit(version(), observer);
    commit->setLogger(vloperationtest::capturingLogger(log));
    commit->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reached.isOpen(); }, Patience));
    // The relaunched iPhoto, asked while the commit waits.
    ASSERT_GT(afterKill.pid, 0);
    EXPECT_EQ(sorted(argumentDomain()), expectedDefaults(version()));
    const QStringList answers = iphotostandintest::iPhotoTestState(QStringLiteral("hostAnswers")).toStringList();
    EXPECT_TRUE(answers.contains(QStringLiteral("importsDuplicates=true"))) << answers.join(u'\n').toStdString();
    goOn.open();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return commit->isFinished(); }, Patience));

    EXPECT_FALSE(whileRunning.relaunched);
    EXPECT_EQ(whileRunning.error, QStringLiteral("the item's"));
    EXPECT_TRUE(afterKill.relaunched);
    EXPECT_EQ(afterKill.error, QString());
    EXPECT_EQ(afterKill.plugin, VLPluginWatcher::Loaded) << "the relaunch waited for the plug-in";
    EXPECT_FALSE(afterKill.importFolderLeft) << "the import folder was cleared";
    EXPECT_FALSE(withoutRelaunch.relaunched);
    EXPECT_EQ(withoutRelaunch.error, QStringLiteral("iPhoto crashed while trying to apply changes to the library “Alpha”"));
    EXPECT_EQ(withoutRelaunch.pid, 0);
    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(observer->steps(), AllSteps);
    expectRelaunchedPlainly(afterKill.pid);
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitChangesOperationStandIn, ::testing::Values("8.1.2", "9.2", "9.4.3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return "iPhoto" + QString::fromLatin1(info.param).replace(u'.', u'_').toStdString();
                         });

// The relaunch interval: the user default "relaunchInterval" when it is set,
// whatever the version table says (0 never relaunches, and so does a
// negative value), else the table's value for the installed iPhoto: 500
// photos for iPhoto 8, 1000 for iPhoto 9.
TEST(VLCommitChangesOperation, theRelaunchIntervalComesFromTheUserDefaultBeforeTheVersionTable)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.filePath(QStringLiteral("user")));
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCommitIntervalTest"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const struct
    {
        const char* installed;
        std::optional<std::int64_t> userDefault;
        std::uint64_t expected;
    } cases[] = {
        {"8.1.2", std::nullopt, 500}, {"9.2", std::nullopt, 1000}, {"9.4.3", std::nullopt, 1000},
        {"8.1.2", 0, 0},              {"9.4.3", 0, 0},             {"9.4.3", 250, 250},
        {"8.1.2", 1, 1},              {"9.2", -5, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.installed) + " with " +
                     (row.userDefault ? std::to_string(*row.userDefault) : std::string("no user default")));
        openlibrarytest::InstalledIPhoto installed(QString::fromLatin1(row.installed));
        if (row.userDefault)
            defaults->setObject(Value(*row.userDefault), QStringLiteral("relaunchInterval"));
        else
            defaults->removeObjectForKey(QStringLiteral("relaunchInterval"));
        const auto commit = VLCommitChangesOperation::commitOperationForArchive(std::make_shared<VLArchive>());
        EXPECT_EQ(commit->relaunchIPhotoInterval(), row.expected);
    }
    defaults->removeObjectForKey(QStringLiteral("relaunchInterval"));
    platform::UserDefaults::setStandardUserDefaultsDomain(QString());
}

// The iPhoto 9 commit turns iPhoto's upload off for libraries of 9.2 and
// later only, by the destination library's version, not the installed one.
TEST(VLCommitChangesOperation, theUploadDefaultFollowsTheDestinationLibrarysVersion)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.filePath(QStringLiteral("user")));
    const QString upload = QStringLiteral("AssetManagementShouldUploadAutomaticallyUserDefaultsKey");
    const struct
    {
        const char* library;
        bool turnedOff;
    } cases[] = {{"9.1.5", false}, {"9.2", true}, {"9.4.3", true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.library);
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::IPhoto9;
        description.name = QStringLiteral("Library ") + QString::fromLatin1(row.library);
        description.extension = QStringLiteral("photolibrary");
        description.version = QString::fromLatin1(row.library);
        const auto library = VLLibrary::create(fixtures::LibraryBuilder::build(description, folder.path()).path);
        ASSERT_TRUE(library);
        const auto commit = std::make_shared<VLCommitChangesVersion9Operation>(std::make_shared<VLArchive>(library));
        const ValueDictionary defaults = commit->iPhotoUserDefaults();
        EXPECT_EQ(defaults.count(upload), row.turnedOff ? 1u : 0u);
        if (row.turnedOff) {
            EXPECT_EQ(defaults.at(upload), Value(QStringLiteral("NO")));
        }
    }
}

// An installed iPhoto older than every version the table names a commit
// for has no commit: asking for one is a broken invariant naming the version.
TEST(VLCommitChangesOperation, noCommitClassForTheInstalledIPhotoRaises)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.filePath(QStringLiteral("user")));
    openlibrarytest::InstalledIPhoto installed(QStringLiteral("8.1.1"));
    try {
        (void)VLCommitChangesOperation::commitOperationForArchive(std::make_shared<VLArchive>());
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("No commit changes class found for iPhoto version 8.1.1"));
    }
}

} // namespace vlcommitchangesoperationtests
