#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRErrorPresenter.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Error;
using platform::ErrorPtr;
using platform::Value;

namespace zrerrorpresentertest {

// Stands for the sheet: keeps what it was asked to show and lets the test
// choose an option later, as the user would.
class FakePresenter : public ZRErrorPresenter
{
public:
    void presentError(const ErrorPtr& error, ChoiceHandler didChoose) override
    {
        presented = error;
        m_didChoose = std::move(didChoose);
        ++presentations;
    }

    void choose(std::optional<std::size_t> optionIndex)
    {
        ASSERT_TRUE(m_didChoose);
        // The sheet is gone once the user has chosen.
        ChoiceHandler didChoose = std::move(m_didChoose);
        m_didChoose = nullptr;
        presented.reset();
        didChoose(optionIndex);
    }

    ErrorPtr presented;
    int presentations = 0;

private:
    ChoiceHandler m_didChoose;
};

// Counts the handler's calls and keeps the last error it got.
struct HandlerLog {
    int calls = 0;
    ErrorPtr received;
    ZRRecoveryCompletionHandler::Function handler()
    {
        return [this](const ErrorPtr& error) {
            ++calls;
            received = error;
        };
    }
};

ZRRecoveryBlock::Function returning(ErrorPtr result)
{
    return [result](const ErrorPtr&) { return result; };
}

// Answers only through its callback, when the test says so.
class LateAttempter : public platform::Object, public platform::ErrorRecoveryAttempter
{
public:
    bool attemptRecoveryFromError(const ErrorPtr&, std::size_t, const std::function<void(bool)>& didRecover) override
    {
        pending = didRecover;
        return true;
    }
    std::function<void(bool)> pending;
};

// What the handler receives for each way the chosen option's block is reached.
TEST(ZRErrorPresenterTest, HandlerReceivesTheChosenBlocksError)
{
    const ErrorPtr next = Error::create("Next", 2);
    enum class Shape { BlockReturnsNone, BlockReturnsF, ZRErrorOverBlockError, OwnNoneUnderlyingF, NoOptions };
    struct Row {
        const char* name;
        Shape shape;
        std::optional<std::size_t> choice;
        bool expectF;
    } rows[] = {
        {"the block returns none", Shape::BlockReturnsNone, 1, false},
        {"the block returns F", Shape::BlockReturnsF, 0, true},
        {"a ZRError over an error whose block returns F", Shape::ZRErrorOverBlockError, 0, true},
        {"own block keeps none, underlying block keeps F", Shape::OwnNoneUnderlyingF, 0, true},
        {"no options: no block runs", Shape::NoOptions, std::nullopt, false},
    };
    for (const Row& row : rows) {
        const ErrorPtr blockError =
            errorWithDomain("Test", 1, "D", "S", {"Again", "Cancel"}, {returning(next), returning(nullptr)});
        ErrorPtr error;
        switch (row.shape) {
        case Shape::BlockReturnsNone:
        case Shape::BlockReturnsF:
            error = blockError;
            break;
        case Shape::ZRErrorOverBlockError:
            error = ZRError::errorWithDomainCodeDescriptionUnderlyingError("Wrap", 1, "W", blockError);
            break;
        case Shape::OwnNoneUnderlyingF: {
            // A ZRError with its own block option that returns none, over the block error.
            auto builder = ZRErrorBuilder::errorBuilder();
            builder->takeAttributesFromError(
                *ZRError::errorWithDomainCodeDescriptionUnderlyingError("Wrap", 1, "W", blockError));
            builder->addRecoveryOptionWithTitle("Own", returning(nullptr));
            error = builder->generateError();
            break;
        }
        case Shape::NoOptions:
            error = Error::create("Plain", 1);
            break;
        }

        FakePresenter presenter;
        HandlerLog log;
        zr_presentError(presenter, error, log.handler());
        ASSERT_EQ(presenter.presentations, 1) << row.name;
        EXPECT_EQ(log.calls, 0) << row.name << ": nothing before the choice";
        presenter.choose(row.choice);
        EXPECT_EQ(log.calls, 1) << row.name;
        EXPECT_EQ(log.received, row.expectF ? next : nullptr) << row.name;
    }
}

TEST(ZRErrorPresenterTest, PresentingNoneDoesNothing)
{
    FakePresenter presenter;
    HandlerLog log;
    zr_presentError(presenter, nullptr, log.handler());
    EXPECT_EQ(presenter.presentations, 0);
    EXPECT_EQ(log.calls, 0);
}

TEST(ZRErrorPresenterTest, TheHandlerTravelsInACopyOfTheError)
{
    const ErrorPtr error = ZRError::errorWithDomain("Z", 4, "D");
    FakePresenter presenter;
    HandlerLog log;
    zr_presentError(presenter, error, log.handler());
    ASSERT_NE(presenter.presented, error);
    EXPECT_NE(std::dynamic_pointer_cast<const ZRError>(presenter.presented), nullptr);
    const Value handler = presenter.presented->userInfo().at(ZRRecoveryCompletionHandlerKey);
    EXPECT_NE(handler.objectAs<ZRRecoveryCompletionHandler>(), nullptr);
    EXPECT_EQ(error->userInfo().count(ZRRecoveryCompletionHandlerKey), 0u);
    presenter.choose(std::nullopt);
    EXPECT_EQ(log.calls, 1);

    // Without a handler the error itself is shown, and ending it calls nothing.
    FakePresenter bare;
    zr_presentError(bare, error, nullptr);
    EXPECT_EQ(bare.presented, error);
    bare.choose(std::nullopt);
}

TEST(ZRErrorPresenterTest, TheContextErrorLivesUntilTheCallback)
{
    auto late = std::make_shared<LateAttempter>();
    ErrorPtr error = Error::create(
        "Late", 1,
        {{platform::LocalizedRecoveryOptionsErrorKey, Value(platform::ValueArray{Value("Go")})},
         {platform::RecoveryAttempterErrorKey, Value(late)}});

    FakePresenter presenter;
    HandlerLog log;
    zr_presentError(presenter, error, log.handler());
    std::weak_ptr<const Error> presented = presenter.presented;
    error.reset();
    presenter.choose(0);
    ASSERT_TRUE(late->pending);
    EXPECT_FALSE(presented.expired()) << "kept while the attempter has not answered";
    EXPECT_EQ(log.calls, 0);

    const auto pending = std::move(late->pending);
    late->pending = nullptr;
    pending(true);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.received, nullptr) << "no block ran";
    EXPECT_TRUE(presented.expired()) << "released after the callback";
    pending(true);
    EXPECT_EQ(log.calls, 1) << "a second answer is ignored";
}

TEST(ZRErrorPresenterTest, AThrowingBlockStillEndsThePresentation)
{
    const ErrorPtr error = errorWithDomain("Test", 1, "D", "S", {"Go"}, {[](const ErrorPtr&) -> ErrorPtr {
        platform::Exception::raise(platform::Exception::Generic, "block failed");
    }});
    FakePresenter presenter;
    HandlerLog log;
    zr_presentError(presenter, error, log.handler());
    testsupport::ExpectCaughtExceptions expected;
    presenter.choose(0);
    EXPECT_EQ(expected.count(), 1);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.received, nullptr);
}

TEST(ZRErrorPresenterTest, ChainedPresentationOfTheRecoveryError)
{
    // The handler presents the error the block returned, with no handler of its own.
    const ErrorPtr last = errorWithDomain("Last", 3, "Still failing", "S", {"OK"}, {returning(nullptr)});
    const ErrorPtr first = errorWithDomain("First", 1, "Failed", "S", {"Retry"}, {returning(last)});
    FakePresenter presenter;
    zr_presentError(presenter, first, [&](const ErrorPtr& recoveryError) {
        zr_presentError(presenter, recoveryError, nullptr);
    });
    presenter.choose(0);
    ASSERT_EQ(presenter.presentations, 2);
    EXPECT_EQ(presenter.presented, last) << "a block's result is shown as it came";
}

} // namespace zrerrorpresentertest
