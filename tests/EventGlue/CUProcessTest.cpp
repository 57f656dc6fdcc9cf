#include "EventGlue/CUProcess.h"
#include "EventGlue/CUProcessController.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUType.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Processes/ApplicationWatcher.h"
#include "Platform/Processes/RunningApplications.h"
#include "StandIns/SkeletonBundle.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtDBus/QDBusConnection>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace {

// A skeleton bundle installed in a temporary application folder under an
// identifier of its own, with a recorder of the controller's notifications.
class CUProcessControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus: run through scripts/test";
        static int counter = 0;
        m_identifier = QStringLiteral("org.varnel.test.controlled%1.p%2").arg(++counter).arg(::getpid());
        m_pathScope = std::make_unique<standintest::ApplicationPathScope>(QStringList{m_folder.path()});
        installCopy(m_folder.filePath(QStringLiteral("Controlled.app")));
        m_controller = CUProcessController::controllerWithBundleIdentifier(m_identifier);
        for (const QString& name : {CUProcessDidLaunchNotification, CUProcessDidQuitNotification})
            m_tokens.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
                name, m_controller.get(), nullptr, [this](const platform::Notification& notification) {
                    m_events << notification.name();
                }));
    }

    void TearDown() override
    {
        m_tokens.clear();
        for (const auto& application : platform::RunningApplications::runningApplications()) {
            if (application.application && application.application->bundleIdentifier == m_identifier) {
                ::kill(application.identity.pid, SIGKILL);
                platform::RunningApplications::waitForExit(application.identity.pid, 5000);
            }
        }
        m_pathScope.reset();
    }

    void installCopy(const QString& bundle)
    {
        standintest::installSkeletonBundle(bundle, m_identifier, QStringLiteral("Controlled"), QStringLiteral("Ctrl"),
                                           QStringLiteral("<key>CFBundleShortVersionString</key><string>9.4.3</string>"));
    }

    bool waitForEvents(int count)
    {
        return platform::runMainLoopUntil([&] { return m_events.size() >= count; }, std::chrono::seconds(10));
    }
    // Launches a helper application of another identifier and ends it, and
    // waits for the workspace to announce both. The watcher hands the
    // controller everything it took in before (bus signals, process ends
    // queued on the main thread) ahead of these, and the controller posts
    // as it hears them: whatever it was going to post has been recorded.
    void passWorkspaceSentinel()
    {
        const QString bundle = m_sentinelFolder.filePath(QStringLiteral("Sentinel.app"));
        if (!QFileInfo::exists(bundle)) {
            ASSERT_NO_FATAL_FAILURE(standintest::installSkeletonBundle(
                bundle, m_identifier + QStringLiteral(".sentinel"), QStringLiteral("Sentinel")));
        }
        const auto record = platform::ApplicationRegistry::applicationAtPath(bundle);
        ASSERT_TRUE(record);
        QStringList announced;
        const auto token = platform::ApplicationWatcher::workspaceCenter()->addObserver(
            QString(), nullptr, nullptr, [&](const platform::Notification& notification) {
                const auto path = notification.userInfo().find(QString::fromLatin1(platform::ApplicationPathKey));
                if (path != notification.userInfo().end() && path->second.toString() == record->bundlePath)
                    announced << notification.name();
            });
        const pid_t pid = platform::RunningApplications::launch(*record, {}, {}, 1, nullptr);
        ASSERT_GT(pid, 0);
        const bool launched = platform::runMainLoopUntil([&] { return !announced.isEmpty(); }, std::chrono::seconds(10));
        ::kill(pid, SIGKILL);
        platform::RunningApplications::waitForExit(pid, 5000);
        ASSERT_TRUE(launched) << "the helper's launch was not announced";
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return announced.size() == 2; }, std::chrono::seconds(10)))
            << "the helper's end was not announced";
        EXPECT_EQ(announced, (QStringList{QString::fromLatin1(platform::WorkspaceDidLaunchApplicationNotification),
                                          QString::fromLatin1(platform::WorkspaceDidTerminateApplicationNotification)}));
    }
    // The processes running the executable of that bundle, whoever started them.
    static int processesRunning(const QString& bundle)
    {
        const QString executable = QFileInfo(bundle + QStringLiteral("/Contents/MacOS/Skel")).canonicalFilePath();
        int count = 0;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            entry.toInt(&numeric);
            if (numeric && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == executable)
                ++count;
        }
        return count;
    }
    static std::uint32_t launchFlagsOf(pid_t pid)
    {
        const auto report = standintest::skeletonLaunchReport(pid);
        return report ? report->flags : 0xFFFFFFFF;
    }
    // How many requests of that event ID ('actv', 'hide', 'quit') the skeleton has had.
    static int requestsSeen(const std::shared_ptr<CUProcess>& process, const char (&id)[5])
    {
        auto event = std::make_shared<AUAppleEvent>(platform::fourCC("Test"), platform::fourCC("shwn"), process->address());
        event->setParameter(std::make_shared<AUType>(platform::fourCC(id)), platform::aetype::KeyDirectObject);
        const auto reply = event->sendWithMode(AUAppleEvent::kWaitReplyMode, 600);
        return reply ? reply->parameterForKeyword(platform::aetype::KeyDirectObject)->objectValue().toInt() : -1;
    }

    testsupport::TemporaryFolder m_folder;
    testsupport::TemporaryFolder m_sentinelFolder; // outside the application folders
    QString m_identifier;
    std::unique_ptr<standintest::ApplicationPathScope> m_pathScope;
    std::shared_ptr<CUProcessController> m_controller;
    std::vector<std::shared_ptr<platform::NotificationObserverToken>> m_tokens;
    QStringList m_events;
};

} // namespace

TEST(CUProcess, DecodesTheProcessInformationDictionary)
{
    const CUProcess full({{QStringLiteral("CFBundleName"), platform::Value(QStringLiteral("iPhoto"))},
                          {QStringLiteral("PSN"), platform::Value(static_cast<std::int64_t>(0x0000000100000002LL))},
                          {QStringLiteral("LauncherPSN"), platform::Value(static_cast<std::int64_t>(0x0000000300000004LL))},
                          {QStringLiteral("FileCreator"), platform::Value(QStringLiteral("iPhoX"))},
                          {QStringLiteral("CFBundleIdentifier"), platform::Value(QStringLiteral("com.apple.iPhoto"))},
                          {QStringLiteral("BundlePath"), platform::Value(QStringLiteral("/A/iPhoto.app"))},
                          {QStringLiteral("pid"), platform::Value(77)}});
    EXPECT_EQ(full.processSerialNumber(), (AUProcessSerialNumber{1, 2}));
    EXPECT_EQ(full.launcherSerialNumber(), (AUProcessSerialNumber{3, 4}));
    EXPECT_EQ(full.signature(), platform::FourCharCode("iPho"));
    EXPECT_EQ(full.path(), QStringLiteral("/A/iPhoto.app"));
    EXPECT_EQ(full.pid(), 77);
    EXPECT_TRUE(full.description().endsWith(QStringLiteral(": \"iPhoto\"")));

    const CUProcess bare({{QStringLiteral("PSN"), platform::Value(static_cast<std::int64_t>(5))}});
    EXPECT_EQ(bare.signature(), platform::FourCharCode());
    EXPECT_EQ(bare.launcherSerialNumber(), (AUProcessSerialNumber{0, 0}));
}

TEST(CUProcess, CurrentProcessIsRunningAndItsLauncherIsTheParent)
{
    const auto current = CUProcess::currentProcess();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->pid(), ::getpid());
    EXPECT_TRUE(current->isRunning());
    const auto launcher = current->launcher();
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->pid(), ::getppid());
    // Same id, another start time: another process.
    auto psn = current->processSerialNumber();
    ++psn.lowLongOfPSN;
    EXPECT_FALSE(CUProcess::processForSerialNumber(psn));
}

TEST_F(CUProcessControllerTest, LaunchesWithUserDefaultsAndQuitsByAppleEvent)
{
    EXPECT_FALSE(m_controller->isRunning());
    EXPECT_EQ(m_controller->appURL(), m_folder.filePath(QStringLiteral("Controlled.app")));
    EXPECT_EQ(m_controller->appName(), QStringLiteral("Controlled"));
    ASSERT_TRUE(m_controller->versionNumber());

    {
        // A non-string default launches nothing.
        const platform::ErrorPtr error = m_controller->launchProcessWithEnvironment(
            {}, {{QStringLiteral("count"), platform::Value(3)}}, 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(),
                  QStringLiteral("Controlled could not be launched because an error occured (Tried to launch process "
                                 "Controlled with non-string user default 3 for key count)"));
        EXPECT_FALSE(m_controller->isRunning());
    }

    EXPECT_FALSE(m_controller->launchProcessWithEnvironment(
        {{QStringLiteral("VARNEL_TEST_MARK"), QStringLiteral("on")}},
        {{QStringLiteral("varnSkipDupeCheck"), platform::Value(QStringLiteral("YES"))}}, 512));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_events, QStringList{CUProcessDidLaunchNotification});
    ASSERT_TRUE(m_controller->isRunning());
    EXPECT_EQ(m_controller->launchCount(), 2u);
    const auto process = m_controller->process();
    const auto report = standintest::skeletonLaunchReport(process->pid());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->arguments.mid(1), (QStringList{"-varnSkipDupeCheck", "YES"}));
    EXPECT_EQ(report->variable(QStringLiteral("VARNEL_TEST_MARK")), QStringLiteral("on"));
    EXPECT_EQ(report->flags, 512u);
    EXPECT_EQ(process->signature(), platform::FourCharCode("Ctrl"));
    EXPECT_EQ(process->launcher()->pid(), ::getpid());
    ASSERT_TRUE(m_controller->pidAddress());
    EXPECT_EQ(m_controller->pidAddress()->pid(), process->pid());

    // Launching while it runs does nothing: no second process starts, so
    // no announcement of one can come after the sentinel's.
    EXPECT_FALSE(m_controller->launchProcess());
    EXPECT_EQ(processesRunning(m_controller->appURL()), 1);
    ASSERT_NO_FATAL_FAILURE(passWorkspaceSentinel());
    EXPECT_EQ(m_events.size(), 1);

    EXPECT_FALSE(m_controller->quitProcess());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_events.last(), CUProcessDidQuitNotification);
    EXPECT_FALSE(m_controller->isRunning());
    EXPECT_FALSE(m_controller->quitProcess()) << "nothing to quit is no error";
}

TEST_F(CUProcessControllerTest, ABundleThatIsGoneOrCannotStartGivesTheLaunchErrors)
{
    const QString bundle = m_folder.filePath(QStringLiteral("Controlled.app"));
    struct Row {
        const char* what;
        QString removed; // removed before the launch
        QString domain;
        std::int64_t code;
        QString text;
    };
    const Row rows[] = {
        {"executable missing", bundle + QStringLiteral("/Contents/MacOS/Skel"), platform::OSStatusErrorDomain, ENOENT,
         QStringLiteral("Error %1 occurred while trying to launch application at %2").arg(ENOENT).arg(bundle)},
        {"bundle gone", bundle, errorWithDescription(QStringLiteral("x"))->domain(), -1,
         QStringLiteral("Controlled could not be launched because the application could not be found.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(QFileInfo(row.removed).isDir() ? QDir(row.removed).removeRecursively() : QFile::remove(row.removed));
        const platform::ErrorPtr error = m_controller->launchProcess();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), row.domain);
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->localizedDescription(), row.text);
        EXPECT_FALSE(m_controller->isRunning());
        // Found once, the application keeps its place and name.
        EXPECT_EQ(m_controller->appURL(), bundle);
    }
    // Neither launch started a process: anything they set off is on its way before the sentinel.
    ASSERT_NO_FATAL_FAILURE(passWorkspaceSentinel());
    EXPECT_TRUE(m_events.isEmpty());

    // An application that was never installed: nothing found, nothing to quit.
    const auto absent = CUProcessController::controllerWithBundleIdentifier(m_identifier + QStringLiteral(".absent"));
    EXPECT_FALSE(absent->isRunning());
    EXPECT_TRUE(absent->appURL().isNull());
    EXPECT_FALSE(absent->versionNumber());
    EXPECT_TRUE(absent->launchProcess());
    EXPECT_FALSE(absent->quitProcess());
}

TEST_F(CUProcessControllerTest, RelaunchQuitsThenLaunchesAgainAndIgnoresAnotherCopy)
{
    // Another copy at another path, with the same identifier, comes and goes
    // unseen: the workspace announces both, the controller posts nothing.
    const QString other = m_folder.filePath(QStringLiteral("Elsewhere/Controlled.app"));
    installCopy(other);
    QStringList announced;
    const auto token = platform::ApplicationWatcher::workspaceCenter()->addObserver(
        QString(), nullptr, nullptr, [&](const platform::Notification& notification) {
            const auto path = notification.userInfo().find(QString::fromLatin1(platform::ApplicationPathKey));
            if (path != notification.userInfo().end() && path->second.toString() == other)
                announced << notification.name();
        });
    const auto record = platform::ApplicationRegistry::applicationAtPath(other);
    ASSERT_TRUE(record);
    const pid_t copy = platform::RunningApplications::launch(*record, {}, {}, 1, nullptr);
    ASSERT_GT(copy, 0);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return announced.size() == 1; }, std::chrono::seconds(10)));
    ::kill(copy, SIGKILL);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return announced.size() == 2; }, std::chrono::seconds(10)));
    // The sentinel starts after the copy's end was announced.
    ASSERT_NO_FATAL_FAILURE(passWorkspaceSentinel());
    EXPECT_TRUE(m_events.isEmpty()) << m_events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_controller->launchCount(), 1u);

    // A relaunch of an application that is not running launches at once.
    EXPECT_FALSE(m_controller->relaunchProcess());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_FALSE(m_controller->relaunchUponQuit());
    const pid_t first = m_controller->process()->pid();
    EXPECT_EQ(launchFlagsOf(first), 1u);

    EXPECT_FALSE(m_controller->relaunchProcessWithFlags(512));
    ASSERT_TRUE(waitForEvents(3)) << m_events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_events, (QStringList{CUProcessDidLaunchNotification, CUProcessDidQuitNotification,
                                     CUProcessDidLaunchNotification}));
    EXPECT_EQ(m_controller->launchCount(), 3u);
    ASSERT_TRUE(m_controller->isRunning());
    const pid_t second = m_controller->process()->pid();
    EXPECT_NE(second, first);
    EXPECT_EQ(launchFlagsOf(second), 512u);

    // With an environment: the default flags, and the environment reaches the new instance.
    EXPECT_FALSE(m_controller->relaunchProcessWithEnvironment({{QStringLiteral("VARNEL_TEST_MARK"), QStringLiteral("again")}}));
    ASSERT_TRUE(waitForEvents(5)) << m_events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_events.mid(3), (QStringList{CUProcessDidQuitNotification, CUProcessDidLaunchNotification}));
    EXPECT_EQ(m_controller->launchCount(), 4u);
    ASSERT_TRUE(m_controller->isRunning());
    const auto report = standintest::skeletonLaunchReport(m_controller->process()->pid());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->variable(QStringLiteral("VARNEL_TEST_MARK")), QStringLiteral("again"));
    EXPECT_EQ(report->flags, 1u);
    EXPECT_FALSE(m_controller->relaunchUponQuit());
}

TEST_F(CUProcessControllerTest, AQuitThatIsRefusedOrNeverAnsweredLeavesTheProcessRunning)
{
    const auto record = platform::ApplicationRegistry::applicationWithBundleIdentifier(m_identifier);
    ASSERT_TRUE(record);
    struct Row {
        const char* argument;
        std::optional<std::int64_t> error; // the quit's error code, none for no error
    };
    const Row rows[] = {{"--refuse-quit", -128}, {"--hang-quit", std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        m_events.clear();
        const pid_t pid =
            platform::RunningApplications::launch(*record, {QString::fromLatin1(row.argument)}, {}, 1, nullptr);
        ASSERT_TRUE(waitForEvents(1));
        const auto process = m_controller->process();
        ASSERT_TRUE(process);

        // The quit waits 3 ticks for the answer: a process that never answers gives no error.
        const platform::ErrorPtr error = process->quit();
        EXPECT_EQ(error ? std::optional<std::int64_t>(error->code()) : std::nullopt, row.error);
        // Terminating sends without waiting: no error either way.
        EXPECT_FALSE(m_controller->quitProcess());
        EXPECT_EQ(requestsSeen(process, "quit"), 2);
        // An obeyed quit would end the skeleton's event loop before a reply
        // it defers through that loop, sent after both quits were handled.
        platform::ErrorPtr deferredError;
        const auto deferred = std::make_shared<AUAppleEvent>(platform::fourCC("Test"), platform::fourCC("dlay"),
                                                             process->address())
                                  ->sendWithMode(AUAppleEvent::kWaitReplyMode, 600, &deferredError);
        EXPECT_TRUE(deferred && !deferredError) << "the process stopped serving after the quits";
        ASSERT_NO_FATAL_FAILURE(passWorkspaceSentinel());
        EXPECT_TRUE(process->isRunning());
        EXPECT_TRUE(m_controller->isRunning());
        EXPECT_EQ(m_events, QStringList{CUProcessDidLaunchNotification});

        ::kill(pid, SIGKILL);
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(m_events.last(), CUProcessDidQuitNotification);
        platform::RunningApplications::waitForExit(pid, 5000);
    }
}

TEST_F(CUProcessControllerTest, AProcessThatEndsOnItsOwnIsSeenToQuit)
{
    EXPECT_FALSE(m_controller->launchProcess());
    ASSERT_TRUE(waitForEvents(1));
    const auto process = m_controller->process();
    ASSERT_TRUE(process);
    // The skeleton exits at once, without answering.
    auto exit = std::make_shared<AUAppleEvent>(platform::fourCC("Test"), platform::fourCC("exit"), process->address());
    exit->sendWithMode(AUAppleEvent::kNoReplyMode, 60);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_events.last(), CUProcessDidQuitNotification);
    EXPECT_FALSE(process->isRunning());
    EXPECT_FALSE(m_controller->isRunning());
    EXPECT_FALSE(m_controller->pidAddress());
    EXPECT_FALSE(process->quit()) << "a process that is gone gives no error";
    EXPECT_EQ(m_controller->launchCount(), 2u);
}

TEST_F(CUProcessControllerTest, ActivateAndHideReachTheApplicationAndTheLastActivatedIsInFront)
{
    EXPECT_FALSE(m_controller->launchProcess());
    ASSERT_TRUE(waitForEvents(1));
    const auto process = m_controller->process();
    ASSERT_TRUE(process);
    process->activate();
    process->hide();
    process->hide();
    const auto front = CUProcess::frontProcess();
    ASSERT_TRUE(front);
    EXPECT_TRUE(front->isEqual(*process));

    // Events to one process arrive in order, so the count follows the requests.
    EXPECT_EQ(requestsSeen(process, "actv"), 1);
    EXPECT_EQ(requestsSeen(process, "hide"), 2);
}
