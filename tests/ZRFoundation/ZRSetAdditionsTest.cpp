#include "ZRFoundation/ZRSetAdditions.h"

#include "CollectionTestModel.h"
#include "Platform/Foundation/Enumerator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using ctest::Node;
using platform::Enumerator;
using platform::Value;
using platform::ValueArray;
using platform::ValueSet;

namespace {

TEST(SetSorting, byKeyPathOfObjects)
{
    const auto c = Node::make("c");
    const auto a = Node::make("a");
    const auto b = Node::make("b");
    const ValueSet nodes{Value(c), Value(a), Value(b)};
    EXPECT_EQ(zr_sortedArrayUsingKeyPath(nodes, "name"), (ValueArray{Value(a), Value(b), Value(c)}));
    EXPECT_EQ(zr_sortedArrayUsingComparator(ValueSet{2, 3, 1},
                                            [](const Value& x, const Value& y) { return platform::compareValues(y, x); }),
              (ValueArray{3, 2, 1}));
}

TEST(SetMatching, overTheMembers)
{
    const auto a = Node::make("a", 1);
    const auto b = Node::make("b", 2);
    const ValueSet nodes{Value(a), Value(b)};
    EXPECT_EQ(zr_objectMatchingValue(nodes, 2, "rank"), Value(b));
    EXPECT_EQ(zr_arrayByMatchingValue(nodes, 1, "rank"), (ValueArray{Value(a)}));
    EXPECT_EQ(zr_setByMatchingValue(nodes, 3, "rank"), ValueSet());
}

TEST(SetFiltering, filterByPassingTestStopsAfterTheMember)
{
    // Stopping at the first member removes at most that member.
    ValueSet failFirst{1, 2, 3};
    filterByPassingTest(failFirst, [](const Value&, bool& stop) {
        stop = true;
        return false;
    });
    EXPECT_EQ(failFirst, (ValueSet{2, 3}));

    ValueSet passFirst{1, 2, 3};
    filterByPassingTest(passFirst, [](const Value&, bool& stop) {
        stop = true;
        return true;
    });
    EXPECT_EQ(passFirst, (ValueSet{1, 2, 3}));

    ValueSet odd{1, 2, 3, 4, 5};
    filterByPassingTest(odd, [](const Value& v, bool&) { return v.toInt() % 2 == 1; });
    EXPECT_EQ(odd, (ValueSet{1, 3, 5}));

    EXPECT_EQ(zr_filteredSetByPassingTest(ValueSet{1, 2, 3, 4},
                                          [](const Value& v, bool& stop) {
                                              stop = v.toInt() == 3;
                                              return v.toInt() != 2;
                                          }),
              (ValueSet{1, 3}));
}

TEST(SetBuilding, selectorsBlocksAndMembership)
{
    const ValueSet nodes{Value(Node::make("a")), Value(Node::make("")), Value(Node::make(""))};
    EXPECT_EQ(setByPerformingSelectorWithObject(nodes, "nameWithSuffix:", "!"), (ValueSet{"a!", Value::null()}));
    EXPECT_EQ(setByApplyingBlockToObjects(ValueSet{1, 2, 3}, [](const Value& v, bool&) {
                  return v.toInt() == 2 ? Value() : Value(v.toInt() * 2);
              }),
              (ValueSet{2, 6}));
    EXPECT_EQ(setByRemovingObject(ValueSet{1, 2}, 1), (ValueSet{2}));

    Enumerator some = Enumerator::overArray({1, 9, 2});
    EXPECT_FALSE(containsObjectsFromEnumerator(ValueSet{1, 2}, some));
    EXPECT_EQ(some.nextObject(), Value(2));
    Enumerator none;
    EXPECT_TRUE(containsObjectsFromEnumerator(ValueSet(), none));
}

} // namespace
