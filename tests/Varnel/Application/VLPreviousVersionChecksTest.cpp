// The previous major version ("com.mac.kpellam.Varnel") as the two checks
// see it from one moment to the next, in one application folder: installed,
// then its bundle removed from the disk; started, then quit. The checks must
// follow the disk and the process, never an answer they gave before.
//
// Everything is in this file's namespace: the suite is built in batches.

#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"
#include "../../StandIns/SkeletonBundle.h"

#include "Varnel/Source/Application/VLAppController.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vlpreviousversioncheckstest {

using namespace std::chrono_literals;

class PreviousVersionChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString busProblem = standinharness::sessionBusProblem();
        if (!busProblem.isEmpty())
            GTEST_SKIP() << busProblem.toStdString();
        m_user = std::make_unique<standinharness::PrivateUserFolders>();
        m_applications = std::make_unique<standinharness::ApplicationFolder>();
        m_bundle = m_applications->path() + QStringLiteral("/Varnel 3.app");
    }

    void TearDown() override
    {
        m_run.reset();
        m_applications.reset();
        m_user.reset();
    }

    // Asks the running skeleton to quit ('Test'/'quit': it answers, then quits).
    void quitPrevious()
    {
        const std::int32_t pid = static_cast<std::int32_t>(m_run->pid());
        platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
            platform::fourCC("Test"), platform::fourCC("quit"),
            platform::AEDescriptor::create(platform::aetype::ProcessID, &pid, sizeof pid), 1, 0);
        platform::AEDescriptor reply;
        ASSERT_EQ(platform::AESendMessage(event, &reply, platform::kAEWaitReply, 600), platform::aestatus::NoError);
        ASSERT_TRUE(m_run->waitForExit(30000)) << "the previous version did not quit";
    }

    std::unique_ptr<standinharness::PrivateUserFolders> m_user;
    std::unique_ptr<standinharness::ApplicationFolder> m_applications;
    std::unique_ptr<standinharness::StandInRun> m_run;
    QString m_bundle;
};

TEST_F(PreviousVersionChecks, followTheBundleOnDiskAndTheProcess)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        bool installed;
        bool running;
    };
    const std::vector<Step> steps = {
        {"nothing installed", [] {}, false, false},
        {"installed in the application folder",
         [&] { standintest::installSkeletonBundle(m_bundle, VLVarn3BundleIdentifier, QStringLiteral("Varnel 3")); },
         true, false},
        {"started",
         [&] {
             m_run = std::make_unique<standinharness::StandInRun>();
             ASSERT_EQ(m_run->startAndWait(m_bundle + QStringLiteral("/Contents/MacOS/Skel"), VLVarn3BundleIdentifier),
                       QString());
         },
         true, true},
        {"quit", [&] { quitPrevious(); }, true, false},
        {"started again", [&] {
             m_run = std::make_unique<standinharness::StandInRun>();
             ASSERT_EQ(m_run->startAndWait(m_bundle + QStringLiteral("/Contents/MacOS/Skel"), VLVarn3BundleIdentifier),
                       QString());
         },
         true, true},
        {"killed", [&] { m_run->kill(); }, true, false},
        {"its bundle removed from the disk", [&] { ASSERT_TRUE(QDir(m_bundle).removeRecursively()); }, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(VLVarn3Installed(), step.installed);
        // A process that has just gone may still hold its bus name a moment:
        // wait for the name's release, the event the check follows.
        if (!step.running)
            platform::runMainLoopUntil([] { return !VLVarn3Running(); }, 10s);
        EXPECT_EQ(VLVarn3Running(), step.running);
    }
}

} // namespace vlpreviousversioncheckstest
