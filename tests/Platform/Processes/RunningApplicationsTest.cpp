#include "Platform/Processes/RunningApplications.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "StandIns/SkeletonBundle.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using platform::ApplicationRegistry;
using platform::FourCharCode;
using platform::RunningApplications;

namespace {

// The skeleton copied into a bundle of its own in a temporary application
// folder that VARNEL_APPLICATION_PATH names while the fixture lives.
class RunningApplicationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus: run through scripts/test";
        m_pathScope = std::make_unique<standintest::ApplicationPathScope>(QStringList{m_folder.path()});
        // Tests run side by side in separate processes and every lookup below
        // sees all of their skeletons: identifier, name and signature all
        // carry this process's id so each test finds only its own.
        const qint64 self = QCoreApplication::applicationPid();
        m_identifier = QStringLiteral("org.varnel.test.processes.%1").arg(self);
        m_name = QStringLiteral("Launched Skeleton %1").arg(self);
        m_signature = signatureOfProcess(self);
        standintest::installSkeletonBundle(m_folder.filePath(QStringLiteral("Launched Skeleton.app")), m_identifier,
                                           m_name, m_signature);
    }

    void TearDown() override
    {
        for (pid_t pid : m_launched) {
            ::kill(pid, SIGKILL);
            RunningApplications::waitForExit(pid, 5000);
        }
        m_pathScope.reset();
    }

    // Launches through the registry and waits until the skeleton owns its
    // process-id name; 0 on failure.
    pid_t launch(const QStringList& arguments, const std::map<QString, QString>& environment, std::uint32_t flags)
    {
        const auto record = ApplicationRegistry::applicationWithBundleIdentifier(m_identifier);
        if (!record) {
            ADD_FAILURE() << "the registry does not find " << m_identifier.toStdString();
            return 0;
        }
        platform::ErrorPtr error;
        const pid_t pid = RunningApplications::launch(*record, arguments, environment, flags, &error);
        if (pid <= 0) {
            ADD_FAILURE() << "launch failed";
            return 0;
        }
        m_launched.push_back(pid);
        const QString name = platform::aebus::busNameForProcessID(pid);
        QElapsedTimer timer;
        timer.start();
        while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value()) {
            if (timer.elapsed() > 10000 || RunningApplications::waitForExit(pid, 0)) {
                ADD_FAILURE() << "the skeleton did not own " << name.toStdString();
                return 0;
            }
            QThread::msleep(5);
        }
        return pid;
    }

    // Four letters and digits that no other live process's id gives
    // (62^4 is above the largest process id Linux hands out).
    static QString signatureOfProcess(qint64 pid)
    {
        static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        QString signature(4, QLatin1Char('0'));
        for (int index = 3; index >= 0; --index, pid /= 62)
            signature[index] = QLatin1Char(digits[pid % 62]);
        return signature;
    }

    testsupport::TemporaryFolder m_folder;
    QString m_identifier;
    QString m_name;
    QString m_signature;
    std::unique_ptr<standintest::ApplicationPathScope> m_pathScope;
    std::vector<pid_t> m_launched;
};

} // namespace

TEST_F(RunningApplicationsTest, LaunchPassesArgumentsEnvironmentAndFlagsWithoutAShell)
{
    const QStringList arguments = {QStringLiteral("-varnSkipDupeCheck"), QStringLiteral("YES"),
                                   QStringLiteral("$(touch x); `a` 'b' \"c\"")};
    for (const std::uint32_t flags : {platform::LaunchFlags::Background, platform::LaunchFlags::Default}) {
        const pid_t pid = launch(arguments,
                                 {{QStringLiteral("VARNEL_TEST_GREETING"), QStringLiteral("hello world; echo no")},
                                  {QStringLiteral("VARNEL_APPLICATION_PATH"), QString()}},
                                 flags);
        ASSERT_GT(pid, 0);

        // What the application itself received.
        const auto report = standintest::skeletonLaunchReport(pid);
        ASSERT_TRUE(report) << "the skeleton did not answer";
        ASSERT_EQ(report->arguments.size(), 4);
        EXPECT_TRUE(report->arguments.at(0).endsWith(QStringLiteral("/Launched Skeleton.app/Contents/MacOS/Skel")))
            << report->arguments.at(0).toStdString();
        EXPECT_EQ(report->arguments.mid(1), arguments);
        EXPECT_EQ(report->flags, flags);
        EXPECT_EQ(report->variable(QStringLiteral("VARNEL_TEST_GREETING")), QStringLiteral("hello world; echo no"));
        EXPECT_TRUE(report->variable(QStringLiteral("VARNEL_APPLICATION_PATH")).isNull());
        // The rest of the environment is the launcher's.
        EXPECT_EQ(report->variable(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
        // One instance at a time owns the bundle identifier's name.
        ::kill(pid, SIGKILL);
        RunningApplications::waitForExit(pid, 5000);
    }
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("x"))));
}

TEST_F(RunningApplicationsTest, FindsTheRunningApplicationEveryWayAndItsLauncher)
{
    const pid_t pid = launch({}, {}, platform::LaunchFlags::Default);
    ASSERT_GT(pid, 0);

    const auto byPid = RunningApplications::applicationWithProcessID(pid);
    ASSERT_TRUE(byPid);
    ASSERT_TRUE(byPid->application);
    EXPECT_EQ(byPid->application->bundleIdentifier, m_identifier);
    EXPECT_EQ(byPid->application->bundlePath, m_folder.filePath(QStringLiteral("Launched Skeleton.app")));
    EXPECT_EQ(byPid->parentPid, ::getpid());

    const std::optional<platform::RunningApplication> found[] = {
        RunningApplications::applicationWithBundleIdentifier(m_identifier),
        RunningApplications::applicationWithName(m_name),
        RunningApplications::applicationWithSignature(*FourCharCode::fromString(m_signature))};
    for (const auto& application : found) {
        ASSERT_TRUE(application);
        EXPECT_EQ(application->identity, byPid->identity);
    }
    EXPECT_FALSE(RunningApplications::applicationWithBundleIdentifier(QStringLiteral("org.varnel.test.none")));
}

TEST_F(RunningApplicationsTest, ADeadProcessIsReapedAndNoLongerTheSameProcess)
{
    const pid_t pid = launch({}, {}, platform::LaunchFlags::Default);
    ASSERT_GT(pid, 0);
    const auto identity = RunningApplications::identityOfProcess(pid);
    ASSERT_TRUE(identity);
    EXPECT_TRUE(RunningApplications::isSameProcessAlive(*identity));
    EXPECT_FALSE(RunningApplications::isSameProcessAlive({pid, identity->startTime + 1}));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(RunningApplications::waitForExit(pid, 10000));
    // Reaped: no zombie is left behind under that id.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)) && RunningApplications::identityOfProcess(pid));
    EXPECT_FALSE(RunningApplications::isSameProcessAlive(*identity));
    EXPECT_FALSE(RunningApplications::applicationWithProcessID(pid));
}

TEST_F(RunningApplicationsTest, LaunchOfAMissingExecutableFailsWithAPosixError)
{
    auto record = ApplicationRegistry::applicationWithBundleIdentifier(m_identifier);
    ASSERT_TRUE(record);
    record->executablePath += QStringLiteral("-missing");
    platform::ErrorPtr error;
    EXPECT_EQ(RunningApplications::launch(*record, {}, {}, platform::LaunchFlags::Default, &error), 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOENT);
}
