// Object specifiers and test clauses: built here, resolved by the stand-in
// skeleton in its own process, and read back.

#include "StandIns/StandInProcess.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUComparisonDescriptor.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AULogicalDescriptor.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"

#include <gtest/gtest.h>

using platform::fourCC;

namespace {

constexpr auto specifierTestAlbum = fourCC("ipal");
constexpr auto specifierTestPhoto = fourCC("ipmr");
constexpr auto specifierTestName = fourCC("pnam");

platform::Value specifierTestStrings(std::initializer_list<const char*> strings)
{
    platform::ValueArray array;
    for (const char* string : strings)
        array.push_back(platform::Value(QString::fromUtf8(string)));
    return platform::Value(array);
}

// The name property of the object under test, for whose-clauses.
AUDescriptorPtr specifierTestExaminedName()
{
    return std::make_shared<AUObjectSpecifier>(fourCC("prop"), fourCC("prop"), AUType::typeWithType(specifierTestName));
}

AUDescriptorPtr specifierTestExaminedID()
{
    return std::make_shared<AUObjectSpecifier>(fourCC("prop"), fourCC("prop"), AUType::typeWithType(fourCC("ID  ")));
}

} // namespace

TEST(AUObjectSpecifierTest, PartsReadBackAsMade)
{
    const auto first = AUObjectSpecifier::ordinalSpecifierWithContainer(nullptr, specifierTestAlbum, fourCC("firs"));
    EXPECT_EQ(first->objectClassCode(), specifierTestAlbum);
    EXPECT_EQ(first->keyForm(), fourCC("indx"));
    ASSERT_TRUE(first->keyData());
    EXPECT_EQ(first->keyData()->descriptorType(), platform::aetype::AbsoluteOrdinal);
    std::uint32_t ordinal = 0;
    first->keyData()->getBytes(&ordinal, sizeof ordinal);
    EXPECT_EQ(platform::FourCharCode(ordinal), fourCC("firs"));
    EXPECT_FALSE(first->container());

    const auto summer = AUObjectSpecifier::nameSpecifierWithContainer(nullptr, specifierTestAlbum,
                                                                      platform::Value(QStringLiteral("Summer")));
    const auto name = AUObjectSpecifier::propertySpecifierWithContainer(summer, specifierTestName);
    EXPECT_EQ(name->objectClassCode(), fourCC("prop"));
    EXPECT_EQ(name->keyForm(), fourCC("prop"));
    EXPECT_TRUE(name->keyData()->isEqual(*AUType::typeWithType(specifierTestName)));
    ASSERT_TRUE(name->container());
    EXPECT_TRUE(name->container()->isEqual(*summer));
    EXPECT_TRUE(name->isEqual(*summer->specifierForProperty(AUType::typeWithType(specifierTestName))));
    EXPECT_FALSE(summer->specifierForElementType(specifierTestPhoto, fourCC("name"), AUString::stringDescWithString(QStringLiteral("x"))));

    // Made apart, equal parts are equal specifiers; any part differing is not.
    struct Row {
        AUObjectSpecifierPtr other;
        bool equal;
        const char* why;
    };
    const Row rows[] = {
        {AUObjectSpecifier::nameSpecifierWithContainer(nullptr, specifierTestAlbum, platform::Value(QStringLiteral("Summer"))), true, "same parts"},
        {AUObjectSpecifier::nameSpecifierWithContainer(nullptr, specifierTestAlbum, platform::Value(QStringLiteral("Winter"))), false, "another name"},
        {AUObjectSpecifier::nameSpecifierWithContainer(nullptr, specifierTestPhoto, platform::Value(QStringLiteral("Summer"))), false, "another class"},
        {AUObjectSpecifier::nameSpecifierWithContainer(first, specifierTestAlbum, platform::Value(QStringLiteral("Summer"))), false, "another container"},
        {AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, specifierTestAlbum, platform::Value(QStringLiteral("Summer"))), false, "another key form"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(summer->isEqual(*row.other), row.equal) << row.why;

    // An identifier above 32 bits travels as 'comp' and reads back whole.
    const std::int64_t big = (std::int64_t(1) << 40) + 7;
    const auto byID = AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, specifierTestPhoto, platform::Value(big));
    EXPECT_EQ(byID->keyData()->descriptorType(), platform::aetype::SInt64);
    EXPECT_EQ(byID->keyData()->objectValue().toInt64(), big);

    // Through the registry, a raw 'obj ' with a null 'from' wraps as a specifier without container.
    const auto wrapped = std::dynamic_pointer_cast<AUObjectSpecifier>(AUDescriptor::descriptorWithAEDesc(first->descriptor()));
    ASSERT_TRUE(wrapped);
    EXPECT_FALSE(wrapped->container());
    EXPECT_TRUE(wrapped->isEqual(*first));
    EXPECT_TRUE(std::dynamic_pointer_cast<AULogicalDescriptor>(AUDescriptor::descriptorWithAEDesc(
        AULogicalDescriptor::orDescriptorWithTerms(std::make_shared<AUList>())->descriptor())));
    EXPECT_THROW(AULogicalDescriptor(fourCC("AND "), AUString::stringDescWithString(QStringLiteral("no list"))),
                 platform::Exception);
}

TEST(AUObjectSpecifierTest, EveryKeyFormIsResolvedByThePeer)
{
    const QString problem = standintest::sessionBusProblem();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    standintest::StandInProcess peer(QStringLiteral("specifiers"));
    const QString failure = peer.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const auto app = AUAddress::addressWithBundleIdentifier(peer.bundleIdentifier());

    const auto summer = AUObjectSpecifier::nameSpecifierWithContainer(nullptr, specifierTestAlbum,
                                                                      platform::Value(QStringLiteral("Summer")));
    const auto beginsWithS = std::make_shared<AUComparisonDescriptor>(
        fourCC("bgwt"), specifierTestExaminedName(), AUString::stringDescWithString(QStringLiteral("S")));
    const auto idOrName = AULogicalDescriptor::orDescriptorWithTerms(AUList::listWithDescriptors(
        {AUComparisonDescriptor::equalsDescriptorWithOperand(specifierTestExaminedID(), AUNumber::numberDescWithInt(11)),
         AUComparisonDescriptor::equalsDescriptorWithOperand(specifierTestExaminedName(),
                                                             AUString::stringDescWithString(QStringLiteral("Dune")))}));
    const auto nameOf = [](const AUObjectSpecifierPtr& object) {
        return AUObjectSpecifier::propertySpecifierWithContainer(object, specifierTestName);
    };
    struct Row {
        AUObjectSpecifierPtr specifier;
        platform::Value value;
        const char* why;
    };
    const Row rows[] = {
        {nameOf(nullptr), platform::Value(QStringLiteral("Skeleton")), "'prop' of the application"},
        {AUObjectSpecifier::propertySpecifierWithContainer(
             AUObjectSpecifier::ordinalSpecifierWithContainer(nullptr, specifierTestAlbum, fourCC("firs")), fourCC("ID  ")),
         platform::Value(1), "'indx' 'firs'"},
        {nameOf(AUObjectSpecifier::ordinalSpecifierWithContainer(nullptr, specifierTestPhoto, fourCC("last"))),
         platform::Value(QStringLiteral("Snow")), "'indx' 'last' over all photos"},
        {nameOf(AUObjectSpecifier::makeWithObjectClassContainerDescriptorKeyFormKeyData(
             specifierTestPhoto, summer, fourCC("indx"), AUNumber::numberDescWithInt(2))),
         platform::Value(QStringLiteral("Sunset")), "'indx' by number inside a named container"},
        {nameOf(AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, specifierTestPhoto, platform::Value(13))),
         platform::Value(QStringLiteral("Dune")), "'ID  '"},
        {nameOf(AUObjectSpecifier::ordinalSpecifierWithContainer(summer, specifierTestPhoto, fourCC("all "))),
         specifierTestStrings({"Beach", "Sunset", "Dune"}), "'indx' 'all '"},
        {nameOf(AUObjectSpecifier::testSpecifierWithContainer(nullptr, specifierTestPhoto, beginsWithS)),
         specifierTestStrings({"Sunset", "Snow"}), "'test' with a comparison"},
        {nameOf(AUObjectSpecifier::testSpecifierWithContainer(nullptr, specifierTestPhoto, idOrName)),
         specifierTestStrings({"Beach", "Dune"}), "'test' with a logical 'OR  '"},
    };
    for (const Row& row : rows) {
        const AUDescriptorPtr value = row.specifier->retrieveDataFromApp(app);
        ASSERT_TRUE(value) << row.why;
        EXPECT_EQ(value->objectValue(), row.value) << row.why;
    }

    // A specifier the peer sends back reads as one made here.
    const AUDescriptorPtr winter = AUObjectSpecifier::nameSpecifierWithContainer(
        nullptr, specifierTestAlbum, platform::Value(QStringLiteral("Winter")))->retrieveDataFromApp(app);
    const auto returned = std::dynamic_pointer_cast<AUObjectSpecifier>(winter);
    ASSERT_TRUE(returned);
    EXPECT_FALSE(returned->container());
    EXPECT_TRUE(returned->isEqual(*AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, specifierTestAlbum, platform::Value(2))));

    // A name that is not there: no direct object, and -1728 in the reply.
    const auto missing = nameOf(AUObjectSpecifier::nameSpecifierWithContainer(nullptr, specifierTestAlbum,
                                                                              platform::Value(QStringLiteral("Spring"))));
    EXPECT_FALSE(missing->retrieveDataFromApp(app));
    const auto reply = AUAppleEvent::getDataEventToApp(app, missing)->send();
    ASSERT_TRUE(reply->replyError());
    EXPECT_EQ(reply->replyError()->code(), -1728);
}
