#include "Platform/Foundation/BlockOperation.h"
#include "Platform/Foundation/Operation.h"
#include "Platform/Foundation/OperationQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueObserving.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;
using threadtest::CountDown;

namespace {

// Records the observation hooks and whether main() ran.
class RecordingOperation : public Operation
{
public:
    std::atomic<int> mainCalls{0};

    void main() override { ++mainCalls; }

    std::vector<std::string> changes() const
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

protected:
    void stateWillChange(const char* key) override { record(std::string("will ") + key); }
    void stateDidChange(const char* key) override { record(std::string("did ") + key); }

private:
    void record(std::string change)
    {
        std::lock_guard lock(m_mutex);
        m_changes.push_back(std::move(change));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_changes;
};

} // namespace

TEST(OperationTest, StartRunsTheWorkAndFinishesWithObservableChanges)
{
    auto operation = std::make_shared<RecordingOperation>();
    EXPECT_TRUE(operation->isReady());
    operation->start();
    EXPECT_EQ(operation->mainCalls.load(), 1);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_EQ(operation->changes(),
              (std::vector<std::string>{"will isExecuting", "did isExecuting", "will isExecuting", "will isFinished",
                                        "did isFinished", "did isExecuting"}));
    EXPECT_THROW(operation->start(), platform::Exception);   // never restarted
    EXPECT_EQ(operation->mainCalls.load(), 1);
}

TEST(OperationTest, CancelledBeforeStartFinishesWithoutRunningItsWork)
{
    // Started directly and through a queue.
    for (bool onQueue : {false, true}) {
        SCOPED_TRACE(onQueue ? "on a queue" : "started directly");
        auto operation = std::make_shared<RecordingOperation>();
        std::atomic<bool> finishedInCompletion{false};
        CountDown completed;
        operation->setCompletionBlock([&, raw = operation.get()] {
            finishedInCompletion = raw->isFinished();
            completed.arrive();
        });
        operation->cancel();
        if (onQueue)
            OperationQueue::create("test.cancelled")->addOperation(operation);
        else
            operation->start();
        ASSERT_TRUE(completed.wait());
        EXPECT_EQ(operation->mainCalls.load(), 0);
        EXPECT_TRUE(operation->isCancelled());
        EXPECT_TRUE(operation->isFinished());
        EXPECT_TRUE(finishedInCompletion.load());
        EXPECT_EQ(operation->changes(),
                  (std::vector<std::string>{"will isCancelled", "did isCancelled", "will isFinished", "did isFinished"}));
    }
}

TEST(OperationTest, CompletionBlockRunsOnceAfterTheOperationIsFinished)
{
    auto queue = OperationQueue::create("test.completion");
    constexpr int Operations = 20;
    std::atomic<int> runs{0};
    std::atomic<int> notFinished{0};
    CountDown completed(Operations);
    std::vector<std::shared_ptr<Operation>> operations;
    for (int i = 0; i < Operations; ++i) {
        auto operation = BlockOperation::create([] {});
        operation->setCompletionBlock([&, raw = operation.get()] {
            ++runs;
            if (!raw->isFinished() || raw->isExecuting())
                ++notFinished;
            completed.arrive();
        });
        operations.push_back(operation);
    }
    queue->addOperations(operations, true);
    ASSERT_TRUE(completed.wait());
    EXPECT_EQ(runs.load(), Operations);
    EXPECT_EQ(notFinished.load(), 0);
}

TEST(OperationTest, CompletionBlockIsReleasedAfterRunningSoItMayHoldTheOperation)
{
    auto operation = BlockOperation::create([] {});
    std::weak_ptr<BlockOperation> weak = operation;
    int runs = 0;
    operation->setCompletionBlock([&runs, operation] { ++runs; });   // a cycle until it has run
    operation->start();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(operation->completionBlock());
    operation.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(OperationTest, DependenciesOrderExecutionAcrossQueues)
{
    auto first = OperationQueue::create("test.first");
    auto second = OperationQueue::create("test.second");
    std::mutex mutex;
    std::vector<char> order;
    auto step = [&](char name) {
        return BlockOperation::create([&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
        });
    };
    auto a = step('a');
    auto b = step('b');
    auto c = step('c');
    auto d = step('d');
    b->addDependency(a);
    c->addDependency(b);
    d->addDependency(a);
    d->addDependency(c);
    EXPECT_FALSE(b->isReady());
    EXPECT_EQ(d->dependencies().size(), 2u);

    // Added last-first, alternating between the queues.
    second->addOperation(d);
    first->addOperation(c);
    second->addOperation(b);
    first->addOperation(a);
    d->waitUntilFinished();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'c', 'd'}));
}

TEST(OperationTest, DependencyCyclesAndLateDependenciesAreRefused)
{
    auto a = BlockOperation::create([] {});
    auto b = BlockOperation::create([] {});
    auto c = BlockOperation::create([] {});
    b->addDependency(a);
    c->addDependency(b);
    EXPECT_THROW(a->addDependency(c), platform::Exception);
    EXPECT_THROW(a->addDependency(a), platform::Exception);

    c->removeDependency(b);
    EXPECT_TRUE(c->isReady());
    c->start();
    EXPECT_THROW(c->addDependency(a), platform::Exception);

    // A dependency that has finished already does not hold anything back.
    a->start();
    auto d = BlockOperation::create([] {});
    d->addDependency(a);
    EXPECT_TRUE(d->isReady());
}

TEST(OperationTest, StartingAnOperationThatIsNotReadyIsRefused)
{
    auto dependency = BlockOperation::create([] {});
    auto operation = std::make_shared<RecordingOperation>();
    operation->addDependency(dependency);
    EXPECT_THROW(operation->start(), platform::Exception);
    EXPECT_EQ(operation->mainCalls.load(), 0);

    // Cancelling makes it ready: it finishes without its work.
    operation->cancel();
    EXPECT_TRUE(operation->isReady());
    operation->start();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->mainCalls.load(), 0);
}

TEST(OperationTest, AnExceptionEscapingMainIsReportedAndTheOperationFinishes)
{
    testsupport::ExpectCaughtExceptions expected;
    auto operation = BlockOperation::create([] { throw platform::Exception(platform::Exception::Generic, "work failed"); });
    bool completed = false;
    operation->setCompletionBlock([&] { completed = true; });
    operation->start();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(completed);
    EXPECT_EQ(expected.count(), 1);
}

TEST(OperationTest, WaitingForItselfIsRefused)
{
    std::shared_ptr<BlockOperation> operation;
    bool refused = false;
    operation = BlockOperation::create([&] {
        try {
            operation->waitUntilFinished();
        } catch (const platform::Exception&) {
            refused = true;
        }
    });
    operation->start();
    EXPECT_TRUE(refused);
}

TEST(OperationTest, CancelAfterFinishingChangesNothing)
{
    auto operation = std::make_shared<RecordingOperation>();
    operation->setName("named");
    operation->start();
    operation->cancel();
    EXPECT_FALSE(operation->isCancelled());
    EXPECT_EQ(operation->name(), "named");
}

TEST(OperationTest, StateKeysAreObservable)
{
    auto operation = BlockOperation::create([] {});
    std::mutex mutex;
    std::vector<std::string> seen;
    auto record = [&](const char* key) {
        return [&, key](platform::Object&, const platform::KeyValueChange& change) {
            std::lock_guard lock(mutex);
            seen.push_back(std::string(key) + (change.isPrior ? " before " : " after ") +
                           change.newValue.description().toStdString());
        };
    };
    const auto executing = platform::observe(*operation, "isExecuting",
                                             platform::ObservingOption::New | platform::ObservingOption::Prior,
                                             record("isExecuting"));
    const auto finished = platform::observe(*operation, "isFinished", platform::ObservingOption::New,
                                            record("isFinished"));
    EXPECT_EQ(operation->valueForKey("isFinished"), platform::Value(false));
    EXPECT_EQ(operation->objectClass().name(), "Operation");

    operation->start();
    std::lock_guard lock(mutex);
    const std::vector<std::string> expected = {
        "isExecuting before (null)", "isExecuting after 1",  // started
        "isExecuting before (null)", "isFinished after 1", "isExecuting after 0",  // finished
    };
    EXPECT_EQ(seen, expected);
}
