#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "CatalogueStandIn.h"

#include "EventGlue/AUAddress.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Processes/DistributedNotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace vlpluginwatchertests {

// Records the statuses the watcher announces.
class StatusRecorder
{
public:
    explicit StatusRecorder(VLPluginWatcher& watcher)
        : m_token(platform::observe(watcher, QStringLiteral("currentStatus"), platform::ObservingOption::New,
                                    [this](platform::Object&, const platform::KeyValueChange& change) {
                                        m_statuses.push_back(static_cast<int>(change.newValue.toInt64()));
                                    }))
    {
    }
    const std::vector<int>& statuses() const { return m_statuses; }

private:
    std::vector<int> m_statuses;
    platform::ObservationToken m_token;
};

// Collects the warnings logged while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        instance() = this;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg && instance())
                instance()->m_lines << message;
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    bool contains(const QString& text) const { return !m_lines.filter(text).isEmpty(); }

private:
    static LogCapture*& instance()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

bool waitForStatus(const VLPluginWatcher& watcher, std::int32_t status)
{
    return platform::runMainLoopUntil([&] { return watcher.currentStatus() == status; }, 20s);
}

// The watcher against iPhoto's stand-in: launch, the plug-in's reports, quit.
TEST(VLPluginWatcherTest, followsTheLaunchedIPhotoAndItsPluginReports)
{
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const auto watcher = VLPluginWatcher::create();
    StatusRecorder recorder(*watcher);
    EXPECT_EQ(watcher->currentStatus(), VLPluginWatcher::NotRunning);
    EXPECT_FALSE(VLIPhotoIsRunning());

    const pid_t pid = iPhoto.launch();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForStatus(*watcher, VLPluginWatcher::Running));
    EXPECT_TRUE(VLIPhotoIsRunning());
    const auto address = VLIPhotoAddress();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->addressType(), AUAddress::PidAddress);
    EXPECT_EQ(address->pid(), pid);

    ASSERT_TRUE(cataloguestandin::postNotificationFrom(pid, VLPluginLoadNotification, QStringLiteral("success")));
    ASSERT_TRUE(waitForStatus(*watcher, VLPluginWatcher::Loaded));
    EXPECT_EQ(watcher->pluginError(), nullptr);
    EXPECT_TRUE(watcher->waitForPluginToLoadWithTimeout(0));

    ASSERT_TRUE(cataloguestandin::postNotificationFrom(pid, VLPluginLoadNotification, QStringLiteral("error"),
                                                       QStringLiteral("The host's version is not supported")));
    ASSERT_TRUE(waitForStatus(*watcher, VLPluginWatcher::LoadFailed));
    ASSERT_TRUE(watcher->pluginError());
    EXPECT_EQ(watcher->pluginError()->domain(), QStringLiteral("com.quillfen.Varnel"));
    EXPECT_EQ(watcher->pluginError()->code(), 1005);
    EXPECT_EQ(watcher->pluginError()->localizedDescription(), QStringLiteral("The host's version is not supported"));
    EXPECT_TRUE(watcher->waitForPluginToLoadWithTimeout(0));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForStatus(*watcher, VLPluginWatcher::NotRunning));
    EXPECT_EQ(watcher->pluginError(), nullptr);
    EXPECT_EQ(recorder.statuses(), (std::vector<int>{1, 2, 1005, 0}));
    EXPECT_FALSE(VLIPhotoIsRunning());
    EXPECT_EQ(VLIPhotoAddress()->addressType(), AUAddress::BundleIdentifierAddress);
}

// Only the process owning iPhoto's bus name may report; others are logged.
TEST(VLPluginWatcherTest, ignoresReportsFromAnyOtherProcess)
{
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const pid_t pid = iPhoto.launch();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, 20s));
    const auto watcher = VLPluginWatcher::create();
    EXPECT_EQ(watcher->currentStatus(), VLPluginWatcher::Running);  // running already when made

    standintest::StandInProcess other(QStringLiteral("report"));
    ASSERT_EQ(other.start(), QString());
    const struct
    {
        const char* what;
        std::function<bool()> post;
    } senders[] = {
        {"another application",
         [&] {
             return cataloguestandin::postNotificationFrom(static_cast<pid_t>(other.pid()), VLPluginLoadNotification,
                                                           QStringLiteral("success"));
         }},
        {"this process",
         [] {
             return platform::DistributedNotificationCenter::post(VLPluginLoadNotification, QStringLiteral("success"),
                                                                 platform::Value());
         }},
    };
    for (const auto& sender : senders) {
        SCOPED_TRACE(sender.what);
        LogCapture log;
        ASSERT_TRUE(sender.post());
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return log.contains(QStringLiteral("Ignored a plug-in report")); }, 20s));
        EXPECT_EQ(watcher->currentStatus(), VLPluginWatcher::Running);
    }
    ::kill(pid, SIGTERM);
    platform::RunningApplications::waitForExit(pid, 10000);
}

TEST(VLPluginWatcherTest, waitsUntilAReportOrTheDeadline)
{
    const auto watcher = VLPluginWatcher::create();
    EXPECT_FALSE(watcher->waitForPluginToLoadWithTimeout(0.05));

    std::atomic<int> answer{-1};
    std::thread waiter([&] { answer = watcher->waitForPluginToLoadWithTimeout(60) ? 1 : 0; });
    std::this_thread::sleep_for(50ms);  // most likely waiting by now; either way it must see the change
    watcher->setCurrentStatus(VLPluginWatcher::Loaded);
    waiter.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_TRUE(watcher->waitForPluginToLoadWithTimeout(0));
}

TEST(VLPluginWatcherTest, settingTheSameStatusNotifiesNobody)
{
    const auto watcher = VLPluginWatcher::create();
    StatusRecorder recorder(*watcher);
    watcher->setCurrentStatus(VLPluginWatcher::Running);
    watcher->setCurrentStatus(VLPluginWatcher::Running);
    watcher->setCurrentStatus(VLPluginWatcher::LoadFailed);
    watcher->setCurrentStatus(VLPluginWatcher::LoadFailed);
    EXPECT_EQ(recorder.statuses(), (std::vector<int>{1, 1005}));
    EXPECT_FALSE(VLPluginWatcher::automaticallyNotifiesObserversOfCurrentStatus());
}

TEST(VLPluginWatcherTest, theSharedWatcherIsMadeOnceFromAnyThread)
{
    // The worker's answer is read only after the join; the flag says when.
    std::shared_ptr<VLPluginWatcher> fromWorker;
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        fromWorker = VLPluginWatcher::sharedWatcher();
        answered = true;
    });
    platform::runMainLoopUntil([&] { return answered.load(); }, 20s);
    worker.join();
    EXPECT_EQ(VLPluginWatcher::sharedWatcher(), fromWorker);
}

// A worker's first use while the main thread asks too: neither waits for the
// other. Run in a process of its own, where this is the first use, and a
// deadlock shows as a child that never ends.
TEST(VLPluginWatcherTest, theFirstUsesFromAWorkerAndTheMainThreadMeetWithoutDeadlock)
{
    if (qEnvironmentVariableIsSet("VARNEL_WATCHER_FIRST_USE_CHILD")) {
        std::shared_ptr<VLPluginWatcher> fromWorker;
        std::atomic<bool> workerDone{false};
        std::thread worker([&] {
            fromWorker = VLPluginWatcher::sharedWatcher();
            workerDone = true;
        });
        // Long enough for the worker to be making the watcher.
        std::this_thread::sleep_for(200ms);
        const auto fromMain = VLPluginWatcher::sharedWatcher();
        platform::runMainLoopUntil([&] { return workerDone.load(); }, 20s);
        worker.join();
        ASSERT_TRUE(fromMain);
        EXPECT_EQ(fromWorker, fromMain);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNEL_WATCHER_FIRST_USE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VLPluginWatcherTest."
                                "theFirstUsesFromAWorkerAndTheMainThreadMeetWithoutDeadlock")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(30000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    EXPECT_TRUE(ended) << "the two first uses deadlocked";
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

} // namespace vlpluginwatchertests
