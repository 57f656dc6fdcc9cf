#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRBlockErrorRecoveryAttempter.h"
#include "ZRFoundation/ZRError.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Error;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;

namespace {

// An error whose single option's block returns `result` and records the error it got.
struct BlockError {
    ErrorPtr error;
    std::shared_ptr<ErrorPtr> received = std::make_shared<ErrorPtr>();
};

BlockError blockError(ErrorPtr result)
{
    BlockError made;
    made.error = errorWithDomain("Test", 1, "D", "S", {"Go"},
                                 {[received = made.received, result](const ErrorPtr& error) {
                                     *received = error;
                                     return result;
                                 }});
    return made;
}

std::shared_ptr<ZRBlockErrorRecoveryAttempter> blockAttempterOf(const ErrorPtr& error)
{
    return std::dynamic_pointer_cast<ZRBlockErrorRecoveryAttempter>(error->recoveryAttempter());
}

QString reasonOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
        return e.reason();
    }
    return QString();
}

} // namespace

TEST(ZRBlockErrorRecoveryAdditionsTest, ConstructorStoresTitlesBlocksAndANewAttempter)
{
    std::vector<int> ran;
    const ErrorPtr error = errorWithDomain(
        "Test", 42, "D", "S", {"Retry", "Cancel"},
        {[&](const ErrorPtr&) { ran.push_back(0); return ErrorPtr(); },
         [&](const ErrorPtr&) { ran.push_back(1); return ErrorPtr(); }});
    EXPECT_EQ(typeid(*error), typeid(Error));
    EXPECT_EQ(error->domain(), "Test");
    EXPECT_EQ(error->code(), 42);
    EXPECT_EQ(error->localizedDescription(), "D");
    EXPECT_EQ(error->localizedRecoverySuggestion(), "S");
    EXPECT_EQ(error->localizedRecoveryOptions(), (QStringList{"Retry", "Cancel"}));
    const Value blocks = error->userInfo().at(ZRRecoveryBlocksErrorKey);
    ASSERT_EQ(blocks.count(), 2u);
    EXPECT_NE(blocks.at(0).objectAs<ZRRecoveryBlock>(), nullptr);
    ASSERT_NE(blockAttempterOf(error), nullptr);
    EXPECT_NE(blockAttempterOf(error), blockAttempterOf(blockError(nullptr).error)) << "one attempter per error";

    EXPECT_EQ(*error->recoveryAttempter()->attemptRecoveryFromError(error, 1), true);
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST(ZRBlockErrorRecoveryAdditionsTest, TitlesAndBlocksMustBeAsMany)
{
    const auto block = [](const ErrorPtr&) { return ErrorPtr(); };
    EXPECT_EQ(reasonOf([&] { errorWithDomain("Test", 1, "D", "S", {"One", "Two"}, {block}); }),
              "Invalid parameter not satisfying: [inRecoveryTitles count] == [inRecoveryBlocks count]");
    EXPECT_EQ(reasonOf([&] { errorWithDomain("Test", 1, "D", "S", {}, {block}); }),
              "Invalid parameter not satisfying: [inRecoveryTitles count] == [inRecoveryBlocks count]");
    EXPECT_THROW(errorWithDomain("Test", 1, "D", "S", {"One"}, {ZRRecoveryBlock::Function()}), platform::Exception);
}

TEST(ZRBlockErrorRecoveryAttempterTest, RunsTheChosenBlockAndKeepsItsError)
{
    const ErrorPtr next = Error::create("Next", 2);
    const ErrorPtr error = errorWithDomain("Test", 1, "D", "S", {"Fail", "Succeed"},
                                           {[&](const ErrorPtr&) { return next; },
                                            [](const ErrorPtr&) { return ErrorPtr(); }});
    const auto attempter = blockAttempterOf(error);

    EXPECT_EQ(attempter->attemptRecoveryFromError(error, 0), true);
    EXPECT_EQ(attempter->recoveryError(), next);

    // The callback form answers true at once; the next run replaces the kept error.
    std::optional<bool> answer;
    EXPECT_TRUE(attempter->attemptRecoveryFromError(error, 1, [&](bool didRecover) { answer = didRecover; }));
    EXPECT_EQ(answer, true);
    EXPECT_EQ(attempter->recoveryError(), nullptr);
}

TEST(ZRBlockErrorRecoveryAttempterTest, BlockGetsTheErrorItWasAskedAbout)
{
    const BlockError made = blockError(nullptr);
    // A copy with more user info shares blocks and attempter; the block sees the copy.
    const ErrorPtr copy = errorBySettingUserInfoObject(made.error, Value(1), "extra");
    EXPECT_TRUE(*copy->recoveryAttempter()->attemptRecoveryFromError(copy, 0));
    EXPECT_EQ(*made.received, copy);
}

TEST(ZRBlockErrorRecoveryAttempterTest, IndexBeyondTheBlocksIsAProgrammingError)
{
    const BlockError made = blockError(Error::create("Next", 2));
    const auto attempter = blockAttempterOf(made.error);
    const QString expected = "Invalid parameter not satisfying: recoveryOptionIndex < [recoveryBlocks count]";
    EXPECT_EQ(reasonOf([&] { attempter->attemptRecoveryFromError(made.error, 1); }), expected);
    EXPECT_EQ(reasonOf([&] { attempter->attemptRecoveryFromError(Error::create("Plain", 1), 0); }), expected)
        << "an error without blocks";
    EXPECT_EQ(reasonOf([&] { attempter->attemptRecoveryFromError(nullptr, 0); }), expected);
    EXPECT_EQ(*made.received, nullptr) << "no block ran";
}

TEST(ZRBlockErrorRecoveryAttempterTest, ThrowingBlockLeavesNoStaleError)
{
    bool fail = false;
    const ErrorPtr error = errorWithDomain("Test", 1, "D", "S", {"Go"}, {[&](const ErrorPtr&) {
        if (fail)
            platform::Exception::raise(platform::Exception::Generic, "block failed");
        return Error::create("Next", 2);
    }});
    const auto attempter = blockAttempterOf(error);
    attempter->attemptRecoveryFromError(error, 0);
    ASSERT_NE(attempter->recoveryError(), nullptr);
    fail = true;
    EXPECT_THROW(attempter->attemptRecoveryFromError(error, 0), platform::Exception);
    EXPECT_EQ(attempter->recoveryError(), nullptr);
}

TEST(ZRBlockErrorRecoveryAdditionsTest, SettingAUserInfoObject)
{
    const auto zrError = ZRError::errorWithDomainCodeDescriptionUnderlyingError("Wrap", 3, "D",
                                                                                Error::create("Under", 4));
    // None returns the very same error.
    EXPECT_EQ(errorBySettingUserInfoObject(zrError, Value(), "key"), zrError);
    EXPECT_EQ(errorBySettingUserInfoObject(nullptr, Value(1), "key"), nullptr);

    const ErrorPtr copy = errorBySettingUserInfoObject(zrError, Value("v"), "key");
    ASSERT_NE(copy, zrError);
    EXPECT_NE(std::dynamic_pointer_cast<const ZRError>(copy), nullptr) << "a ZRError stays a ZRError";
    EXPECT_EQ(copy->domain(), "Wrap");
    EXPECT_EQ(copy->code(), 3);
    EXPECT_EQ(copy->userInfo().at("key"), Value("v"));
    EXPECT_EQ(copy->underlyingError(), zrError->underlyingError());
    EXPECT_EQ(zrError->userInfo().count("key"), 0u) << "the original is unchanged";

    const ErrorPtr plain = errorBySettingUserInfoObject(Error::create("P", 1, {{"key", 1}}), Value(2), "key");
    EXPECT_EQ(typeid(*plain), typeid(Error));
    EXPECT_EQ(plain->userInfo().at("key"), Value(2));
}

// Where findRecoveryError finds the kept error (or none).
TEST(ZRBlockErrorRecoveryAdditionsTest, FindRecoveryErrorSearchesDownTheChain)
{
    const ErrorPtr kept = Error::create("Kept", 9);
    enum class Shape { Plain, OwnKept, OwnKeptNone, UnderlyingKept, OwnNoneUnderlyingKept, ZRErrorOverKept, Unrun };
    struct Row {
        const char* name;
        Shape shape;
        bool found;
    } rows[] = {
        {"plain error, no attempter", Shape::Plain, false},
        {"own block attempter kept F", Shape::OwnKept, true},
        {"own block returned none", Shape::OwnKeptNone, false},
        {"underlying block attempter kept F", Shape::UnderlyingKept, true},
        {"own kept none, underlying kept F", Shape::OwnNoneUnderlyingKept, true},
        {"ZRError (its own attempter) over a block error that kept F", Shape::ZRErrorOverKept, true},
        {"no block ran", Shape::Unrun, false},
    };
    for (const Row& row : rows) {
        const BlockError keeping = blockError(kept);
        const BlockError keepingNone = blockError(nullptr);
        ErrorPtr error;
        switch (row.shape) {
        case Shape::Plain:
            error = Error::create("P", 1);
            break;
        case Shape::OwnKept:
        case Shape::Unrun:
            error = keeping.error;
            break;
        case Shape::OwnKeptNone:
            error = keepingNone.error;
            break;
        case Shape::UnderlyingKept:
            error = Error::create("P", 1, {{platform::UnderlyingErrorKey, Error::valueFromError(keeping.error)}});
            break;
        case Shape::OwnNoneUnderlyingKept: {
            ValueDictionary info = keepingNone.error->userInfo();
            info[platform::UnderlyingErrorKey] = Error::valueFromError(keeping.error);
            error = Error::create("P", 1, info);
            break;
        }
        case Shape::ZRErrorOverKept:
            error = ZRError::errorWithDomainCodeDescriptionUnderlyingError("Z", 1, "D", keeping.error);
            break;
        }
        if (row.shape != Shape::Unrun) {
            keeping.error->recoveryAttempter()->attemptRecoveryFromError(keeping.error, 0);
            keepingNone.error->recoveryAttempter()->attemptRecoveryFromError(keepingNone.error, 0);
        }
        EXPECT_EQ(findRecoveryError(error), row.found ? kept : nullptr) << row.name;
    }
    EXPECT_EQ(findRecoveryError(nullptr), nullptr);
}
