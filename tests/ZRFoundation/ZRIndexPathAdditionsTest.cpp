#include "ZRFoundation/ZRIndexPathAdditions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::IndexPath;
using platform::Value;
using platform::ValueArray;

namespace {

TEST(IndexPathAdditions, numbersAndPaths)
{
    EXPECT_EQ(indexPathWithIndexNumbers({0, 2u, 5.0, -1}), (IndexPath{0, 2, 5, 4294967295u}));
    EXPECT_EQ(indexNumbers(IndexPath{3, 1}), (ValueArray{3, 1}));
    EXPECT_EQ(indexPathWithIndexNumbers(indexNumbers(IndexPath{7, 0, 9})), (IndexPath{7, 0, 9}));
    EXPECT_EQ(indexPathByAppendingPath(IndexPath{1}, IndexPath{2, 3}), (IndexPath{1, 2, 3}));
    EXPECT_EQ(indexPathByAppendingPath(IndexPath{}, IndexPath{}), IndexPath{});
    EXPECT_EQ(indexPathByRemovingFirstIndex(IndexPath{1, 2, 3}), (IndexPath{2, 3}));
    EXPECT_EQ(indexPathByRemovingFirstIndex(IndexPath{1}), IndexPath{});
    EXPECT_EQ(indexPathByRemovingFirstIndex(IndexPath{}), IndexPath{});
}

} // namespace
