#include "support/TestSupport.h"

#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using platform::Value;

namespace {

ZRStorageSizeFormatter* formatterInMode(ZRStorageSizeFormatter& formatter, int mode)
{
    formatter.setFormat(QStringLiteral("#,##0.0;0;#,##0.0"));
    formatter.setStorageSizeMode(mode);
    return &formatter;
}

} // namespace

TEST(ZRStorageSizeFormatter, WritesCountsWithTheLargestUnitReached)
{
    struct Case {
        int mode;
        Value value;
        QString expected;
    };
    const std::vector<Case> cases = {
        {0, Value(0), QStringLiteral("0 bytes")},
        {0, Value(500), QStringLiteral("500.0 bytes")},
        {0, Value(1023), QStringLiteral("1,023.0 bytes")},
        {0, Value(1024), QStringLiteral("1.0 KB")},
        {0, Value(1536), QStringLiteral("1.5 KB")},
        {0, Value(1048576), QStringLiteral("1.0 MB")},
        {0, Value(1073741824), QStringLiteral("1.0 GB")},
        {0, Value(1099511627776LL * 3), QStringLiteral("3.0 TB")},
        {1, Value(1000), QStringLiteral("1.0 KB")},
        {1, Value(1023), QStringLiteral("1.0 KB")},
        {1, Value(1536), QStringLiteral("1.5 KB")},
        {1, Value(999999), QStringLiteral("1,000.0 KB")},
        {1, Value(2000000000), QStringLiteral("2.0 GB")},
        {1, Value(1000000000000LL * 1500), QStringLiteral("1,500.0 TB")},
        {1, Value(-1), QStringLiteral("--")},
        {1, Value(QStringLiteral("12")), QString()},
        {1, Value(), QString()},
    };
    for (const Case& c : cases) {
        ZRStorageSizeFormatter formatter;
        const QString text = formatterInMode(formatter, c.mode)->stringForObjectValue(c.value);
        EXPECT_EQ(text, c.expected) << "mode " << c.mode << " value " << c.value.toString().toStdString();
        EXPECT_EQ(text.isNull(), c.expected.isNull());
    }
}

TEST(ZRStorageSizeFormatter, SharedFormatterCountsInPowersOfAThousand)
{
    EXPECT_EQ(ZRStorageSizeFormatter::storageSizeStringForBytes(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(ZRStorageSizeFormatter::storageSizeStringForBytes(1500), QStringLiteral("1.5 KB"));
    EXPECT_EQ(ZRStorageSizeFormatter::storageSizeStringForBytes(1073741824), QStringLiteral("1.1 GB"));
    EXPECT_EQ(ZRStorageSizeFormatter().storageSizeMode(), 1);
}

TEST(ZRStorageSizeFormatter, ReadsCountsWithOrWithoutAUnit)
{
    struct Case {
        int mode;
        QString text;
        bool ok;
        std::uint64_t expected;
    };
    const std::vector<Case> cases = {
        {1, QStringLiteral("2 gb"), true, 2000000000ULL},
        {0, QStringLiteral("2 GB"), true, 2147483648ULL},
        {1, QStringLiteral("1234"), true, 1234},
        {1, QStringLiteral("3 bytes"), true, 3},
        {0, QStringLiteral("1.5 KB"), true, 1536},
        {1, QStringLiteral("1,024 KB"), true, 1024000},
        {1, QStringLiteral("many MB"), false, 0},
        {1, QStringLiteral("-2 KB"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ZRStorageSizeFormatter formatter;
        Value value;
        QString why;
        EXPECT_EQ(formatterInMode(formatter, c.mode)->getObjectValue(&value, c.text, &why), c.ok);
        if (c.ok)
            EXPECT_EQ(value.toUInt64(), c.expected);
        else
            EXPECT_FALSE(why.isEmpty());
    }
}

TEST(ZRStorageSizeFormatter, EditingTextIsThePlainNumber)
{
    ZRStorageSizeFormatter formatter;
    EXPECT_EQ(formatterInMode(formatter, 1)->editingStringForObjectValue(Value(1536)), QStringLiteral("1,536.0"));
}
