#include "ZRFoundation/ZRVersionNumber.h"
#include "ZRFoundation/ZRBundleAdditions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QDir>

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using platform::ComparisonResult;
using platform::Value;
using Digits = std::vector<std::int32_t>;

namespace {

const char* orderName(ComparisonResult result)
{
    switch (result) {
    case ComparisonResult::OrderedAscending: return "ascending";
    case ComparisonResult::OrderedSame: return "same";
    case ComparisonResult::OrderedDescending: return "descending";
    }
    return "?";
}

ComparisonResult reversed(ComparisonResult result)
{
    return static_cast<ComparisonResult>(-static_cast<int>(result));
}

} // namespace

TEST(ZRVersionNumberTest, ParsesPartsAsTheScannerReadsThem)
{
    constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t minInt = std::numeric_limits<std::int32_t>::min();
    const struct Row {
        const char* text;
        Digits digits;
    } rows[] = {
        {"1.0b2", {1, 0, -24, 2}},
        {"10.6.8", {10, 6, 8}},
        {"2.0rc1", {2, 0}},
        {"1.0ab", {1, 0, -25}},
        {"1.0a1", {1, 0, -25, 1}},
        {"1.0 (1234)", {1, 0}},
        {"  1.2  ", {1, 2}},
        {"", {}},
        {"beta", {-24}},
        {"x1", {}},
        {"1 . 2", {1, 2}},           // white space is skipped before each item
        {"1..2", {1}},               // a second "." is not a number
        {"+3.-4", {3, -4}},          // signs are part of the number
        {"4294967296.1", {maxInt, 1}},  // beyond 32 bits clamps
        {"-99999999999", {minInt}},
    };
    for (const Row& row : rows) {
        const ZRVersionNumber version{QString::fromUtf8(row.text)};
        EXPECT_EQ(version.digits(), row.digits) << row.text;
    }
}

TEST(ZRVersionNumberTest, VersionWithStringGivesNoneOnlyForNullString)
{
    EXPECT_EQ(ZRVersionNumber::versionWithString(QString()), nullptr);
    const auto empty = ZRVersionNumber::versionWithString(QStringLiteral(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->countOfDigits(), 0u);
}

TEST(ZRVersionNumberTest, ComparesByPartsWithMissingPartsAsZero)
{
    using enum ComparisonResult;
    const struct Row {
        const char* a;
        const char* b;
        ComparisonResult expected;
    } rows[] = {
        {"1.0b2", "1.0", OrderedAscending},
        {"1.0", "1.0.0", OrderedSame},
        {"1.0.0", "1.0.1", OrderedAscending},
        {"1.0a1", "1.0b1", OrderedAscending},
        {"1.0b1", "1.0b2", OrderedAscending},
        {"1.0a9", "1.0b1", OrderedAscending},
        {"9.4.3", "10.6", OrderedAscending},
        {"1.0.0.1", "1.0", OrderedDescending},
        {"1.0", "1.0b2", OrderedDescending},
        {"1.0.0b1", "1.0", OrderedAscending},
        {"", "0", OrderedSame},
        {"", "0.0", OrderedSame},
        {"", "0.1", OrderedAscending},
        {"2.0rc1", "2", OrderedSame},
        {"1.10", "1.9", OrderedDescending},
    };
    for (const Row& row : rows) {
        const QString a = QString::fromUtf8(row.a);
        const QString b = QString::fromUtf8(row.b);
        // Each pair in both directions: the longer version decides on either side.
        EXPECT_STREQ(orderName(ZRVersionNumber::compareVersionString(a, b)), orderName(row.expected))
            << row.a << " vs " << row.b;
        EXPECT_STREQ(orderName(ZRVersionNumber::compareVersionString(b, a)), orderName(reversed(row.expected)))
            << row.b << " vs " << row.a;
        EXPECT_EQ(ZRVersionNumber(a).compare(b), row.expected) << row.a << " vs string " << row.b;
    }
}

TEST(ZRVersionNumberTest, EqualityAndHashIgnoreTrailingZeros)
{
    const auto one = ZRVersionNumber::versionWithString(QStringLiteral("1.0"));
    const auto oneZeroZero = ZRVersionNumber::versionWithString(QStringLiteral("1.0.0"));
    const auto oneBeta = ZRVersionNumber::versionWithString(QStringLiteral("1.0b"));
    const auto oneBetaZero = std::make_shared<ZRVersionNumber>(Digits{1, 0, -24, 0});
    const auto empty = std::make_shared<ZRVersionNumber>(QStringLiteral("release"));
    const auto zero = std::make_shared<ZRVersionNumber>(QStringLiteral("0.0"));

    EXPECT_TRUE(one->isEqual(*oneZeroZero));
    EXPECT_TRUE(oneZeroZero->isEqual(*one));
    EXPECT_EQ(one->hash(), oneZeroZero->hash());
    EXPECT_TRUE(oneBeta->isEqual(*oneBetaZero));
    EXPECT_EQ(oneBeta->hash(), oneBetaZero->hash());
    EXPECT_TRUE(empty->isEqual(*zero));
    EXPECT_EQ(empty->hash(), zero->hash());
    EXPECT_FALSE(one->isEqual(*oneBeta));

    // Against another kind of object: identity only.
    const auto other = std::make_shared<platform::Object>();
    EXPECT_FALSE(one->isEqual(*other));
    EXPECT_TRUE(one->isEqual(*one));

    // Values holding versions de-duplicate as equal versions.
    platform::ValueSet set{Value(one), Value(oneZeroZero), Value(oneBeta)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ZRVersionNumberTest, VersionStringReadsBackAsTheSameParts)
{
    // Every list of up to four parts drawn from these values, letters, their
    // neighbours and the limits among them, written and parsed again.
    const std::int32_t values[] = {std::numeric_limits<std::int32_t>::min(), -200, -122, -26, -25, -24, -23, -1, 0, 1,
                                   10, std::numeric_limits<std::int32_t>::max()};
    constexpr std::size_t valueCount = std::size(values);
    std::size_t lists = 0;
    for (std::size_t length = 0; length <= 4; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i)
            combinations *= valueCount;
        for (std::size_t n = 0; n < combinations; ++n, ++lists) {
            Digits digits;
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= valueCount)
                digits.push_back(values[rest % valueCount]);
            const QString text = ZRVersionNumber(digits).versionString();
            ASSERT_EQ(ZRVersionNumber(text).digits(), digits) << text.toStdString();
        }
    }
    EXPECT_EQ(lists, 1 + 12 + 144 + 1728 + 20736u);
}

TEST(ZRVersionNumberTest, VersionStringWritesPartsBack)
{
    const struct Row {
        Digits digits;
        const char* text;
    } rows[] = {
        {{1, 0, -24, 2}, "1.0b2"},
        {{10, 6, 8}, "10.6.8"},
        {{1, 0, -25}, "1.0a"},
        {{-24, 1}, "b1"},
        {{}, ""},
        {{2, 0}, "2.0"},
        // Parts with no letter of their own: the signed number, and a "." before
        // a number that follows one.
        {{1, -200, 3}, "1-200.3"},
        {{1, -23}, "1-23"},
        {{-1, 0}, "-1.0"},
        // Two letters in a row would read as one run: the second as its number.
        {{1, -24, -25}, "1b-25"},
        {{-25, -25, 2}, "a-25.2"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZRVersionNumber(row.digits).versionString(), QString::fromUtf8(row.text));
        EXPECT_EQ(ZRVersionNumber(QString::fromUtf8(row.text)).digits(), row.digits) << row.text;
    }

    EXPECT_EQ(ZRVersionNumber(QStringLiteral("1.0b2")).versionString(), "1.0b2");
    EXPECT_EQ(ZRVersionNumber(QStringLiteral("  1.2  ")).versionString(), "1.2");
    EXPECT_EQ(ZRVersionNumber(QStringLiteral("1.-200")).digits(), (Digits{1, -200}));
    EXPECT_EQ(ZRVersionNumber(QStringLiteral("1-200")).digits(), (Digits{1, -200}));
}

TEST(ZRVersionNumberTest, MajorVersionNumber)
{
    EXPECT_EQ(ZRVersionNumber(QStringLiteral("10.6.8")).majorVersionNumber(), 10u);
    EXPECT_EQ(ZRVersionNumber(QStringLiteral("")).majorVersionNumber(), 0u);
    EXPECT_EQ(ZRVersionNumber().majorVersionNumber(), 0u);
    // A letter first reads as a large unsigned number.
    EXPECT_EQ(ZRVersionNumber(QStringLiteral("b1")).majorVersionNumber(), static_cast<std::uint32_t>(-24));
}

TEST(ZRVersionNumberTest, DigitMutation)
{
    ZRVersionNumber version(QStringLiteral("1.2"));
    version.addDigit(3);
    EXPECT_EQ(version.versionString(), "1.2.3");
    version.insertObjectInDigitsAtIndex(-24, 2);
    EXPECT_EQ(version.digits(), (Digits{1, 2, -24, 3}));
    EXPECT_EQ(version.countOfDigits(), 4u);
    EXPECT_EQ(version.objectInDigitsAtIndex(2), -24);
    version.insertObjectInDigitsAtIndex(0, 0);
    version.removeObjectFromDigitsAtIndex(0);
    version.removeObjectFromDigitsAtIndex(3);
    EXPECT_EQ(version.versionString(), "1.2b");
    version.setDigits({4, 5});
    EXPECT_EQ(version.versionString(), "4.5");

    const auto expectRangeError = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), platform::Exception::RangeError);
        }
    };
    expectRangeError([&] { (void)version.objectInDigitsAtIndex(2); });
    expectRangeError([&] { version.removeObjectFromDigitsAtIndex(2); });
    expectRangeError([&] { version.insertObjectInDigitsAtIndex(1, 3); });
    EXPECT_EQ(version.digits(), (Digits{4, 5}));
    ZRVersionNumber empty;
    expectRangeError([&] { empty.removeObjectFromDigitsAtIndex(0); });
    empty.insertObjectInDigitsAtIndex(7, 0);
    EXPECT_EQ(empty.digits(), (Digits{7}));
}

TEST(ZRVersionNumberTest, DigitsFromValues)
{
    const platform::ValueArray values{Value(1), Value(2.9), Value(QStringLiteral("x")),
                                      Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max()),
                                      Value(static_cast<long long>(-5000000000))};
    EXPECT_EQ(ZRVersionNumber(values).digits(),
              (Digits{1, 2, 0, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}));
}

TEST(ZRVersionNumberTest, VersionFromInfoValue)
{
    EXPECT_EQ(ZRVersionNumber::versionWithInfoValue(Value()), nullptr);
    EXPECT_EQ(ZRVersionNumber::versionWithInfoValue(Value::null()), nullptr);
    EXPECT_EQ(ZRVersionNumber::versionWithInfoValue(Value(true)), nullptr);
    EXPECT_EQ(ZRVersionNumber::versionWithInfoValue(Value(platform::ValueArray{})), nullptr);
    const auto fromString = ZRVersionNumber::versionWithInfoValue(Value(QStringLiteral("9.4.3")));
    ASSERT_NE(fromString, nullptr);
    EXPECT_EQ(fromString->digits(), (Digits{9, 4, 3}));
    const auto fromNumber = ZRVersionNumber::versionWithInfoValue(Value(1234));
    ASSERT_NE(fromNumber, nullptr);
    EXPECT_EQ(fromNumber->digits(), (Digits{1234}));
}

TEST(ZRVersionNumberTest, DescriptionShowsDigitsAndVersionString)
{
    const ZRVersionNumber version(QStringLiteral("1.0b2"));
    EXPECT_EQ(version.description(),
              QStringLiteral("%1: {digits = (\n    1,\n    0,\n    \"-24\",\n    2\n), versionString = 1.0b2}")
                  .arg(version.shortDescription()));
    EXPECT_TRUE(version.shortDescription().startsWith("<ZRVersionNumber: 0x"));
}

TEST(ZRVersionNumberTest, BundleVersionsComeFromTheInfoDictionary)
{
    testsupport::TemporaryFolder folder;
    const QString app = folder.filePath("iPhoto.app");
    ASSERT_TRUE(QDir().mkpath(app + "/Contents"));
    ASSERT_TRUE(platform::writePropertyListFile(
        platform::Value(platform::ValueDictionary{{"CFBundleVersion", "9.4.3"}}), app + "/Contents/Info.plist",
        platform::PropertyListFormat::Xml, nullptr));
    const auto bundle = platform::Bundle::bundleWithPath(app);
    ASSERT_NE(bundle, nullptr);
    const auto version = versionNumber(*bundle);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->versionString(), "9.4.3");
    EXPECT_EQ(version->compare(QStringLiteral("10.6")), platform::ComparisonResult::OrderedAscending);
    EXPECT_EQ(zr_displayVersionNumber(*bundle), nullptr) << "no CFBundleShortVersionString";
}
