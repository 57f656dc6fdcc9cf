#include "support/TestSupport.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZROperation.h"
#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRObservationAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace std::chrono_literals;
using platform::ErrorPtr;
using platform::Value;

namespace {

// An operation whose work is a block.
class WorkOperation : public ZROperation
{
public:
    using Work = std::function<Value(WorkOperation&, ErrorPtr*)>;
    explicit WorkOperation(Work work, std::map<QString, std::uint64_t> costs = {})
        : m_work(std::move(work))
        , m_costs(std::move(costs))
    {
    }
    void calculateSegmentCosts() override
    {
        for (const auto& [name, cost] : m_costs)
            setCost(cost, name);
    }
    void cleanupAfterCaughtException() override { cleanedUp = true; }
    Value performOperationWithError(ErrorPtr* error) override { return m_work(*this, error); }

    // Waits until the fraction sums merged so far have reached the main thread.
    static void flush()
    {
        platform::MainQueue::sync([] {});
        platform::MainQueue::sync([] {});
    }

    std::atomic<bool> cleanedUp{false};

private:
    Work m_work;
    std::map<QString, std::uint64_t> m_costs;
};

class BareOperation : public ZROperation
{
};

// Runs the operation on a queue while the main loop turns; true once it finished.
bool runOnQueue(const std::shared_ptr<ZROperation>& operation)
{
    static const auto queue = platform::OperationQueue::create(QStringLiteral("ZROperationTest"));
    queue->addOperation(operation);
    return platform::runMainLoopUntil([&] { return operation->isFinished(); }, 10s);
}

class LineWriter : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel) override
    {
        std::lock_guard lock(mutex);
        lines << line;
    }
    std::mutex mutex;
    QStringList lines;
};

} // namespace

TEST(ZROperation, SegmentsShareTheFractionByCost)
{
    struct Case {
        const char* what;
        std::map<QString, std::uint64_t> costs;
        std::function<void(WorkOperation&)> steps;
        float expected;
    };
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    const std::vector<Case> cases = {
        {"segments fill their share at their end", {{a, 1}, {b, 3}},
         [&](WorkOperation& op) {
             op.beginSegment(a);
             op.endSegment(a);
             op.beginSegment(b);
             op.endSegment(b);
         },
         1.0f},
        {"an over-report is not taken back", {{a, 1}, {b, 3}},
         [&](WorkOperation& op) {
             op.beginSegment(a);
             for (int i = 0; i < 3; ++i)
                 op.incrementSegmentPercentComplete(0.5f);
             op.endSegment(a);
         },
         0.375f},
        {"a report inside a segment is a fraction of its share", {{a, 1}, {b, 3}},
         [&](WorkOperation& op) {
             op.beginSegment(b);
             op.incrementSegmentPercentComplete(0.5f);
         },
         0.375f},
        {"reports below the merging step all count by the segment's end", {{a, 1}, {b, 1}},
         [&](WorkOperation& op) {
             // 1/16384 of the whole each, one more than the segment holds:
             // the last is left gathered when the segment ends with nothing to add.
             op.beginSegment(a);
             for (int i = 0; i < 8193; ++i)
                 op.incrementSegmentPercentComplete(1.0f / 8192);
             op.endSegment(a);
         },
         0.5f + 1.0f / 16384},
        {"without costs a segment changes nothing", {},
         [&](WorkOperation& op) {
             op.beginSegment(a);
             op.incrementSegmentPercentComplete(0.5f);
             op.endSegment(a);
         },
         0.0f},
        {"increments that are not positive or too small are lost", {},
         [&](WorkOperation& op) {
             op.incrementPercentCompleteBy(0.0f);
             op.incrementPercentCompleteBy(-0.5f);
             op.incrementPercentCompleteBy(std::numeric_limits<float>::quiet_NaN());
             op.incrementPercentCompleteBy(0.0000005f);
         },
         0.0f},
        {"increments add up", {},
         [&](WorkOperation& op) {
             for (int i = 0; i < 8; ++i)
                 op.incrementPercentCompleteBy(0.125f);
         },
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<float> seen{-1.0f};
        auto op = std::make_shared<WorkOperation>(
            [&](WorkOperation& self, ErrorPtr*) {
                c.steps(self);
                WorkOperation::flush();
                seen = self.percentComplete();
                return Value();
            },
            c.costs);
        ASSERT_TRUE(runOnQueue(op));
        EXPECT_FLOAT_EQ(seen.load(), c.expected);
        EXPECT_FALSE(op->operationError());
    }
}

TEST(ZROperation, FractionReachesObserversOnTheMainThreadOnly)
{
    std::atomic<bool> offMain{false};
    auto op = std::make_shared<WorkOperation>([](WorkOperation& self, ErrorPtr*) {
        for (int i = 0; i < 1000; ++i)
            self.incrementPercentCompleteBy(0.001f);
        WorkOperation::flush();
        return Value();
    });
    int changes = 0;
    addObserverForKeyPath(*op, QStringLiteral("percentComplete"), [&](platform::Object&, const platform::KeyValueChange&) {
        if (!platform::MainQueue::isMainThread())
            offMain = true;
        ++changes;
    });
    ASSERT_TRUE(runOnQueue(op));
    EXPECT_FALSE(offMain);
    EXPECT_NEAR(op->percentComplete(), 1.0f, 0.001f);
    EXPECT_GE(changes, 1);
    removeObserverForKeyPath(*op, QStringLiteral("percentComplete"), QString());
}

TEST(ZROperation, IncrementsAfterTheEndAreIgnored)
{
    auto op = std::make_shared<WorkOperation>([](WorkOperation& self, ErrorPtr*) {
        self.incrementPercentCompleteBy(0.25f);
        WorkOperation::flush();
        return Value();
    });
    ASSERT_TRUE(runOnQueue(op));
    op->incrementPercentCompleteBy(0.5f);
    platform::runMainLoopUntil([] { return false; }, 50ms);
    EXPECT_FLOAT_EQ(op->percentComplete(), 0.25f);
}

TEST(ZROperation, IncrementByNumberAddsAtOnce)
{
    auto op = std::make_shared<BareOperation>();
    op->incrementPercentCompleteByNumber(Value(0.25));
    op->incrementPercentCompleteByNumber(Value(-0.5));
    EXPECT_FLOAT_EQ(op->percentComplete(), -0.25f);
}

TEST(ZROperation, ProgressMessagesAreCoalescedToTheMainThread)
{
    std::atomic<bool> offMain{false};
    std::atomic<int> posts{0};
    auto op = std::make_shared<WorkOperation>([](WorkOperation& self, ErrorPtr*) {
        for (int i = 1; i <= 2000; ++i)
            self.updateProgressMessage(QString::number(i));
        // Updates over the backlog are dropped: send the closing message until
        // the burst has drained and it arrives.
        while (self.progressMessage() != QStringLiteral("last")) {
            self.updateProgressMessage(QStringLiteral("last"));
            std::this_thread::sleep_for(5ms);
        }
        return Value();
    });
    addObserverForKeyPath(*op, QStringLiteral("progressMessage"), [&](platform::Object&, const platform::KeyValueChange&) {
        if (!platform::MainQueue::isMainThread())
            offMain = true;
        ++posts;
    });
    ASSERT_TRUE(runOnQueue(op));
    EXPECT_EQ(op->progressMessage(), QStringLiteral("last"));
    EXPECT_FALSE(offMain);
    // The burst posts far fewer messages than it sent.
    EXPECT_LT(posts.load(), 1000);
    removeObserverForKeyPath(*op, QStringLiteral("progressMessage"), QString());
}

TEST(ZROperation, QueuedUpdatesLeaveAnOperationThatHasGoneAlone)
{
    auto op = std::make_shared<BareOperation>();
    for (int i = 0; i < 100; ++i)
        op->updateProgressMessage(QString::number(i));
    op->incrementPercentCompleteBy(0.5f);
    op.reset();
    // The updates and the channel's sum run against nothing; no crash.
    platform::runMainLoopUntil([] { return false; }, 100ms);
    SUCCEED();
}

TEST(ZROperation, SubOperationProgressIsMirrored)
{
    struct Case {
        const char* what;
        bool parentKnows;
        bool childFails;
        float duringRun;
        float afterRun;
    };
    const std::vector<Case> cases = {
        {"scaled by the share when the parent knows its fraction", true, false, 0.3f, 0.5f},
        {"a failing child still adds its rest", true, true, 0.3f, 0.5f},
        {"unscaled when the parent does not know its fraction", false, false, 0.6f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<float> parentDuring{-1.0f}, parentAfter{-1.0f};
        std::atomic<bool> parentKnewDuring{false};
        ErrorPtr childError;
        auto logger = std::make_shared<ZRLogger>(std::make_shared<LineWriter>());
        std::shared_ptr<ZRLogger> childLogger;
        std::weak_ptr<ZROperation> childSuper;
        std::weak_ptr<WorkOperation> weakParent;
        auto child = std::make_shared<WorkOperation>([&](WorkOperation& self, ErrorPtr* error) {
            childLogger = self.logger();
            childSuper = self.superOperation();
            self.setKnowsPercentComplete(true);
            self.incrementPercentCompleteBy(0.6f);
            WorkOperation::flush();
            WorkOperation::flush();
            auto parent = weakParent.lock();
            parentDuring = parent->percentComplete();
            parentKnewDuring = parent->knowsPercentComplete();
            if (c.childFails)
                *error = errorWithDescription(QStringLiteral("child failed"));
            return Value(QStringLiteral("child result"));
        });
        auto parent = std::make_shared<WorkOperation>([&](WorkOperation& self, ErrorPtr*) {
            self.setKnowsPercentComplete(c.parentKnows);
            const Value result = self.performSubOperation(child, 0.5f, &childError);
            WorkOperation::flush();
            parentAfter = self.percentComplete();
            EXPECT_EQ(self.knowsPercentComplete(), c.parentKnows);
            EXPECT_FALSE(self.subOperation());
            return result;
        });
        weakParent = parent;
        parent->setLogger(logger);
        ASSERT_TRUE(runOnQueue(parent));
        EXPECT_NEAR(parentDuring.load(), c.duringRun, 1e-5);
        EXPECT_NEAR(parentAfter.load(), c.afterRun, 1e-5);
        EXPECT_TRUE(parentKnewDuring.load());
        EXPECT_EQ(childLogger, logger);
        EXPECT_EQ(childSuper.lock(), parent);
        EXPECT_FALSE(child->logger());
        EXPECT_FALSE(child->superOperation());
        EXPECT_EQ(parent->operationResult(), Value(QStringLiteral("child result")));
        EXPECT_EQ(static_cast<bool>(childError), c.childFails);
    }
}

TEST(ZROperation, ParentTakesBackItsKnownFlagWithoutNotice)
{
    int notices = 0;
    auto child = std::make_shared<WorkOperation>([](WorkOperation& self, ErrorPtr*) {
        self.setKnowsPercentComplete(true);
        return Value();
    });
    auto parent = std::make_shared<WorkOperation>([&](WorkOperation& self, ErrorPtr*) {
        self.performSubOperation(child);
        return Value();
    });
    addObserverForKeyPath(*parent, QStringLiteral("knowsPercentComplete"),
                          [&](platform::Object&, const platform::KeyValueChange&) { ++notices; });
    ASSERT_TRUE(runOnQueue(parent));
    EXPECT_EQ(notices, 1);  // taken from the child; the restore is silent
    EXPECT_FALSE(parent->knowsPercentComplete());
    removeObserverForKeyPath(*parent, QStringLiteral("knowsPercentComplete"), QString());
}

TEST(ZROperation, CancelledPausedOperationReturnsTheCancelErrorOnlyAfterUnpause)
{
    std::atomic<int> rounds{0};
    std::atomic<bool> childRunning{false};
    auto child = std::make_shared<WorkOperation>([&](WorkOperation& self, ErrorPtr* error) {
        childRunning = true;
        for (;;) {
            if (auto cancelled = self.checkForCancellation()) {
                *error = cancelled;
                return Value();
            }
            ++rounds;
            std::this_thread::sleep_for(1ms);
        }
    });
    auto parent = std::make_shared<WorkOperation>([&](WorkOperation& self, ErrorPtr* error) {
        self.performSubOperation(child, 1.0f, error);
        return Value();
    });
    parent->setName(QStringLiteral("Import"));
    child->setName(QStringLiteral("Inner"));
    static const auto queue = platform::OperationQueue::create(QStringLiteral("ZROperationTest.pause"));
    queue->addOperation(parent);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return childRunning.load(); }, 5s));

    parent->pause();
    EXPECT_TRUE(parent->isPaused());
    EXPECT_TRUE(child->isPaused());
    try {
        parent->pause();
        ADD_FAILURE() << "pausing twice was accepted";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Tried to pause an operation that was already paused"));
    }
    platform::runMainLoopUntil([] { return false; }, 20ms);
    parent->cancel();
    EXPECT_TRUE(child->isCancelled());
    const int pausedAt = rounds.load();
    platform::runMainLoopUntil([] { return false; }, 100ms);
    EXPECT_EQ(rounds.load(), pausedAt);
    EXPECT_FALSE(parent->isFinished());

    parent->unpause();
    EXPECT_FALSE(child->isPaused());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return parent->isFinished(); }, 5s));
    const ErrorPtr error = parent->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ZRErrorDomain);
    EXPECT_EQ(error->code(), 1002);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The Import operation was cancelled by the user"));
    EXPECT_TRUE(error->localizedRecoverySuggestion().isNull());
}

TEST(ZROperation, APauseShowsTheReportsGatheredBeforeIt)
{
    // Each report is far below the merging step; 101 of them leave some gathered.
    constexpr float report = 1.0f / 16384;
    std::atomic<bool> reported{false};
    auto op = std::make_shared<WorkOperation>([&](WorkOperation& self, ErrorPtr* error) {
        for (int i = 0; i < 101; ++i)
            self.incrementPercentCompleteBy(report);
        reported = true;
        while (!self.isPaused())
            std::this_thread::sleep_for(1ms);
        *error = self.checkForCancellation();
        return Value();
    });
    static const auto queue = platform::OperationQueue::create(QStringLiteral("ZROperationTest.pauseProgress"));
    queue->addOperation(op);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reported.load(); }, 5s));
    op->pause();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return op->percentComplete() == 101 * report; }, 5s))
        << op->percentComplete();
    EXPECT_FALSE(op->isFinished());
    op->unpause();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return op->isFinished(); }, 5s));
    EXPECT_FALSE(op->operationError());
}

TEST(ZROperation, ExceptionsInTheWorkBecomeError1003)
{
    struct Case {
        const char* what;
        std::function<Value(WorkOperation&, ErrorPtr*)> work;
        QString description;
    };
    const std::vector<Case> cases = {
        {"a raised exception",
         [](WorkOperation&, ErrorPtr*) -> Value {
             platform::Exception::raise(platform::Exception::Generic, QStringLiteral("disk on fire"));
         },
         QStringLiteral("disk on fire")},
        {"a segment increment with no open segment",
         [](WorkOperation& self, ErrorPtr*) {
             self.incrementSegmentPercentComplete(0.5f);
             return Value(1);
         },
         QStringLiteral("Invalid parameter not satisfying: currentSegmentName != nil")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto op = std::make_shared<WorkOperation>(c.work);
        ASSERT_TRUE(runOnQueue(op));
        const ErrorPtr error = op->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), ZRErrorDomain);
        EXPECT_EQ(error->code(), 1003);
        EXPECT_EQ(error->localizedDescription(), c.description);
        EXPECT_TRUE(op->cleanedUp);
        EXPECT_TRUE(op->operationResult().isNone());
        EXPECT_EQ(op->runningThread(), std::thread::id());
    }

    auto bare = std::make_shared<BareOperation>();
    ASSERT_TRUE(runOnQueue(bare));
    ASSERT_TRUE(bare->operationError());
    EXPECT_EQ(bare->operationError()->localizedDescription(),
              QStringLiteral("ZROperation subclass %1 must override performOperationWithError method")
                  .arg(bare->className()));
}

TEST(ZROperation, CancelledBeforeStartEndsWithNeitherResultNorError)
{
    auto op = std::make_shared<WorkOperation>([](WorkOperation&, ErrorPtr*) { return Value(1); });
    op->cancel();
    ASSERT_TRUE(runOnQueue(op));
    EXPECT_TRUE(op->operationResult().isNone());
    EXPECT_FALSE(op->operationError());

    auto child = std::make_shared<WorkOperation>([](WorkOperation&, ErrorPtr*) { return Value(1); });
    child->cancel();
    ErrorPtr childError = errorWithDescription(QStringLiteral("placeholder"));
    Value childResult(7);
    auto parent = std::make_shared<WorkOperation>([&](WorkOperation& self, ErrorPtr*) {
        childResult = self.performSubOperation(child, 0.5f, &childError);
        return Value();
    });
    ASSERT_TRUE(runOnQueue(parent));
    EXPECT_TRUE(childResult.isNone());
    EXPECT_FALSE(childError);
}

TEST(ZROperation, LogErrorLogsWhatDoesNotStopTheWork)
{
    const auto writer = std::make_shared<LineWriter>();
    auto op = std::make_shared<BareOperation>();
    const ErrorPtr plain = errorWithDomainCodeDescriptionRecoverySuggestion(QStringLiteral("D"), 12,
                                                                           QStringLiteral("Bad file"), QString());
    const ErrorPtr withSuggestion = errorWithDomainCodeDescriptionRecoverySuggestion(
        QStringLiteral("D"), 13, QStringLiteral("Bad disk"), QStringLiteral("Replace it"));
    const ErrorPtr cancelled =
        errorWithDomainCodeDescriptionRecoverySuggestion(ZRErrorDomain, 1002, QStringLiteral("stop"), QString());

    EXPECT_EQ(op->logError(plain), plain) << "without a logger the error comes back";
    op->setLogger(std::make_shared<ZRLogger>(writer));
    EXPECT_EQ(op->logError(cancelled), cancelled);
    EXPECT_FALSE(op->logError(plain));
    EXPECT_FALSE(op->logError(withSuggestion));
    EXPECT_FALSE(op->logError(nullptr));
    std::lock_guard lock(writer->mutex);
    ASSERT_EQ(writer->lines.size(), 2);
    EXPECT_TRUE(writer->lines[0].contains(QStringLiteral("An error occurred (12): Bad file")));
    EXPECT_TRUE(writer->lines[1].contains(QStringLiteral("An error occurred (13): Bad disk (Replace it)")));
}

TEST(ZROperation, DescribesItselfWithItsName)
{
    auto op = std::make_shared<BareOperation>();
    EXPECT_EQ(op->name(), op->className());
    op->setName(QStringLiteral("Copy photos"));
    const QString description = op->description();
    EXPECT_TRUE(description.contains(QStringLiteral("Copy photos"))) << description.toStdString();
    EXPECT_TRUE(description.contains(op->shortDescription())) << description.toStdString();
}

TEST(ZROperation, MainThreadCompletionBlockRunsOnTheMainThread)
{
    std::atomic<bool> ranOnMain{false};
    auto op = std::make_shared<WorkOperation>([](WorkOperation&, ErrorPtr*) { return Value(); });
    op->setMainThreadCompletionBlock([&] { ranOnMain = platform::MainQueue::isMainThread(); });
    ASSERT_TRUE(runOnQueue(op));
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return ranOnMain.load(); }, 5s));
}
