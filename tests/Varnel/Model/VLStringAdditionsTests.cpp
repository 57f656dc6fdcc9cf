#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Model/VLNumberAdditions.h"
#include "Varnel/Source/Model/VLStringAdditions.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <gtest/gtest.h>

TEST(VLStringAdditions, BaseFilenamesForDuplicateMatching)
{
    const struct {
        const char* filename;
        const char* base;
    } cases[] = {
        {"IMG_1234.JPG", "img_1234"},
        {"img_1234 copy.jpg", "img_1234"},
        {"IMG_1234-2.jpg", "img_1234"},
        {"IMG_1234 copy_3.jpg", "img_1234"},
        {"IMG_12.jpg", "img"},           // the convention takes a short number for a counter
        {"My Photo.jpg", "my photo"},    // a blank stops the match: the name stands
        {"DSC_0001-123.NEF", "dsc_0001-123"},
        {"photo", "photo"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varnBaseFilenameForDuplicateIndexing(QString::fromUtf8(c.filename)), QString::fromUtf8(c.base))
            << c.filename;
    }
}

TEST(VLStringAdditions, PhotoDatabaseIdentifiers)
{
    const struct {
        const char* string;
        bool identifier;
    } cases[] = {
        {"%Ab9+Cd3efGh1JkLmNoPqR", true},   // 22, begins with "%"
        {"aB3dEfGhIjKlMnOpQrStUv", true},
        {"+Ab9Cd3efGh1JkLmNo$qRs", true},   // only the first character is tested
        {"-Ab9Cd3efGh1JkLmNoPqRs", false},
        {"aB3dEfGhIjKlMnOpQrStU", false},    // 21
        {"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", true},
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", false},  // lower case
        {"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5", false},   // 35
        {"X0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5", false},  // 36, but the match starts at 1
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnIsPhotoDatabaseUUID(QString::fromUtf8(c.string)), c.identifier) << c.string;
}

TEST(VLStandardCompare, OrdersNumbersDatesAndNamesThroughOneComparator)
{
    VLRegisterModelValueTransformerClasses();
    const platform::Comparator compare = platform::comparatorForSelector(QStringLiteral("varnStandardCompare:"));
    ASSERT_TRUE(compare);
    using R = platform::ComparisonResult;
    EXPECT_EQ(compare(QStringLiteral("Photo 2"), QStringLiteral("Photo 10")), R::OrderedAscending);
    EXPECT_EQ(varnStandardCompare(QStringLiteral("b"), QStringLiteral("A")), R::OrderedDescending);
    EXPECT_EQ(compare(platform::Value(2.5), platform::Value(10)), R::OrderedAscending);
    EXPECT_EQ(compare(platform::Value(10), platform::Value(10.0)), R::OrderedSame);
    EXPECT_EQ(compare(platform::Value(platform::Date(5)), platform::Value(platform::Date(-5))), R::OrderedDescending);
    EXPECT_EQ(compare(platform::Value(), platform::Value(1)), R::OrderedAscending);

    EXPECT_EQ(proxyForJson(platform::Value(42)), QStringLiteral("42"));
    EXPECT_EQ(proxyForJson(platform::Value(1.5)), QStringLiteral("1.5"));
    EXPECT_EQ(proxyForJson(platform::Value(platform::Date(0))), QStringLiteral("2001-01-01 00:00:00 +0000"));
}
