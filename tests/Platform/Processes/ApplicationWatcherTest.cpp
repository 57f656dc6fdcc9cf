#include "Platform/Processes/ApplicationWatcher.h"
#include "Platform/Processes/RunningApplications.h"

#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "StandIns/SkeletonBundle.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using platform::ApplicationWatcher;
using platform::RunningApplications;

namespace {

struct WatcherTestEvent
{
    QString name;
    platform::ValueDictionary userInfo;
    bool onMainThread;
};

// A skeleton bundle in a temporary folder, launched through the registry.
class ApplicationWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus: run through scripts/test";
        ASSERT_TRUE(ApplicationWatcher::start());
        m_identifier = QStringLiteral("org.varnel.test.watched.%1").arg(::getpid());
        m_bundle = m_folder.filePath(QStringLiteral("Watched.app"));
        standintest::installSkeletonBundle(m_bundle, m_identifier, QStringLiteral("Watched"));
        m_token = ApplicationWatcher::workspaceCenter()->addObserver(
            QString(), nullptr, nullptr, [this](const platform::Notification& notification) {
                if (notification.userInfo().at(QString::fromLatin1(platform::ApplicationBundleIdentifierKey)).toString()
                    != m_identifier)
                    return;
                m_events.push_back({notification.name(), notification.userInfo(),
                                    QThread::currentThread() == QCoreApplication::instance()->thread()});
            });
    }

    void TearDown() override
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            RunningApplications::waitForExit(m_pid, 5000);
        }
        m_token.reset();
    }

    pid_t launch(const QStringList& arguments = {})
    {
        const auto record = platform::ApplicationRegistry::applicationAtPath(m_bundle);
        EXPECT_TRUE(record);
        if (!record)
            return 0;
        m_pid = RunningApplications::launch(*record, arguments, {}, platform::LaunchFlags::Default, nullptr);
        return m_pid;
    }

    bool waitForEvents(std::size_t count)
    {
        return platform::runMainLoopUntil([&] { return m_events.size() >= count; }, std::chrono::seconds(10));
    }

    platform::AEStatus sendQuit()
    {
        const std::int32_t pid = m_pid;
        const auto target = platform::AEDescriptor::create(platform::aetype::ProcessID, &pid, sizeof pid);
        const auto event =
            platform::AEDescriptor::createAppleEvent(platform::fourCC("aevt"), platform::fourCC("quit"), target, 1, 0);
        platform::AEDescriptor reply;
        const platform::AEStatus status = platform::AESendMessage(event, &reply, platform::kAEWaitReply, 10 * 60);
        platform::AEDescriptor error;
        if (status == platform::aestatus::NoError
            && reply.keyedItem(platform::fourCC("errn"), platform::aetype::SInt32, error) == platform::aestatus::NoError) {
            std::int32_t code = 0;
            error.getData(&code, sizeof code);
            return code;
        }
        return status;
    }

    void expectEvent(std::size_t index, const char* name)
    {
        ASSERT_GT(m_events.size(), index);
        const WatcherTestEvent& event = m_events[index];
        EXPECT_EQ(event.name, QString::fromLatin1(name));
        EXPECT_TRUE(event.onMainThread);
        EXPECT_EQ(event.userInfo.at(QString::fromLatin1(platform::ApplicationPathKey)).toString(), m_bundle);
        EXPECT_EQ(event.userInfo.at(QString::fromLatin1(platform::ApplicationProcessIdentifierKey)).toInt(), m_pid);
        EXPECT_EQ(event.userInfo.at(QString::fromLatin1(platform::ApplicationNameKey)).toString(),
                  QStringLiteral("Watched"));
    }

    testsupport::TemporaryFolder m_folder;
    QString m_identifier;
    QString m_bundle;
    pid_t m_pid = 0;
    std::vector<WatcherTestEvent> m_events;
    std::shared_ptr<platform::NotificationObserverToken> m_token;
};

} // namespace

TEST_F(ApplicationWatcherTest, AnnouncesLaunchAndQuitByAppleEvent)
{
    ASSERT_GT(launch(), 0);
    ASSERT_TRUE(waitForEvents(1));
    expectEvent(0, platform::WorkspaceDidLaunchApplicationNotification);
    EXPECT_EQ(sendQuit(), platform::aestatus::NoError);
    ASSERT_TRUE(waitForEvents(2));
    expectEvent(1, platform::WorkspaceDidTerminateApplicationNotification);
    EXPECT_TRUE(RunningApplications::waitForExit(m_pid, 10000));
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(m_events.size(), 2u) << "the end is announced once";
}

TEST_F(ApplicationWatcherTest, ARefusedQuitLeavesItRunningAndADeathOnItsOwnIsAnnounced)
{
    ASSERT_GT(launch({QStringLiteral("--refuse-quit")}), 0);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(sendQuit(), -128);
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(m_events.size(), 1u);
    EXPECT_TRUE(RunningApplications::applicationWithProcessID(m_pid));

    ASSERT_EQ(::kill(m_pid, SIGKILL), 0);
    ASSERT_TRUE(waitForEvents(2));
    expectEvent(1, platform::WorkspaceDidTerminateApplicationNotification);
}
