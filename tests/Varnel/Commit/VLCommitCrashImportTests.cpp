// What iPhoto does after a commit relaunched it from a crash: against the
// real stand-in of 8.1.2, 9.2 and 9.4.3 with the real loader and plug-in, a
// photo imported before the crash, iPhoto killed, the crash check's relaunch,
// then that photo again with one of the same day and one of another day
// imported as one event: all three come in (the plug-in's duplicate check is
// off) as one new event (iPhoto does not split the import by day), as before
// the crash.

#include "VLCommitTestSupport.h"

#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"

#include "EventGlue/CUCacheOperations.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRIndexMap.h"

#include "tests/fixtures/LibraryBuilder.h"

#include <signal.h>

#include <thread>

namespace vlcommitcrashimporttests {

using namespace commitframetest;
using openlibrarytest::runningIPhotoPid;
using platform::Value;

class VLCommitCrashImport : public CommitStandInTest, public ::testing::WithParamInterface<const char*>
{
protected:
    QString version() const { return QString::fromLatin1(GetParam()); }

    // Pictures outside the library: beach and dunes of one day, harbour of
    // two days later.
    QStringList pictures()
    {
        fixtures::LibraryDescription drop;
        drop.kind = fixtures::LibraryKind::Files;
        drop.name = QStringLiteral("Drop");
        drop.looseFiles.push_back(fixtures::LooseFile{
            .relativePath = QStringLiteral("beach.jpg"),
            .content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2012, 7, 1, 9, 30), .seed = 1}});
        drop.looseFiles.push_back(fixtures::LooseFile{
            .relativePath = QStringLiteral("harbour.jpg"),
            .content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2012, 7, 3, 18, 0), .seed = 2}});
        drop.looseFiles.push_back(fixtures::LooseFile{
            .relativePath = QStringLiteral("dunes.jpg"),
            .content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2012, 7, 1, 11, 0), .seed = 3}});
        const QString where = fixtures::LibraryBuilder::build(drop, folder.filePath(QStringLiteral("drops"))).path;
        return {where + QStringLiteral("/beach.jpg"), where + QStringLiteral("/harbour.jpg"), where + QStringLiteral("/dunes.jpg")};
    }
};

// The number of events iPhoto has, asked through the commit; -1 on failure.
std::int64_t eventCount(VLCommitChangesOperation& commit)
{
    const auto application = std::make_shared<VLScriptApplication>();
    platform::ErrorPtr error;
    (void)commit.performSubOperation(application->operationToCacheKeyPath(QStringLiteral("events.id")), 0.0f, &error);
    return error ? -1 : std::int64_t(application->eventsArray().size());
}

TEST_P(VLCommitCrashImport, afterTheCrashRelaunchADuplicateAndAnotherDayImportAsOneEvent)
{
    // iPhoto's scripting model, as the application registers it at start-up.
    const platform::ErrorPtr registration = VLRegisterScriptModel();
    ASSERT_FALSE(registration) << registration->description().toStdString();
    installIPhoto(version());
    makeDestination(version());
    openAlpha();
    const QStringList files = pictures();
    struct Seen
    {
        QString firstImport;
        bool relaunched = false;
        QString relaunchError;
        QString secondImport;
        std::size_t imported = 0;
        std::int64_t eventsBefore = -1;
        std::int64_t eventsAfter = -1;
    } seen;
    const auto observer = std::make_shared<CommitObserver>();
    observer->setAction(QStringLiteral("importEvents"), [&](VLCommitChangesOperation& commit) {
        platform::ErrorPtr error;
        (void)commit.performSubOperation(
            std::make_shared<VLImportOperation>(commit.scriptApplication(), QStringList{files.front()}, QStringLiteral("First")),
            0.0f, &error);
        seen.firstImport = error ? error->description() : QString();

        if (const pid_t pid = runningIPhotoPid(); pid > 0)
            ::kill(pid, SIGKILL);
        const auto watcher = VLPluginWatcher::sharedWatcher();
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while ((VLIPhotoIsRunning() || watcher->currentStatus() != VLPluginWatcher::NotRunning) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        error = nullptr;
        seen.relaunched = commit.checkForIPhotoCrashWithError(nullptr, true, &error);
        seen.relaunchError = error ? error->description() : QString();

        seen.eventsBefore = eventCount(commit);
        error = nullptr;
        const Value result = commit.performSubOperation(
            std::make_shared<VLImportOperation>(commit.scriptApplication(), files, QStringLiteral("Second")), 0.0f, &error);
        seen.secondImport = error ? error->description() : QString();
        if (result.isDictionary()) {
            const auto found = result.dictionary().find(VLImportOperation::PhotoIndexMapKey);
            if (found != result.dictionary().end())
                if (const auto map = found->second.objectAs<ZRIndexMap>())
                    seen.imported = map->count();
        }
        seen.eventsAfter = eventCount(commit);
        return platform::ErrorPtr();
    });
    const auto commit = observedCommit(version(), observer);
    ASSERT_TRUE(vloperationtest::runToEnd(commit));

    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(seen.firstImport, QString());
    EXPECT_TRUE(seen.relaunched);
    EXPECT_EQ(seen.relaunchError, QString());
    EXPECT_EQ(seen.secondImport, QString());
    EXPECT_EQ(seen.imported, 3u) << "the duplicate came in too";
    ASSERT_GE(seen.eventsBefore, 0);
    EXPECT_EQ(seen.eventsAfter, seen.eventsBefore + 1) << "one event, not one per day";
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitCrashImport, ::testing::Values("8.1.2", "9.2", "9.4.3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return "iPhoto" + QString::fromLatin1(info.param).replace(u'.', u'_').toStdString();
                         });

} // namespace vlcommitcrashimporttests
