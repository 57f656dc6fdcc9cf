#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using platform::ComparisonResult;
using platform::Date;
using platform::Value;

namespace {

constexpr auto Ascending = ComparisonResult::OrderedAscending;
constexpr auto Same = ComparisonResult::OrderedSame;
constexpr auto Descending = ComparisonResult::OrderedDescending;

struct Row {
    Value a;
    Value b;
    ComparisonResult expected;
};

} // namespace

TEST(ComparatorTest, CompareOrdersNumbersStringsAndDates)
{
    const std::vector<Row> rows{
        {Value(1), Value(2.5), Ascending},
        {Value(3.0), Value(3), Same},
        {Value(true), Value(0), Descending},
        {Value(-1), Value::unsignedInteger(18446744073709551615ULL), Ascending},
        {Value::integer(9007199254740993LL), Value(9007199254740992.0), Descending},
        {Value(2), Value(2.5), Ascending},
        {Value(-3), Value(-3.5), Descending},
        {Value(std::nan("")), Value(-1e300), Ascending},   // NaN first
        {Value(std::nan("")), Value(0), Ascending},
        {Value::unsignedInteger(18446744073709551615ULL), Value(1e30), Ascending},
        {Value("a"), Value("b"), Ascending},
        {Value("B"), Value("a"), Ascending},   // literal, not by case
        {Value("abc"), Value("abc"), Same},
        // UTF-16 order: a surrogate pair (U+1F600) sorts before U+FFFD.
        {Value(QString::fromUtf8("\xF0\x9F\x98\x80")), Value(QString(QChar(0xFFFD))), Ascending},
        {Value(Date(10)), Value(Date(-5)), Descending},
        {Value(), Value(0), Ascending},   // no value first
        {Value::null(), Value(""), Ascending},
        {Value(), Value::null(), Same},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::compareValues(row.a, row.b), row.expected) << row.a.description().toStdString() << " vs "
                                                                        << row.b.description().toStdString();
        // The order is antisymmetric.
        EXPECT_EQ(static_cast<int>(platform::compareValues(row.b, row.a)), -static_cast<int>(row.expected));
    }
    EXPECT_THROW(platform::compareValues(Value("1"), Value(1)), platform::Exception);
    EXPECT_THROW(platform::compareValues(Value(platform::ValueArray{}), Value(platform::ValueArray{})),
                 platform::Exception);
}

TEST(ComparatorTest, LocalizedStandardCompareOrdersNamesAsTheFinderDoes)
{
    // The tests run with LC_ALL=C.UTF-8: collation falls back to English,
    // where numeric mode works.
    if (QLocale().language() == QLocale::C) {
        EXPECT_EQ(platform::collationLocale().language(), QLocale::English);
    }

    QStringList names{"Photo 10", "photo 2", "Photo 1", "Album", "album", "IMG_0100", "IMG_20"};
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return platform::localizedStandardCompare(a, b) == Ascending;
    });
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names.mid(2), (QStringList{"IMG_20", "IMG_0100", "Photo 1", "photo 2", "Photo 10"}));
    // Case alone still orders, the same way both ways round.
    EXPECT_EQ((QStringList{names[0], names[1]}), (QStringList{"album", "Album"}));
    EXPECT_NE(platform::localizedStandardCompare("album", "Album"), Same);
    EXPECT_EQ(static_cast<int>(platform::localizedStandardCompare("album", "Album")),
              -static_cast<int>(platform::localizedStandardCompare("Album", "album")));

    EXPECT_EQ(platform::localizedCaseInsensitiveCompare("album", "ALBUM"), Same);
    EXPECT_EQ(platform::caseInsensitiveCompare("Straße", "STRASSE"), Descending);  // no full case folding
    EXPECT_EQ(platform::caseInsensitiveCompare("abc", "ABD"), Ascending);
}

TEST(ComparatorTest, ComparatorsAreFoundBySelectorAndTheProgramCanAddItsOwn)
{
    for (const char* selector : {"compare:", "caseInsensitiveCompare:", "localizedStandardCompare:",
                                 "localizedCaseInsensitiveCompare:", "localizedCompare:"}) {
        EXPECT_TRUE(static_cast<bool>(platform::comparatorForSelector(QString::fromLatin1(selector)))) << selector;
    }
    EXPECT_FALSE(static_cast<bool>(platform::comparatorForSelector("noSuchCompare:")));

    const auto standard = platform::comparatorForSelector("localizedStandardCompare:");
    EXPECT_EQ(standard(Value("file9"), Value("file10")), Ascending);
    EXPECT_EQ(standard(Value(9), Value(10)), Ascending);  // non-strings as compare:

    // The program's standard ordering, registered at start-up.
    platform::registerComparator("varnStandardCompare:", [](const Value& a, const Value& b) {
        if (a.isString() && b.isString())
            return platform::localizedStandardCompare(a.string(), b.string());
        return platform::compareValues(a, b);
    });
    const auto varn = platform::comparatorForSelector("varnStandardCompare:");
    ASSERT_TRUE(static_cast<bool>(varn));
    EXPECT_EQ(varn(Value("Day 2"), Value("Day 11")), Ascending);
    EXPECT_EQ(varn(Value(Date(1)), Value(Date(0))), Descending);
    EXPECT_TRUE(platform::registeredComparatorSelectors().contains("varnStandardCompare:"));
}
