#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSourceFileDescriptor.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Processes/ProcessExitWatch.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using platform::DispatchQueue;
using platform::DispatchSourceFileDescriptor;
using platform::ProcessExitWatch;

namespace {

void exitWatchTestSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

TEST(DispatchSourceFileDescriptor, RunsWhileReadableHonoursSuspensionAndStopsWhenCancelled)
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    auto source = DispatchSourceFileDescriptor::create(fd, DispatchQueue::global(DispatchQueue::Priority::High));
    std::atomic<int> runs{0};
    std::atomic<bool> onMainThread{false};
    source->setEventHandler([&] {
        onMainThread = onMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        std::uint64_t value = 0;
        [[maybe_unused]] const auto read = ::read(fd, &value, sizeof value); // drains the eventfd
        ++runs;
    });
    const std::uint64_t one = 1;
    // Readable before the source is resumed: nothing runs until then.
    ASSERT_EQ(::write(fd, &one, sizeof one), 8);
    exitWatchTestSettle();
    EXPECT_EQ(runs.load(), 0);
    source->resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs.load() == 1; }));
    exitWatchTestSettle();
    EXPECT_EQ(runs.load(), 1) << "a drained descriptor must not run the handler again";

    ASSERT_EQ(::write(fd, &one, sizeof one), 8);
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs.load() == 2; }));

    source->suspend();
    ASSERT_EQ(::write(fd, &one, sizeof one), 8);
    exitWatchTestSettle();
    EXPECT_EQ(runs.load(), 2);
    source->resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs.load() == 3; }));

    source->cancel();
    ASSERT_EQ(::write(fd, &one, sizeof one), 8);
    exitWatchTestSettle();
    EXPECT_EQ(runs.load(), 3);
    EXPECT_FALSE(onMainThread.load());
    source.reset();
    ::close(fd);
}

TEST(ProcessExitWatch, RunsOnceWhenTheProcessEndsAndRefusesAnInvalidProcessID)
{
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const pid_t pid = static_cast<pid_t>(child.processId());
    std::atomic<int> runs{0};
    auto watch = ProcessExitWatch::create(pid, DispatchQueue::global(DispatchQueue::Priority::High), [&] { ++runs; });
    ASSERT_TRUE(watch);
    exitWatchTestSettle();
    EXPECT_EQ(runs.load(), 0);

    child.kill();
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs.load() == 1; }));
    exitWatchTestSettle();
    EXPECT_EQ(runs.load(), 1);
    child.waitForFinished(5000);
    watch.reset();

    platform::ErrorPtr error;
    EXPECT_FALSE(ProcessExitWatch::create(0, DispatchQueue::main(), [] {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
}

TEST(ProcessExitWatch, ADroppedWatchNeverRuns)
{
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted(10000));
    std::atomic<int> runs{0};
    auto watch = ProcessExitWatch::create(static_cast<pid_t>(child.processId()),
                                          DispatchQueue::global(DispatchQueue::Priority::High), [&] { ++runs; });
    ASSERT_TRUE(watch);
    watch.reset();
    child.kill();
    child.waitForFinished(5000);
    exitWatchTestSettle();
    EXPECT_EQ(runs.load(), 0);
}
