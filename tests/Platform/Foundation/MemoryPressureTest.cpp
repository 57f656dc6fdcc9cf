#include "Platform/Foundation/MemoryPressure.h"

#include "Platform/Foundation/Exception.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

using platform::MemoryPressure;

TEST(MemoryPressureTest, ChoosesTheProcessCgroupFileBeforeTheSystemFile)
{
    const QString system = QStringLiteral("/proc/pressure/memory");
    const QString unified = QStringLiteral(
        "36 25 0:30 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate\n");
    const struct Row {
        const char* what;
        QString cgroup;      // /proc/self/cgroup
        QString mountInfo;   // /proc/self/mountinfo
        QStringList candidates;
    } rows[] = {
        {"a systemd session under cgroup v2", "0::/user.slice/user-1000.slice/session-2.scope\n", unified,
         {"/sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope/memory.pressure", system}},
        {"the root cgroup", "0::/\n", unified, {"/sys/fs/cgroup/memory.pressure", system}},
        {"hybrid: v1 controllers, v2 mounted as unified",
         "4:memory:/user.slice\n1:name=systemd:/user.slice/app.service\n0::/user.slice/app.service\n",
         "30 24 0:26 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
         "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime shared:7 - cgroup2 cgroup2 rw\n",
         {"/sys/fs/cgroup/unified/user.slice/app.service/memory.pressure", system}},
        {"cgroup v1 only: no 0:: line", "4:memory:/docker/abc\n1:name=systemd:/docker/abc\n", unified, {system}},
        {"a v2 cgroup but no cgroup2 mount", "0::/app\n",
         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n", {system}},
        {"a mount of a subtree holding the cgroup", "0::/docker/abc/app\n",
         "50 40 0:30 /docker/abc /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n",
         {"/sys/fs/cgroup/app/memory.pressure", system}},
        {"a mount of exactly the cgroup", "0::/docker/abc\n",
         "50 40 0:30 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n", {"/sys/fs/cgroup/memory.pressure", system}},
        {"a subtree that does not hold the cgroup", "0::/docker/abcd\n",
         "50 40 0:30 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n", {system}},
        {"the second cgroup2 mount holds it", "0::/b/x\n",
         "50 40 0:30 /a /mnt/a rw - cgroup2 cgroup2 rw\n51 40 0:30 /b /mnt/b rw - cgroup2 cgroup2 rw\n",
         {"/mnt/b/x/memory.pressure", system}},
        {"escaped blanks in the mount point", "0::/app\n",
         "50 40 0:30 / /mnt/cg\\040root rw master:3 shared:4 - cgroup2 none rw\n",
         {"/mnt/cg root/app/memory.pressure", system}},
        {"nothing readable", "", "", {system}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(MemoryPressure::pressureFileCandidates(row.cgroup, row.mountInfo), row.candidates);
    }
}

TEST(MemoryPressureTest, PressureReachesEverySubscriberUntilItsSubscriptionEnds)
{
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    auto firstSubscription = MemoryPressure::subscribe([&] { ++first; });
    {
        auto throwing = MemoryPressure::subscribe([] { throw std::runtime_error("handler fault"); });
        auto secondSubscription = MemoryPressure::subscribe([&] { ++second; });
        testsupport::ExpectCaughtExceptions expected;
        MemoryPressure::simulatePressure();
        EXPECT_EQ(expected.count(), 1) << "a throwing handler is reported and the others still run";
    }
    MemoryPressure::simulatePressure();
    EXPECT_EQ(first.load(), 2);
    EXPECT_EQ(second.load(), 1);

    // Moving a subscription over another ends the one overwritten.
    firstSubscription = MemoryPressure::subscribe([&] { ++second; });
    MemoryPressure::simulatePressure();
    EXPECT_EQ(first.load(), 2);
    EXPECT_EQ(second.load(), 2);
}

TEST(MemoryPressureTest, HandlerMayEndItsOwnSubscription)
{
    int runs = 0;
    MemoryPressure::Subscription subscription;
    subscription = MemoryPressure::subscribe([&] {
        ++runs;
        subscription.reset();
    });
    MemoryPressure::simulatePressure();
    MemoryPressure::simulatePressure();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(subscription);
}

TEST(MemoryPressureTest, EndingASubscriptionWaitsForItsHandlerRunningElsewhere)
{
    // A cache's destructor ends its subscription: the handler must not be
    // left running on a cache that is gone.
    threadtest::CountDown started;
    threadtest::CountDown release;
    std::atomic<bool> handlerDone{false};
    auto subscription = MemoryPressure::subscribe([&] {
        started.arrive();
        release.wait();
        handlerDone = true;
    });
    std::jthread pressure([] { MemoryPressure::simulatePressure(); });
    ASSERT_TRUE(started.wait());

    std::atomic<bool> ended{false};
    std::jthread ender([&] {
        subscription.reset();
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended.load()) << "ended while the handler was still running";
    release.arrive();
    ender.join();
    EXPECT_TRUE(handlerDone.load());
}

namespace memorypressuretest {

std::mutex messagesMutex;
QStringList messages;

void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "varnel.platform.foundation"
        && message.contains(QStringLiteral("Memory pressure"))) {
        std::lock_guard lock(messagesMutex);
        messages << message;
    }
}

} // namespace memorypressuretest

TEST(MemoryPressureTest, StartingSaysOnceWhichFileIsWatchedOrWhyNone)
{
    // Whether this machine's kernel takes a trigger varies; the choice is
    // made and logged once either way.
    const QtMessageHandler previous = qInstallMessageHandler(&memorypressuretest::collect);
    const bool watching = MemoryPressure::startMonitoring();
    EXPECT_EQ(MemoryPressure::startMonitoring(), watching);
    qInstallMessageHandler(previous);

    ASSERT_EQ(memorypressuretest::messages.size(), 1) << memorypressuretest::messages.join('\n').toStdString();
    const QString file = MemoryPressure::monitoredFile();
    EXPECT_EQ(watching, !file.isEmpty());
    if (watching) {
        const auto read = [](const char* path) {
            QFile f(QString::fromLatin1(path));
            return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
        };
        EXPECT_TRUE(MemoryPressure::pressureFileCandidates(read("/proc/self/cgroup"), read("/proc/self/mountinfo"))
                        .contains(file));
        EXPECT_TRUE(memorypressuretest::messages.first().contains(file));
    } else {
        EXPECT_TRUE(memorypressuretest::messages.first().contains(QStringLiteral("not watched")));
    }
}
