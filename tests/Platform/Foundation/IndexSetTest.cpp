#include "Platform/Foundation/IndexSet.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using platform::IndexSet;

TEST(IndexSetTest, RangesMergeAndSplit)
{
    IndexSet set;
    set.addRange(5, 3);  // 5 6 7
    set.add(9);
    EXPECT_EQ(set.description(), "(5-7 9)");
    set.add(8);  // bridges the two
    EXPECT_EQ(set.ranges().size(), 1u);
    EXPECT_EQ(set.description(), "(5-9)");
    set.remove(7);
    EXPECT_EQ(set.description(), "(5-6 8-9)");
    EXPECT_EQ(set.count(), 4u);
    EXPECT_EQ(set.firstIndex(), 5u);
    EXPECT_EQ(set.lastIndex(), 9u);
    EXPECT_EQ(set.indexGreaterThan(6), 8u);
    EXPECT_EQ(set.indexLessThan(8), 6u);
    EXPECT_EQ(set.indexGreaterThan(9), IndexSet::NotFound);
    EXPECT_EQ(IndexSet().firstIndex(), IndexSet::NotFound);
    EXPECT_EQ(IndexSet().description(), "(no indexes)");
    EXPECT_TRUE(set.containsRange(8, 2));
    EXPECT_FALSE(set.containsRange(6, 3));
    EXPECT_EQ(set.countInRange(6, 3), 2u);
}

// Membership against a plain set of numbers, for indexes inside, between and
// past the ranges: an index past a range's end is never in it.
TEST(IndexSetTest, MembershipAgreesWithASetOfNumbers)
{
    const std::set<std::size_t> numbers{2, 5, 6, 7, 20};
    IndexSet set;
    for (const std::size_t index : numbers)
        set.add(index);
    for (std::size_t index = 0; index < 30; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(set.contains(index), numbers.count(index) == 1);
        for (std::size_t length = 1; length < 4; ++length) {
            bool all = true;
            for (std::size_t i = index; i < index + length; ++i)
                all = all && numbers.count(i) == 1;
            EXPECT_EQ(set.containsRange(index, length), all) << "length " << length;
        }
    }
    EXPECT_FALSE(IndexSet{2}.contains(5));
    EXPECT_FALSE(IndexSet{2}.contains(IndexSet{5}));
}

TEST(IndexSetTest, ShiftingMovesIndexesAsTableRowsMove)
{
    struct Row {
        IndexSet before;
        std::size_t at;
        std::ptrdiff_t delta;
        IndexSet after;
    } rows[] = {
        {{1, 2, 5}, 2, 3, {1, 5, 8}},
        {{1, 2, 5}, 0, 1, {2, 3, 6}},
        {{1, 2, 5}, 3, -1, {1, 4}},       // index 2 falls in the removed gap
        {{1, 2, 5, 6}, 5, -2, {1, 2, 3, 4}},
        {IndexSet::withRange(0, 10), 4, 2, {0, 1, 2, 3, 6, 7, 8, 9, 10, 11}},
        {{0, 3}, 2, -5, {1}},             // the gap is cut at zero, so 3 moves down by 2
    };
    for (const Row& row : rows) {
        IndexSet set = row.before;
        set.shiftIndexesStartingAtIndex(row.at, row.delta);
        EXPECT_EQ(set, row.after) << row.before.description().toStdString() << " at " << row.at << " by "
                                  << row.delta << " gave " << set.description().toStdString();
    }
}

TEST(IndexSetTest, AgreesWithAPlainSetUnderRandomEdits)
{
    std::mt19937 random(7);
    IndexSet set;
    std::set<std::size_t> model;
    for (int step = 0; step < 3000; ++step) {
        const std::size_t location = random() % 200;
        const std::size_t length = random() % 6;
        if (random() % 2) {
            set.addRange(location, length);
            for (std::size_t i = location; i < location + length; ++i)
                model.insert(i);
        } else {
            set.removeRange(location, length);
            for (std::size_t i = location; i < location + length; ++i)
                model.erase(i);
        }
        ASSERT_EQ(set.count(), model.size());
    }
    EXPECT_EQ(set.toVector(), std::vector<std::size_t>(model.begin(), model.end()));
    for (std::size_t i = 1; i < set.ranges().size(); ++i)
        EXPECT_LT(set.ranges()[i - 1].location + set.ranges()[i - 1].length, set.ranges()[i].location)
            << "ranges stay disjoint and apart";
}
