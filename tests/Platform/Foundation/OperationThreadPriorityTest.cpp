#include "Platform/Foundation/Operation.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <thread>

using platform::Operation;

namespace operationthreadprioritytest {

int niceOfThisThread()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Whether this process may raise a thread's priority (privileged, or a
// generous RLIMIT_NICE); without that, raised priorities are left out.
bool mayRaisePriority()
{
    bool raised = false;
    std::thread probe([&] {
        raised = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceOfThisThread() - 1) == 0;
    });
    probe.join();
    return raised;
}

// Records the nice value of the thread that runs main(); with a gate, also
// the value after the test changed the priority while main() waited.
class NiceProbe : public Operation
{
public:
    std::atomic<int> atStart{std::numeric_limits<int>::min()};
    std::atomic<int> afterChange{std::numeric_limits<int>::min()};
    threadtest::CountDown* running = nullptr;
    threadtest::CountDown* changed = nullptr;

    void main() override
    {
        atStart = niceOfThisThread();
        if (running && changed) {
            running->arrive();
            (void)changed->wait();
            afterChange = niceOfThisThread();
        }
    }
};


TEST(OperationThreadPriorityTest, ThePriorityAppliesWhileMainRunsAndTheThreadGetsItsOwnBack)
{
    const bool raise = mayRaisePriority();
    const struct
    {
        double priority;
        double stored;
        int raisedBy;  // nice steps below the thread's own, where raising is allowed
    } cases[] = {
        {0.5, 0.5, 0},
        {1.0, 1.0, 10},
        {0.75, 0.75, 5},
        // Lowering is never applied: an unprivileged thread could not get back.
        {0.0, 0.0, 0},
        {2.0, 1.0, 10},
        {-1.0, 0.0, 0},
        {std::nan(""), 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority);
        auto probe = std::make_shared<NiceProbe>();
        EXPECT_DOUBLE_EQ(probe->threadPriority(), 0.5);
        probe->setThreadPriority(c.priority);
        EXPECT_DOUBLE_EQ(probe->threadPriority(), c.stored);
        int own = 0;
        int after = 0;
        std::thread worker([&] {
            own = niceOfThisThread();
            probe->start();
            after = niceOfThisThread();
        });
        worker.join();
        EXPECT_EQ(probe->atStart.load(), raise ? own - c.raisedBy : own);
        EXPECT_EQ(after, own);
    }
}

TEST(OperationThreadPriorityTest, AChangeWhileMainRunsAppliesAtOnce)
{
    if (!mayRaisePriority())
        GTEST_SKIP() << "this process may not raise a thread's priority";
    threadtest::CountDown running(1);
    threadtest::CountDown changed(1);
    auto probe = std::make_shared<NiceProbe>();
    probe->running = &running;
    probe->changed = &changed;
    int own = 0;
    int after = 0;
    std::thread worker([&] {
        own = niceOfThisThread();
        probe->start();
        after = niceOfThisThread();
    });
    ASSERT_TRUE(running.wait());
    probe->setThreadPriority(1.0);
    changed.arrive();
    worker.join();
    EXPECT_EQ(probe->atStart.load(), own);
    EXPECT_EQ(probe->afterChange.load(), own - 10);
    EXPECT_EQ(after, own);
    // Once it has finished, the thread is nobody's to change.
    probe->setThreadPriority(0.5);
    EXPECT_DOUBLE_EQ(probe->threadPriority(), 0.5);
}

} // namespace operationthreadprioritytest
