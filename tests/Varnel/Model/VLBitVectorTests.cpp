#include "Varnel/Source/Model/VLBitVector.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

std::vector<std::int64_t> setIndexesOf(const VLBitVector& bits)
{
    std::vector<std::int64_t> set;
    for (std::int64_t i = bits.lowestIndex(); i <= bits.highestIndex(); ++i) {
        if (bits.bitAtIndex(i))
            set.push_back(i);
    }
    return set;
}

} // namespace

TEST(VLBitVector, EmptyVectorReadsZeroEverywhereAndWalksNothing)
{
    const VLBitVector bits;
    EXPECT_EQ(bits.lowestIndex(), 0);
    EXPECT_EQ(bits.highestIndex(), -1);
    for (std::int64_t i : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, INT64_MAX, INT64_MIN})
        EXPECT_EQ(bits.bitAtIndex(i), 0) << i;
    EXPECT_TRUE(setIndexesOf(bits).empty());
}

TEST(VLBitVector, BoundsFollowTheLargestMagnitudesSet)
{
    struct Step {
        int bit;
        std::int64_t index;
        std::int64_t lowest;
        std::int64_t highest;
    };
    // One vector, steps applied in order.
    const Step steps[] = {
        {1, -1, -1, -1},
        {1, -5, -5, -1},
        {1, 5, -5, 5},
        {1, 3, -5, 5},
        {0, 3, -5, 5},   // cleared bits keep the length
        {0, 9, -5, 9},   // storing 0 beyond the end still grows
        {1, -2, -5, 9},  // inside the negative range: no change
    };
    VLBitVector bits;
    for (const Step& step : steps) {
        bits.setBit(step.bit, step.index);
        EXPECT_EQ(bits.bitAtIndex(step.index), step.bit) << step.index;
        EXPECT_EQ(bits.lowestIndex(), step.lowest) << step.index;
        EXPECT_EQ(bits.highestIndex(), step.highest) << step.index;
    }
    EXPECT_EQ(setIndexesOf(bits), (std::vector<std::int64_t>{-5, -2, -1, 5}));
    EXPECT_EQ(bits.bitAtIndex(0), 0);
    EXPECT_EQ(bits.bitAtIndex(-6), 0);
    EXPECT_EQ(bits.bitAtIndex(10), 0);
}

TEST(VLBitVector, WalkFromZeroFindsNonNegativeIndexes)
{
    VLBitVector bits;
    bits.setBit(1, 0);
    bits.setBit(1, 4);
    EXPECT_EQ(bits.lowestIndex(), 0);
    EXPECT_EQ(setIndexesOf(bits), (std::vector<std::int64_t>{0, 4}));
}

TEST(VLBitVector, PositiveAndNegativeIndexesAreDistinct)
{
    VLBitVector bits;
    bits.setBit(1, 7);
    EXPECT_EQ(bits.bitAtIndex(-7), 0);
    bits.setBit(1, -7);
    bits.setBit(0, 7);
    EXPECT_EQ(bits.bitAtIndex(-7), 1);
    EXPECT_EQ(bits.bitAtIndex(7), 0);
    // The most negative index has no magnitude and is refused.
    EXPECT_THROW(bits.setBit(1, INT64_MIN), platform::Exception);
}
