#include "Platform/Processes/ProcessHandle.h"
#include "Platform/Processes/RunningApplications.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using platform::ProcessHandle;
using platform::ProcessIdentity;
using platform::RunningApplications;

extern char** environ;

namespace {

// A child that sleeps until killed; not reaped until the test says so, so
// that it can be seen as a zombie.
pid_t processHandleTestSpawnSleeper()
{
    pid_t pid = 0;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "60";
    char* arguments[] = {sleepPath, seconds, nullptr};
    if (::posix_spawn(&pid, sleepPath, nullptr, nullptr, arguments, environ) != 0)
        return 0;
    return pid;
}

void processHandleTestReap(pid_t pid)
{
    int status = 0;
    (void)::waitpid(pid, &status, 0);
}

} // namespace

// The handle must agree with the /proc check it replaces: running while the
// process runs, gone as soon as it has ended although nobody has reaped it.
TEST(ProcessHandle, RunsWhileTheProcessRunsAndEndsWithItsZombie)
{
    const pid_t pid = processHandleTestSpawnSleeper();
    ASSERT_GT(pid, 0);
    const auto identity = RunningApplications::identityOfProcess(pid);
    ASSERT_TRUE(identity.has_value());
    const auto handle = ProcessHandle::open(*identity);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->isRunning());

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !handle->isRunning(); }));
    // Still a zombie here: the /proc check calls it gone too.
    EXPECT_FALSE(RunningApplications::isSameProcessAlive(*identity));
    processHandleTestReap(pid);
    EXPECT_FALSE(handle->isRunning());
}

// No handle for an identity that names another process than the one its id
// now belongs to, or a process that is gone.
TEST(ProcessHandle, RefusesIdentitiesOfOtherOrEndedProcesses)
{
    const pid_t pid = processHandleTestSpawnSleeper();
    ASSERT_GT(pid, 0);
    const auto identity = RunningApplications::identityOfProcess(pid);
    ASSERT_TRUE(identity.has_value());

    const struct
    {
        const char* name;
        ProcessIdentity identity;
    } refused[] = {
        {"an earlier process of the same id", {identity->pid, identity->startTime - 1}},
        {"a later process of the same id", {identity->pid, identity->startTime + 1}},
        {"no id", {0, identity->startTime}},
    };
    for (const auto& row : refused)
        EXPECT_EQ(ProcessHandle::open(row.identity), nullptr) << row.name;

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    processHandleTestReap(pid);
    EXPECT_EQ(ProcessHandle::open(*identity), nullptr) << "an ended and reaped process";
}
