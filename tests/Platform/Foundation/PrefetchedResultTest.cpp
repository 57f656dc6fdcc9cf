#include "Platform/Foundation/PrefetchedResult.h"

#include "Platform/Foundation/DispatchQueue.h"

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using platform::DispatchQueue;
using platform::PrefetchedResult;
using threadtest::CountDown;

namespace {

using namespace std::chrono_literals;

// A serial queue that runs nothing else until open() is called: work put on
// it stays unclaimed meanwhile.
class HeldQueue
{
public:
    HeldQueue() : m_queue(DispatchQueue::create(QStringLiteral("test.prefetch.held")))
    {
        m_queue->async([this] { m_gate.wait(); });
    }
    ~HeldQueue() { open(); }

    const std::shared_ptr<DispatchQueue>& queue() const { return m_queue; }
    void open() { m_gate.arrive(); }
    // Returns once every block put on the queue so far has run.
    void drain()
    {
        open();
        m_queue->sync([] {});
    }

private:
    std::shared_ptr<DispatchQueue> m_queue;
    CountDown m_gate;
};

// What one run of the work saw.
struct Runs
{
    std::atomic<int> count{0};
    std::atomic<bool> onCaller{false};
    std::atomic<bool> sawStop{false};
};

} // namespace

TEST(PrefetchedResultTest, TheResultComesFromWhoeverBeganTheWorkAndIsTakenOnce)
{
    enum class Start { WorkerFirst, CallerFirst, CallerWaitsForRunningWorker };
    struct Case
    {
        const char* what;
        Start start;
        bool ranOnCaller;
    };
    const Case cases[] = {
        {"a worker finished it before it was asked for", Start::WorkerFirst, false},
        {"no worker had begun it: the caller runs it", Start::CallerFirst, true},
        {"a worker is running it: the caller waits for that worker", Start::CallerWaitsForRunningWorker, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::thread::id caller = std::this_thread::get_id();
        auto runs = std::make_shared<Runs>();
        auto begun = std::make_shared<CountDown>();
        auto release = std::make_shared<CountDown>();
        if (c.start != Start::CallerWaitsForRunningWorker)
            release->arrive();
        HeldQueue held;
        PrefetchedResult<std::unique_ptr<int>> result;
        // A move-only result, so that it can only be handed over once.
        result.start(
            [runs, begun, release, caller](const std::atomic<bool>&) {
                runs->onCaller = std::this_thread::get_id() == caller;
                begun->arrive();
                EXPECT_TRUE(release->wait());
                ++runs->count;
                return std::make_unique<int>(42);
            },
            held.queue());
        EXPECT_TRUE(result.isPending());
        std::thread releaser;
        if (c.start == Start::WorkerFirst) {
            held.drain();
        } else if (c.start == Start::CallerWaitsForRunningWorker) {
            held.open();
            ASSERT_TRUE(begun->wait());
            // Lets the worker end only once the caller is likely to be waiting.
            releaser = std::thread([release] {
                std::this_thread::sleep_for(50ms);
                release->arrive();
            });
        }
        std::optional<std::unique_ptr<int>> taken = result.take();
        if (releaser.joinable())
            releaser.join();
        ASSERT_TRUE(taken.has_value());
        ASSERT_TRUE(*taken);
        EXPECT_EQ(**taken, 42);
        EXPECT_FALSE(result.isPending());
        EXPECT_FALSE(result.take().has_value()) << "taken twice";
        // Whatever the queue still held for it does not run the work again.
        held.drain();
        EXPECT_EQ(runs->count.load(), 1);
        EXPECT_EQ(runs->onCaller.load(), c.ranOnCaller);
    }
}

TEST(PrefetchedResultTest, NothingStartedGivesNothing)
{
    PrefetchedResult<int> result;
    EXPECT_FALSE(result.isPending());
    EXPECT_FALSE(result.take().has_value());
    result.cancel();
}

TEST(PrefetchedResultTest, CancellingStopsRunningWorkWithoutWaitingAndDropsItsResult)
{
    enum class End { Cancel, Destroy };
    for (const End end : {End::Cancel, End::Destroy}) {
        SCOPED_TRACE(end == End::Cancel ? "cancel()" : "the destructor");
        auto runs = std::make_shared<Runs>();
        auto begun = std::make_shared<CountDown>();
        auto finished = std::make_shared<CountDown>();
        auto dropped = std::make_shared<CountDown>();
        struct Tracked
        {
            std::shared_ptr<CountDown> dropped;
            ~Tracked()
            {
                if (dropped)
                    dropped->arrive();
            }
        };
        {
            auto result = std::make_unique<PrefetchedResult<std::shared_ptr<Tracked>>>();
            result->start([runs, begun, finished, dropped](const std::atomic<bool>& stop) {
                begun->arrive();
                // Runs until told to stop (the guard only ends a hang).
                const auto until = std::chrono::steady_clock::now() + threadtest::Guard;
                while (!stop.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(1ms);
                runs->sawStop = stop.load();
                finished->arrive();
                auto answer = std::make_shared<Tracked>();
                answer->dropped = dropped;
                return answer;
            });
            ASSERT_TRUE(begun->wait());
            if (end == End::Cancel) {
                result->cancel();
                EXPECT_FALSE(result->isPending());
                EXPECT_FALSE(result->take().has_value());
            }
            result.reset();
        }
        ASSERT_TRUE(finished->wait());
        EXPECT_TRUE(runs->sawStop.load());
        // The worker throws away what the stopped work answered.
        EXPECT_TRUE(dropped->wait());
    }
}

TEST(PrefetchedResultTest, WorkCancelledBeforeAnyWorkerBeganItNeverRuns)
{
    auto runs = std::make_shared<Runs>();
    HeldQueue held;
    PrefetchedResult<int> result;
    result.start([runs](const std::atomic<bool>&) { return ++runs->count; }, held.queue());
    result.cancel();
    held.drain();
    EXPECT_EQ(runs->count.load(), 0);
    EXPECT_FALSE(result.take().has_value());

    // Starting again replaces the cancelled work.
    result.start([runs](const std::atomic<bool>&) { return ++runs->count; }, held.queue());
    EXPECT_EQ(result.take(), std::optional<int>(1));
}

TEST(PrefetchedResultTest, AFailureOnTheWorkerComesOutOfTake)
{
    HeldQueue held;
    PrefetchedResult<int> result;
    result.start([](const std::atomic<bool>&) -> int { throw std::runtime_error("unreadable"); }, held.queue());
    held.drain();
    EXPECT_THROW(result.take(), std::runtime_error);
    EXPECT_FALSE(result.take().has_value());
}
