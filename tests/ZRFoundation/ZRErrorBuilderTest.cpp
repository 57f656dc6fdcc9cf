#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRBlockErrorRecoveryAttempter.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorBuilder.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Error;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;

namespace {

class FixedAttempter : public platform::Object, public platform::ErrorRecoveryAttempter
{
public:
    std::optional<bool> attemptRecoveryFromError(const ErrorPtr&, std::size_t) override { return true; }
};

ZRRecoveryBlock::Function returning(ErrorPtr result)
{
    return [result](const ErrorPtr&) { return result; };
}

std::size_t blockCount(const ErrorPtr& error)
{
    const auto it = error->userInfo().find(ZRRecoveryBlocksErrorKey);
    return it == error->userInfo().end() ? 0 : it->second.count();
}

std::shared_ptr<platform::Object> storedAttempter(const ErrorPtr& error)
{
    const auto it = error->userInfo().find(platform::RecoveryAttempterErrorKey);
    return it == error->userInfo().end() ? nullptr : it->second.object();
}

} // namespace

TEST(ZRErrorBuilderTest, OptionsShareOneBlockAttempter)
{
    const ErrorPtr retried = Error::create("Retry", 1);
    const auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain("Test");
    builder->setCode(1611);
    builder->setLocalizedDescription("D");
    builder->addRecoveryOptionWithTitle("Try Again", returning(retried));
    builder->addRecoveryOptionWithTitle("Cancel", returning(nullptr));

    const ErrorPtr two = builder->generateError();
    EXPECT_EQ(two->domain(), "Test");
    EXPECT_EQ(two->code(), 1611);
    EXPECT_EQ(two->localizedDescription(), "D");
    EXPECT_EQ(two->localizedRecoveryOptions(), (QStringList{"Try Again", "Cancel"}));
    EXPECT_EQ(blockCount(two), 2u);
    const auto attempter = std::dynamic_pointer_cast<ZRBlockErrorRecoveryAttempter>(two->recoveryAttempter());
    ASSERT_NE(attempter, nullptr);

    builder->addRecoveryOptionWithTitle("Skip", returning(nullptr));
    const ErrorPtr three = builder->generateError();
    EXPECT_EQ(three->localizedRecoveryOptions(), (QStringList{"Try Again", "Cancel", "Skip"}));
    EXPECT_EQ(blockCount(three), 3u);
    EXPECT_EQ(three->recoveryAttempter(), attempter) << "the third option keeps the attempter";
    EXPECT_EQ(two->localizedRecoveryOptions().size(), 2) << "errors made earlier keep their options";
    EXPECT_EQ(blockCount(two), 2u);

    // The option's block runs through the error's attempter.
    EXPECT_TRUE(*three->recoveryAttempter()->attemptRecoveryFromError(three, 0));
    EXPECT_EQ(findRecoveryError(three), retried);
}

TEST(ZRErrorBuilderTest, PropertiesLiveInTheUserInfo)
{
    struct Row {
        QString key;
        std::function<void(ZRErrorBuilder&, const QString&)> set;
        std::function<QString(const ZRErrorBuilder&)> get;
    } rows[] = {
        {platform::LocalizedDescriptionKey, &ZRErrorBuilder::setLocalizedDescription,
         &ZRErrorBuilder::localizedDescription},
        {platform::LocalizedRecoverySuggestionErrorKey, &ZRErrorBuilder::setLocalizedRecoverySuggestion,
         &ZRErrorBuilder::localizedRecoverySuggestion},
        {platform::HelpAnchorErrorKey, &ZRErrorBuilder::setHelpAnchor, &ZRErrorBuilder::helpAnchor},
    };
    for (const Row& row : rows) {
        ZRErrorBuilder builder;
        row.set(builder, "text");
        EXPECT_EQ(builder.userInfo().at(row.key), Value("text")) << row.key.toStdString();
        EXPECT_EQ(row.get(builder), "text");
        row.set(builder, QString());
        EXPECT_EQ(builder.userInfo().count(row.key), 0u) << "an absent value removes " << row.key.toStdString();
        EXPECT_TRUE(row.get(builder).isNull());
    }

    ZRErrorBuilder builder;
    const ErrorPtr underlying = Error::create("Under", 1);
    builder.setUnderlyingError(underlying);
    EXPECT_EQ(builder.underlyingError(), underlying);
    builder.setUnderlyingError(nullptr);
    EXPECT_EQ(builder.userInfo().count(platform::UnderlyingErrorKey), 0u);

    const auto attempter = std::make_shared<FixedAttempter>();
    builder.setRecoveryAttempter(attempter);
    EXPECT_EQ(builder.recoveryAttempter(), attempter);
    builder.setRecoveryAttempter(nullptr);
    EXPECT_EQ(builder.userInfo().count(platform::RecoveryAttempterErrorKey), 0u);
    EXPECT_EQ(builder.code(), 0);
    EXPECT_FALSE(builder.errorClass());
}

TEST(ZRErrorBuilderTest, ASetAttempterIsNotReplacedByOptions)
{
    const auto attempter = std::make_shared<FixedAttempter>();
    ZRErrorBuilder builder;
    builder.setDomain("Test");
    builder.setRecoveryAttempter(attempter);
    builder.addRecoveryOptionWithTitle("Go", returning(nullptr));
    EXPECT_EQ(builder.generateError()->recoveryAttempter(), attempter);

    // Setting one after options replaces the block attempter they installed.
    ZRErrorBuilder later;
    later.setDomain("Test");
    later.addRecoveryOptionWithTitle("Go", returning(nullptr));
    later.setRecoveryAttempter(attempter);
    EXPECT_EQ(later.generateError()->recoveryAttempter(), attempter);
}

TEST(ZRErrorBuilderTest, ReofferingAnErrorWithNewOptions)
{
    const ErrorPtr original =
        errorWithDomain("Orig", 7, "D", "S", {"A", "B"}, {returning(nullptr), returning(nullptr)});
    const auto oldAttempter = storedAttempter(original);

    ZRErrorBuilder builder;
    builder.takeAttributesFromError(*original);
    builder.clearRecoveryOptionsAndBlocks();
    const ErrorPtr cleared = builder.generateError();
    EXPECT_EQ(cleared->domain(), "Orig");
    EXPECT_EQ(cleared->code(), 7);
    EXPECT_EQ(cleared->localizedDescription(), "D");
    EXPECT_TRUE(cleared->localizedRecoveryOptions().isEmpty());
    EXPECT_EQ(blockCount(cleared), 0u);
    EXPECT_EQ(storedAttempter(cleared), oldAttempter) << "the attempter stays unless cleared too";

    builder.setRecoveryAttempter(nullptr);
    builder.addRecoveryOptionWithTitle("New", returning(nullptr));
    const ErrorPtr reoffered = builder.generateError();
    EXPECT_EQ(reoffered->localizedRecoveryOptions(), QStringList{"New"});
    ASSERT_NE(storedAttempter(reoffered), nullptr);
    EXPECT_NE(storedAttempter(reoffered), oldAttempter);
    EXPECT_EQ(original->localizedRecoveryOptions().size(), 2) << "the original keeps its options";
}

TEST(ZRErrorBuilderTest, GeneratedClassFollowsTheTakenError)
{
    ZRErrorBuilder builder;
    builder.setDomain("Test");
    const ErrorPtr plain = builder.generateError();
    EXPECT_EQ(typeid(*plain), typeid(Error));

    const auto zrError = ZRError::errorWithDomainCodeDescriptionUnderlyingError(
        "Z", 5, "D", Error::create("U", 1, {{platform::LocalizedDescriptionKey, "U"}}));
    builder.takeAttributesFromError(*zrError);
    builder.addRecoveryOptionWithTitle("Go", returning(nullptr));
    const ErrorPtr made = builder.generateError();
    const auto madeZR = std::dynamic_pointer_cast<const ZRError>(made);
    ASSERT_NE(madeZR, nullptr);
    EXPECT_EQ(made->domain(), "Z");
    EXPECT_EQ(made->localizedRecoverySuggestion(), "U") << "the underlying error came along";
    EXPECT_EQ(made->recoveryAttempter(), madeZR) << "a ZRError is its own attempter";

    builder.takeAttributesFromError(*plain);
    EXPECT_EQ(typeid(*builder.generateError()), typeid(Error));

    builder.setErrorClass(ZRErrorBuilder::zrErrorClass());
    EXPECT_NE(std::dynamic_pointer_cast<const ZRError>(builder.generateError()), nullptr);
}

TEST(ZRErrorBuilderTest, GeneratedErrorTakesACopyOfTheUserInfo)
{
    ZRErrorBuilder builder;
    builder.setDomain("Test");
    builder.setLocalizedDescription("before");
    const ErrorPtr error = builder.generateError();
    builder.setLocalizedDescription("after");
    builder.userInfo()["more"] = 1;
    EXPECT_EQ(error->localizedDescription(), "before");
    EXPECT_EQ(error->userInfo().size(), 1u);
}

TEST(ZRErrorBuilderTest, ProgrammingErrors)
{
    ZRErrorBuilder builder;
    EXPECT_THROW(builder.generateError(), platform::Exception) << "a domain is required";
    EXPECT_THROW(builder.addRecoveryOptionWithTitle("Go", ZRRecoveryBlock::Function()), platform::Exception);
    EXPECT_TRUE(builder.userInfo().empty()) << "a refused option changes nothing";
}
