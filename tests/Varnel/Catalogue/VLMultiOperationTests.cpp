#include "Varnel/Source/Catalogue/VLMultiOperation.h"

#include "Varnel/Source/Catalogue/VLOperationLock.h"

#include "VLOperationTestSupport.h"

#include "Platform/Foundation/Exception.h"

#include <cmath>
#include <deque>

namespace vlmultioperationtests {

using namespace vloperationtest;
using platform::ErrorPtr;
using platform::Value;

// What the steps of one run did, shared between the workers and the test.
struct Steps
{
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<std::unique_ptr<Gate>> reported;  // a step has reported its progress
    std::vector<std::unique_ptr<Gate>> proceed;   // the test has looked at it

    explicit Steps(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            reported.push_back(std::make_unique<Gate>());
            proceed.push_back(std::make_unique<Gate>());
        }
    }
};

// Step `index`: reports all its progress, waits until the test has seen it,
// then answers the result "step <index>" and, when it should, an error.
std::shared_ptr<BodyTask> step(Steps& steps, int index, bool fails)
{
    return std::make_shared<BodyTask>([&steps, index, fails](BodyTask& self, ErrorPtr* error) {
        {
            std::lock_guard lock(steps.mutex);
            steps.ran.push_back(index);
        }
        self.setKnowsPercentComplete(true);
        self.incrementPercentCompleteBy(1.0f);
        steps.reported[index]->open();
        steps.proceed[index]->wait();
        if (fails)
            platform::setError(error, errorWithDescription(QStringLiteral("step %1 failed").arg(index)));
        return Value(QStringLiteral("step %1").arg(index));
    });
}

} // namespace vlmultioperationtests

using namespace vlmultioperationtests;

// The steps run in order with shares of the progress by cost; the first
// error that the completion handlers leave stops the run.
TEST(VLMultiOperationTest, runsItsStepsInOrderUntilAnErrorRemains)
{
    enum class Handler { None, ClearsErrors, FailsStep1 };
    const struct
    {
        const char* name;
        std::vector<std::uint64_t> costs;
        int failing;  // the step that fails; -1 none
        Handler handler;
        std::vector<int> ran;
        std::vector<float> progressAfterEach;
        QString error;   // null: none
        QString result;  // null: none
    } cases[] = {
        {"costs 1 and 3", {1, 3}, -1, Handler::None, {0, 1}, {0.25f, 1.0f}, QString(), QStringLiteral("step 1")},
        {"no entries", {}, -1, Handler::None, {}, {}, QString(), QString()},
        {"the second of three fails", {1, 1, 1}, 1, Handler::None, {0, 1}, {1.0f / 3, 2.0f / 3},
         QStringLiteral("step 1 failed"), QStringLiteral("step 1")},
        {"all costs 0", {0, 0}, -1, Handler::None, {0, 1}, {0.0f, 0.0f}, QString(), QStringLiteral("step 1")},
        {"a handler lets a failed step pass", {1, 1}, 0, Handler::ClearsErrors, {0, 1}, {0.5f, 1.0f}, QString(),
         QStringLiteral("step 1")},
        {"a handler fails a step that succeeded", {1, 1, 1}, -1, Handler::FailsStep1, {0, 1},
         {1.0f / 3, 2.0f / 3}, QStringLiteral("refused by the handler"), QStringLiteral("step 1")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Steps steps(row.costs.size());
        const auto multi = std::make_shared<VLMultiOperation>();
        EXPECT_FALSE(multi->requiresOperationLock());
        EXPECT_TRUE(multi->knowsPercentComplete());
        std::vector<ErrorPtr> handed(row.costs.size());
        for (std::size_t i = 0; i < row.costs.size(); ++i) {
            VLMultiOperation::CompletionHandler handler;
            if (row.handler == Handler::ClearsErrors)
                handler = [&handed, i](const ErrorPtr& error) -> ErrorPtr {
                    handed[i] = error;
                    return nullptr;
                };
            if (row.handler == Handler::FailsStep1)
                handler = [&handed, i](const ErrorPtr& error) -> ErrorPtr {
                    handed[i] = error;
                    return i == 1 ? errorWithDescription(QStringLiteral("refused by the handler")) : error;
                };
            multi->addSubOperation(step(steps, static_cast<int>(i), static_cast<int>(i) == row.failing),
                                   row.costs[i], handler);
        }

        multi->startInBackground();
        for (std::size_t i = 0; i < row.progressAfterEach.size(); ++i) {
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return steps.reported[i]->isOpen(); }, Patience));
            const float expected = row.progressAfterEach[i];
            if (expected > 0) {
                EXPECT_TRUE(platform::runMainLoopUntil(
                    [&] { return std::fabs(multi->percentComplete() - expected) < 1e-4f; }, Patience))
                    << "after step " << i << ": " << multi->percentComplete();
            } else {
                // A step without cost: once its own progress has arrived, the multi-operation has none.
                ASSERT_TRUE(platform::runMainLoopUntil(
                    [&] { return multi->subOperation() && multi->subOperation()->percentComplete() == 1.0f; },
                    Patience));
                EXPECT_EQ(multi->percentComplete(), 0.0f) << "after step " << i;
            }
            steps.proceed[i]->open();
        }
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return multi->isFinished(); }, Patience));
        for (auto& gate : steps.proceed)
            gate->open();

        EXPECT_EQ(steps.ran, row.ran);
        if (row.error.isNull()) {
            EXPECT_EQ(multi->operationError(), nullptr);
        } else {
            ASSERT_TRUE(multi->operationError());
            EXPECT_EQ(multi->operationError()->localizedDescription(), row.error);
        }
        EXPECT_EQ(multi->operationResult(), row.result.isNull() ? Value() : Value(row.result));
        if (row.handler == Handler::ClearsErrors) {
            ASSERT_TRUE(handed[0]);
            EXPECT_EQ(handed[0]->localizedDescription(), QStringLiteral("step 0 failed"));
            EXPECT_EQ(handed[1], nullptr);
        }
    }
}

// A step that needs the lock is admitted under the chain of the task that
// holds it, and takes the lock itself when the multi-operation runs alone.
TEST(VLMultiOperationTest, aStepThatNeedsTheLock)
{
    const auto lock = VLOperationLock::defaultLock();
    ASSERT_EQ(lock->currentOperation(), nullptr);
    for (const bool underAHolder : {true, false}) {
        SCOPED_TRACE(underAHolder ? "inside a holder's chain" : "alone");
        VLOperation* seenByStep = nullptr;
        const auto locking = std::make_shared<BodyTask>([&](BodyTask&, ErrorPtr*) {
            seenByStep = lock->currentOperation().get();
            return Value(QStringLiteral("locked step"));
        });
        ASSERT_TRUE(locking->requiresOperationLock());
        const auto multi = std::make_shared<VLMultiOperation>();
        multi->addSubOperation(locking, 1);
        std::shared_ptr<VLOperation> top = multi;
        ErrorPtr multiError;
        if (underAHolder)
            top = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr*) {
                self.performSubOperation(multi, 1.0f, &multiError);
                return Value();
            });

        ASSERT_TRUE(runToEnd(top));
        EXPECT_EQ(multi->operationError(), nullptr);
        EXPECT_EQ(multiError, nullptr);
        EXPECT_EQ(locking->operationError(), nullptr);
        EXPECT_EQ(multi->operationResult(), Value(QStringLiteral("locked step")));
        EXPECT_EQ(seenByStep, underAHolder ? top.get() : locking.get());
        EXPECT_EQ(lock->currentOperation(), nullptr);
    }
}

// A step's recoverable error travels through the multi-operation to the item.
TEST(VLMultiOperationTest, aStepsErrorsReachTheListItem)
{
    ErrorPtr answer;
    const auto asking = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr*) {
        answer = self.presentErrorOnMainThread(tryAgainError(QStringLiteral("Disk busy")));
        return Value();
    });
    const auto multi = std::make_shared<VLMultiOperation>();
    multi->addSubOperation(asking, 1);
    const auto item = std::make_shared<VLListItem>();
    const auto list = std::make_shared<FakeListItemDelegate>([](const ErrorPtr&) { return QStringLiteral("Cancel"); });
    item->setDelegate(list);
    item->setOperation(multi);
    ASSERT_TRUE(runToEnd(multi));
    ASSERT_EQ(list->shown().size(), 1u);
    EXPECT_EQ(list->shown()[0].item, item);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->localizedDescription(), QStringLiteral("Gave up"));
}

TEST(VLMultiOperationTest, addingNoSubOperationIsAnAssertion)
{
    const auto multi = std::make_shared<VLMultiOperation>();
    EXPECT_THROW(multi->addSubOperation(nullptr, 1), platform::Exception);
}
