#include "Platform/Foundation/IndexPath.h"

#include "Platform/Foundation/Range.h"
#include "support/TestSupport.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

using platform::ComparisonResult;
using platform::IndexPath;

namespace {

TEST(IndexPath, comparesIndexByIndexShorterFirst)
{
    const struct {
        IndexPath a;
        IndexPath b;
        ComparisonResult expected;
    } rows[] = {
        {{0, 1}, {0, 2}, ComparisonResult::OrderedAscending},
        {{1}, {0, 5}, ComparisonResult::OrderedDescending},
        {{0}, {0, 0}, ComparisonResult::OrderedAscending},
        {{}, {0}, ComparisonResult::OrderedAscending},
        {{3, 4}, {3, 4}, ComparisonResult::OrderedSame},
        {{}, {}, ComparisonResult::OrderedSame},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.a.compare(row.b), row.expected) << row.a.description().toStdString();
        EXPECT_EQ(static_cast<int>(row.b.compare(row.a)), -static_cast<int>(row.expected));
    }
}

TEST(IndexPath, buildingAndReading)
{
    const IndexPath path = IndexPath::indexPathWithIndex(2).indexPathByAddingIndex(7);
    EXPECT_EQ(path, (IndexPath{2, 7}));
    EXPECT_EQ(path.length(), 2u);
    EXPECT_EQ(path.indexAtPosition(1), 7u);
    EXPECT_EQ(path.indexAtPosition(2), platform::NotFound);
    EXPECT_EQ(path.indexPathByRemovingLastIndex(), IndexPath{2});
    EXPECT_EQ(IndexPath().indexPathByRemovingLastIndex(), IndexPath());
    EXPECT_EQ(path.description(), "{length = 2, path = 2 - 7}");
    EXPECT_EQ(IndexPath().description(), "{length = 0, path = }");

    const QSet<IndexPath> set{IndexPath{1, 2}, IndexPath{2, 1}, IndexPath{1, 2}, IndexPath{}};
    EXPECT_EQ(set.size(), 3);
}

} // namespace
