#pragma once

// What the tests of opening a library in iPhoto share: a test's own home,
// defaults domain and shared catalogue, iPhoto's stand-in installed with the
// version and Info.plist entries a test needs (or an iPhoto that starts but
// never comes up), and the questions the tests put to a running stand-in.

#include "Varnel/Catalogue/CatalogueStandIn.h"
#include "Varnel/Catalogue/VLOperationTestSupport.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include "EventGlue/CUProcess.h"
#include "EventGlue/CUProcessController.h"

#include "../../StandIns/StandInProcess.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace openlibrarytest {

using namespace std::chrono_literals;

// Bounds every wait, so that a fault fails instead of hanging.
using vloperationtest::Patience;

// iPhoto's stand-in in an application folder of its own, the registry's
// only folder while the object lives. `entries` go into its Info.plist. A
// silent iPhoto starts a process that never comes up on the bus, so a launch
// of it never finishes.
class InstalledIPhoto
{
public:
    enum class Kind { StandIn, Silent };

    explicit InstalledIPhoto(const QString& version, const QString& entries = {}, Kind kind = Kind::StandIn)
    {
        const QString bundle = m_folder.install(cataloguestandin::skeletonAsIPhoto(version, entries));
        if (kind == Kind::Silent && !bundle.isEmpty()) {
            // Removed first: the installed program may be a hard link to the built one.
            const QString executable = bundle + QStringLiteral("/Contents/MacOS/Skel");
            QFile::remove(executable);
            testsupport::writeFile(executable, QByteArrayLiteral("#!/bin/sh\nexec sleep 3\n"));
            QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Starts the stand-in as a user would, with the arguments given; its
    // process id once it is up, else 0.
    pid_t launchByHand(const QStringList& arguments = {})
    {
        const auto record =
            platform::ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
        if (!record)
            return 0;
        platform::ErrorPtr error;
        const pid_t pid =
            platform::RunningApplications::launch(*record, arguments, {}, platform::LaunchFlags::Default, &error);
        if (pid <= 0 || !platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, Patience))
            return 0;
        return pid;
    }

private:
    standinharness::ApplicationFolder m_folder;
};

// The process id of the running iPhoto; 0 when none runs.
inline pid_t runningIPhotoPid()
{
    const auto process = CUProcess::processWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
    return process ? process->pid() : 0;
}

// Runs the task in the background, cancels it once the quit or launch task
// waits beneath its opening, and checks that it ends as a user cancellation
// beneath the opening's own error, with nothing put to the user.
inline void expectOpeningCancelledQuietly(const std::shared_ptr<VLOperation>& task)
{
    const auto item = std::make_shared<VLListItem>();
    const auto list = std::make_shared<vloperationtest::FakeListItemDelegate>();
    item->setDelegate(list);
    item->setOperation(task);
    task->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            const auto opening = task->subOperation();
            return opening && opening->subOperation();
        },
        Patience));
    task->cancel();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));

    const platform::ErrorPtr error = task->operationError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error)) << error->description().toStdString();
    EXPECT_EQ(error->code(), VLOpenLibraryFailedError);
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code(), ZRUserCancelledErrorCode);
    EXPECT_TRUE(list->shown().empty()) << "nothing put to the user";
}

// Ends the running iPhoto, if any, and waits until it has gone.
inline void endIPhoto()
{
    if (const pid_t pid = runningIPhotoPid(); pid > 0) {
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, Patience));
    }
}

// How many 'misc'/'actv' requests the stand-in with that process id has had;
// -1 when it does not answer.
inline int activationsOf(std::int32_t target)
{
    using platform::AEDescriptor;
    AEDescriptor event = AEDescriptor::createAppleEvent(
        platform::fourCC("Test"), platform::fourCC("shwn"),
        AEDescriptor::create(platform::aetype::ProcessID, &target, sizeof target), 1, 0);
    const platform::FourCharCode activate = platform::fourCC("actv");
    event.putKeyedItem(platform::aetype::KeyDirectObject,
                       AEDescriptor::create(platform::aetype::Type, &activate, sizeof activate));
    AEDescriptor reply;
    AEDescriptor count;
    std::int32_t value = -1;
    if (platform::AESendMessage(event, &reply, platform::kAEWaitReply, 10 * 60) != platform::aestatus::NoError
        || reply.keyedItem(platform::aetype::KeyDirectObject, platform::aetype::SInt32, count)
               != platform::aestatus::NoError)
        return -1;
    count.getData(&value, sizeof value);
    return value;
}

// A catalogued library that notes which library the catalogue was opening
// whenever it is asked whether it can be opened, and whose switch can be
// made to do nothing while answering success.
class ProbeLibrary : public VLLibrary
{
public:
    bool canOpenWithError(platform::ErrorPtr* error) const override
    {
        if (const auto manager = libraryManager()) {
            std::lock_guard lock(m_mutex);
            m_seenBeingOpened.push_back(manager->libraryBeingOpened());
        }
        return VLLibrary::canOpenWithError(error);
    }
    platform::ErrorPtr makeActive() override
    {
        return m_switchDoesNothing ? nullptr : VLLibrary::makeActive();
    }

    void setSwitchDoesNothing(bool value) { m_switchDoesNothing = value; }
    std::vector<std::shared_ptr<VLLibrary>> seenBeingOpened() const
    {
        std::lock_guard lock(m_mutex);
        return m_seenBeingOpened;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::shared_ptr<VLLibrary>> m_seenBeingOpened;
    std::atomic<bool> m_switchDoesNothing{false};
};

// A home, XDG folders and a defaults domain of the test's own, with an
// "iPhotoTimeout" that a busy machine meets; the launch environment worked
// out afresh.
class OpenLibraryTest : public ::testing::Test
{
protected:
    // Long enough for a stand-in launch while many tests launch theirs at once
    // on two processors (a launch then takes several seconds). Tests of a
    // time-out set a short one of their own.
    static constexpr std::int64_t BusyMachineTimeout = 60;

    testsupport::TemporaryFolder folder;
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;

    void SetUp() override
    {
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(folder.filePath(QStringLiteral("user")));
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelOpenLibraryTest"));
        defaults()->setObject(platform::Value(BusyMachineTimeout), QStringLiteral("iPhotoTimeout"));
        VLResetIPhotoLaunchEnvironmentForTesting();
        VLLibraryManager::resetSharedManagerForTesting();
    }

    void TearDown() override
    {
        endIPhoto();
        VLLibraryManager::resetSharedManagerForTesting();
        VLResetIPhotoLaunchEnvironmentForTesting();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        userFolders.reset();
    }

    static std::shared_ptr<platform::UserDefaults> defaults()
    {
        return platform::UserDefaults::standardUserDefaults();
    }

    // An iPhoto library folder named `name` below home.
    static QString makeLibraryFolder(const QString& name)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        description.version = QStringLiteral("8.1.2");
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    static void setCurrentIPhotoLibrary(const QString& path)
    {
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", platform::Value(path)}});
    }

    // The shared catalogue with iPhoto's current library "Alpha" (active)
    // and the probe library "Beta", both made afresh.
    void makeCatalogue()
    {
        VLLibraryManager::resetSharedManagerForTesting();
        QDir(platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures")).removeRecursively();
        alphaPath = makeLibraryFolder(QStringLiteral("Alpha"));
        setCurrentIPhotoLibrary(alphaPath);
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        alpha = manager->activeLibrary();
        ASSERT_TRUE(alpha);
        beta = std::make_shared<ProbeLibrary>();
        ASSERT_TRUE(beta->initWithPath(makeLibraryFolder(QStringLiteral("Beta"))));
        manager->addLibrary(beta);
    }

    QString alphaPath;
    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<VLLibrary> alpha;
    std::shared_ptr<ProbeLibrary> beta;
};

} // namespace openlibrarytest
